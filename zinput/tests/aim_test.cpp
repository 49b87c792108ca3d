/*
 * Checks how one frame of input becomes movement and view angles, and how the aiming helpers steer
 * the view. Most tests fill the state of a KeyRig by hand, run frames through step, and compare
 * both the returned InputFrame and what the frame left behind in the state. Others call the flick,
 * aim assist, target check and angle functions directly. State carries over from one step to the
 * next within a test, so the order of calls is part of what is tested. Many expected numbers rest
 * on the rig's default cvars and on the default settings structs, and change with them.
 */
#include "zinput/aim.h"

#include "tests/support/zinput/input_rig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zinput;
using zsupport::KeyRig;

namespace {

KeyButton& btn(KeyRig& rig, Button b) {
    return rig.state.button(b);
}
// Adds bits without clearing any, so a release noted earlier in the same frame is kept.
void press(KeyRig& rig, Button b) {
    btn(rig, b).state |= KB_HELD | KB_PRESSED;
}
// Leaves KB_PRESSED alone: a press and release before the next step must show both edges to count
// as a tap. The cast is there because ~ and | work on int.
void release(KeyRig& rig, Button b) {
    auto& k = btn(rig, b);
    k.state = static_cast<uint8_t>((k.state & ~KB_HELD) | KB_RELEASED);
}

// Runs a single frame. The view angles are arguments and are not carried over, so a test that
// leaves them out looks along yaw 0, pitch 0 on every step, whatever turn the last frame returned.
InputFrame step(KeyRig& rig, float dt = 1.0f / 60, const AimContext* ctx = nullptr, float pitch = 0,
                float yaw = 0) {
    return input_build_move(rig.state, rig.cvars, pitch, yaw, dt, ctx);
}

// The box runs from -24 to 32 in height, so its centre is (-24 + 32) / 2 = 4 above the position.
// Tests place targets at z = -kCentreZ to bring that centre to height 0, where a level view needs
// no pitch to hit it.
AimTarget target_at(uint32_t entity, zcore::Vec3 pos, bool player = false) {
    AimTarget t;
    t.entity = entity;
    t.position = pos;
    t.mins = {-16, -16, -24};
    t.maxs = {16, 16, 32};
    t.is_player = player;
    return t;
}

// The centre of target_at(...) is 4 units above its position.
constexpr float kCentreZ = 4;

} // namespace

TEST(KeyAmounts, ClassicFractions) {
    // The amount stands for the share of the frame the key was down: 1 when held throughout, 0.5
    // when it went down and stayed, 0.25 for a tap, 0.75 when let go and pressed again. A lone
    // edge bit without KB_HELD counts as 0.
    struct Case {
        uint8_t state;
        float amount;
    } cases[] = {
        {0, 0},
        {KB_HELD, 1},
        {KB_HELD | KB_PRESSED, 0.5f},
        {KB_PRESSED, 0},
        {KB_RELEASED, 0},
        {KB_PRESSED | KB_RELEASED, 0.25f},
        {KB_HELD | KB_PRESSED | KB_RELEASED, 0.75f},
    };
    for (const Case& c : cases) {
        KeyButton b;
        b.state = c.state;
        EXPECT_EQ(key_button_amount(b), c.amount) << int(c.state);
        // Reading the amount uses up the edges and leaves KB_HELD, so a press is not counted again
        // in the next frame.
        EXPECT_EQ(b.state, c.state & KB_HELD);
    }
}

TEST(BuildMove, KeyButtonTimeline) {
    KeyRig rig;
    // Pressed and released within one frame, pressed and still held, held across frames.
    press(rig, Button::forward);
    // Both edges are now set and KB_HELD is not, which makes 0.25.
    release(rig, Button::forward);
    EXPECT_EQ(step(rig).forward, 0.25f);
    press(rig, Button::forward);
    EXPECT_EQ(step(rig).forward, 0.5f);
    // No new press: the previous step cleared the edge, so the key now counts as held for the
    // whole frame.
    EXPECT_EQ(step(rig).forward, 1.0f);
    release(rig, Button::forward);
    EXPECT_EQ(step(rig).forward, 0.0f);
}

TEST(BuildMove, KlookTurnsForwardIntoLookUp) {
    KeyRig rig;
    btn(rig, Button::klook).state = KB_HELD;
    btn(rig, Button::forward).state = KB_HELD;
    InputFrame f = step(rig);
    // The key's amount must move over to lookup, not count in both places.
    EXPECT_EQ(f.forward, 0);
    EXPECT_EQ(f.lookup, 1);
}

