// Entities with field values a game program may leave behind (any move type and solid, NaN and infinite
// velocities, odd flags and boxes) go through a few physics frames of the steps map with a lift: no
// crash, no hang, no undefined behaviour.
#include "tests/support/fuzz.h"
#include "tests/support/map_builder.h"
#include "zserver/move.h"
#include "zserver/tests/physics_fixture.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

zsupport::FuzzSeeds seeds([] {
    std::vector<uint8_t> a(40 * 3, 0);
    for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint8_t>(i * 37 + 11);
    std::vector<uint8_t> nan(40, 0xff);
    nan[0] = 6;
    nan[1] = 2;
    return zsupport::FuzzInputs{a, nan, std::vector<uint8_t>(40, 0)};
});

uint32_t word(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zsupport::MapBuilder map = zsupport::steps_map();
    map.add_submodel({zsupport::map_box({-128, 64, 0}, {-64, 128, 32})}, {{"classname", "func_plat"}});
    zsupport::PhysicsFixture f(map, 2, 64);
    f.sv.clients[0].active = f.sv.clients[0].spawned = true;
    constexpr size_t kChunk = 40;
    for (size_t at = 0; at + kChunk <= size && at / kChunk < 32; at += kChunk) {
        const uint8_t* c = data + at;
        uint32_t e;
        if (at == 0) {
            e = zsupport::PhysicsFixture::player_edict();
        } else if (c[1] % 5 == 4) {
            e = f.make_pusher(1, {-128, 64, 0}, {-64, 128, 32});
        } else {
            auto made = zvm::ED_Alloc(f.vm());
            if (!made) break;
            e = *made;
        }
        // Origins stay inside a sane range (as setorigin leaves them); velocities, angles and think times
        // take any bits.
        zcore::Vec3 origin{static_cast<float>(static_cast<int16_t>(word(c + 4))) / 64.0f,
                           static_cast<float>(static_cast<int16_t>(word(c + 8))) / 64.0f,
                           static_cast<float>(static_cast<int16_t>(word(c + 12))) / 128.0f + 128.0f};
        float half = static_cast<float>(c[28] % 40);
        float height = static_cast<float>(c[29] % 64);
        f.set(e, "flags", static_cast<float>(word(c + 2) & 0xffff));
        f.set_word(e, "groundentity", c[30]);
        f.set_word(e, "nextthink", word(c + 32));
        f.set_word(e, "gravity", word(c + 36));
        if (c[1] % 5 != 4)
            f.setup(e, origin, {-half, -half, -height}, {half, half, height}, c[1] % 5, c[0] % 12);
        f.set_vec(e, "velocity",
                  {std::bit_cast<float>(word(c + 16)), std::bit_cast<float>(word(c + 20)),
                   std::bit_cast<float>(word(c + 24))});
        f.set_vec(e, "avelocity", {std::bit_cast<float>(word(c + 20)), 0, 0});
    }
    for (int frame = 0; frame < 4; ++frame) zserver::sv_physics(f.sv, f.host, 0.05);
    // Time advances by every frame, even after a program error.
    ZORVA_FUZZ_CHECK(std::fabs(f.vm().vm_time - 1.2) < 1e-9);
    return 0;
}
