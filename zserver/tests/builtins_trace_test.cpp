// The builtins that look into the collision world or move entities: traceline and its globals, checkclient's
// choice, cache and visibility, walkmove, droptofloor, checkbottom, pointcontents, aim, ChangeYaw and
// movetogoal.
#include "tests/support/map_builder.h"
#include "tests/support/zserver/game_folder.h"
#include "tests/support/zserver/script_rig.h"
#include "zserver/monster.h"
#include "zserver/script_host.h"
#include "zserver/server.h"
#include "zserver/spawn.h"
#include "zvm/edict.h"
#include "zvm/vm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace {

using zcore::Vec3;
using zsupport::ScriptRig;
using zsupport::ServerOptions;

// Numbers under which programs call these builtins; the program built near the end of the file
// binds walkmove, checkbottom and ChangeYaw to the same ones.
constexpr uint16_t kTraceline = 16, kCheckClient = 17, kWalkmove = 32, kDropToFloor = 34, kCheckBottom = 40,
                   kPointContents = 41, kAim = 44, kChangeYaw = 49, kMoveToGoal = 67;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

ServerOptions with_map(zsupport::MapBuilder map, uint64_t slots = 1) {
    ServerOptions o;
    o.map = std::move(map);
    o.slots = slots;
    return o;
}

// Two sealed rooms with solid between them: neither sees the other.
zsupport::MapBuilder sealed_rooms_map() {
    zsupport::MapBuilder b;
    b.add_room({-512, -128, 0}, {-128, 128, 192});
    b.add_room({128, -128, 0}, {512, 128, 192});
    b.add_box({-112, -144, -16}, {112, 144, 208});
    return b;
}

// The name must exist in the loaded program, because the result of the lookup is dereferenced
// directly. The other global helpers expect the same.
float global_f(ScriptRig& r, std::string_view name) {
    return zvm::vm_gfloat(r.vm(), zvm::progs_find_global(r.vm().progs, name)->offset);
}
// A vector occupies three consecutive globals, starting at the offset of its name.
Vec3 global_v(ScriptRig& r, std::string_view name) {
    uint32_t o = zvm::progs_find_global(r.vm().progs, name)->offset;
    return {zvm::vm_gfloat(r.vm(), o), zvm::vm_gfloat(r.vm(), o + 1), zvm::vm_gfloat(r.vm(), o + 2)};
}
// Reads the word as an integer, as needed for globals such as trace_ent that hold an entity
// number.
uint32_t global_w(ScriptRig& r, std::string_view name) {
    return zvm::vm_gint(r.vm(), zvm::progs_find_global(r.vm().progs, name)->offset);
}
void set_self(ScriptRig& r, uint32_t e) {
    zvm::vm_set_gint(r.vm(), r.vm().ofs_self, e);
}
void set_global_vec(ScriptRig& r, std::string_view name, Vec3 v) {
    uint32_t o = zvm::progs_find_global(r.vm().progs, name)->offset;
    for (uint32_t k = 0; k < 3; ++k) zvm::vm_set_gfloat(r.vm(), o + k, v[static_cast<int>(k)]);
}

// The box is centred on its origin, so the default is a 16-unit cube: at height 50 it reaches from
// 42 to 58.
uint32_t box_entity(ScriptRig& r, Vec3 origin, Vec3 half = {8, 8, 8}) {
    uint32_t e = r.f.spawn();
    r.f.place(e, origin, {-half.x, -half.y, -half.z}, half);
    return e;
}

// The last parameter is the entity the trace ignores. Its default 0 is the world, which also hides
// ownerless entities, so tests that want to hit a box pass a separate shooter.
zvm::VmResult<void> trace(ScriptRig& r, Vec3 start, Vec3 end, float type = 0, int32_t pass = 0) {
    return r.args(4).vec(0, start).vec(1, end).f32(2, type).i32(3, pass).call(kTraceline);
}

// Traces stop 1/32 unit short of what they hit.
constexpr float kEps = 0.03125f;

