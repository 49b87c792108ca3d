// Two players with the hookshot and the cable in a pillar room, driven by any sequence of buttons, views,
// moves, frame times and settings: no cable ever has more than 24 bends, every kept point is finite
// while the players stay finite, and every hook and cable line the clients get holds finite numbers only.
#include "zserver/addons.h"
#include "zserver/addons_internal.h"

#include "tests/support/fuzz.h"
#include "tests/support/map_builder.h"
#include "tests/support/zserver/addon_rig.h"

#include <cmath>
#include <string>

namespace {

// One frame of the session: slot, held code and buttons, pitch and yaw, a move, the frame time.
void frame(std::vector<uint8_t>& out, uint8_t slot, uint8_t held, uint8_t yaw, int8_t dx, int8_t dy) {
    out.insert(out.end(), {slot, held, 128, yaw, static_cast<uint8_t>(dx), static_cast<uint8_t>(dy), 0, 100});
}

zsupport::FuzzSeeds seeds([] {
    // Slot 0 plugs in at the panel, walks round the pillar and back; slot 1 throws its hook at the pillar.
    std::vector<uint8_t> walk = {50, 100, 15, 0, 0, 0, 0, 0}; // range 2000, length 2000, damage 30
    for (int k = 0; k < 15; ++k) {
        frame(walk, 0, 0x88, 128, 20, 3);
        frame(walk, 1, 0x44, 0, 0, 0);
    }
    for (int k = 0; k < 9; ++k) frame(walk, 0, 0x88, 128, 0, -10);
    for (int k = 0; k < 9; ++k) frame(walk, 0, 0x8c, 128, 0, 10);
    return zsupport::FuzzInputs{walk, std::vector<uint8_t>(64, 0xff), std::vector<uint8_t>(8, 0)};
});

zsupport::MapBuilder pillar_room() {
    zsupport::MapBuilder m;
    m.add_room({-512, -256, 0}, {512, 256, 256});
    m.add_box({-512, -64, 0}, {-496, 64, 128}, zsupport::kMapSolid, "comp1_1");
    m.add_box({-32, -32, 0}, {32, 32, 256}, zsupport::kMapSolid, "metal5_2");
    m.add_box({496, -64, 0}, {512, 64, 128}, zsupport::kMapSolid, "sky4");
    return m;
}

struct Session {
    Session() : r(zsupport::rig_options(2, pillar_room())) {
        r.cvar("addon_hookshot", "1");
        r.cvar("addon_cable", "1");
        r.player(0, {-440, 0, 24});
        r.player(1, {-440, 100, 24});
        monster = r.monster({200, 0, 24});
    }
    zsupport::AddonRig r;
    uint32_t monster = 0;
};

bool finite(zcore::Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

std::string setting(uint8_t b, float scale) {
    return std::to_string(static_cast<float>(b) * scale);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Session session;
    zsupport::AddonRig& r = session.r;
    zserver::AddonStates& a = r.sv().loaded_map->addons;
    a.hook = {};
    a.cable = {};
    zsupport::FuzzBytes in{data, size};
    r.cvar("addon_hook_range", setting(in.byte(), 40));
    r.cvar("addon_cable_length", setting(in.byte(), 20));
    r.cvar("addon_cable_damage", setting(in.byte(), 2));
    uint8_t switches = in.byte();
    r.cvar("addon_hook_wood", (switches & 1) ? "0" : "1");
    r.cvar("addon_hook_metal", (switches & 2) ? "0" : "1");
    r.cvar("addon_hook_stone", (switches & 4) ? "0" : "1");
    r.cvar("addon_hook_enemies", (switches & 8) ? "0" : "1");
    r.cvar("addon_cable_metal", (switches & 16) ? "1" : "0");
    r.cvar("addon_hookshot", (switches & 32) ? "0" : "1");
    r.cvar("addon_cable", (switches & 64) ? "0" : "1");
    in.byte();
    in.byte();
    in.byte();
    in.byte();
    r.f.place(1, {-440, 0, 24}, {-16, -16, -24}, {16, 16, 32});
    r.f.place(2, {-440, 100, 24}, {-16, -16, -24}, {16, 16, 32});
    r.f.set(1, "health", 100);
    r.f.set(2, "health", 100);
    r.f.set(session.monster, "health", 100);
    r.lines(0);
    r.lines(1);

    for (int frame = 0; frame < 256 && !in.done(); ++frame) {
        uint64_t slot = in.byte() & 1;
        uint8_t held = in.byte();
        r.hold(slot, held >> 4, static_cast<uint16_t>(held & 12));
        r.aim(slot, (static_cast<float>(in.byte()) - 128) * 0.7f, static_cast<float>(in.byte()) * 1.41f);
        auto p = static_cast<uint32_t>(slot + 1);
        zcore::Vec3 o = r.f.get_vec(p, "origin");
        o.x += static_cast<float>(static_cast<int8_t>(in.byte())) * 2;
        o.y += static_cast<float>(static_cast<int8_t>(in.byte())) * 2;
        o.z += static_cast<float>(static_cast<int8_t>(in.byte())) * 0.25f;
        r.f.place(p, o, {-16, -16, -24}, {16, 16, 32});
        r.step(static_cast<double>(in.byte()) / 1000.0);

        for (const std::optional<zserver::Cable>& c : a.cable.cables) {
            if (!c) continue;
            ZORVA_FUZZ_CHECK(c->bends.size() <= 24);
            ZORVA_FUZZ_CHECK(finite(c->anchor));
            for (const zserver::CableBend& b : c->bends) ZORVA_FUZZ_CHECK(finite(b.point));
        }
        for (const zserver::HookRecord& h : a.hook.hooks)
            ZORVA_FUZZ_CHECK(finite(h.tip) && finite(h.hook_point));
        for (const std::string& line : r.lines(0)) {
            if (!line.starts_with("//vem_hook ") && !line.starts_with("//vem_cable ")) continue;
            ZORVA_FUZZ_CHECK(line.find("nan") == std::string::npos && line.find("inf") == std::string::npos);
        }
        r.lines(1);
    }
    return 0;
}
