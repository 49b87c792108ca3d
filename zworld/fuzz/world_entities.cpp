// Entities from the mutator in a fixed map: boxes, solid kinds, flags, owners and any field words a
// program could write, then links (with touches that free or relink), moves, clips against one entity,
// touch lists and position tests in the order the input says. Nothing may crash or hang, finite moves
// keep their fractions in [0, 1], every touch list holds triggers only, and the walk arrays always hold
// exactly the linked lists, in their order.
#include "tests/support/fuzz.h"
#include "tests/support/map_builder.h"
#include "tests/support/zworld/world_doubles.h"
#include "zformats/bsp.h"
#include "zworld/world.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

using namespace zworld;
using zcore::Vec3;

namespace {

const std::shared_ptr<const HullModel>& lift() {
    static const std::shared_ptr<const HullModel> m = [] {
        auto bsp = zformats::bsp_read(zsupport::lift_map().build());
        ZORVA_FUZZ_CHECK(bsp.ok());
        return std::make_shared<const HullModel>(model_build_hulls(*bsp));
    }();
    return m;
}

// The input read front to back; past its end every read gives 0.
struct Input : zsupport::FuzzBytes {
    // Mostly small map coordinates, sometimes any bit pattern (NaN, infinities, huge values).
    float coord() {
        const uint8_t kind = byte();
        if (kind < 16) return std::bit_cast<float>(word());
        return static_cast<float>(static_cast<int16_t>(byte() | byte() << 8) % 700);
    }
    Vec3 vec() { return {coord(), coord(), coord()}; }
};

bool finite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The dense walk arrays and the link table must describe the same lists in the same order.
void check_lists(const World& w) {
    for (uint32_t head = 0; head < 64; ++head) {
        const AreaList& list = w.area_lists[head];
        size_t i = 0;
        for (uint32_t x = w.links[head].next; x != head; x = w.links[x].next) {
            while (i < list.size() && list.edict[i] == kUnlinked) ++i;
            ZORVA_FUZZ_CHECK(i < list.size() && list.edict[i] == x - 64);
            ++i;
        }
        while (i < list.size() && list.edict[i] == kUnlinked) ++i;
        ZORVA_FUZZ_CHECK(i == list.size());
    }
}

zsupport::FuzzSeeds seeds([] {
    // op, then its operands; see the switch below.
    std::vector<uint8_t> s;
    auto coord = [&](int16_t v) {
        s.push_back(200);
        s.push_back(static_cast<uint8_t>(v));
        s.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto spawn = [&](int16_t x, int16_t y, uint8_t solid, uint8_t flags) {
        s.push_back(0);
        coord(x), coord(y), coord(24);
        coord(-16), coord(-16), coord(-24);
        coord(16), coord(16), coord(32);
        s.insert(s.end(), {solid, flags, 1, 0});
    };
    spawn(0, 0, 2, 0);
    spawn(8, 0, 1, 0);
    spawn(-100, 50, 3, 1);
    spawn(0, 0, 4, 2);
    s.insert(s.end(), {1, 2, 1, 1, 3, 1, 1, 4, 0, 1, 5, 1});
    s.push_back(2);
    coord(-200), coord(0), coord(40), coord(200), coord(0), coord(40);
    coord(-8), coord(-8), coord(-8), coord(8), coord(8), coord(8);
    s.insert(s.end(), {0, 3});
    s.insert(s.end(), {3, 2, 4, 3, 5, 5, 3, 7, 2});
    return zsupport::FuzzInputs{s};
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{{data, size}};
    World world = world_new(lift());
    world_set_model_hulls(world, 2, lift(), 1);
    zsupport::WorldProgram prog = zsupport::world_program(48);
    zsupport::TouchRecorder host(*prog.store);
    const ServerFieldOffsets& f = prog.fields;
    uint8_t touch_action = 0;
    host.on_touch = [&](World& w, uint32_t self, uint32_t other) {
        // Touches that free or relink what is being walked, as game programs do.
        if (host.touches.size() > 64) return;
        if (touch_action == 1) zsupport::sv_free_edict(w, prog, host, other);
        if (touch_action == 2) world_link_edict(w, prog.access(), host, self, true);
    };
    auto pick = [&]() -> uint32_t {
        return prog.store->slot_count() ? in.byte() % (prog.store->slot_count() + 1) : 0;
    };
    for (int steps = 0; steps < 64 && !in.done(); ++steps) {
        auto acc = prog.access();
        switch (in.byte() % 8) {
        case 0: { // spawn a box
            if (prog.store->slot_count() >= prog.store->max_edicts) break;
            Vec3 o = in.vec(), mins = in.vec(), maxs = in.vec();
            const uint8_t solid = in.byte(), flags = in.byte(), touch = in.byte(), model = in.byte();
            uint32_t e = prog.spawn_box(o, mins, maxs, static_cast<float>(solid % 6));
            prog.set_float(e, f.flags, (flags & 1 ? 256.0f : 0.0f) + (flags & 2 ? 32.0f : 0.0f));
            prog.set_int_word(e, f.touch, touch);
            prog.set_float(e, f.modelindex, static_cast<float>(model % 4));
            prog.set_int_word(e, f.owner, in.byte());
            break;
        }
        case 1: // link, with or without touches
            touch_action = in.byte() % 3;
            world_link_edict(world, acc, host, pick(), in.byte() & 1);
            break;
        case 2: { // a move through the world
            Vec3 a = in.vec(), b = in.vec(), mins = in.vec(), maxs = in.vec();
            const uint8_t type = in.byte() % 3;
            const uint8_t pass = in.byte();
            std::optional<uint32_t> p;
            if (pass & 1) p = pass >> 1;
            Trace t = world_move(world, acc, a, mins, maxs, b, type, p);
            if (finite(a) && finite(b) && finite(mins) && finite(maxs))
                ZORVA_FUZZ_CHECK(t.fraction >= 0.0f && t.fraction <= 1.0f);
            break;
        }
        case 3: { // one entity
            Vec3 a = in.vec(), b = in.vec();
            Trace t = world_clip_move_to_entity(world, acc, pick(), a, {-4, -4, -4}, {4, 4, 4}, b);
            if (finite(a) && finite(b)) ZORVA_FUZZ_CHECK(t.fraction >= 0.0f && t.fraction <= 1.0f);
            break;
        }
        case 4: { // the touch list of an entity
            std::vector<uint32_t> out;
            const uint32_t e = pick();
            world_touch_list(world, acc, e, 0, out);
            for (uint32_t t : out) {
                ZORVA_FUZZ_CHECK(t != e && t < acc.edict_count());
                ZORVA_FUZZ_CHECK(acc.word(t, f.touch) != 0 && acc.integer(t, f.solid) == kSolidTrigger);
            }
            break;
        }
        case 5: // free
            zsupport::sv_free_edict(world, prog, host, pick());
            break;
        case 6: { // any word of an entity, as a program may store into any field
            const uint32_t e = pick();
            const uint32_t ofs = in.byte() % zsupport::kWorldProgramFields;
            if (e < prog.store->slot_count()) prog.set_int_word(e, ofs, in.word());
            break;
        }
        case 7:
            (void)world_test_entity_position(world, acc, pick());
            break;
        }
        check_lists(world);
    }
    return 0;
}
