#include "zworld/pmove.h"

#include "tests/support/map_builder.h"
#include "tests/support/zworld/world_doubles.h"
#include "zworld/vec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace zworld;
using zcore::Vec3;

namespace {

PmoveCommand walk(float forward, uint8_t msec = 50, uint8_t buttons = 0) {
    PmoveCommand c;
    c.forwardmove = forward;
    c.msec = msec;
    c.buttons = buttons;
    return c;
}

PlayerMoveState run(const std::vector<PhysEnt>& pe, PlayerMoveState s, const PmoveCommand& c, int times) {
    MoveSettings set;
    for (int i = 0; i < times; ++i) s = pmove_split_command(pe, set, s, c, false, false);
    return s;
}

} // namespace

TEST(PmoveTrace, EmptyListAndBoxes) {
    std::vector<PhysEnt> none;
    PmoveTrace t = pmove_player_trace(none, {0, 0, 0}, {10, 0, 0});
    EXPECT_EQ(t.fraction, 1.0f);
    EXPECT_EQ(t.entity, -1);
    EXPECT_TRUE(pmove_test_position(none, {0, 0, 0}));

    PhysEnt box;
    box.kind = kPhysEntBox;
    box.box_mins = {-8, -8, -8};
    box.box_maxs = {8, 8, 8};
    box.origin = {100, 0, 0};
    std::vector<PhysEnt> list{box};
    PmoveTrace hit = pmove_player_trace(list, {0, 0, 0}, {200, 0, 0});
    EXPECT_EQ(hit.entity, 0);
    EXPECT_NEAR(hit.endpos.x, 100 - 8 - 16 - 0.03125f, 1e-3);
    PmoveTrace inside = pmove_player_trace(list, {100, 0, 0}, {200, 0, 0});
    EXPECT_EQ(inside.fraction, 0.0f);
    EXPECT_TRUE(inside.startsolid);
    EXPECT_EQ(inside.entity, 0);
    EXPECT_FALSE(pmove_test_position(list, {80, 0, 0}));
    EXPECT_TRUE(pmove_test_position(list, {70, 0, 0}));
}

TEST(PmoveCategorize, GroundSlopesAndWaterLevels) {
    auto ramps = zsupport::pmove_world_of(zsupport::ramps_map());
    struct Case {
        const char* name;
        float y;
        bool ground;
    };
    // Standing on the wedges' middle: normal z 0.70 is ground, 0.71 as well; a float below 0.7 is not.
    for (const Case& c : {Case{"0.70", -128, true}, Case{"0.71", 128, true}}) {
        SCOPED_TRACE(c.name);
        PmoveState s;
        s.physents = ramps;
        // Drop onto the slope from above, then categorize.
        PmoveTrace down = pmove_player_trace(ramps, {-128, c.y, 200}, {-128, c.y, 0});
        s.origin = down.endpos;
        pmove_categorize_position(s);
        EXPECT_EQ(s.onground != -1, c.ground);
    }
    PmoveState fast;
    fast.physents = ramps;
    fast.origin = {0, 0, 24};
    fast.velocity = {0, 0, 181};
    pmove_categorize_position(fast);
    EXPECT_EQ(fast.onground, -1);

    auto water = zsupport::pmove_world_of(zsupport::water_map());
    struct Level {
        float z;
        int level;
    };
    for (Level l : {Level{130, 0}, Level{110, 1}, Level{85, 2}, Level{40, 3}}) {
        PmoveState s;
        s.physents = water;
        s.origin = {-128, 0, l.z};
        s.velocity = {0, 0, 200}; // keep the origin where it is
        pmove_categorize_position(s);
        EXPECT_EQ(s.waterlevel, l.level) << l.z;
        if (l.level > 0) {
            EXPECT_EQ(s.watertype, kContentsWater);
        }
    }
}