TEST(BuildMove, OneShotButtonsImpulseAndSlot) {
    KeyRig rig;
    btn(rig, Button::attack).state = KB_PRESSED | KB_RELEASED; // tapped between two frames
    rig.state.impulse = 7;
    rig.state.weapon_slot = 10;
    InputFrame f = step(rig);
    // KB_HELD is not set at this point, so the shot depends on the pressed edge alone. Without
    // that a quick tap between frames would be lost.
    EXPECT_TRUE(f.attack);
    EXPECT_EQ(f.impulse, 7);
    EXPECT_EQ(f.weapon_slot, 10);
    f = step(rig);
    EXPECT_FALSE(f.attack);
    // The impulse is handed out once. If it stayed in the state, it would be sent again on each
    // later frame.
    EXPECT_EQ(f.impulse, 0);
}

TEST(BuildMove, StickDeadZoneAndFullDeflection) {
    KeyRig rig;
    rig.state.pad_connected = true;
    // Pushing the stick forward gives a negative axis value. The dead zone ends at 0.175 and full
    // deflection is reached at 0.98, before the end of the axis travel.
    struct Case {
        float axis;
        float forward;
    } cases[] = {{-0.17f, 0}, {-0.175f, 0}, {-0.98f, 1}, {-1.0f, 1}};
    for (const Case& c : cases) {
        rig.state.pad_axes[1] = c.axis;
        EXPECT_NEAR(step(rig).forward, c.forward, 1e-5) << c.axis;
    }
    // Halfway through the live range, the square curve gives a quarter.
    rig.state.pad_axes[1] = 0;
    // The live range is 0.98 - 0.175 = 0.805 wide. Half of it gives 0.5, and 0.5 squared is 0.25.
    rig.state.pad_axes[0] = 0.175f + 0.805f / 2;
    EXPECT_NEAR(step(rig).moveright, 0.25f, 1e-5);
}

TEST(BuildMove, LookStickTurnsWithAcceleration) {
    KeyRig rig;
    rig.state.pad_connected = true;
    rig.state.pad_axes[2] = 1.0f; // full right
    const float dt = 0.05f;
    // Timeline: before the delay the multiplier is 1, past delay + ramp it is joy_accel.
    struct Tick {
        // The frame counts add up, since the rig is not reset between rows: the checks fall after
        // 1, 3 and 13 frames, or 0.05, 0.15 and 0.65 s. At 240 degrees per second a frame turns 12
        // degrees, and 19.2 once the factor of 1.6 applies. Turning right is negative yaw.
        int frames;
        float yaw;
    } ticks[] = {{1, -240 * dt}, {2, -240 * dt}, {10, -240 * 1.6f * dt}};
    for (const Tick& t : ticks) {
        InputFrame f;
        for (int i = 0; i < t.frames; ++i) f = step(rig, dt);
        EXPECT_NEAR(f.yaw, t.yaw, 1e-4) << t.frames;
    }
    rig.state.pad_axes[2] = 0;
    rig.state.pad_axes[3] = 1.0f;
    // 130 x 0.05 = 6.5 degrees, with no acceleration factor in it although the yaw axis had just
    // been at full speed.
    EXPECT_NEAR(step(rig, dt).pitch, 130 * dt, 1e-4);
    rig.set("joy_invert", "1");
    EXPECT_NEAR(step(rig, dt).pitch, -130 * dt, 1e-4);
}

TEST(BuildMove, NonFiniteStickCountsAsNothing) {
    KeyRig rig;
    rig.state.pad_connected = true;
    rig.state.pad_axes[2] = NAN;
    // Infinity must count as no input rather than be clamped to full deflection, which would give
    // forward = 1.
    rig.state.pad_axes[1] = -INFINITY;
    rig.set("gyro_enable", "1");
    rig.state.gyro[1] = NAN;
    InputFrame f = step(rig);
    // Stick and gyro both feed yaw, so this covers both NaN values. A NaN that leaked through
    // would fail the check, as it equals nothing.
    EXPECT_EQ(f.yaw, 0);
    EXPECT_EQ(f.forward, 0);
}