// The box top is at 58, 42 units below the start of a 200-unit line. Stopping 1/32 short gives the
// height 58.03125 and a fraction of about 0.2098.
TEST(Traceline, FillsTheTraceGlobals) {
    ScriptRig r;
    uint32_t box = box_entity(r, {0, 0, 50});
    const auto shooter = static_cast<int32_t>(r.f.spawn());
    ASSERT_TRUE(trace(r, {0, 0, 100}, {0, 0, -100}, 0, shooter));
    EXPECT_EQ(global_w(r, "trace_ent"), box);
    EXPECT_NEAR(global_f(r, "trace_fraction"), (42 - kEps) / 200, 1e-6);
    EXPECT_EQ(global_v(r, "trace_endpos"), (Vec3{0, 0, 58 + kEps}));
    EXPECT_EQ(global_v(r, "trace_plane_normal"), (Vec3{0, 0, 1}));
    EXPECT_EQ(global_f(r, "trace_plane_dist"), 8.0f); // measured in the box's own frame
    EXPECT_EQ(global_f(r, "trace_allsolid"), 0.0f);
    EXPECT_EQ(global_f(r, "trace_startsolid"), 0.0f);
    EXPECT_EQ(global_f(r, "trace_inopen"), 1.0f);

    // Ignoring the box, with the move type that sees only brush models, or with the world passed (which
    // skips every entity the world owns, as every ownerless one), the floor stops it.
    const auto b = static_cast<int32_t>(box);
    // The value 1.9 is cut to 1, so it behaves like the move type before it.
    for (auto [type, pass] :
         {std::pair{0.0f, b}, std::pair{1.0f, shooter}, std::pair{1.9f, shooter}, std::pair{0.0f, 0}}) {
        ASSERT_TRUE(trace(r, {0, 0, 100}, {0, 0, -100}, type, pass));
        EXPECT_EQ(global_w(r, "trace_ent"), 0u) << type << " " << pass;
        EXPECT_EQ(global_v(r, "trace_endpos"), (Vec3{0, 0, kEps})) << type << " " << pass;
        EXPECT_EQ(global_f(r, "trace_plane_dist"), 0.0f);
    }
    // The whole integer names the move type: 257 is none of its own and traces normally.
    ASSERT_TRUE(trace(r, {0, 0, 100}, {0, 0, -100}, 257, shooter));
    // The low byte of 257 is 1, so a byte-sized read would have ignored the box and reached the
    // floor.
    EXPECT_EQ(global_w(r, "trace_ent"), box);
}

// One NaN component replaces the whole start, not just that axis: the 200 and the 10 are dropped
// too. The line then runs up from (0, 0, 0) and stops 1/32 below the underside of the box at 42.
TEST(Traceline, AStartWithANaNTracesFromTheOrigin) {
    ScriptRig r;
    uint32_t box = box_entity(r, {0, 0, 50});
    const auto shooter = static_cast<int32_t>(r.f.spawn());
    ASSERT_TRUE(trace(r, {200, kNaN, 10}, {0, 0, 100}, 0, shooter));
    EXPECT_EQ(global_w(r, "trace_ent"), box);
    EXPECT_EQ(global_v(r, "trace_endpos"), (Vec3{0, 0, 42 - kEps}));
    // A NaN end is the origin too: the trace from the floor to the floor hits nothing.
    ASSERT_TRUE(trace(r, {0, 0, 30}, {kNaN, 5, 5}, 0, shooter));
    // The line ends exactly on the floor plane without crossing it, so the 1/32 gap does not
    // appear.
    EXPECT_EQ(global_v(r, "trace_endpos"), (Vec3{0, 0, 0}));
}

// Valid entity numbers run from 0 to count - 1, so the two values tried lie just outside either
// end.
TEST(Traceline, ABadIgnoredEntityFails) {
    ScriptRig r;
    const int32_t count = static_cast<int32_t>(r.vm().edicts.slot_count());
    for (int32_t pass : {-1, count}) {
        auto res = trace(r, {0, 0, 100}, {0, 0, -100}, 0, pass);
        EXPECT_EQ(zsupport::error_text(res), fmt::format("bad entity {}", pass));
    }
}

// A monster that looks for a client, plus helpers to set up the clients it may find.
struct CheckClientRig {
    explicit CheckClientRig(uint64_t slots, zsupport::MapBuilder map = zsupport::box_room_map())
        : r(with_map(std::move(map), slots)) {
        monster = r.f.spawn();
        r.f.set_vec(monster, "origin", {0, 0, 24});
        // The builtin looks from self, so without this the world would be doing the asking.
        set_self(r, monster);
    }
    // Takes the client's entity into use and fills in what the choice depends on. A slot this is
    // not called for stays free, which one of the walk cases needs.
    void player(uint64_t slot, Vec3 origin, float health = 100, float flags = 0) {
        uint32_t p = zsupport::ServerFixture::player(slot);
        ASSERT_TRUE(zvm::ed_alloc_at(r.vm(), p));
        r.f.set_vec(p, "origin", origin);
        r.f.set_vec(p, "view_ofs", {0, 0, 22});
        r.f.set(p, "health", health);
        r.f.set(p, "flags", flags);
    }
    // Gives the number of the client entity the monster can see, or 0, the world, when there is
    // none.
    uint32_t call() {
        EXPECT_TRUE(r.args(0).call(kCheckClient));
        return static_cast<uint32_t>(r.result_i32());
    }
    ScriptRig r;
    uint32_t monster = 0;
};

