// Player movement against figures worked by hand, one table per kind of move. Unless a case says
// otherwise: the default settings (gravity 800, stop speed 100, maximum speed 320, spectator maximum
// speed 500, accelerate 10, water accelerate 10, friction 4, water friction 4, entity gravity 1), a
// 50 ms command (frame time 0.05) and a view straight along +x (forward (1, 0, 0), right (0, -1, 0)).
//
// The two numbers that recur: accelerating toward a wish speed ws adds at most ws x 10 x 0.05 = ws / 2
// per command; ground friction takes max(100, speed) x 4 x 0.05 = max(100, speed) / 5 off the speed.
#include "zworld/pmove.h"

#include "tests/support/map_builder.h"
#include "tests/support/zworld/world_doubles.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace zworld;
using zcore::Vec3;

namespace {

constexpr float kTolerance = 1e-3f;

struct Move {
    float forward = 0, side = 0, up = 0;
    float pitch = 0, yaw = 0, roll = 0;
    uint8_t buttons = 0;
    uint8_t msec = 50;
};

PmoveCommand command_of(const Move& m) {
    PmoveCommand c;
    c.angles = {m.pitch, m.yaw, m.roll};
    c.forwardmove = m.forward;
    c.sidemove = m.side;
    c.upmove = m.up;
    c.msec = m.msec;
    c.buttons = m.buttons;
    return c;
}

void expect_vec(Vec3 got, Vec3 want, const char* what) {
    EXPECT_NEAR(got.x, want.x, kTolerance) << what;
    EXPECT_NEAR(got.y, want.y, kTolerance) << what;
    EXPECT_NEAR(got.z, want.z, kTolerance) << what;
}

} // namespace

// On the floor of the box room (origin z 24, the lowest a player box fits). The move after friction
// and acceleration carries the player by velocity x 0.05 along the floor.
TEST(PmoveTable, Ground) {
    struct Case {
        const char* what;
        Vec3 velocity;
        Move move;
        Vec3 want_velocity;
        Vec3 want_origin;
        uint8_t want_onground = 1;
        bool dead = false;
        uint8_t oldbuttons = 0;
    };
    const Case cases[] = {
        // No friction below 1 unit/s of speed; 320 / 2 = 160 gained; 160 x 0.05 = 8 units.
        {"walk from rest", {}, {.forward = 320}, {160, 0, 0}, {8, 0, 24}},
        {"a wish above the maximum is held to it", {}, {.forward = 800}, {160, 0, 0}, {8, 0, 24}},
        // 320 - 64 = 256 after friction, then 64 back up to the wish speed.
        {"full speed holds", {320, 0, 0}, {.forward = 320}, {320, 0, 0}, {16, 0, 24}},
        {"coasting loses a fifth", {200, 0, 0}, {}, {160, 0, 0}, {8, 0, 24}},
        // Below the stop speed friction takes 100 / 5 = 20.
        {"slow coasting loses the stop speed's share", {50, 0, 0}, {}, {30, 0, 0}, {1.5f, 0, 24}},
        {"under 1 unit/s stops", {0.5f, 0, 0}, {}, {0, 0, 0}, {0, 0, 24}},
        {"strafe", {}, {.side = 320}, {0, -160, 0}, {0, -8, 24}},
        {"turned 90 degrees", {}, {.forward = 320, .yaw = 90}, {0, 160, 0}, {0, 8, 24}},
        // 160 after friction; toward -x the gain is min(160, 320 + 160): exactly to a stop.
        {"reversing stops dead", {200, 0, 0}, {.forward = -320}, {0, 0, 0}, {0, 0, 24}},
        // (320, -320) is held to 320 along the diagonal: 160 x 0.7071 per axis.
        {"diagonal wish", {}, {.forward = 320, .side = 320}, {113.137f, -113.137f, 0}, {5.657f, -5.657f, 24}},
        {"dead: friction without acceleration",
         {200, 0, 0},
         {.forward = 320},
         {160, 0, 0},
         {8, 0, 24},
         1,
         true},
        // 270 up, then 800 x 0.05 = 40 of gravity; 230 x 0.05 = 11.5 units up; over 180 up is never ground.
        {"jump", {}, {.buttons = kButtonJump}, {0, 0, 230}, {0, 0, 35.5f}, 0},
        {"jump still held from the last command",
         {},
         {.buttons = kButtonJump},
         {0, 0, 0},
         {0, 0, 24},
         1,
         false,
         kButtonJump},
        {"dead players do not jump", {}, {.buttons = kButtonJump}, {0, 0, 0}, {0, 0, 24}, 1, true},
    };
    auto pe = zsupport::pmove_world_of(zsupport::box_room_map());
    MoveSettings set;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerMoveState in{{0, 0, 24}, c.velocity, 0, c.oldbuttons, 1};
        PlayerMoveState out = player_move(pe, set, in, command_of(c.move), c.dead, false);
        expect_vec(out.velocity, c.want_velocity, "velocity");
        expect_vec(out.origin, c.want_origin, "origin");
        EXPECT_EQ(out.onground, c.want_onground);
        EXPECT_EQ(out.oldbuttons, c.move.buttons);
    }
}