TEST(BuildMove, MouseYawPitchAndStrafe) {
    KeyRig rig;
    rig.state.mouse_delta[0] = 10;
    rig.state.mouse_delta[1] = 5;
    InputFrame f = step(rig);
    // 10 counts x sensitivity 3 x 0.022 degrees = 0.66 degrees, negative because the mouse went
    // right.
    EXPECT_NEAR(f.yaw, -10 * 3 * 0.022f, 1e-5);
    EXPECT_NEAR(f.pitch, 5 * 3 * 0.022f, 1e-5);
    // The frame uses up the counts; left in place they would turn the view again on the next
    // frame.
    EXPECT_EQ(rig.state.mouse_delta[0], 0);

    btn(rig, Button::strafe).state = KB_HELD;
    rig.state.mouse_delta[0] = 200;
    rig.state.mouse_delta[1] = -200;
    f = step(rig);
    // With strafe held the mouse moves the player: 200 x 3 x 0.8 / 200 = 2.4 sideways and 200 x 3
    // / 200 = 3 forward. Amounts from the mouse may exceed 1, unlike those from a key.
    EXPECT_NEAR(f.moveright, 2.4f, 1e-5);
    EXPECT_NEAR(f.forward, 3.0f, 1e-5);
    EXPECT_EQ(f.yaw, 0);

    btn(rig, Button::strafe).state = 0;
    rig.set("m_invert", "1");
    rig.set("m_filter", "1");
    rig.state.mouse_delta[1] = 10; // averaged with the previous frame's -200
    f = step(rig);
    // The average is (10 - 200) / 2 = -95 counts, which makes 6.27 degrees after inversion. The
    // -200 came from a frame with the filter off and strafe held, so the previous counts are
    // remembered in that case too.
    EXPECT_NEAR(f.pitch, -(10 - 200) / 2.0f * 3 * 0.022f, 1e-4);
}

TEST(BuildMove, MouseFeedsTheOpenWheel) {
    KeyRig rig;
    rig.state.wheel_allowed = true;
    btn(rig, Button::weaponwheel).state = KB_HELD;
    rig.state.mouse_delta[0] = 300;
    InputFrame f = step(rig);
    // While the wheel is open the mouse moves its pointer and must not turn the view as well.
    EXPECT_EQ(f.yaw, 0);
    EXPECT_NEAR(rig.state.wheel_pointer[0], 120, 1e-4);
    EXPECT_NEAR(rig.state.wheel_dir[0], 1, 1e-6);
    btn(rig, Button::weaponwheel).state = 0;
    // Closing the wheel has to clear the pointer, or the next opening would start off centre.
    step(rig);
    EXPECT_EQ(rig.state.wheel_pointer[0], 0);
}

TEST(BuildMove, AwayFromTheGameOnlyButtonsCount) {
    KeyRig rig;
    // With the console taking the keys, a held movement key still counts, but view input does not.
    rig.state.key_destination = KEY_CONSOLE;
    rig.state.mouse_delta[0] = 50;
    rig.state.autoaim.engaged = true;
    btn(rig, Button::back).state = KB_HELD;
    InputFrame f = step(rig);
    EXPECT_EQ(f.back, 1);
    EXPECT_EQ(f.yaw, 0);
    // The counts are thrown away, not saved up; otherwise the view would jump on return to the
    // game.
    EXPECT_EQ(rig.state.mouse_delta[0], 0);
    // A lock that was engaged is given up as well.
    EXPECT_FALSE(rig.state.autoaim.engaged);
}

TEST(BuildMove, FlickStickTurnsNinetyDegreesOverItsTime) {
    KeyRig rig;
    rig.state.pad_connected = true;
    rig.set("joy_flick", "1");
    // 1/64 has an exact binary form, so eight steps add up to 0.125 without rounding and the flick
    // ends on a frame boundary.
    const float dt = 1.0f / 64; // 0.125 s is exactly 8 frames
    // A frame with the stick centred comes first, so that the push on the next line starts a new
    // flick.
    step(rig, dt);
    rig.state.pad_axes[2] = 1.0f; // pushed straight right
    float total = 0;
    float first = 0;
    for (int i = 0; i < 8; ++i) {
        float yaw = step(rig, dt).yaw;
        if (i == 0) first = yaw;
        total += yaw;
    }
    EXPECT_NEAR(total, -90, 1e-3);
    // An even turn would be -90 / 8 = -11.25 degrees per frame; the first frame must turn further
    // than that.
    EXPECT_LT(first, -90.0f / 8);            // fast at first
    EXPECT_NEAR(step(rig, dt).yaw, 0, 1e-5); // held in place: done
}