// With one slot there is nobody else to walk to. The half second takes the second call past the
// time for which a choice is kept, and the dead client is chosen again; the answer is 0, but the
// stored choice remains 1.
TEST(CheckClient, OneSlotAlwaysChoosesClientOne) {
    CheckClientRig c(1);
    c.player(0, {100, 0, 24});
    EXPECT_EQ(c.call(), 1u);
    c.r.vm().vm_time += 0.5;
    c.r.f.set(1, "health", 0);
    EXPECT_EQ(c.call(), 0u); // still chosen, but dead
    EXPECT_EQ(c.r.sv().level.check_client.client, 1u);
}

// A choice holds for a tenth of a second along with the visibility row computed for it. Calls
// inside that time use both again.
TEST(CheckClient, WithinATenthOfASecondTheChoiceAndItsRowStay) {
    CheckClientRig c(2);
    c.player(0, {100, 0, 24});
    c.player(1, {-100, 0, 24});
    EXPECT_EQ(c.call(), 2u); // the walk starts after client 1
    const double chosen_at = c.r.vm().vm_time;
    EXPECT_EQ(c.r.sv().level.check_client.time, chosen_at);

    // A row that sees nothing, kept until the next choice: no recomputing in between.
    auto& row = c.r.sv().level.check_client.row;
    // Clearing the row makes a recomputation visible: if the next call built a fresh row, the
    // client in plain view would be returned.
    std::fill(row.begin(), row.end(), uint8_t{0});
    c.r.vm().vm_time += 0.05;
    EXPECT_EQ(c.call(), 0u);
    c.r.f.set(2, "health", -1);
    EXPECT_EQ(c.call(), 0u);
    c.r.f.set(2, "health", 100);
    // Exactly a tenth of a second later is already late enough for a new choice. The walk goes on
    // from client 2 and wraps round to client 1.
    c.r.vm().vm_time = chosen_at + 0.1;
    EXPECT_EQ(c.call(), 1u); // chosen anew, row recomputed
    EXPECT_EQ(c.r.sv().level.check_client.time, chosen_at + 0.1);
}

// The walk starts with the client after the last one chosen and wraps at the end of the slots. It
// passes over clients that are free, out of health or flagged 128.
TEST(CheckClient, TheWalkSkipsDeadFreeAndNoTargetClients) {
    struct Case {
        const char* what;
        float health2, flags2, health3;
        bool in_use2;
        // The client stored from the previous choice, where the walk begins. With 1 stored and
        // client 2 dead, the walk takes 3; with 3 stored, it wraps to 1.
        uint32_t last;
        uint32_t chosen;
    } cases[] = {
        {"next alive", 100, 0, 100, true, 1, 2},         {"dead skipped", 0, 0, 100, true, 1, 3},
        {"notarget skipped", 100, 128, 100, true, 1, 3}, {"free skipped", 100, 0, 100, false, 1, 3},
        {"wraps to 1", 100, 0, 100, true, 3, 1},         {"0 counts as 1", 100, 0, 100, true, 0, 2},
    };
    for (const Case& k : cases) {
        CheckClientRig c(3);
        c.player(0, {100, 0, 24});
        // For the "free skipped" case the entity is left unallocated, so it is not in use at all,
        // as opposed to merely dead.
        if (k.in_use2) c.player(1, {100, 50, 24}, k.health2, k.flags2);
        c.player(2, {100, -50, 24}, k.health3);
        c.r.sv().level.check_client.client = k.last;
        EXPECT_EQ(c.call(), k.chosen) << k.what;
    }
}

// From client 2 the walk tries 3 and 1, finds both dead and comes back to 2, where it has to stop.
// Client 2 is kept as the choice, but being dead it is not returned.
TEST(CheckClient, NobodyElseTakenChoosesTheLastOneWhateverItsState) {
    CheckClientRig c(3);
    c.player(0, {100, 0, 24}, 0);
    c.player(1, {100, 0, 24}, 0);
    c.player(2, {100, 0, 24}, 0);
    c.r.sv().level.check_client.client = 2;
    EXPECT_EQ(c.call(), 0u);
    EXPECT_EQ(c.r.sv().level.check_client.client, 2u);
}