TEST(PlayerMove, StepOf18ClimbsAnd24Blocks) {
    auto b = zsupport::box_room_map();
    b.add_box({64, -256, 0}, {128, -32, 18});
    b.add_box({64, 32, 0}, {128, 256, 24});
    auto pe = zsupport::pmove_world_of(b);
    PlayerMoveState low{{0, -128, 24}, {}, 0, 0, 1};
    PlayerMoveState high{{0, 128, 24}, {}, 0, 0, 1};
    // Walk until the player stands over the block's middle.
    for (int i = 0; i < 40 && low.origin.x < 96; ++i) low = run(pe, low, walk(320), 1);
    high = run(pe, high, walk(320), 20);
    EXPECT_GE(low.origin.x, 96);
    EXPECT_NEAR(low.origin.z, 42, 0.1);
    EXPECT_LT(high.origin.x, 64 - 16 + 0.1);
    EXPECT_NEAR(high.origin.z, 24, 0.1);
}

TEST(PlayerMove, JumpOncePerPress) {
    auto pe = zsupport::pmove_world_of(zsupport::box_room_map());
    MoveSettings set;
    PlayerMoveState s{{0, 0, 24}, {}, 0, 0, 1};
    PlayerMoveState a = player_move(pe, set, s, walk(0, 10, kButtonJump), false, false);
    EXPECT_NEAR(a.velocity.z, 270 - 800 * 0.01f, 0.01);
    EXPECT_EQ(a.oldbuttons, kButtonJump);
    // Land again while still holding the button: no second jump.
    PlayerMoveState landed = s;
    landed.oldbuttons = kButtonJump;
    PlayerMoveState b = player_move(pe, set, landed, walk(0, 10, kButtonJump), false, false);
    EXPECT_EQ(b.velocity.z, 0.0f);
    EXPECT_EQ(b.onground, 1);
    PlayerMoveState dead = player_move(pe, set, s, walk(0, 10, kButtonJump), true, false);
    EXPECT_EQ(dead.velocity.z, 0.0f);
}

TEST(PlayerMove, SwimUpSpeedByLiquid) {
    struct Case {
        int32_t contents;
        float vz;
    };
    for (Case c :
         {Case{zsupport::kMapWater, 100}, Case{zsupport::kMapSlime, 80}, Case{zsupport::kMapLava, 50}}) {
        auto b = zsupport::box_room_map();
        b.add_box({-256, -256, 0}, {0, 256, 96}, c.contents);
        auto pe = zsupport::pmove_world_of(b);
        MoveSettings set;
        PlayerMoveState s{{-128, 0, 40}, {}, 0, 0, 0};
        // 0 ms: no friction and no acceleration after the jump button.
        PlayerMoveState r = player_move(pe, set, s, walk(0, 0, kButtonJump), false, false);
        EXPECT_FLOAT_EQ(r.velocity.z, c.vz) << c.contents;
    }
    auto pe = zsupport::pmove_world_of(zsupport::water_map());
    MoveSettings set;
    PlayerMoveState still{{-128, 0, 40}, {}, 0, 0, 0};
    PlayerMoveState sink = player_move(pe, set, still, walk(0, 50), false, false);
    EXPECT_NEAR(sink.velocity.z, -60 * 0.7f * 10 * 0.05f, 1e-3); // 42 x 10 x 0.05 = 21 toward the floor
}

TEST(PlayerMove, EdgeAheadDoublesFriction) {
    auto b = zsupport::box_room_map();
    b.add_box({-256, -256, 0}, {0, 256, 64});
    auto pe = zsupport::pmove_world_of(b);
    MoveSettings set;
    PlayerMoveState mid{{-100, 0, 88}, {200, 0, 0}, 0, 0, 1};
    PlayerMoveState edge{{8, 0, 88}, {200, 0, 0}, 0, 0, 1};
    EXPECT_NEAR(player_move(pe, set, mid, walk(0), false, false).velocity.x, 200 - 200 * 4 * 0.05f, 1e-3);
    EXPECT_NEAR(player_move(pe, set, edge, walk(0), false, false).velocity.x, 200 - 2 * 200 * 4 * 0.05f,
                1e-3);
}

