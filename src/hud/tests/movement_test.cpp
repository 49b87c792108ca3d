/*
 * Checks the movement readout in three stages: the angles at which strafing gains speed, the
 * timing of jumps against landings, and the caption and drawing made from them. A `MovementSample`
 * carries state from frame to frame, so the order and number of update calls decide the result.
 * Swimming, flying, death, a water jump or a missing player resets it. Mode 2 marks angles with
 * nothing to show, and `jump_kind` 2 marks the lack of a jump result.
 */
#include "src/hud/layout.h"
#include "src/hud/movement.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zorva::hud {
namespace {

// A player for whom sampling gives a valid result; the reset cases each change one field of it.
MovementPlayer walking() {
    MovementPlayer p;
    p.health = 100;
    p.movetype = 3;
    p.flags = 512; // on the ground
    p.velocity = {320, 0, 0};
    p.frame_time = 0.01f;
    return p;
}

TEST(MovementSample, GainAnglesOfAFrame) {
    const StrafeAngles a = bearing_and_arcs({320, 0}, {0, 30}, 30, 5);
    EXPECT_EQ(a.mode, 1u);
    // The gain starts at acos(30 / 320) = 84.62 degrees from the velocity.
    EXPECT_NEAR(a.gain_start, 84.62f, 0.01f);
    EXPECT_NEAR(a.wish_angle, 90, 1e-4f);
    // Too little speed or a zero last argument leaves no angles to compute, hence mode 2.
    EXPECT_EQ(bearing_and_arcs({0.5f, 0}, {0, 30}, 30, 5).mode, 2u);
    EXPECT_EQ(bearing_and_arcs({320, 0}, {0, 30}, 30, 0).mode, 2u);
    for (float bad : {NAN, INFINITY}) {
        EXPECT_EQ(bearing_and_arcs({bad, 0}, {0, 30}, 30, 5).mode, 2u);
        EXPECT_EQ(bearing_and_arcs({320, 0}, {bad, 30}, 30, 5).mode, 2u);
        EXPECT_EQ(bearing_and_arcs({320, 0}, {0, 30}, bad, 5).mode, 2u);
        // A last argument that is not finite must not leak into the angles, which would otherwise
        // reach the drawing code.
        const StrafeAngles big = bearing_and_arcs({320, 0}, {0, 30}, 30, bad);
        EXPECT_TRUE(std::isfinite(big.gain_start) && std::isfinite(big.gain_best) &&
                    std::isfinite(big.gain_end));
    }
}

TEST(MovementSample, NoKeysTakeTheMaximumSpeed) {
    MovementSample s;
    hud_movement_sample(s, walking(), true);
    EXPECT_TRUE(s.valid);
    // Without keys there is no wish direction to mark, yet the sample is valid and the gain angles
    // are still computed.
    EXPECT_EQ(s.angles.mode, 0u);
    EXPECT_NEAR(s.angles.gain_start, std::acos(30.0f / 320) * 180 / 3.14159265f, 1e-3f);
}

TEST(MovementSample, SwimmingFlyingDeathAndWaterJumpsReset) {
    struct Case {
        const char* what;
        void (*change)(MovementPlayer&);
    };
    const Case cases[] = {{"swimming", [](MovementPlayer& p) { p.waterlevel = 2; }},
                          {"flying", [](MovementPlayer& p) { p.movetype = 5; }},
                          {"dead", [](MovementPlayer& p) { p.health = 0; }},
                          {"water jump", [](MovementPlayer& p) { p.flags = 512 + 2048; }}};
    for (const Case& c : cases) {
        MovementSample s;
        for (int i = 0; i < 5; ++i) hud_movement_sample(s, walking(), true);
        // The first of the five calls only sets up the state; the other four are counted.
        ASSERT_EQ(s.ground_frames, 4u);
        MovementPlayer p = walking();
        c.change(p);
        hud_movement_sample(s, p, true);
        EXPECT_FALSE(s.valid) << c.what;
        EXPECT_EQ(s.ground_frames, 0u) << c.what;
        EXPECT_EQ(s.jump_kind, 2u) << c.what;
        EXPECT_EQ(s.angles.mode, 2u) << c.what;
        // The next sample after a reset is therefore treated as a first call again.
        EXPECT_FALSE(s.initialised) << c.what;
    }
    MovementSample s;
    hud_movement_sample(s, std::nullopt, true);
    EXPECT_FALSE(s.valid);
}

// Air frames with the jump pressed `before` frames ahead of the landing frame.
MovementSample early_jump(uint32_t before) {
    MovementSample s;
    jump_timing_update(s, true, false, false);  // first call
    jump_timing_update(s, true, false, false);  // standing
    // Leaves a known late result behind, so a test can tell whether the landing replaced it.
    jump_timing_update(s, false, true, true);   // a late jump: kind 1 with 1 ground frame
    jump_timing_update(s, false, false, false); // released in the air
    for (int i = 0; i < 20; ++i) jump_timing_update(s, false, false, false);
    jump_timing_update(s, false, true, false); // the early press
    // The press above is the first held air frame, so the loop adds `before` - 1 more.
    for (uint32_t i = 1; i < before; ++i) jump_timing_update(s, false, true, false);
    jump_timing_update(s, true, true, false); // landing, the key still held
    return s;
}

TEST(MovementSample, JumpTiming) {
    MovementSample late = early_jump(30);
    EXPECT_EQ(late.jump_kind, 1u); // pressed too long before: the late jump's result stays
    EXPECT_EQ(late.jump_frames, 1u);
    // The limit lies between these two: a press 11 frames ahead counts as 12 and is accepted, one
    // 12 frames ahead counts as 13 and leaves the late jump's result in place.
    MovementSample thirteen = early_jump(12); // n = 11 + 2 = 13
    EXPECT_EQ(thirteen.jump_kind, 1u);
    MovementSample twelve = early_jump(11);
    EXPECT_EQ(twelve.jump_kind, 0u);
    EXPECT_EQ(twelve.jump_frames, 12u);
    MovementSample three = early_jump(2);
    EXPECT_EQ(three.jump_kind, 0u);
    EXPECT_EQ(three.jump_frames, 3u);
    const auto [text, colour] = strafe_timing_text(three);
    // An early jump is shown with a minus sign, U+2212 rather than the ASCII hyphen.
    EXPECT_EQ(text, "Jump Timing  \u22123f");
    EXPECT_EQ(colour, (HudRgba{1.0f, 0.77f, 0.35f, 1.0f}));
    MovementSample on_time;
    on_time.jump_kind = 1;
    EXPECT_EQ(strafe_timing_text(on_time),
              (std::pair<std::string, HudRgba>{"Jump Timing  0f", {0.25f, 0.77f, 0.55f, 1.0f}}));
    // Landing with the key pressed on that very frame.
    MovementSample s;
    jump_timing_update(s, false, false, false);
    jump_timing_update(s, false, false, false);
    jump_timing_update(s, true, true, false);
    EXPECT_EQ(s.jump_kind, 0u);
    // The landing frame itself counts as one, in line with the cases above: 2 frames ahead gives
    // 3, 0 ahead gives 1.
    EXPECT_EQ(s.jump_frames, 1u);
}

TEST(StrafeElement, CaptionAndWhatIsDrawn) {
    // The number is the best angle minus the size of the wish angle, 90 - 75 = 15, and the sign of
    // the wish angle picks the arrow's side. Modes 0 and 2 give a dash.
    EXPECT_EQ(strafe_caption({1, -75, 85, 90, 93}), "15° →");
    EXPECT_EQ(strafe_caption({1, 75, 85, 90, 93}), "← 15°");
    EXPECT_EQ(strafe_caption({1, 90, 85, 90, 93}), "0°");
    EXPECT_EQ(strafe_caption({2, 0, 0, 0, 0}), "\u2014");
    EXPECT_EQ(strafe_caption({0, 0, 85, 90, 93}), "\u2014");

    zui::DrawContext ctx;
    ctx.width = 640;
    ctx.height = 360;
    const HudElement e = hud_layout_parse("strafe@bc").front();
    MovementSample s;
    hud_draw_strafe(ctx, e, 172, 31, s, 0);
    EXPECT_TRUE(ctx.commands.empty()); // a live sample that is not valid
    // Only the flag changes: the angles are still in their default mode 2, so the scale appears
    // without any ranges or marker.
    s.valid = true;
    hud_draw_strafe(ctx, e, 172, 31, s, 0);
    EXPECT_EQ(ctx.commands.size(), 1u + 6u); // mode 2: the backing, the scale and its five ticks
    // Drawing appends to the list, so it must be emptied before the next count.
    ctx.commands.clear();
    hud_draw_strafe(ctx, e, 172, 31, hud_movement_preview(), 1);
    EXPECT_EQ(ctx.commands.size(), 1u + 6u + 4u + 2u); // and gain ranges, best angles, the wish marker
    ctx.commands.clear();
    // With 2 as the last argument nothing is drawn, even for a sample that was drawn in full just
    // before.
    hud_draw_strafe(ctx, e, 172, 31, hud_movement_preview(), 2);
    EXPECT_TRUE(ctx.commands.empty());
}

} // namespace
} // namespace zorva::hud