// No time passes between the two calls, so the choice and its row are reused. The only thing that
// changes is the monster's position, from the client's room to the other one.
TEST(CheckClient, AMonsterOutOfSightGetsTheWorld) {
    CheckClientRig c(1, sealed_rooms_map());
    c.player(0, {-320, 0, 24});
    c.r.f.set_vec(c.monster, "origin", {-200, 0, 24});
    EXPECT_EQ(c.call(), 1u);
    c.r.f.set_vec(c.monster, "origin", {320, 0, 24});
    EXPECT_EQ(c.call(), 0u);
}

// The tree has one node that splits space at x = 0. A negative child is a leaf, numbered -1 -
// child, so -3 means leaf 2. A loop, a missing node, a missing plane or a null model has to end in
// "no leaf" instead of endless walking or a read outside the arrays.
TEST(CheckClient, LeafWalkOfADamagedTreeFindsNoLeaf) {
    zworld::HullModel m;
    m.planes = {{{1, 0, 0}, 0, 0}};
    m.hull0_nodes = {{{0, 0}, 0}};
    m.node_children = {{0, 0}}; // both sides lead back to node 0
    EXPECT_FALSE(zserver::sv_point_leaf(&m, {5, 0, 0}));
    m.node_children = {{7, -3}};
    EXPECT_FALSE(zserver::sv_point_leaf(&m, {5, 0, 0})); // node 7 does not exist
    EXPECT_EQ(zserver::sv_point_leaf(&m, {-5, 0, 0}), 2u);
    EXPECT_EQ(zserver::sv_point_leaf(&m, {0, 0, 0}), 2u); // on the plane: child 1
    m.hull0_nodes[0].plane = 4;
    EXPECT_FALSE(zserver::sv_point_leaf(&m, {-5, 0, 0}));
    EXPECT_FALSE(zserver::sv_point_leaf(nullptr, {}));
}

// An entity set up to walk, made self from the start. Its box reaches 24 below the origin, so at
// the default height of 24 its feet touch a floor at 0.
struct Walker {
    explicit Walker(float flags, Vec3 origin = {0, 0, 24},
                    zsupport::MapBuilder map = zsupport::box_room_map())
        : r(with_map(std::move(map))) {
        e = r.f.spawn();
        r.f.set(e, "flags", flags);
        r.f.set(e, "movetype", 4);
        r.f.place(e, origin, {-16, -16, -24}, {16, 16, 40});
        set_self(r, e);
    }
    ScriptRig r;
    uint32_t e = 0;
};

// The move is 10 units at yaw 90, which is along y. Someone on the ground ends 1/32 above the
// floor because the step settles with a trace downwards, while a flyer keeps its height exactly.
TEST(Walkmove, MovesOnlyWhatStandsFliesOrSwims) {
    struct Case {
        float flags;
        Vec3 origin;
        float result;
        Vec3 after;
    } cases[] = {
        {512, {0, 0, 24}, 1, {0, 10, 24 + kEps}},   // on the ground, yaw 90
        {1, {0, 0, 100}, 1, {0, 10, 100}},          // flying
        {0, {0, 0, 100}, 0, {0, 0, 100}},           // in the air
        {4096, {0, 0, 24}, 0, {0, 0, 24}},          // other bits count for nothing
        {512.5f, {0, 0, 24}, 1, {0, 10, 24 + kEps}} // flags read as an integer
    };
    for (const Case& c : cases) {
        Walker w(c.flags, c.origin);
        ASSERT_TRUE(w.r.args(2).f32(0, 90).f32(1, 10).call(kWalkmove));
        EXPECT_EQ(w.r.result_f32(), c.result) << c.flags;
        Vec3 o = w.r.f.get_vec(w.e, "origin");
        // The cosine of 90 degrees is not exactly zero in floating point, so x may be off by a
        // tiny amount while y is exact.
        EXPECT_NEAR(o.x, c.after.x, 1e-5) << c.flags;
        EXPECT_EQ(o.y, c.after.y) << c.flags;
        EXPECT_EQ(o.z, c.after.z) << c.flags;
        // The builtin must leave self as it found it.
        EXPECT_EQ(global_w(w.r, "self"), w.e);
    }
}

