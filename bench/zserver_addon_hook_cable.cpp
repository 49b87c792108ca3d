// The hookshot and cable steps of a busy custom game: 16 local players in a room with four pillars. Eight
// throw their hooks at the pillars again and again (flight, hold, pull, letting go, return); eight walk half
// circles round the pillars and back while zapping, with cables plugged into the wall behind them, so the
// cables wrap and unwrap as they go.
#include "tests/support/map_builder.h"
#include "tests/support/zserver/addon_rig.h"
#include "zserver/addons.h"
#include "zserver/addons_internal.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using zcore::Vec3;
using namespace zserver;

zsupport::MapBuilder pillar_room() {
    zsupport::MapBuilder m;
    m.add_room({-512, -512, 0}, {512, 512, 256});
    for (float x : {-256.0f, 256.0f})
        for (float y : {-256.0f, 256.0f})
            m.add_box({x - 32, y - 32, 0}, {x + 32, y + 32, 256}, zsupport::kMapSolid, "metal5_2");
    m.add_box({-512, -64, 0}, {-496, 64, 128}, zsupport::kMapSolid, "comp1_1");
    return m;
}

Vec3 circle_point(uint64_t slot, int frame) {
    float cx = slot % 2 ? 256.0f : -256.0f, cy = slot % 4 < 2 ? -256.0f : 256.0f;
    // Half a turn one way and back, so the cables wrap and unwrap.
    float a = 3 * std::sin(static_cast<float>(frame) * 0.03f) + static_cast<float>(slot);
    return {cx + 100 * std::cos(a), cy + 100 * std::sin(a), 24};
}

void BM_HookAndCableStep(benchmark::State& state) {
    zsupport::AddonRig r(zsupport::rig_options(16, pillar_room()));
    r.cvar("addon_hookshot", "1");
    r.cvar("addon_cable", "1");
    r.cvar("addon_cable_length", "4096");
    r.sv().level.sound_precache_names.push_back("weapons/lstart.wav");
    r.sv().level.sound_precache_names.push_back("weapons/lhit.wav");
    CableState& cables = r.sv().loaded_map->addons.cable;
    cables.cables.resize(16);
    cables.button_history.assign(16, kButtonAltAttack);
    for (uint64_t i = 0; i < 16; ++i) {
        bool hook = i < 8;
        Vec3 at = hook ? Vec3{-100.0f + float(i) * 25, 0, 24} : circle_point(i, 0);
        r.player(i, at);
        r.aim(i, 0, hook ? float(i) * 45 : 0);
        if (hook) continue;
        Cable c;
        c.socket_offset = c.anchor = {-495, 0, 64};
        c.socket_normal = {1, 0, 0};
        c.previous_player = at;
        cables.cables[i] = c;
    }
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        for (uint64_t i = 0; i < 16; ++i) {
            if (i < 8) {
                r.hold(i, kHeldHookshot, frame % 2 ? kButtonAttack : 0);
                continue;
            }
            r.f.place(zsupport::ServerFixture::player(i), circle_point(i, frame), {-16, -16, -24},
                      {16, 16, 32});
            r.hold(i, kHeldCable, kButtonAltAttack | kButtonAttack);
        }
        r.step(0.01);
        for (Client& c : r.sv().clients) c.message.clear();
        r.sv().level.datagram.clear();
    }
    // What the frames ended with: the cables still plugged in and their bends.
    double plugged = 0, bends = 0;
    for (const std::optional<Cable>& c : cables.cables)
        if (c) {
            ++plugged;
            bends += static_cast<double>(c->bends.size());
        }
    state.counters["cables"] = plugged;
    state.counters["bends"] = bends;
}
BENCHMARK(BM_HookAndCableStep)->Unit(benchmark::kMicrosecond);

} // namespace
