/*
 * Checks how edicts are filed in the area tree, how triggers are touched on linking, what moves
 * hit, and how bad field offsets or damaged links are handled. Most tests build a Fixture, spawn
 * boxes, set fields and then link, because linking computes the absolute box and files the edict
 * in a list. Results are read from the world's own tables, from the recording host or from
 * returned traces. Expected numbers follow from the padding rules: one unit on each side, or 15
 * units sideways for items.
 */
#include "zworld/world.h"

#include "tests/support/map_builder.h"
#include "tests/support/zworld/world_doubles.h"
#include "zformats/bsp.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <random>

using namespace zworld;
using zcore::Vec3;
using zsupport::TouchRecorder;
using zsupport::WorldProgram;

namespace {

// The built map is read back through the BSP reader, so hulls come from parsed data. EXPECT_TRUE
// does not stop the function, so a failed read is reported before the result is dereferenced.
std::shared_ptr<HullModel> build(const zsupport::MapBuilder& b) {
    auto bsp = zformats::bsp_read(b.build());
    EXPECT_TRUE(bsp.ok());
    return std::make_shared<HullModel>(model_build_hulls(*bsp));
}

// Members initialise in declaration order, and the constructor depends on it: world needs map, and
// host needs the store inside prog.
struct Fixture {
    std::shared_ptr<HullModel> map;
    World world;
    WorldProgram prog;
    TouchRecorder host;
    explicit Fixture(const zsupport::MapBuilder& b = zsupport::box_room_map())
        : map(build(b)), world(world_new(map)), prog(zsupport::world_program()), host(*prog.store) {}
    // Triggers are run only when touch is true, so a test can place its entities quietly and then
    // link one mover that sets them off.
    void link(uint32_t e, bool touch = false) { world_link_edict(world, prog.access(), host, e, touch); }
    // The area node whose list holds e, or -1.
    int node_of(uint32_t e) const {
        // Two heads for each of the 31 nodes give heads 0 to 61. Each list is circular and ends
        // back at its head. Edict e sits at entry 64 + e, and halving the head gives the node, so
        // heads 6 and 7 both mean node 3.
        for (uint32_t h = 0; h < 62; ++h)
            for (uint32_t x = world.links[h].next; x != h; x = world.links[x].next)
                if (x == 64 + e) return static_cast<int>(h / 2);
        return -1;
    }
    Trace move(Vec3 s, Vec3 mins, Vec3 maxs, Vec3 e, uint8_t type = kMoveNormal,
               std::optional<uint32_t> pass = std::nullopt) {
        return world_move(world, prog.access(), s, mins, maxs, e, type, pass);
    }
};

} // namespace

// Four levels of splitting give 1 + 2 + 4 + 8 + 16 = 31 nodes. They are numbered parent first,
// then the whole child0 subtree: the root's child0 takes 1 to 15 and child1 takes 16 to 30. Node
// 15 is therefore the last leaf of the first half, marked by axis -1. A square room splits on y
// because x wins only when strictly longer.
TEST(WorldAreaNodes, ThirtyOneNodesSplitOnYWhenSquare) {
    Fixture f;
    EXPECT_EQ(f.world.node_count, 31u);
    EXPECT_EQ(f.world.nodes[0].axis, 1);
    EXPECT_FLOAT_EQ(f.world.nodes[0].dist, 0);
    EXPECT_EQ(f.world.nodes[0].child0, 1);
    EXPECT_EQ(f.world.nodes[0].child1, 16);
    EXPECT_EQ(f.world.nodes[15].axis, -1);
    Fixture wide(zsupport::two_rooms_map());
    EXPECT_EQ(wide.world.nodes[0].axis, 0);
}