TEST(Flick, RotationWhileOutsideIsReleasedAtTheAdjustSpeed) {
    FlickState s;
    FlickParams p;
    // The step of 0.2 s is longer than the flick time of 0.125 s, so nothing of the flick is left
    // to mix into the later results.
    flick_stick_update(0, -1, s, p, 0.2f); // flick to 0 (up), completes at once
    // Rotate the stick by 30 degrees: above the noise threshold, so taken whole.
    float a = 30 * 3.14159265f / 180;
    // sin and -cos give a stick vector of length 1, 30 degrees to the right of up, so the stick
    // stays fully pushed while it rotates.
    float yaw = flick_stick_update(std::sin(a), -std::cos(a), s, p, 0.01f);
    EXPECT_NEAR(yaw, -30 * 0.3f, 1e-3); // 30 per second x 0.01 s of the pending 30
    // 9 degrees of the 30 were released, so 21 stay pending for later calls.
    EXPECT_NEAR(s.pending, 30 * 0.7f, 1e-3);
    // Below the noise threshold a change is damped: 1 degree with threshold 2 keeps 0.95 / 4 + 0.05.
    FlickState q;
    FlickParams none{0.125f, 0.9f, 2.0f, 0};
    flick_stick_update(0, -1, q, none, 1);
    float b = 1 * 3.14159265f / 180;
    // Damping gives 0.95 x (1 / 2) squared + 0.05 = 0.2875 of the one degree. These parameters
    // hold nothing back, so the whole amount comes out in this call.
    EXPECT_NEAR(flick_stick_update(std::sin(b), -std::cos(b), q, none, 1), -(0.95f * 0.25f + 0.05f), 1e-3);
}

TEST(BuildMove, GyroNoiseThreshold) {
    KeyRig rig;
    rig.state.pad_connected = true;
    rig.set("gyro_enable", "1");
    const float dt = 0.1f;
    // The gyro reports radians per second, while the table is in degrees.
    const float rad = 1 / 57.29578f;
    struct Case {
        float deg_per_s;
        float used;
    } cases[] = {{0.75f, 0.375f}, {1.5f, 1.5f}, {3, 3}, {-0.75f, -0.375f}};
    // Under the threshold of 1.5 the rate shrinks in proportion to its own size: 0.75 x 0.75 / 1.5
    // = 0.375, with the sign kept. From 1.5 upwards it is used whole. The yaw is then rate x
    // sensitivity 2.5 x dt, so 3 gives 0.75 degrees.
    for (const Case& c : cases) {
        rig.state.gyro[1] = c.deg_per_s * rad;
        EXPECT_NEAR(step(rig, dt).yaw, c.used * 2.5f * dt, 1e-4) << c.deg_per_s;
    }
    // Turning by gyro counts as aiming with the pad, even though both sticks are at rest.
    EXPECT_TRUE(rig.state.aim_by_stick);
    rig.state.gyro[1] = 0;
    rig.state.gyro[0] = 3 * rad;
    EXPECT_NEAR(step(rig, dt).pitch, -3 * 2.5f * dt, 1e-4);
    // Mode 2: only while gyroaction is held.
    rig.set("gyro_mode", "2");
    // The rate is still set from the check before, so the zero comes from the mode alone.
    EXPECT_EQ(step(rig, dt).pitch, 0);
    btn(rig, Button::gyroaction).state = KB_HELD;
    EXPECT_NE(step(rig, dt).pitch, 0);
}

TEST(BuildMove, TouchStickAndLook) {
    KeyRig rig;
    touch_event(rig.state.touch, 1, TOUCH_DOWN, 0.2f, 0.5f, 16.0f / 9, 1);
    touch_event(rig.state.touch, 1, TOUCH_MOTION, 0.2f, 0.5f - 0.06f, 16.0f / 9, 1);
    rig.state.touch.look_dx = 0.1f;
    rig.state.touch.look_dy = -0.05f;
    InputFrame f = step(rig);
    EXPECT_NEAR(f.forward, 0.5f, 1e-4);
    // Look movement is scaled by 180 degrees per unit: 0.1 to the right turns -18, and 0.05
    // upwards gives -9 of pitch.
    EXPECT_NEAR(f.yaw, -18, 1e-3);
    EXPECT_NEAR(f.pitch, -9, 1e-3);
    // The look movement is used up by the frame, like mouse counts.
    EXPECT_EQ(rig.state.touch.look_dx, 0);
    // A tiny offset is inside the stick's dead zone.
    touch_event(rig.state.touch, 1, TOUCH_MOTION, 0.2f, 0.45f, 16.0f / 9, 1);
    touch_event(rig.state.touch, 1, TOUCH_MOTION, 0.2f, 0.44f + 0.01f, 16.0f / 9, 1);
    // Moves the stick's starting point by hand to 0.005 from the finger at 0.45, which gives an
    // exact small offset whatever the earlier moves did to it.
    rig.state.touch.points[0].start_y = 0.455f;
    EXPECT_EQ(step(rig).forward, 0);
}