// In the middle of the box room, falling freely: the speed gained toward the wish direction is capped at
// 30, while the rate of the gain is the full wish speed's (ws / 2 per command); gravity takes 40.
TEST(PmoveTable, AirControlIsCappedAt30) {
    struct Case {
        const char* what;
        Vec3 velocity;
        Move move;
        Vec3 want_velocity;
        float entity_gravity = 1;
        bool dead = false;
    };
    const Case cases[] = {
        {"from rest the gain stops at 30", {}, {.forward = 320}, {30, 0, -40}},
        {"a wish of 50 gains 25, its own rate", {}, {.forward = 50}, {25, 0, -40}},
        {"a wish of 20 gains 10, and could reach only 20", {}, {.forward = 20}, {10, 0, -40}},
        {"25 along the wish tops up to 30", {25, 0, 0}, {.forward = 320}, {30, 0, -40}},
        {"30 along the wish gains nothing", {30, 0, 0}, {.forward = 320}, {30, 0, -40}},
        {"fast flight keeps its speed: no friction in the air", {300, 0, 0}, {.forward = 320}, {300, 0, -40}},
        {"strafing adds 30 across at any speed", {300, 0, 0}, {.side = 320}, {300, -30, -40}},
        // -100 along the wish: 30 + 100 = 130 to gain, within the rate of 160.
        {"reversing", {100, 0, 0}, {.forward = -320}, {-30, 0, -40}},
        {"looking up changes nothing: the wish stays level",
         {},
         {.forward = 320, .pitch = -60},
         {30, 0, -40}},
        {"falling gains gravity", {0, 0, -100}, {}, {0, 0, -140}},
        {"half entity gravity", {}, {}, {0, 0, -20}, 0.5f},
        {"dead: no air control", {}, {.forward = 320}, {0, 0, -40}, 1, true},
    };
    auto pe = zsupport::pmove_world_of(zsupport::box_room_map());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MoveSettings set;
        set.entity_gravity = c.entity_gravity;
        const Vec3 start{0, 0, 128};
        PlayerMoveState in{start, c.velocity, 0, 0, 0};
        PlayerMoveState out = player_move(pe, set, in, command_of(c.move), c.dead, false);
        expect_vec(out.velocity, c.want_velocity, "velocity");
        // Nothing is hit: the origin moves by the new velocity for the frame.
        Vec3 v = c.want_velocity;
        expect_vec(out.origin, {start.x + v.x * 0.05f, start.y + v.y * 0.05f, start.z + v.z * 0.05f},
                   "origin");
        EXPECT_EQ(out.onground, 0);
    }
}