TEST(Walkmove, BadSelfFailsAndNothingMoves) {
    Walker w(512);
    // The slot count is the first number past the last entity, so it is the smallest number that
    // is out of range.
    set_self(w.r, w.r.vm().edicts.slot_count());
    EXPECT_EQ(zsupport::error_text(w.r.args(2).f32(0, 0).f32(1, 10).call(kWalkmove)), "walkmove: bad self");
    set_self(w.r, w.r.vm().edicts.slot_count());
    EXPECT_EQ(zsupport::error_text(w.r.args(0).call(kDropToFloor)), "droptofloor: bad self");
}

// The trace runs 256 units down from the origin and must hit something before its end. From 200
// the feet are 176 above the floor, so the entity lands at 24 plus 1/32. From 280 they are exactly
// 256 above it and the drop fails. The ground flag 512 is added only on success, and a failed drop
// leaves the height unchanged.
TEST(DropToFloor, LandsWithin256UnitsOnly) {
    // The room is 1024 high so that the starts at 280 and 300 are in open space.
    zsupport::MapBuilder tall;
    tall.add_room({-256, -256, 0}, {256, 256, 1024});
    struct Case {
        const char* what;
        Vec3 origin;
        float result;
        float z_after;
    } cases[] = {
        {"falls to the floor", {0, 0, 200}, 1, 24 + kEps},
        {"more than 256 up", {0, 0, 300}, 0, 300},
        {"exactly 256 up", {0, 0, 280}, 0, 280}, // the trace reaches the floor only at its end
        {"inside the wall", {0, 0, -400}, 0, -400},
    };
    for (const Case& c : cases) {
        Walker w(0, c.origin, tall);
        ASSERT_TRUE(w.r.args(0).call(kDropToFloor));
        EXPECT_EQ(w.r.result_f32(), c.result) << c.what;
        EXPECT_EQ(w.r.f.get_vec(w.e, "origin").z, c.z_after) << c.what;
        EXPECT_EQ(w.r.f.get(w.e, "flags"), c.result == 1 ? 512.0f : 0.0f) << c.what;
    }
}

// The crate's top is at 32, so an entity reaching 24 below its origin comes to rest at 56 plus
// 1/32. The ground flag is added to the flags already set, giving 1024 + 512, and groundentity
// names the crate, not the world.
TEST(DropToFloor, TakesTheEntityBelowAsGround) {
    Walker w(1024);
    uint32_t crate = box_entity(w.r, {0, 0, 16}, {32, 32, 16});
    w.r.f.set_vec(w.e, "origin", {0, 0, 150});
    ASSERT_TRUE(w.r.args(0).call(kDropToFloor));
    EXPECT_EQ(w.r.result_f32(), 1.0f);
    EXPECT_EQ(w.r.f.get_vec(w.e, "origin").z, 56 + kEps);
    EXPECT_EQ(w.r.f.get(w.e, "flags"), 1024.0f + 512.0f);
    EXPECT_EQ(w.r.vm().edicts.word(w.e, w.r.f.field("groundentity")), crate);
    EXPECT_EQ(w.r.f.get_vec(w.e, "absmin").z, 31 + kEps); // relinked at the new place, a unit wider
}

// The first check stands on the floor and answers 1; at height 100 there is nothing below the
// corners and it answers 0. A negative entity number is an error.
TEST(CheckBottomAndPointContents, AnswerFromTheWorld) {
    Walker w(512);
    ASSERT_TRUE(w.r.args(1).i32(0, static_cast<int32_t>(w.e)).call(kCheckBottom));
    EXPECT_EQ(w.r.result_f32(), 1.0f);
    w.r.f.place(w.e, {0, 0, 100}, {-16, -16, -24}, {16, 16, 40});
    ASSERT_TRUE(w.r.args(1).i32(0, static_cast<int32_t>(w.e)).call(kCheckBottom));
    EXPECT_EQ(w.r.result_f32(), 0.0f);
    EXPECT_EQ(zsupport::error_text(w.r.args(1).i32(0, -2).call(kCheckBottom)), "bad entity -2");

    ScriptRig water(with_map(zsupport::water_map()));
    // The three points lie in open space (-1), in water (-3) and in the solid below the floor
    // (-2).
    for (auto [p, contents] : {std::pair{Vec3{100, 0, 50}, -1.0f}, std::pair{Vec3{-100, 0, 50}, -3.0f},
                               std::pair{Vec3{0, 0, -8}, -2.0f}}) {
        ASSERT_TRUE(water.args(1).vec(0, p).call(kPointContents));
        EXPECT_EQ(water.result_f32(), contents) << p.x << " " << p.z;
    }
}