TEST(WorldLink, BoxesItemsAndNodeChoice) {
    Fixture f;
    // This box spans y -17 to 17 once padded, across the root's split at 0, so it has to stay at
    // node 0.
    uint32_t straddle = f.prog.spawn_box({0, 0, 24}, {-16, -16, -24}, {16, 16, 32}, 2);
    // With y from 83 to 117 the box lies wholly above the split, so it goes down into child0,
    // whose subtree is nodes 1 to 15.
    uint32_t upper = f.prog.spawn_box({0, 100, 24}, {-16, -16, -24}, {16, 16, 32}, 2);
    uint32_t item = f.prog.spawn_box({50, -100, 24}, {-16, -16, 0}, {16, 16, 56}, 1);
    // The flag must be set before linking, since the link chooses the padding from it. Sideways
    // the box gains 15 units: x 34 to 66 becomes 19 to 81. The z range 24 to 80 stays as it is.
    f.prog.set_float(item, f.prog.fields.flags, 256);
    // Solid 0 keeps an edict out of the lists, yet linking still writes its absolute box, which is
    // checked below as 0 + 1 + 1 = 2 and 24 + 1 + 1 = 26.
    uint32_t ghost = f.prog.spawn_box({0, 0, 24}, {-1, -1, -1}, {1, 1, 1}, 0);
    for (uint32_t e : {straddle, upper, item, ghost}) f.link(e);
    // Edict 0 is turned away by the link, so it never appears in a list.
    f.link(0);

    auto acc = f.prog.access();
    EXPECT_EQ(f.node_of(straddle), 0);
    EXPECT_GE(f.node_of(upper), 1);
    EXPECT_LE(f.node_of(upper), 15);
    EXPECT_EQ(f.node_of(ghost), -1);
    EXPECT_EQ(f.node_of(0), -1);
    EXPECT_EQ(acc.vec(straddle, f.prog.fields.absmin), (Vec3{-17, -17, -1}));
    EXPECT_EQ(acc.vec(item, f.prog.fields.absmin), (Vec3{19, -131, 24}));
    EXPECT_EQ(acc.vec(item, f.prog.fields.absmax), (Vec3{81, -69, 80}));
    EXPECT_EQ(acc.vec(ghost, f.prog.fields.absmax), (Vec3{2, 2, 26}));
    // Triggers sit in the trigger list (even head), solids in the solid list.
    uint32_t n = static_cast<uint32_t>(f.node_of(item));
    // New entries go in at the tail, so the head's prev is the edict linked last. Here that shows
    // the item is in the even list of its node.
    EXPECT_EQ(f.world.links[2 * n].prev, 64 + item);
}

TEST(WorldLink, LeafListsUseVisibilityNumbering) {
    Fixture f;
    uint32_t e = f.prog.spawn_box({0, 0, 24}, {-16, -16, -24}, {16, 16, 32}, 2);
    // Any model index other than 0 makes the link collect leaves; the number itself is not used
    // for that.
    f.prog.set_float(e, f.prog.fields.modelindex, 2);
    f.link(e);
    ASSERT_GT(f.host.leafs.size(), e);
    const auto& leafs = f.host.leafs[e].leafs;
    ASSERT_FALSE(leafs.empty());
    EXPECT_LE(leafs.size(), kMaxEdictLeafs);
    // The map's own leaf of that point, less one.
    for (uint32_t l : leafs) {
        EXPECT_LT(l + 1, f.map->leaf_contents.size());
        EXPECT_NE(f.map->leaf_contents[l + 1], kContentsSolid);
    }
    // A box around one point lands in that point's leaf, numbered leaf - 1.
    uint32_t small = f.prog.spawn_box({100, 100, 100}, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, 0);
    f.prog.set_float(small, f.prog.fields.modelindex, 1);
    f.link(small);
    int32_t n = 0;
    // Walks the tree by hand for the expected answer. Child 1 is the side with negative distance,
    // and a negative child is a leaf stored as -1 - leaf, so -3 means leaf 2, which the host
    // should receive as 1.
    while (n >= 0) {
        const Plane& p = f.map->planes[f.map->hull0_nodes[static_cast<size_t>(n)].plane];
        n = f.map->node_children[static_cast<size_t>(n)][plane_distance(p, {100, 100, 100}) < 0 ? 1 : 0];
    }
    uint32_t leaf = static_cast<uint32_t>(-1 - n);
    EXPECT_EQ(f.host.leafs[small].leafs, std::vector<uint32_t>{leaf - 1});
    // Without a model index the list is emptied.
    f.prog.set_float(e, f.prog.fields.modelindex, 0);
    f.link(e);
    EXPECT_TRUE(f.host.leafs[e].leafs.empty());
}