// In a pool (liquid from the floor up to z 96 over x < 0), eyes under (origin z 40, water level 3) or
// waist deep (z 80, level 2). Friction is water friction x speed x level x 0.05; the wish speed is 0.7 of
// the wish, so a still player sinks with a wish of 60 x 0.7 = 42 and gains 21 of it per command. The
// origin moves by the new velocity x 0.05.
TEST(PmoveTable, Water) {
    struct Case {
        const char* what;
        float z;
        Vec3 velocity;
        Move move;
        Vec3 want_velocity;
        int32_t liquid = zsupport::kMapWater;
        bool dead = false;
    };
    const Case cases[] = {
        {"still: sinks", 40, {}, {}, {0, 0, -21}},
        {"swim forward at 0.7 of the wish", 40, {}, {.forward = 320}, {112, 0, 0}},
        {"swim up", 40, {}, {.up = 320}, {0, 0, 112}},
        {"a wish above the maximum is held to it first", 40, {}, {.forward = 1000}, {112, 0, 0}},
        // 200 - 4 x 200 x 3 x 0.05 = 80; then the sinking wish.
        {"coasting under water", 40, {200, 0, 0}, {}, {80, 0, -21}},
        {"coasting waist deep: friction by level 2", 80, {200, 0, 0}, {}, {120, 0, -21}},
        // 100 up, friction takes 60, the sinking wish 21 of the 82 it could.
        {"jump swims up in water", 40, {}, {.buttons = kButtonJump}, {0, 0, 19}},
        // 80 up, friction 48, sinking 21.
        {"jump swims up slower in slime", 40, {}, {.buttons = kButtonJump}, {0, 0, 11}, zsupport::kMapSlime},
        // 50 up, friction 30, sinking 21.
        {"and slowest in lava", 40, {}, {.buttons = kButtonJump}, {0, 0, -1}, zsupport::kMapLava},
        {"dead: friction only", 40, {200, 0, 0}, {.forward = 320}, {80, 0, 0}, zsupport::kMapWater, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto b = zsupport::box_room_map();
        b.add_box({-256, -256, 0}, {0, 256, 96}, c.liquid);
        auto pe = zsupport::pmove_world_of(b);
        MoveSettings set;
        const Vec3 start{-128, 0, c.z};
        PlayerMoveState in{start, c.velocity, 0, 0, 0};
        PlayerMoveState out = player_move(pe, set, in, command_of(c.move), c.dead, false);
        expect_vec(out.velocity, c.want_velocity, "velocity");
        Vec3 v = c.want_velocity;
        expect_vec(out.origin, {start.x + v.x * 0.05f, start.y + v.y * 0.05f, start.z + v.z * 0.05f},
                   "origin");
    }
}

// Waist deep in the pool of water_map, 4 units short of a block that rises from x = 0 out of the water,
// with a 10 ms command. The spot 24 ahead and 8 up must be solid and the spot 24 above it open; then the
// jump is (50 along the view, 310 up) for 2 seconds and the move keeps it whole.
TEST(PmoveTable, WaterJump) {
    struct Case {
        const char* what;
        float ledge_top; // 0: no block
        Vec3 origin;
        float vz;
        float yaw;
        bool jumps;
        Vec3 want_velocity;
    };
    const Case cases[] = {
        {"ledge ahead, open above", 100, {-20, 0, 80}, 0, 0, true, {50, 0, 310}},
        {"sinking at exactly 180 still jumps", 100, {-20, 0, 80}, -180, 0, true, {50, 0, 310}},
        // No jump: friction takes 4 x 181 x 2 x 0.01 = 14.48, and the sinking wish adds nothing to more.
        {"sinking faster than 180", 100, {-20, 0, 80}, -181, 0, false, {0, 0, -166.52f}},
        // No jump: the still player's sinking wish gains 42 x 10 x 0.01 = 4.2.
        {"facing away from the ledge", 100, {-20, 0, 80}, 0, 180, false, {0, 0, -4.2f}},
        {"wall too high: solid 24 above the spot", 120, {-20, 0, 80}, 0, 0, false, {0, 0, -4.2f}},
        {"no wall at all", 0, {-20, 0, 80}, 0, 0, false, {0, 0, -4.2f}},
        // Eyes under water (level 3): only a waist-deep player jumps out.
        {"eyes under water", 100, {-20, 0, 60}, 0, 0, false, {0, 0, -4.2f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto b = zsupport::water_map();
        if (c.ledge_top > 0) b.add_box({0, -256, 0}, {256, 256, c.ledge_top});
        auto pe = zsupport::pmove_world_of(b);
        MoveSettings set;
        PlayerMoveState in{c.origin, {0, 0, c.vz}, 0, 0, 0};
        PlayerMoveState out = player_move(pe, set, in, command_of({.yaw = c.yaw, .msec = 10}), false, false);
        expect_vec(out.velocity, c.want_velocity, "velocity");
        EXPECT_EQ(out.waterjumptime, c.jumps ? 2.0f : 0.0f);
        if (c.jumps) {
            expect_vec(out.origin, {c.origin.x + 0.5f, c.origin.y, c.origin.z + 3.1f}, "origin");
        }
    }
}

// A water jump in flight (the box room's open air, 2 seconds minus a little left): no air control, the
// velocity kept through the slide move; the time left runs down only while the jump button is held, and
// the jump ends on falling or landing.
TEST(PmoveTable, WaterJumpInFlight) {
    struct Case {
        const char* what;
        Vec3 origin;
        Vec3 velocity;
        float time_left;
        Move move;
        Vec3 want_velocity;
        float want_time_left;
    };
    const Case cases[] = {
        {"no button: the time left stays",
         {0, 0, 128},
         {50, 0, 310},
         1.5f,
         {.forward = -320},
         {50, 0, 270},
         1.5f},
        {"jump held: the time runs down",
         {0, 0, 128},
         {50, 0, 310},
         1.5f,
         {.buttons = kButtonJump},
         {50, 0, 270},
         1.45f},
        {"less left than the frame stops at 0",
         {0, 0, 128},
         {50, 0, 310},
         0.03f,
         {.buttons = kButtonJump},
         {50, 0, 270},
         0},
        {"falling ends it", {0, 0, 128}, {50, 0, -10}, 1.5f, {}, {50, 0, -50}, 0},
        // Standing on the floor ends it, and ground friction acts again: 50 - 100 / 5 = 30.
        {"landing ends it", {0, 0, 24}, {50, 0, 0}, 1.5f, {}, {30, 0, 0}, 0},
    };
    auto pe = zsupport::pmove_world_of(zsupport::box_room_map());
    MoveSettings set;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerMoveState in{c.origin, c.velocity, c.time_left, 0, 0};
        PlayerMoveState out = player_move(pe, set, in, command_of(c.move), false, false);
        expect_vec(out.velocity, c.want_velocity, "velocity");
        EXPECT_NEAR(out.waterjumptime, c.want_time_left, kTolerance);
    }
}

// Noclip and spectating (the fly move): no collision, friction of 1.5 times the ground's on the whole
// speed (max(100, speed) x 4 x 1.5 x 0.05 = 0.3 x max(100, speed)), acceleration toward the full 3D
// wish up to the spectator maximum speed, 500.
TEST(PmoveTable, Noclip) {
    struct Case {
        const char* what;
        Vec3 origin;
        Vec3 velocity;
        Move move;
        Vec3 want_velocity;
    };
    const Case cases[] = {
        {"from rest", {0, 0, 128}, {}, {.forward = 320}, {160, 0, 0}},
        {"a wish of 800 is held to 500", {0, 0, 128}, {}, {.forward = 800}, {250, 0, 0}},
        {"coasting fast loses 0.3 of its speed", {0, 0, 128}, {400, 0, 0}, {}, {280, 0, 0}},
        {"coasting slowly loses 30", {0, 0, 128}, {50, 0, 0}, {}, {20, 0, 0}},
        {"under 1 unit/s stops", {0, 0, 128}, {0.5f, 0, 0}, {}, {0, 0, 0}},
        {"up", {0, 0, 128}, {}, {.up = 320}, {0, 0, 160}},
        {"looking straight up, forward flies up",
         {0, 0, 128},
         {},
         {.forward = 320, .pitch = -90},
         {0, 0, 160}},
        {"looking 45 down", {0, 0, 128}, {}, {.forward = 320, .pitch = 45}, {113.137f, 0, -113.137f}},
        // 500 - 150 = 350; 17.5 units take the origin past x 240, where a wall stops a clipped player.
        {"through the wall", {230, 0, 128}, {500, 0, 0}, {}, {350, 0, 0}},
        {"under the floor", {0, 0, -40}, {}, {.forward = 320}, {160, 0, 0}},
    };
    auto pe = zsupport::pmove_world_of(zsupport::box_room_map());
    MoveSettings set;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool dead : {false, true}) { // the dead flag plays no part in flying
            PlayerMoveState in{c.origin, c.velocity, 0.7f, 0, 1};
            PlayerMoveState out = player_move(pe, set, in, command_of(c.move), dead, true);
            expect_vec(out.velocity, c.want_velocity, "velocity");
            Vec3 v = c.want_velocity;
            expect_vec(out.origin,
                       {c.origin.x + v.x * 0.05f, c.origin.y + v.y * 0.05f, c.origin.z + v.z * 0.05f},
                       "origin");
            EXPECT_EQ(out.waterjumptime, 0.7f);
            EXPECT_EQ(out.onground, 1);
        }
    }
}