TEST(AimAssist, SlowsTheStickNearATargetAndMouseSwitchesItOff) {
    KeyRig rig;
    rig.state.pad_connected = true;
    rig.state.pad_axes[2] = 1.0f;
    AimContext ctx;
    ctx.permitted = true;
    ctx.targets = {target_at(5, {500, 0, -kCentreZ})};
    const float dt = 0.05f;
    // Both compared frames fall within the first 0.15 s of turning, before the stick acceleration
    // starts, so the ratio between them comes from the assist alone: -12 against -7.2 degrees.
    InputFrame plain = step(rig, dt);
    InputFrame slowed = step(rig, dt, &ctx);
    ASSERT_TRUE(rig.state.aim_assist.found);
    // Dead on the target: strength 1, slowdown 1 - 0.4.
    EXPECT_NEAR(rig.state.aim_assist.slowdown, 0.6f, 1e-4);
    EXPECT_NEAR(slowed.yaw, plain.yaw * 0.6f, 1e-3);

    // Even a thousandth of a count is enough to mark the mouse as the aiming device.
    rig.state.mouse_delta[0] = 0.001f;
    step(rig, dt, &ctx);
    EXPECT_FALSE(rig.state.aim_assist.found);
    // No permission: no help.
    ctx.permitted = false;
    // The mouse count was used up by the step before and the stick is still pushed, so this frame
    // checks the permission.
    step(rig, dt, &ctx);
    EXPECT_FALSE(rig.state.aim_assist.found);
}

TEST(AimAssist, PickPrefersCloseAndCentredTargetsWithClearSight) {
    AimAssistSettings s;
    AimContext ctx;
    ctx.permitted = true;
    // Entity 1 is far and slightly off centre, 2 is nearer, 3 is a player, nearest and dead ahead,
    // and 4 is behind the view.
    ctx.targets = {target_at(1, {1000, 40, -kCentreZ}), target_at(2, {300, 5, -kCentreZ}),
                   target_at(3, {200, 0, -kCentreZ}, true), target_at(4, {-300, 0, 0})};
    // Blocks the view to entity 3 alone. The box is symmetric in x, so its centre keeps exactly x
    // = 200 and the comparison of floats holds.
    ctx.line_of_sight_clear = [](const zcore::Vec3&, const zcore::Vec3& to) { return to.x != 200; };
    auto pick = aim_assist_pick(s, ctx, 0, 0);
    ASSERT_TRUE(pick);
    // The result is a position in ctx.targets, not an entity number: index 1 is entity 2.
    EXPECT_EQ(pick->index, 1u);
    // With no sight callback nothing counts as blocked, so the player becomes the best pick.
    ctx.line_of_sight_clear = {};
    EXPECT_EQ(aim_assist_pick(s, ctx, 0, 0)->index, 2u);
    s.target_players = false;
    EXPECT_EQ(aim_assist_pick(s, ctx, 0, 0)->index, 1u);
}

TEST(AimAssist, SnapPullsTowardsTheTarget) {
    AimAssistSettings s;
    s.snap = 10;
    AimContext ctx;
    ctx.permitted = true;
    ctx.targets = {target_at(1, {500, 10, -kCentreZ})};
    // The last argument says whether the stick is in use; the snap pulls without it.
    auto r = aim_assist_apply(s, &ctx, 0, 0, 0.05f, false);
    ASSERT_TRUE(r.found);
    float yaw_to = std::atan2(10.0f, 500.0f) * 57.29578f;
    EXPECT_GT(r.yaw, 0);
    // The full angle is about 1.15 degrees. One frame must cover part of it and not overshoot.
    EXPECT_LT(r.yaw, yaw_to);
    // A frame of zero length does no search at all, even with a valid target in view.
    EXPECT_EQ(aim_assist_apply(s, &ctx, 0, 0, 0, false).found, false);
}