// ChangeYaw turns by at most yaw_speed per call, so from 0 towards 90 it stops at about 20. The
// tolerance is there because angles are rounded to fixed steps.
TEST(ChangeYawAndMoveToGoal, TurnAndStepOrIgnoreABadSelf) {
    Walker w(512);
    w.r.f.set(w.e, "ideal_yaw", 90);
    w.r.f.set(w.e, "yaw_speed", 20);
    ASSERT_TRUE(w.r.args(0).call(kChangeYaw));
    EXPECT_NEAR(w.r.f.get_vec(w.e, "angles").y, 20.0f, 0.01f);

    uint32_t goal = box_entity(w.r, {0, 200, 24});
    w.r.f.set_word(w.e, "goalentity", goal);
    w.r.f.set(w.e, "ideal_yaw", 90);
    // Facing the goal already means that the 8 units go straight along y, with no turn to allow
    // for.
    w.r.f.set_vec(w.e, "angles", {0, 90, 0});
    w.r.vm().random_state = 0; // first draw: (12345 >> 16) & 3 == 0, so it steps straight on
    ASSERT_TRUE(w.r.args(1).f32(0, 8).call(kMoveToGoal));
    EXPECT_NEAR(w.r.f.get_vec(w.e, "origin").y, 8.0f, 1e-4);
    EXPECT_EQ(global_w(w.r, "self"), w.e);

    // Unlike walkmove and droptofloor, these two ignore an out-of-range self and succeed.
    const uint32_t bad = w.r.vm().edicts.slot_count();
    set_self(w.r, bad);
    EXPECT_TRUE(w.r.args(0).call(kChangeYaw));
    EXPECT_TRUE(w.r.args(1).f32(0, 8).call(kMoveToGoal));
}

// A client as the shooter, looking along x, and helpers to place targets. The aim line starts 20
// units above the shooter's origin, at height 44.
struct AimRig {
    AimRig() {
        shooter = zsupport::ServerFixture::player(0);
        r.f.set_vec(shooter, "origin", {-200, 0, 24});
        // The builtin takes the view direction from this global, not from the shooter's angles.
        set_global_vec(r, "v_forward", {1, 0, 0});
    }
    // Without the takedamage value the box would not count as something to aim at; the team
    // matters just when teamplay is on.
    uint32_t target(Vec3 origin, float team = 0) {
        uint32_t e = box_entity(r, origin, {16, 16, 16});
        r.f.set(e, "takedamage", 2);
        r.f.set(e, "team", team);
        return e;
    }
    Vec3 aim() {
        EXPECT_TRUE(r.args(2).i32(0, static_cast<int32_t>(shooter)).f32(1, 1000).call(kAim));
        return r.result_vec();
    }
    ScriptRig r;
    uint32_t shooter = 0;
};

// The vector must not have zero length, since there is no guard against dividing by zero.
Vec3 unit(Vec3 v) {
    float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / l, v.y / l, v.z / l};
}

void expect_near(Vec3 a, Vec3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-5);
    EXPECT_NEAR(a.y, b.y, 1e-5);
    EXPECT_NEAR(a.z, b.z, 1e-5);
}

// The target is centred at 44, exactly on the aim line, so the view direction comes back
// unchanged.
TEST(Aim, StraightHitKeepsTheViewDirection) {
    AimRig a;
    a.target({0, 0, 44});
    EXPECT_EQ(a.aim(), (Vec3{1, 0, 0}));
}

TEST(Aim, SvAimSetsTheWidestAngleAccepted) {
    // Seen from the muzzle (-200, 0, 44) the target's centre lies at cosine 0.9496 off the view line.
    for (auto [sv_aim, takes] : {std::pair{"1", false}, std::pair{"0.95", false}, std::pair{"0.94", true}}) {
        AimRig a;
        a.target({0, 0, 110});
        zcore::cvar_set(a.r.sv().cvars, "sv_aim", sv_aim);
        if (takes)
            expect_near(a.aim(), unit({200, 0, 86})); // vertical from the target, horizontal from the view
        else
            EXPECT_EQ(a.aim(), (Vec3{1, 0, 0})) << sv_aim;
    }
}