TEST(WorldLink, TouchesTriggersAndSurvivesNestedFrees) {
    Fixture f;
    auto& fl = f.prog.fields;
    uint32_t a = f.prog.spawn_box({0, 0, 24}, {-20, -20, -20}, {20, 20, 20}, 1);
    uint32_t b = f.prog.spawn_box({10, 0, 24}, {-20, -20, -20}, {20, 20, 20}, 1);
    uint32_t far = f.prog.spawn_box({200, 200, 24}, {-8, -8, -8}, {8, 8, 8}, 1);
    // A trigger whose touch word is 0 is skipped, so any nonzero value will do here.
    for (uint32_t t : {a, b, far}) f.prog.set_int_word(t, fl.touch, 5);
    for (uint32_t t : {a, b, far}) f.link(t);
    // Padded, the player covers x -12 to 22, which meets a at -21 to 21 and b at -11 to 31, but
    // not far, which starts at 191.
    uint32_t player = f.prog.spawn_box({5, 0, 24}, {-16, -16, -24}, {16, 16, 32}, 3);
    // The first trigger touched frees the other one.
    f.host.on_touch = [&](World& w, uint32_t self, uint32_t) {
        zsupport::sv_free_edict(w, f.prog, f.host, self == a ? b : a);
    };
    f.link(player, true);
    // Both triggers were gathered before the first callback ran, so a single touch shows that each
    // candidate is checked again just before its own turn.
    ASSERT_EQ(f.host.touches.size(), 1u);
    EXPECT_EQ(f.host.touches[0].other, player);
    EXPECT_EQ(f.node_of(f.host.touches[0].self == a ? b : a), -1);

    // A trigger linked with touches on does not touch itself; nested links in a touch are safe.
    f.host.touches.clear();
    f.host.on_touch = [&](World& w, uint32_t self, uint32_t) {
        // The surviving trigger links itself again from inside its own touch. The other one has
        // already been freed and far is out of reach, so the nested link finds nothing more to
        // touch and the recursion ends.
        world_link_edict(w, f.prog.access(), f.host, self, true);
    };
    f.link(player, true);
    f.link(far, true);
    for (const auto& t : f.host.touches) EXPECT_NE(t.self, t.other);
}

TEST(WorldLink, FacesThatOnlyTouchMeet) {
    Fixture f;
    uint32_t trig = f.prog.spawn_box({0, 0, 24}, {-9, -9, -9}, {9, 9, 9}, 1);
    f.prog.set_int_word(trig, f.prog.fields.touch, 3);
    f.link(trig);
    // Both boxes are padded by one unit: absmax x of trig is 10, absmin x of the mover 10.
    uint32_t m = f.prog.spawn_box({20, 0, 24}, {-9, -9, -9}, {9, 9, 9}, 2);
    f.link(m, true);
    // Comparing 10 with 10 has to count as meeting, so the overlap tests use a strict greater-than
    // to rule boxes out.
    EXPECT_EQ(f.host.touches.size(), 1u);
}

TEST(WorldMove, OpenSpaceAndStartsolidEntity) {
    Fixture f;
    // Empty mins and maxs make the mover a point.
    Trace open = f.move({0, 0, 100}, {}, {}, {100, 0, 100});
    EXPECT_EQ(open.fraction, 1.0f);
    EXPECT_FALSE(open.entity.has_value());
    EXPECT_EQ(open.endpos, (Vec3{100, 0, 100}));
    uint32_t box = f.prog.spawn_box({0, 0, 100}, {-10, -10, -10}, {10, 10, 10}, 2);
    f.link(box);
    // A move of no length that begins inside a box must still report that box, along with
    // startsolid.
    Trace in = f.move({0, 0, 100}, {}, {}, {0, 0, 100});
    EXPECT_TRUE(in.startsolid);
    EXPECT_EQ(in.entity, box);
    // Falls at y -200, clear of the box at the origin. The world itself is edict 0, which differs
    // from an absent entity. The trace stops 1/32 unit, or 0.03125, above the floor at z 0.
    Trace floor = f.move({0, -200, 100}, {}, {}, {0, -200, -100});
    EXPECT_EQ(floor.entity, 0u);
    EXPECT_NEAR(floor.endpos.z, 0.03125f, 1e-3);
}