TEST(AutoAim, HoldModeLocksWhileHeldAndDropsOnRelease) {
    KeyRig rig;
    rig.set("assist_autoaim", "1");
    // Auto-aim takes its permission from this flag on the state; the test leaves ctx.permitted
    // alone.
    rig.state.aim_assist_allowed = true;
    AimContext ctx;
    ctx.targets = {target_at(9, {400, 100, -kCentreZ}), target_at(3, {800, -50, -kCentreZ})};
    float want_yaw = std::atan2(100.0f, 400.0f) * 57.29578f;

    struct Tick {
        bool hold;
        bool locked;
        uint32_t target;
    } timeline[] = {{false, false, 0}, {true, true, 9}, {true, true, 9}, {false, false, 0}};
    for (const Tick& t : timeline) {
        btn(rig, Button::lockon).state = t.hold ? KB_HELD : 0;
        InputFrame f = step(rig, 0.016f, &ctx);
        EXPECT_EQ(rig.state.autoaim.locked, t.locked);
        if (t.locked) {
            EXPECT_EQ(rig.state.autoaim.target, t.target);
            // step passes yaw 0 each time, so a locked frame returns the whole turn of about 14
            // degrees, not the remainder after the last one.
            EXPECT_NEAR(f.yaw, want_yaw, 1e-3);
        }
    }
}

TEST(AutoAim, ToggleModeSecondPressDropsAndClickSwitchesTarget) {
    KeyRig rig;
    rig.set("assist_autoaim", "1");
    rig.set("assist_autoaim_mode", "1");
    rig.state.aim_assist_allowed = true;
    AimContext ctx;
    ctx.targets = {target_at(9, {400, 10, -kCentreZ}), target_at(3, {800, -20, -kCentreZ}),
                   target_at(12, {600, 0, -kCentreZ})};
    // A tap takes two frames, down and then up, and the lock has to outlast the second one. That
    // is the difference from hold mode.
    auto tap = [&] {
        btn(rig, Button::lockon).state = KB_HELD | KB_PRESSED;
        step(rig, 0.016f, &ctx);
        btn(rig, Button::lockon).state = KB_RELEASED;
        return step(rig, 0.016f, &ctx);
    };
    tap();
    EXPECT_TRUE(rig.state.autoaim.locked);
    EXPECT_EQ(rig.state.autoaim.target, 9u); // nearest
    // A click of the look stick moves to the next entity number above, then wraps to the smallest.
    auto click = [&] {
        rig.state.key_down[K_RTHUMB] = 1;
        step(rig, 0.016f, &ctx);
        // The key must be seen up for a frame, or the next click would not be a new press.
        rig.state.key_down[K_RTHUMB] = 0;
        step(rig, 0.016f, &ctx);
    };
    // The entity numbers are 3, 9 and 12 and the lock is on 9, so the clicks go to 12 and then
    // round to 3. List order and distance play no part here.
    click();
    EXPECT_EQ(rig.state.autoaim.target, 12u);
    click();
    EXPECT_EQ(rig.state.autoaim.target, 3u);
    tap();
    EXPECT_FALSE(rig.state.autoaim.locked);
    EXPECT_FALSE(rig.state.autoaim.engaged);
}

TEST(AutoAim, TargetCheckFieldOfViewRangeAndSight) {
    AimContext ctx;
    AimTarget ahead = target_at(1, {100, 0, -kCentreZ});
    EXPECT_TRUE(autoaim_target_check(ahead, ctx, 0, 0, 90, 73.74f, 2048, false));
    EXPECT_FALSE(autoaim_target_check(ahead, ctx, 0, 180, 90, 73.74f, 2048, false)); // behind
    EXPECT_FALSE(autoaim_target_check(ahead, ctx, 0, 0, 90, 73.74f, 50, false));     // too far
    AimTarget wide = target_at(2, {100, 120, -kCentreZ});                            // 50 degrees off
    // atan2(120, 100) is about 50.2 degrees. A field of 90 reaches 45 to each side and refuses it;
    // one of 120 reaches 60 and accepts it.
    EXPECT_FALSE(autoaim_target_check(wide, ctx, 0, 0, 90, 73.74f, 2048, false));
    EXPECT_TRUE(autoaim_target_check(wide, ctx, 0, 0, 120, 73.74f, 2048, false));
    AimTarget player = target_at(3, {100, 0, -kCentreZ}, true);
    // The last argument is false, which leaves players out although this one stands dead ahead.
    EXPECT_FALSE(autoaim_target_check(player, ctx, 0, 0, 90, 73.74f, 2048, false));
    ctx.line_of_sight_clear = [](const zcore::Vec3&, const zcore::Vec3&) { return false; };
    EXPECT_FALSE(autoaim_target_check(ahead, ctx, 0, 0, 90, 73.74f, 2048, false));
}