// From the shooter's origin the target is at (100, 120, 66). Its horizontal part is projected onto
// the view line, 220 divided by the root of 2, which gives (110, 110). The result therefore points
// along (110, 110, 66): it follows the target up and down but not sideways.
TEST(Aim, TheHorizontalPartFollowsTheView) {
    AimRig a;
    zcore::cvar_set(a.r.sv().cvars, "sv_aim", "0.9");
    set_global_vec(a.r, "v_forward", unit({1, 1, 0}));
    a.target({-100, 120, 90});
    const Vec3 f = unit({1, 1, 0});
    const Vec3 d{100, 120, 66};
    const float s = d.x * f.x + d.y * f.y;
    expect_near(a.aim(), unit({f.x * s, f.y * s, d.z}));
}

// Without teamplay the mate is hit straight on and the view direction is kept. With it the mate is
// passed over and the enemy, 300 ahead and 96 up, is chosen.
TEST(Aim, TeamMatesAreSkippedInTeamplay) {
    for (bool teamplay : {false, true}) {
        AimRig a;
        zcore::cvar_set(a.r.sv().cvars, "sv_aim", "0.9");
        zcore::cvar_set(a.r.sv().cvars, "teamplay", teamplay ? "1" : "0");
        a.r.f.set(a.shooter, "team", 3);
        a.target({0, 0, 44}, 3);    // a team mate straight ahead
        // The line from the muzzle to this target passes x = 0 at a height of about 94.7, well
        // above the mate's top at 60, so the mate does not block it.
        a.target({100, 0, 120}, 4); // an enemy higher up, behind the mate's line
        if (teamplay)
            expect_near(a.aim(), unit({300, 0, 96}));
        else
            EXPECT_EQ(a.aim(), (Vec3{1, 0, 0}));
    }
}

// Seen from the muzzle the target is at a cosine of about 0.963, well inside the 0.5 allowed, so
// the wall at x -50 to -40 is the only thing that rules it out.
TEST(Aim, ATargetBehindAWallIsNotTaken) {
    zsupport::MapBuilder map = zsupport::box_room_map();
    map.add_box({-50, -256, 0}, {-40, 256, 256});
    ScriptRig r(with_map(map));
    uint32_t shooter = zsupport::ServerFixture::player(0);
    r.f.set_vec(shooter, "origin", {-200, 0, 24});
    set_global_vec(r, "v_forward", {1, 0, 0});
    zcore::cvar_set(r.sv().cvars, "sv_aim", "0.5");
    uint32_t e = box_entity(r, {0, 0, 100}, {16, 16, 16});
    r.f.set(e, "takedamage", 2);
    ASSERT_TRUE(r.args(2).i32(0, static_cast<int32_t>(shooter)).call(kAim));
    EXPECT_EQ(r.result_vec(), (Vec3{1, 0, 0}));
}

} // namespace

TEST(Walkmove, AMapStillSpawningMovesInTheWorldOfTheCall) {
    // A spawn runs its entity functions with a host over the new world before that world runs.
    Walker w(512);
    // A second world over the same hulls, separate from the one the server already has. The host
    // is given this one, and calls go to it by number instead of through the rig's own host.
    zworld::World spawning = zworld::world_new(w.r.sv().level.vis.hulls);
    zserver::ServerVmHost host(w.r.sv(), spawning);
    // Parameters and results live in the VM, which both hosts share, so the rig can still be used
    // to set and read them.
    w.r.args(2).f32(0, 90).f32(1, 10);
    ASSERT_TRUE(zserver::sv_builtin_by_number(host, w.r.vm(), kWalkmove));
    EXPECT_EQ(w.r.result_f32(), 1.0f);
    const Vec3 moved = w.r.f.get_vec(w.e, "origin");
    EXPECT_NEAR(moved.x, 0, 1e-5);
    EXPECT_EQ(moved.y, 10);
    EXPECT_EQ(moved.z, 24 + kEps);
    w.r.args(1).i32(0, static_cast<int32_t>(w.e));
    ASSERT_TRUE(zserver::sv_builtin_by_number(host, w.r.vm(), kCheckBottom));
    EXPECT_EQ(w.r.result_f32(), 1.0f);

    w.r.f.set(w.e, "yaw_speed", 20);
    w.r.f.set(w.e, "ideal_yaw", 90);
    ASSERT_TRUE(zserver::sv_builtin_by_number(host, w.r.vm(), kChangeYaw));
    // Compared with the rounded form of 20 degrees, because the yaw is stored in fixed angle
    // steps.
    EXPECT_EQ(w.r.f.get_vec(w.e, "angles").y, zserver::sv_anglemod(20));
    // movetogoal steps toward the goal (the world at the origin: it tries ideal_yaw first).
    const Vec3 before = w.r.f.get_vec(w.e, "origin");
    w.r.args(1).f32(0, 8);
    ASSERT_TRUE(zserver::sv_builtin_by_number(host, w.r.vm(), kMoveToGoal));
    EXPECT_NE(w.r.f.get_vec(w.e, "origin"), before);
}