TEST(WorldMove, MissilesTypesOwnersAndPoints) {
    Fixture f;
    auto& fl = f.prog.fields;
    // The monster fills y 10 to 14. A point moving along y 0 misses it, while a box reaching 15
    // units to each side overlaps it.
    uint32_t monster = f.prog.spawn_box({100, 12, 100}, {-2, -2, -2}, {2, 2, 2}, 3);
    f.prog.set_float(monster, fl.flags, 32);
    uint32_t crate = f.prog.spawn_box({100, -60, 100}, {-2, -2, -2}, {2, 2, 2}, 2);
    uint32_t shooter = f.prog.spawn_box({-100, -60, 100}, {-16, -16, -16}, {16, 16, 16}, 3);
    uint32_t point = f.prog.spawn_box({0, -60, 100}, {0, 0, 0}, {0, 0, 0}, 2);
    for (uint32_t e : {monster, crate, shooter, point}) f.link(e);

    // A missile's 15-unit box reaches the monster 12 units off its path; a normal move does not.
    EXPECT_EQ(f.move({0, 0, 100}, {}, {}, {200, 0, 100}, kMoveMissile).entity, monster);
    EXPECT_FALSE(f.move({0, 0, 100}, {}, {}, {200, 0, 100}).entity.has_value());
    // Type 1 passes every non-brush entity.
    EXPECT_FALSE(f.move({50, -60, 100}, {}, {}, {150, -60, 100}, kMoveNoMonsters).entity.has_value());
    EXPECT_EQ(f.move({50, -60, 100}, {}, {}, {150, -60, 100}).entity, crate);

    // Owners: the missile's owner and the entities it owns are never hit.
    uint32_t missile = f.prog.spawn_box({-60, -60, 100}, {-1, -1, -1}, {1, 1, 1}, 2);
    f.prog.set_int_word(missile, fl.owner, shooter);
    Trace back = f.move({-60, -60, 100}, {-1, -1, -1}, {1, 1, 1}, {-200, -60, 100}, kMoveNormal, missile);
    EXPECT_NE(back.entity, shooter);
    // The same path without a pass edict does hit the shooter, which proves that the owner rule,
    // and not the geometry, let the previous move through.
    EXPECT_EQ(f.move({-60, -60, 100}, {-1, -1, -1}, {1, 1, 1}, {-200, -60, 100}).entity, shooter);
    f.prog.set_int_word(crate, fl.owner, shooter);
    Trace own =
        f.move({-100, -60, 100}, {-16, -16, -16}, {16, 16, 16}, {200, -60, 100}, kMoveNormal, shooter);
    EXPECT_NE(own.entity, crate);
    // Clears the ownership so that the checks below see a crate that belongs to nobody.
    f.prog.set_int_word(crate, fl.owner, 0);

    // A sized mover with a pass edict skips point entities; without a pass edict it hits them.
    Trace skip = f.move({-40, -60, 100}, {-1, -1, -1}, {1, 1, 1}, {40, -60, 100}, kMoveNormal, missile);
    EXPECT_NE(skip.entity, point);
    Trace hit = f.move({-40, -60, 100}, {-1, -1, -1}, {1, 1, 1}, {40, -60, 100});
    EXPECT_EQ(hit.entity, point);

    // A free entity also reports blocker 0, the number of the world, so stuck has to be read
    // before blocker means anything.
    EntityPosition free_pos = world_test_entity_position(f.world, f.prog.access(), shooter);
    EXPECT_FALSE(free_pos.stuck);
    EXPECT_EQ(free_pos.blocker, 0u);
    // Spans x 96 to 104 around the crate at 98 to 102. It is spawned but not linked; the position
    // test works from its fields.
    uint32_t overlap = f.prog.spawn_box({100, -60, 100}, {-4, -4, -4}, {4, 4, 4}, 3);
    EntityPosition stuck = world_test_entity_position(f.world, f.prog.access(), overlap);
    EXPECT_TRUE(stuck.stuck);
    EXPECT_EQ(stuck.blocker, crate);
}