TEST(Angles, WrapIntoHalfTurn) {
    EXPECT_EQ(angle_wrap180(190), -170);
    EXPECT_EQ(angle_wrap180(-190), 170);
    // The range is half open: 180 becomes -180, so a direction straight behind has a single value.
    EXPECT_EQ(angle_wrap180(180), -180);
    EXPECT_EQ(angle_wrap180(0), 0);
}

TEST(AimAssist, RotationFollowsAMovingTarget) {
    AimAssistSettings s;
    AimContext ctx;
    ctx.permitted = true;
    AimTarget t = target_at(1, {500, 0, -kCentreZ});
    // In 0.1 s the target moves 100 x 0.1 = 10 units sideways at a distance of 500, about 1.15
    // degrees, and the assist follows with half of that.
    t.velocity = {0, 100, 0}; // crossing to the left
    ctx.targets = {t};
    const float dt = 0.1f;
    auto r = aim_assist_apply(s, &ctx, 0, 0, dt, true);
    ASSERT_TRUE(r.found);
    // Strength 1: k = 0.5 x the yaw the target moves in one step.
    float ahead = std::atan2(10.0f, 500.0f) * 57.29578f;
    EXPECT_NEAR(r.yaw, 0.5f * ahead, 1e-3);
    EXPECT_NEAR(r.pitch, 0, 1e-4);
    // Without the stick there is no rotation following.
    EXPECT_EQ(aim_assist_apply(s, &ctx, 0, 0, dt, false).yaw, 0);
}

TEST(AutoAim, HoldModeWaitsForReleaseAfterLosingItsTarget) {
    KeyRig rig;
    rig.set("assist_autoaim", "1");
    rig.state.aim_assist_allowed = true;
    AimContext ctx;
    ctx.targets = {target_at(9, {400, 0, -kCentreZ}), target_at(4, {900, 50, -kCentreZ})};
    btn(rig, Button::lockon).state = KB_HELD;
    step(rig, 0.016f, &ctx);
    ASSERT_EQ(rig.state.autoaim.target, 9u);
    // The target dies while the button stays held: no new lock until the button is let go.
    ctx.targets.erase(ctx.targets.begin());
    // Entity 4 is available all along, as the last row shows by locking it. The first two rows
    // fail because the button has not been let go since the lock was lost.
    struct Tick {
        bool hold;
        bool locked;
    } timeline[] = {{true, false}, {true, false}, {false, false}, {true, true}};
    for (const Tick& t : timeline) {
        btn(rig, Button::lockon).state = t.hold ? KB_HELD : 0;
        step(rig, 0.016f, &ctx);
        EXPECT_EQ(rig.state.autoaim.locked, t.locked);
    }
    EXPECT_EQ(rig.state.autoaim.target, 4u);
}

TEST(AutoAim, ReacquireTakesTheNextTargetAtOnce) {
    KeyRig rig;
    rig.set("assist_autoaim", "1");
    rig.set("assist_autoaim_reacquire", "1");
    rig.state.aim_assist_allowed = true;
    AimContext ctx;
    ctx.targets = {target_at(9, {400, 0, -kCentreZ}), target_at(4, {900, 50, -kCentreZ})};
    btn(rig, Button::lockon).state = KB_HELD;
    step(rig, 0.016f, &ctx);
    ctx.targets.erase(ctx.targets.begin());
    // These keys would turn and tilt the view against the lock; they are held to show that it
    // overrides them.
    btn(rig, Button::left).state = KB_HELD;
    btn(rig, Button::lookup).state = KB_HELD;
    InputFrame f = step(rig, 0.016f, &ctx);
    // Same loss of the target as in the test before, but with reacquire on the lock moves to
    // entity 4 in the same frame, without a release.
    EXPECT_TRUE(rig.state.autoaim.locked);
    EXPECT_EQ(rig.state.autoaim.target, 4u);
    // The lock turns the view itself: the turning and looking keys are silenced.
    EXPECT_EQ(f.left, 0);
    EXPECT_EQ(f.lookup, 0);
    EXPECT_NEAR(f.yaw, std::atan2(50.0f, 900.0f) * 57.29578f, 1e-3);
}