TEST(PmoveFlyMove, CornerFollowsTheCreaseAndTrappedStops) {
    auto pe = zsupport::pmove_world_of(zsupport::box_room_map());
    PmoveState s;
    s.physents = pe;
    s.frametime = 0.1f;
    s.origin = {240 - 0.03125f, 0, 24.03125f};
    s.velocity = {300, 100, -300};
    pmove_fly_move(s);
    EXPECT_NEAR(s.velocity.x, 0, 1e-3);
    EXPECT_NEAR(s.velocity.z, 0, 1e-3);
    EXPECT_GT(s.velocity.y, 0);
    EXPECT_GT(s.origin.y, 5);

    PmoveState t;
    t.physents = pe;
    t.frametime = 0.1f;
    t.origin = {0, 0, -100}; // inside the floor
    t.velocity = {100, 0, 0};
    t.waterjumptime = 1;
    pmove_fly_move(t);
    EXPECT_EQ(t.velocity, (Vec3{0, 0, 0}));
}

TEST(PmoveSplit, LongCommandsRunAsHalves) {
    auto pe = zsupport::pmove_world_of(zsupport::box_room_map());
    MoveSettings set;
    PlayerMoveState s{{0, 0, 24}, {}, 0, 0, 1};
    PmoveCommand c = walk(320, 101);
    PlayerMoveState split = pmove_split_command(pe, set, s, c, false, false);
    PlayerMoveState two = player_move(pe, set, player_move(pe, set, s, walk(320, 50), false, false),
                                      walk(320, 50), false, false);
    EXPECT_EQ(split.origin, two.origin);
    EXPECT_EQ(split.velocity, two.velocity);
}

TEST(PlayerMove, SpectatorFliesThroughWalls) {
    auto pe = zsupport::pmove_world_of(zsupport::box_room_map());
    MoveSettings set;
    PlayerMoveState s{{250, 0, 24}, {500, 0, 0}, 0, 0, 0};
    PlayerMoveState r = player_move(pe, set, s, walk(0, 50), false, true);
    EXPECT_GT(r.origin.x, 256 - 16 + 1); // the wall stops a clipped player at 240
}

TEST(ViewCalcRoll, Table) {
    // Yaw 0: right is -y, so a velocity of -100 on y is a sideways speed of +100.
    EXPECT_FLOAT_EQ(view_calc_roll({0, 0, 0}, {0, -100, 0}, 2, 200), 1);
    EXPECT_FLOAT_EQ(view_calc_roll({0, 0, 0}, {0, 400, 0}, 2, 200), -2);
    EXPECT_FLOAT_EQ(view_calc_roll({0, 0, 0}, {0, -1, 0}, 2, 0), 2);
}

namespace {

// One sloped plane through the origin, solid below it, as the brush model of hull 1.
std::vector<PhysEnt> slope_of(float nz) {
    auto m = std::make_shared<HullModel>();
    float nx = std::sqrt(1.0f - nz * nz);
    m->planes = {{{nx, 0, nz}, 0, 3}};
    m->clip_nodes = {{{kContentsEmpty, kContentsSolid}, 0}};
    m->submodels.resize(1);
    PhysEnt pe;
    pe.kind = kPhysEntBrush;
    pe.model = m;
    return {pe};
}

} // namespace