TEST(WorldMove, BrushModelsUseTreesForOddBoxes) {
    auto with = zsupport::lift_map();
    with.brush_list();
    for (bool trees : {false, true}) {
        SCOPED_TRACE(trees);
        Fixture f(trees ? with : zsupport::lift_map());
        // Guards the comparison: without it both rounds could run on the same kind of map and
        // still look reasonable.
        ASSERT_EQ(f.map->brush_trees.has_value(), trees);
        // Model index 2 is bound to submodel 1 of the same map, the platform, before a move can
        // meet an entity that uses it.
        world_set_model_hulls(f.world, 2, f.map, 1);
        uint32_t lift = f.prog.spawn_box({0, 0, 0}, {64, 64, 0}, {128, 128, 32}, 4);
        f.prog.set_float(lift, f.prog.fields.modelindex, 2);
        f.link(lift);
        // A 24 x 24 x 40 box moving sideways into the platform's side at x = 64.
        Trace t = f.move({0, 96, 40}, {-12, -12, -20}, {12, 12, 20}, {96, 96, 40});
        EXPECT_EQ(t.entity, lift);
        // Brush tree: exact (half width 12); hull 1: the player box's 16, shifted by the size difference.
        EXPECT_NEAR(t.endpos.x, trees ? 52 : 44, 0.1);
    }
}

