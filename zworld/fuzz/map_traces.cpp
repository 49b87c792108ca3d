// Fuzzed map files through the collision build and every query on it: each query must end, fractions stay
// within [0, 1] and touched-leaf lists within their limit.
#include "tests/support/fuzz.h"
#include "tests/support/map_builder.h"
#include "zformats/bsp.h"
#include "zworld/hull.h"
#include "zworld/pmove.h"
#include "zworld/vec.h"
#include "zworld/world.h"

#include <cmath>
#include <cstring>
#include <memory>

using namespace zworld;
using zcore::Vec3;

namespace {

// The lift map carries a brush list so the brush-tree traces are reached, and the two-room map
// uses the Bsp2 variant so the mutator starts from both layouts.
zsupport::FuzzSeeds seeds([] {
    auto lift = zsupport::lift_map();
    lift.brush_list();
    auto rooms = zsupport::two_rooms_map();
    rooms.variant(zsupport::MapVariant::Bsp2);
    return zsupport::FuzzInputs{zsupport::box_room_map().build(), zsupport::steps_map().build(),
                                zsupport::water_map().build(), lift.build(), rooms.build()};
});

// A NaN fails both comparisons, so it is rejected along with values out of range.
bool fraction_ok(float f) {
    return f >= 0.0f && f <= 1.0f;
}

// Builds a point from three little-endian 16-bit values, wrapping at the end of the input so a
// short one still gives a full point. The remainder keeps the sign: -1000 becomes -400 in x or y
// and -200 in z. Empty input gives the origin.
Vec3 point_from(const uint8_t* data, size_t size, size_t at) {
    int16_t v[3] = {};
    for (int i = 0; i < 3; ++i) {
        size_t k = (at + 2 * static_cast<size_t>(i)) % (size ? size : 1);
        uint8_t lo = size ? data[k] : 0, hi = size ? data[(k + 1) % size] : 0;
        v[i] = static_cast<int16_t>(lo | (hi << 8));
    }
    return {static_cast<float>(v[0] % 600), static_cast<float>(v[1] % 600), static_cast<float>(v[2] % 400)};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto bsp = zformats::bsp_read({data, size});
    if (!bsp.ok()) return 0;
    auto model = std::make_shared<HullModel>(model_build_hulls(*bsp));
    const Vec3 fixed[] = {{0, 0, 24}, {-200, 100, 50}, {300, -300, 10}};
    for (int q = 0; q < 6; ++q) {
        // Three starts are fixed and three come from offsets 0, size / 3 and twice that, so
        // mutated bytes move the later ones.
        Vec3 a = q < 3 ? fixed[q] : point_from(data, size, size / 3 * static_cast<size_t>(q - 3));
        Vec3 b = point_from(data, size, static_cast<size_t>(q) * 7 + 1);
        for (uint64_t s = 0; s < 2; ++s)
            for (int h = 0; h < 3; ++h) {
                Hull hull = model_hull(*model, s, h);
                (void)hull_point_contents(hull, hull.first_clip_node, a);
                Trace t = hull_trace_line(hull, a, b);
                ZORVA_FUZZ_CHECK(fraction_ok(t.fraction));
            }
        std::vector<uint32_t> leafs;
        // The corners are sorted per axis because a and b come in any order, while the box walk
        // expects mins below maxs.
        hull_touched_leafs(*model, 0, vmin(a, b), vmax(a, b), leafs, kMaxEdictLeafs);
        ZORVA_FUZZ_CHECK(leafs.size() <= kMaxEdictLeafs);
        (void)hull_box_visible(*model, 0, a, a, bsp->visibility);
        for (uint64_t s = 0; s < 2; ++s) {
            auto bt = world_trace_model(*model, s, {}, a, {-12, -12, -20}, {12, 12, 20}, b);
            if (bt) ZORVA_FUZZ_CHECK(fraction_ok(bt->fraction));
        }
        PhysEnt pe;
        pe.model = model;
        std::vector<PhysEnt> physents{pe};
        PmoveTrace pt = pmove_player_trace(physents, a, b);
        ZORVA_FUZZ_CHECK(fraction_ok(pt.fraction));
        MoveSettings set;
        PlayerMoveState st;
        st.origin = a;
        st.velocity = {100, 50, -20};
        PmoveCommand cmd;
        cmd.forwardmove = 320;
        // At 51 ms or more a command is split, so 60 runs as two moves of 30 ms.
        cmd.msec = 60;
        cmd.buttons = kButtonJump;
        (void)pmove_split_command(physents, set, st, cmd, false, false);
    }
    World w = world_new(model);
    (void)world_point_contents(w, fixed[0]);
    return 0;
}