TEST(PmoveCategorize, GroundThresholdIsExactlySevenTenths) {
    struct Case {
        float nz;
        bool ground;
    };
    for (Case c : {Case{0.7f, true}, Case{0.69f, false}, Case{0.71f, true}}) {
        SCOPED_TRACE(c.nz);
        auto pe = slope_of(c.nz);
        const Plane& p = pe[0].model->planes[0];
        // A third of a unit above the plane along its normal: the 1-unit probe down reaches it.
        Vec3 origin = vscale(p.normal, 0.3f);
        PmoveState s;
        s.physents = pe;
        s.origin = origin;
        pmove_categorize_position(s);
        EXPECT_EQ(s.onground != -1, c.ground);
        if (c.ground) {
            EXPECT_EQ(s.onground, 0);
            EXPECT_LT(s.origin.z, origin.z); // moved onto the ground
        } else {
            EXPECT_EQ(s.origin, origin);
        }
        // The whole step agrees: a still player on the slope stands or starts to fall.
        MoveSettings set;
        PlayerMoveState st{origin, {}, 0, 0, 0};
        EXPECT_EQ(player_move(pe, set, st, walk(0, 0), false, false).onground, c.ground ? 1 : 0);
    }
}

TEST(PmoveCategorize, EmptyListAndLiquidLayers) {
    std::vector<PhysEnt> none;
    PmoveState s;
    s.physents = none;
    s.origin = {0, 0, 0};
    s.waterlevel = 3;
    pmove_categorize_position(s);
    EXPECT_EQ(s.onground, -1);
    EXPECT_EQ(s.waterlevel, 0);
    EXPECT_EQ(s.watertype, kContentsEmpty);

    // Slime on the floor up to z = 40 under water up to z = 96.
    auto b = zsupport::box_room_map();
    b.add_box({-256, -256, 0}, {0, 256, 40}, zsupport::kMapSlime);
    b.add_box({-256, -256, 40}, {0, 256, 96}, zsupport::kMapWater);
    auto pe = zsupport::pmove_world_of(b);
    struct Level {
        float z;
        int level;
        int32_t type;
    };
    // Feet at z - 23, middle at z + 4, eyes at z + 22.
    for (Level l : {Level{50, 3, kContentsSlime}, Level{80, 2, kContentsWater}, Level{100, 1, kContentsWater},
                    Level{30, 3, kContentsSlime}}) {
        SCOPED_TRACE(l.z);
        PmoveState w;
        w.physents = pe;
        w.origin = {-128, 0, l.z};
        w.velocity = {0, 0, 200};
        pmove_categorize_position(w);
        EXPECT_EQ(w.waterlevel, l.level);
        EXPECT_EQ(w.watertype, l.type);
    }
}

TEST(PmoveFlyMove, ThreePlanesStop) {
    auto pe = zsupport::pmove_world_of(zsupport::box_room_map());
    PmoveState s;
    s.physents = pe;
    s.frametime = 0.1f;
    // In the corner of two walls and the floor, 1/32 from each.
    Vec3 start{240 - 0.03125f, 240 - 0.03125f, 24.03125f};
    s.origin = start;
    s.velocity = {300, 300, -300};
    pmove_fly_move(s);
    EXPECT_EQ(s.velocity, (Vec3{0, 0, 0}));
    EXPECT_NEAR(s.origin.x, start.x, 1e-3);
    EXPECT_NEAR(s.origin.y, start.y, 1e-3);
    EXPECT_NEAR(s.origin.z, start.z, 1e-3);
}

TEST(PlayerMove, ZeroMsecNudgesButDoesNotMove) {
    auto pe = zsupport::pmove_world_of(zsupport::box_room_map());
    MoveSettings set;
    // A tenth of a unit into the floor (hull 1 fits from z = 24), moving fast along x.
    PlayerMoveState s{{0, 0, 23.9f}, {100, 0, 0}, 0, 0, 1};
    ASSERT_FALSE(pmove_test_position(pe, s.origin));
    PlayerMoveState r = player_move(pe, set, s, walk(320, 0), false, false);
    EXPECT_TRUE(pmove_test_position(pe, r.origin));
    EXPECT_EQ(r.origin.x, 0.0f);
    EXPECT_EQ(r.origin.y, 0.0f);
    EXPECT_GE(r.origin.z, 24.0f);
    EXPECT_LT(r.origin.z, 24.2f);
    EXPECT_EQ(r.velocity, (Vec3{100, 0, 0}));
    EXPECT_EQ(r.onground, 1);
}