TEST(WorldFields, OffsetsOutsideAnEntityAreReportedNotFatal) {
    WorldProgram prog = zsupport::world_program(4);
    const uint32_t fields = prog.store->entity_fields;
    EXPECT_TRUE(world_check_fields(prog.fields, fields));
    struct Case {
        // Each case changes one offset through a member pointer. Origin at word 38 needs words 38
        // to 40 of an entity that ends at 39. The huge offset would wrap to 0 if its width were
        // added in 32 bits.
        const char* what;
        uint32_t ServerFieldOffsets::*field;
        uint32_t offset;
        const char* message;
    } cases[] = {
        {"vector's last word past the end", &ServerFieldOffsets::origin, fields - 2,
         "entity field origin at word 38 lies outside the 40 words of an entity"},
        {"word past the end", &ServerFieldOffsets::solid, fields,
         "entity field solid at word 40 lies outside the 40 words of an entity"},
        {"huge", &ServerFieldOffsets::owner, 0xFFFFFFFFu,
         "entity field owner at word 4294967295 lies outside the 40 words of an entity"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one bad offset from hiding the next, since the check
        // reports only one field.
        ServerFieldOffsets bad = prog.fields;
        bad.*c.field = c.offset;
        auto r = world_check_fields(bad, fields);
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(r.error(), c.message) << c.what;
    }
    EXPECT_TRUE(world_check_fields(prog.fields, fields).ok());

    // Unchecked offsets past the store read as 0 and are not written; nothing stops the program.
    zworld::EdictAccess good = prog.access();
    const uint32_t last = good.edict_count() - 1;
    ServerFieldOffsets bad = prog.fields;
    // The first word beyond the whole store, seen from edict 0; for later edicts the same offset
    // lands further out still.
    bad.origin = fields * good.edict_count();
    zworld::EdictAccess acc{*prog.store, bad};
    const std::vector<uint32_t> before = prog.store->field_words;
    EXPECT_EQ(acc.vec(0, bad.origin), (Vec3{}));
    // Two of the three words would fit in the last edict, yet the store must stay unchanged: a
    // vector is written whole or not at all.
    good.set_vec(last, fields - 2, {1, 2, 3});
    EXPECT_EQ(prog.store->field_words, before);
    EXPECT_EQ(good.word(last, fields - 1), 0u); // the last word of the last edict is still in range
    // With no map as well as a bad origin offset, linking and moving still have to run to the end.
    World world = world_new(nullptr);
    world_link_edict(world, acc, last);
    Trace t = world_move(world, acc, {0, 0, 0}, {}, {}, {10, 0, 0}, kMoveNormal, last);
    EXPECT_FALSE(t.startsolid);
}

TEST(WorldLink, TriggerMovedByAnEarlierTouchIsTestedAgain) {
    // The run without a move is the control: both triggers must fire there, or a single touch in
    // the other run would prove nothing.
    for (bool move : {false, true}) {
        SCOPED_TRACE(move);
        Fixture f;
        auto& fl = f.prog.fields;
        uint32_t a = f.prog.spawn_box({0, 0, 24}, {-20, -20, -20}, {20, 20, 20}, 1);
        uint32_t b = f.prog.spawn_box({10, 0, 24}, {-20, -20, -20}, {20, 20, 20}, 1);
        for (uint32_t t : {a, b}) {
            f.prog.set_int_word(t, fl.touch, 5);
            f.link(t);
        }
        uint32_t player = f.prog.spawn_box({5, 0, 24}, {-16, -16, -24}, {16, 16, 32}, 3);
        if (move) {
            // The first touch carries the other trigger across the room.
            f.host.on_touch = [&](World& w, uint32_t self, uint32_t) {
                uint32_t other = self == a ? b : a;
                f.prog.set_vec(other, fl.origin, {200, 200, 24});
                // The relink rewrites the absolute box of the other trigger, which is what the
                // check before its turn reads. At x 179 to 221 it no longer meets the player.
                world_link_edict(w, f.prog.access(), f.host, other, false);
            };
        }
        f.link(player, true);
        // Linked in order, touched in order: the older trigger first.
        ASSERT_EQ(f.host.touches.size(), move ? 1u : 2u);
        EXPECT_EQ(f.host.touches[0].self, a);
        if (!move) {
            EXPECT_EQ(f.host.touches[1].self, b);
        }
        for (const auto& t : f.host.touches) EXPECT_EQ(t.other, player);
    }
}

TEST(WorldMove, NoMonsterMovesStillHitBrushModels) {
    Fixture f(zsupport::lift_map());
    world_set_model_hulls(f.world, 2, f.map, 1);
    uint32_t lift = f.prog.spawn_box({0, 0, 0}, {64, 64, 0}, {128, 128, 32}, 4);
    f.prog.set_float(lift, f.prog.fields.modelindex, 2);
    f.link(lift);
    // The crate covers x 24 to 40 and stands in front of the platform at 64, so a normal move
    // stops at it first.
    uint32_t crate = f.prog.spawn_box({32, 96, 16}, {-8, -8, -8}, {8, 8, 8}, 2);
    f.link(crate);
    EXPECT_EQ(f.move({0, 96, 16}, {}, {}, {96, 96, 16}).entity, crate);
    Trace t = f.move({0, 96, 16}, {}, {}, {96, 96, 16}, kMoveNoMonsters);
    EXPECT_EQ(t.entity, lift);
    // Passing the crate, the point stops 1/32 unit short of the platform's face, at 63.96875.
    EXPECT_NEAR(t.endpos.x, 64 - 0.03125f, 1e-3);
}

TEST(WorldTreeDeathTest, DamagedAreaTreeStopsTheProgram) {
    // In this style the death test runs the program afresh for its child process instead of
    // carrying on from a fork, and the parent's objects are untouched by the abort.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Fixture f;
    // Axis 7 is neither the leaf mark -1 nor one of the axes 0 to 2, so the walk must stop before
    // using it as an index.
    f.world.nodes[0].axis = 7;
    EXPECT_DEATH(f.move({0, 0, 100}, {}, {}, {10, 0, 100}), "damaged");
    Fixture g;
    uint32_t box = g.prog.spawn_box({0, 0, 100}, {-10, -10, -10}, {10, 10, 10}, 2);
    g.link(box);
    // The next link of this edict first takes it out of its list, and there the neighbour index
    // 100000 is found to lie outside the table.
    g.world.links[64 + box].next = 100000;
    EXPECT_DEATH(g.link(box), "damaged");
}

TEST(WorldMove, FieldsChangedWithoutRelinkingAreSeenAtOnce) {
    Fixture f;
    uint32_t box = f.prog.spawn_box({0, 0, 100}, {-10, -10, -10}, {10, 10, 10}, 2);
    world_link_edict(f.world, f.prog.access(), box); // no host: no leaves, no touches
    EXPECT_EQ(f.move({-50, 0, 100}, {}, {}, {50, 0, 100}).entity, box);
    // A corpse made not solid by the program without a relink stops blocking.
    f.prog.set_float(box, f.prog.fields.solid, 0);
    EXPECT_FALSE(f.move({-50, 0, 100}, {}, {}, {50, 0, 100}).entity);
    f.prog.set_float(box, f.prog.fields.solid, 2);
    // Bounds narrowed by hand are honoured too; only a box grown without relinking waits for the link.
    f.prog.set_vec(box, f.prog.fields.absmax, {11, -5, 111});
    EXPECT_FALSE(f.move({-50, 0, 100}, {}, {}, {50, 0, 100}).entity);
    // An edict put in a list directly is a candidate everywhere until it is linked properly.
    uint32_t other = f.prog.spawn_box({0, 60, 100}, {-10, -10, -10}, {10, 10, 10}, 2);
    // These are the bounds a link would have computed: 60 - 10 - 1 = 49 and 60 + 10 + 1 = 71 on y.
    f.prog.set_vec(other, f.prog.fields.absmin, {-11, 49, 89});
    f.prog.set_vec(other, f.prog.fields.absmax, {11, 71, 111});
    // Head 1 is the solid list of node 0.
    world_insert_link(f.world, other, 1);
    EXPECT_EQ(f.move({-50, 60, 100}, {}, {}, {50, 60, 100}).entity, other);
}

// The scan finds the same first meeting box as a plain test of every entry, for every length (the wide
// steps and the tail) and with NaN and infinite bounds, which never rule a box out.
TEST(WorldAreaScan, FindsWhatAPlainTestFinds) {
    // A fixed seed makes a failing round repeatable.
    std::mt19937 rng(77);
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 0.0f, -0.0f};
    // About one value in 16 is special. The rest are whole numbers from -100 to 99, so that equal
    // faces, the edge case of the comparison, turn up often.
    auto value = [&]() {
        if (rng() % 16 == 0) return specials[rng() % 5];
        return static_cast<float>(static_cast<int>(rng() % 200) - 100);
    };
    // Written as the negation of being apart: a comparison with NaN is false, so NaN cannot
    // separate two boxes. Turning the comparisons round would change that.
    auto meets = [](const AreaList& l, size_t i, Vec3 mn, Vec3 mx) {
        return !(l.min_x[i] > mx.x || mn.x > l.max_x[i] || l.min_y[i] > mx.y || mn.y > l.max_y[i] ||
                 l.min_z[i] > mx.z || mn.z > l.max_z[i]);
    };
    for (int round = 0; round < 400; ++round) {
        AreaList list;
        // Lengths from 0 to 39 cover the empty list, runs too short for the wide steps, and each
        // possible remainder after steps of eight.
        const size_t n = rng() % 40;
        for (size_t i = 0; i < n; ++i) {
            Vec3 lo{value(), value(), value()};
            // The added value may be negative, so some boxes are inside out; the scan must treat
            // those just as the plain test does.
            list.push(static_cast<uint32_t>(i), lo, {lo.x + value(), lo.y + value(), lo.z + value()});
        }
        Vec3 mn{value(), value(), value()};
        Vec3 mx{mn.x + 30, mn.y + 30, mn.z + 30};
        // The start may equal n, in which case nothing is left and the answer is n itself.
        for (size_t from = 0; from <= n; ++from) {
            size_t want = from;
            while (want < n && !meets(list, want, mn, mx)) ++want;
            ASSERT_EQ(area_next_meeting(list, from, mn, mx), want) << round << " from " << from;
        }
    }
}