TEST(AutoAim, NeedsPermissionAndAContext) {
    KeyRig rig;
    rig.set("assist_autoaim", "1");
    AimContext ctx;
    ctx.targets = {target_at(9, {400, 0, -kCentreZ})};
    btn(rig, Button::lockon).state = KB_HELD;
    step(rig, 0.016f, &ctx);
    EXPECT_FALSE(rig.state.autoaim.locked); // not allowed this frame
    rig.state.aim_assist_allowed = true;
    step(rig, 0.016f, nullptr);
    EXPECT_FALSE(rig.state.autoaim.locked);
    // The button was down during both refused frames. A refusal before any lock does not ask for a
    // release first, unlike the loss of a target.
    step(rig, 0.016f, &ctx);
    EXPECT_TRUE(rig.state.autoaim.locked);
}

TEST(BuildMove, StickPicksTheWheelDirection) {
    KeyRig rig;
    rig.state.pad_connected = true;
    btn(rig, Button::equipwheel).state = KB_HELD;
    // Outside the dead zone of 0.175, so it would move the player if no wheel were open.
    rig.state.pad_axes[0] = 0.3f;
    rig.state.pad_axes[2] = 0;
    rig.state.pad_axes[3] = -0.8f;
    InputFrame f = step(rig);
    // The look stick gives the direction, (0, -0.8), brought to length 1.
    EXPECT_NEAR(rig.state.wheel_dir[1], -1, 1e-6);
    EXPECT_EQ(f.moveright, 0); // the sticks count as zero while a wheel is open
    EXPECT_EQ(f.pitch, 0);
}

TEST(BuildMove, LookstrafeAndMouseForward) {
    KeyRig rig;
    rig.set("lookstrafe", "1");
    rig.state.mouse_delta[0] = -100;
    InputFrame f = step(rig);
    // lookstrafe turns sideways mouse movement into steps without the strafe key: 100 x 3 x 0.8 /
    // 200 = 1.2.
    EXPECT_NEAR(f.moveleft, 100 * 3 * 0.8f / 200, 1e-5);
    EXPECT_EQ(f.yaw, 0);
    rig.set("freelook", "0");
    rig.state.mouse_delta[1] = 100;
    f = step(rig);
    // Without freelook, pulling the mouse back walks backwards: 100 x 3 / 200 = 1.5.
    EXPECT_NEAR(f.back, 1.5f, 1e-5);
    EXPECT_EQ(f.pitch, 0);
    btn(rig, Button::mlook).state = KB_HELD;
    // The counts were used up by the last step and must be set again. Holding mlook sends them
    // back to pitch, 6.6 degrees.
    rig.state.mouse_delta[1] = 100;
    EXPECT_NEAR(step(rig).pitch, 100 * 3 * 0.022f, 1e-5);
}

TEST(BuildMove, TouchStickIsNormalisedAndSideways) {
    KeyRig rig;
    const float aspect = 2;
    rig.state.touch_aspect = aspect;
    touch_event(rig.state.touch, 1, TOUCH_DOWN, 0.2f, 0.5f, aspect, 1);
    // Left by 0.06 window widths = 0.12 heights at aspect 2: full deflection, after the base follows.
    touch_event(rig.state.touch, 1, TOUCH_MOTION, 0.05f, 0.5f, aspect, 1);
    InputFrame f = step(rig);
    EXPECT_NEAR(f.moveleft, 1, 1e-4);
    // The finger moved along one axis, so no trace of forward movement may appear.
    EXPECT_EQ(f.forward, 0);
    rig.set("touch_enable", "0");
    // The finger is still down and off centre; the cvar alone silences the stick.
    EXPECT_EQ(step(rig).moveleft, 0);
}

TEST(BuildMove, GyroModeOneIsOffWhileGyroactionHeld) {
    KeyRig rig;
    rig.state.pad_connected = true;
    rig.set("gyro_enable", "1");
    rig.set("gyro_mode", "1");
    // 0.1 radians per second is about 5.7 degrees, well above the noise threshold, so a zero
    // further down cannot come from damping.
    rig.state.gyro[1] = 0.1f;
    EXPECT_NE(step(rig).yaw, 0);
    btn(rig, Button::gyroaction).state = KB_HELD;
    EXPECT_EQ(step(rig).yaw, 0);
    rig.set("joy_enable", "0");
    // Letting go of gyroaction would bring the gyro back in this mode, so the last zero shows that
    // joy_enable switches it off too.
    btn(rig, Button::gyroaction).state = 0;
    EXPECT_EQ(step(rig).yaw, 0);
}