TEST(PlayerMove, DeadPlayerFallsAndSlidesWithoutAccelerating) {
    auto pe = zsupport::pmove_world_of(zsupport::box_room_map());
    MoveSettings set;
    PlayerMoveState air{{0, 0, 100}, {}, 0, 0, 0};
    PlayerMoveState fell = player_move(pe, set, air, walk(320, 50), true, false);
    EXPECT_EQ(fell.velocity.x, 0.0f);
    EXPECT_NEAR(fell.velocity.z, -800 * 0.05f, 1e-3);
    EXPECT_LT(fell.origin.z, 100.0f);
    // On the floor a dead player keeps sliding under friction alone.
    PlayerMoveState ground{{0, 0, 24}, {200, 0, 0}, 0, 0, 1};
    PlayerMoveState slid = player_move(pe, set, ground, walk(320, 50), true, false);
    EXPECT_NEAR(slid.velocity.x, 200 - 200 * 4 * 0.05f, 1e-3);
    EXPECT_GT(slid.origin.x, 0.0f);
}

TEST(PlayerMove, WaterJumpNeedsALedgeAheadAndOpenSpaceAboveIt) {
    struct Case {
        const char* name;
        float ledge_top; // a solid block from x = 0 on, rising out of the water (surface z = 96)
        float vz;
        bool jumps;
    };
    const Case cases[] = {
        {"ledge", 100, 0, true},
        {"sinking fast", 100, -181, false},
        {"wall too high", 120, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = zsupport::water_map();
        b.add_box({0, -256, 0}, {256, 256, c.ledge_top});
        auto pe = zsupport::pmove_world_of(b);
        MoveSettings set;
        // Waist deep (feet and middle in water, eyes above it), 4 units from the block, facing it.
        PlayerMoveState s{{-20, 0, 80}, {0, 0, c.vz}, 0, 0, 0};
        PlayerMoveState r = player_move(pe, set, s, walk(0, 10), false, false);
        if (c.jumps) {
            EXPECT_EQ(r.velocity, (Vec3{50, 0, 310}));
            EXPECT_EQ(r.waterjumptime, 2.0f);
        } else {
            EXPECT_EQ(r.waterjumptime, 0.0f);
            EXPECT_LT(r.velocity.z, 310.0f);
        }
    }
}

TEST(PlayerMove, StepUpKeepsOnlyGroundSteepnessUpToSevenTenths) {
    // A block from x = 64 whose top rises towards +x from z = 10, as steep as its normal z allows.
    for (float nz : {0.7f, 0.69f}) {
        SCOPED_TRACE(nz);
        float nx = std::sqrt(1.0f - nz * nz);
        zsupport::MapBrush block;
        block.planes = {{{-1, 0, 0}, -64}, {{1, 0, 0}, 256}, {{0, 1, 0}, 256},
                        {{0, -1, 0}, 256}, {{0, 0, -1}, 0},  {{-nx, 0, nz}, -nx * 64 + nz * 10}};
        auto b = zsupport::box_room_map();
        b.add_brush(block);
        auto pe = zsupport::pmove_world_of(b);
        MoveSettings set;
        PlayerMoveState s{{44, 0, 24}, {}, 0, 0, 1};
        PlayerMoveState r = player_move(pe, set, s, walk(320, 50), false, false);
        if (nz >= 0.7f) {
            // Stepped up onto the slope and stands there.
            EXPECT_GT(r.origin.x, 50.0f);
            EXPECT_GT(r.origin.z, 30.0f);
            EXPECT_EQ(r.onground, 1);
        } else {
            // Too steep to stand on: the blocked move along the floor wins.
            EXPECT_LT(r.origin.x, 48.0f);
            EXPECT_NEAR(r.origin.z, 24.0f, 0.1);
        }
    }
}