// Standing on a block (x < 0, top z 64; origin z 88) with no input. The friction probe starts 16 units
// ahead along the velocity, at the feet, and goes 34 down: past x 16 (the block's edge widened by the
// player's half width) it finds nothing and the friction doubles.
TEST(PmoveTable, EdgeFriction) {
    struct Case {
        const char* what;
        float x;
        Vec3 velocity;
        Vec3 want_velocity;
        float friction = 4;
    };
    const Case cases[] = {
        {"far from the edge", -100, {200, 0, 0}, {160, 0, 0}},
        {"the probe at x 8 still finds the block", -8, {200, 0, 0}, {160, 0, 0}},
        // 200 - 200 x 8 x 0.05 = 120.
        {"the probe at x 24 finds nothing", 8, {200, 0, 0}, {120, 0, 0}},
        {"moving away from the edge", 8, {-200, 0, 0}, {-160, 0, 0}},
        // 50 - 100 x 8 x 0.05 = 10.
        {"slow at the edge", 8, {50, 0, 0}, {10, 0, 0}},
        // The probe at x 8 + 11.3; 282.8 x (1 - 0.4) along the same diagonal.
        {"diagonal toward the edge", 8, {200, 200, 0}, {120, 120, 0}},
        {"friction 6, far", -100, {200, 0, 0}, {140, 0, 0}, 6},
        {"friction 6, at the edge", 8, {200, 0, 0}, {80, 0, 0}, 6},
    };
    auto b = zsupport::box_room_map();
    b.add_box({-256, -256, 0}, {0, 256, 64});
    auto pe = zsupport::pmove_world_of(b);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MoveSettings set;
        set.friction = c.friction;
        PlayerMoveState in{{c.x, 0, 88}, c.velocity, 0, 0, 1};
        PlayerMoveState out = player_move(pe, set, in, command_of({}), false, false);
        expect_vec(out.velocity, c.want_velocity, "velocity");
        EXPECT_EQ(out.onground, 1);
    }
}