// A monster that steps, tests its ground and turns from its spawn function, as monster programs do to
// settle before the map runs.
void stepping_monster(zsupport::ProgramBuilder& b) {
    using namespace zsupport;
    b.builtin("walkmove", 32, 2);
    b.builtin("checkbottom", 40, 1);
    b.builtin("ChangeYaw", 49, 0);
    // Globals that keep the two answers, so the test can read them after the spawn has finished.
    const uint16_t walked = b.global_float("walked"), bottom = b.global_float("bottom");
    const uint16_t self = b.global_index("self"), ptr = b.temp();
    // A field is written in two steps: its address goes into a temporary, then the value is stored
    // through that address. The temporary can be shared because it is used up before the next call
    // of the lambda.
    auto set = [&](std::string_view field, float v) {
        b.op(op::address, self, b.constant_int(b.field_offset(field)), ptr);
        b.op(op::storep_float, b.constant(v), ptr);
    };
    b.begin_function("monster_stepper");
    set("flags", 512);
    set("yaw_speed", 30);
    set("ideal_yaw", 90);
    // Parameters lie three words apart, so the yaw goes into global 4 and the distance into 7. The
    // result of a call appears in global 1 and has to be copied before the next call replaces it.
    b.op(op::store_float, b.constant(90), 4);
    b.op(op::store_float, b.constant(10), 7);
    b.call(b.function_global("walkmove"), 2);
    b.op(op::store_float, 1, walked);
    b.op(op::store_entity, self, 4);
    b.call(b.function_global("checkbottom"), 1);
    b.op(op::store_float, 1, bottom);
    b.call(b.function_global("ChangeYaw"), 0);
    b.done();
    b.end_function();
}

// Runs the same three builtins from a real spawn function. The classname in the map selects the
// function of that name, so the monster has already moved when sv_spawn_server returns.
TEST(Walkmove, SpawnFunctionsMoveOnTheMapBeingSpawned) {
    zsupport::GameFolder g;
    g.program(stepping_monster);
    g.map("start", zsupport::box_room_map(),
          zsupport::entity_block({{"classname", "worldspawn"}}) +
              zsupport::entity_block({{"classname", "monster_stepper"},
                                      {"origin", "0 0 24"},
                                      {"mins", "-16 -16 -24"},
                                      {"maxs", "16 16 40"}}));
    zserver::Server sv = g.server();
    auto res = zserver::sv_spawn_server(sv, "start");
    ASSERT_TRUE(res) << res.error();
    const zvm::Vm& vm = *sv.loaded_map->vm;
    auto global = [&](std::string_view name) {
        return zvm::vm_gfloat(vm, zvm::progs_find_global(vm.progs, name)->offset);
    };
    EXPECT_EQ(global("walked"), 1.0f);
    EXPECT_EQ(global("bottom"), 1.0f);
    uint32_t monster = 0;
    // Starts at 1 to leave out the world, and stops at the first match; 0 left over means that no
    // such monster exists.
    for (uint32_t e = 1; e < vm.edicts.slot_count() && !monster; ++e)
        if (vm.edicts.in_use(e) && zvm::ed_classname(vm, e) == "monster_stepper") monster = e;
    ASSERT_NE(monster, 0u);
    const zserver::EntityFieldOffsets& f = sv.level.fields;
    const Vec3 o = zserver::edict_vec3(vm.edicts, monster, f.origin);
    EXPECT_NEAR(o.x, 0, 1e-5);
    // Ten units along yaw 90 from the origin given in the map, and 1/32 above the floor, as in the
    // walkmove tests on a running map.
    EXPECT_EQ(o.y, 10);
    EXPECT_EQ(o.z, 24 + kEps);
    // A single ChangeYaw at speed 30 stops well short of the ideal 90.
    EXPECT_EQ(zserver::edict_vec3(vm.edicts, monster, f.angles).y, zserver::sv_anglemod(30));
}