// side = velocity . right; the roll is rollangle x |side| / rollspeed up to rollangle, signed as side.
// With yaw 0 right is (0, -1, 0); with yaw 90 it is (1, 0, 0); a roll of 30 tilts it to (0, -0.866, -0.5).
TEST(PmoveTable, ViewRoll) {
    struct Case {
        const char* what;
        Vec3 angles;
        Vec3 velocity;
        float rollangle, rollspeed;
        float want;
    };
    const Case cases[] = {
        {"half the roll speed to the right", {0, 0, 0}, {0, -100, 0}, 2, 200, 1},
        {"to the left", {0, 0, 0}, {0, 100, 0}, 2, 200, -1},
        {"at the roll speed: the whole angle", {0, 0, 0}, {0, -200, 0}, 2, 200, 2},
        {"past it, to the left", {0, 0, 0}, {0, 400, 0}, 2, 200, -2},
        {"straight ahead: none", {0, 0, 0}, {300, 0, 0}, 2, 200, 0},
        {"turned 90 degrees", {0, 90, 0}, {100, 0, 0}, 2, 200, 1},
        {"rolled 30 degrees, falling", {0, 0, 30}, {0, 0, -100}, 2, 200, 0.5f},
        {"other settings", {0, 0, 0}, {0, -50, 0}, 4, 100, 2},
        {"roll speed 0: always the whole angle", {0, 0, 0}, {0, -1, 0}, 2, 0, 2},
        {"roll speed 0 standing still: the whole angle, not 0 / 0", {0, 0, 0}, {0, 0, 0}, 2, 0, 2},
        {"negative roll speed, to the left", {0, 0, 0}, {0, 1, 0}, 2, -5, -2},
        {"roll angle 0", {0, 0, 0}, {0, -100, 0}, 0, 200, 0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(view_calc_roll(c.angles, c.velocity, c.rollangle, c.rollspeed), c.want, 1e-5f) << c.what;
    }
}
