/*
 * Finger events are fed to a touch state, and the tests check the console commands each call
 * returns, the points the state keeps and the look movement it adds up. Positions are fractions of
 * the window's width and height, while radii and look distances are measured in window heights, so
 * horizontal values are converted with the aspect ratio. Button positions come from the layout
 * function itself, which lets the tests tap a button without repeating its coordinates. The last
 * tests check that layout over several sizes and window shapes.
 */
#include "zinput/touch.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zinput;

namespace {

// Multiplying a horizontal fraction by this gives window heights, and dividing goes the other way:
// 0.09 of the width is 0.16 of the height.
constexpr float kAspect = 16.0f / 9.0f;

// The centre of button i for the default size.
TouchPlacement at(std::size_t i, float size = 1) {
    return touch_button_layout(i, kAspect, size);
}

// The size must match the one given to at(), or the tap is tested against buttons laid out
// elsewhere.
std::vector<std::string> down(TouchState& s, uint64_t f, float x, float y, float size = 1) {
    return touch_event(s, f, TOUCH_DOWN, x, y, kAspect, size);
}

} // namespace

TEST(Touch, TapOnFireAndNext) {
    TouchState s;
    auto fire = at(0);
    // A held button sends a "+" command on press and the matching "-" on release, both with the
    // same number: 1000 for button 0 and 1001 for button 1.
    EXPECT_EQ(down(s, 1, fire.x, fire.y), std::vector<std::string>{"+attack 1000\n"});
    EXPECT_EQ(touch_event(s, 1, TOUCH_UP, fire.x, fire.y, kAspect, 1),
              std::vector<std::string>{"-attack 1000\n"});
    EXPECT_TRUE(s.points.empty());

    auto next = at(2);
    EXPECT_EQ(down(s, 2, next.x, next.y), std::vector<std::string>{"impulse 10\n"});
    // This button acts once on press, so letting go sends nothing.
    EXPECT_TRUE(touch_event(s, 2, TOUCH_UP, next.x, next.y, kAspect, 1).empty());
    auto jump = at(1);
    EXPECT_EQ(down(s, 3, jump.x, jump.y), std::vector<std::string>{"+jump 1001\n"});
    auto menu = at(4);
    EXPECT_EQ(down(s, 4, menu.x, menu.y), std::vector<std::string>{"togglemenu\n"});
}

TEST(Touch, HitRadiusHasSlack) {
    TouchState s;
    auto fire = at(0);
    // 1.1 radii to the right (in height units) still hits; 1.2 misses and becomes a look touch.
    EXPECT_EQ(down(s, 1, fire.x + 1.1f * fire.radius / kAspect, fire.y).size(), 1u);
    // This offset is vertical and already in heights, so it needs no division by the aspect.
    EXPECT_TRUE(down(s, 2, fire.x, fire.y + 1.2f * fire.radius).empty());
    // The first finger is still down and holds index 0, so the miss is the second point.
    EXPECT_EQ(s.points[1].kind, TouchPoint::look);
}

TEST(Touch, DraggingOnFireLooksWhileFiring) {
    TouchState s;
    auto fire = at(0);
    down(s, 7, fire.x, fire.y);
    touch_event(s, 7, TOUCH_MOTION, fire.x + 0.01f, fire.y + 0.02f, kAspect, 1);
    // Moving 0.01 of the width counts as 0.01 * 16 / 9, about 0.0178 heights. The vertical 0.02 is
    // taken as it is.
    EXPECT_NEAR(s.look_dx, 0.01f * kAspect, 1e-6);
    EXPECT_NEAR(s.look_dy, 0.02f, 1e-6);
    // JUMP does not look while held.
    auto jump = at(1);
    down(s, 8, jump.x, jump.y);
    touch_event(s, 8, TOUCH_MOTION, jump.x + 0.05f, jump.y, kAspect, 1);
    // The sum is unchanged from the drag on FIRE, so the drag on JUMP added nothing.
    EXPECT_NEAR(s.look_dx, 0.01f * kAspect, 1e-6);
}

TEST(Touch, SecondLeftFingerIsALookTouch) {
    TouchState s;
    // The first free touch on the left becomes the stick. The next one, also on the left, finds
    // the stick taken and turns into a look touch.
    down(s, 1, 0.2f, 0.6f);
    down(s, 2, 0.3f, 0.7f);
    ASSERT_EQ(s.points.size(), 2u);
    EXPECT_EQ(s.points[0].kind, TouchPoint::stick);
    EXPECT_EQ(s.points[1].kind, TouchPoint::look);
    down(s, 3, 0.7f, 0.5f);
    EXPECT_EQ(s.points[2].kind, TouchPoint::look);
}

TEST(Touch, StickBaseFollowsAFarDrag) {
    TouchState s;
    down(s, 1, 0.2f, 0.5f);
    touch_event(s, 1, TOUCH_MOTION, 0.2f, 0.9f, kAspect, 1);
    auto stick = touch_stick_point(s);
    ASSERT_TRUE(stick);
    // The finger moved 0.4 down, but the base trails it at no more than 0.12, so it now sits at
    // 0.9 - 0.12 = 0.78.
    EXPECT_NEAR(stick->y - stick->start_y, 0.12f, 1e-5);
    EXPECT_NEAR(stick->start_x, 0.2f, 1e-6);
    // Turning back moves the stick at once.
    touch_event(s, 1, TOUCH_MOTION, 0.2f, 0.78f, kAspect, 1);
    stick = touch_stick_point(s);
    // Moving back to 0.78 lands right on the moved base, so the offset is zero. Had the base
    // stayed at 0.5, the stick would still point down.
    EXPECT_NEAR(stick->y - stick->start_y, 0.0f, 1e-5);
}

TEST(Touch, SecondDownForAFingerReleasesTheOldTouchFirst) {
    TouchState s;
    auto fire = at(0);
    down(s, 5, fire.x, fire.y);
    auto out = down(s, 5, fire.x, fire.y);
    // The release must come first: each "+attack" then has its "-attack", and the finger keeps a
    // single point.
    EXPECT_EQ(out, (std::vector<std::string>{"-attack 1000\n", "+attack 1000\n"}));
    EXPECT_EQ(s.points.size(), 1u);
}

TEST(Touch, SizeIsClampedToTwo) {
    for (std::size_t i = 0; i < kTouchButtonCount; ++i) {
        EXPECT_EQ(at(i, 3).x, at(i, 2).x);
        EXPECT_EQ(at(i, 3).radius, at(i, 2).radius);
        // There is a lower limit as well: 0.1 gives the same radius as 0.5.
        EXPECT_EQ(at(i, 0.1f).radius, at(i, 0.5f).radius);
    }
}

TEST(Touch, ReleaseAllGathersCommandsAndClearsLook) {
    TouchState s;
    auto fire = at(0), jump = at(1);
    down(s, 1, fire.x, fire.y);
    down(s, 2, 0.7f, 0.3f);
    touch_event(s, 2, TOUCH_MOTION, 0.72f, 0.3f, kAspect, 1);
    down(s, 3, jump.x, jump.y);
    // Commands come out in the order the buttons were pressed. The look finger between them holds
    // no button and adds none.
    EXPECT_EQ(touch_release_all(s), (std::vector<std::string>{"-attack 1000\n", "-jump 1001\n"}));
    EXPECT_TRUE(s.points.empty());
    // The drag above had added about 0.036, so this shows that pending movement is discarded too.
    EXPECT_EQ(s.look_dx, 0);
}

TEST(Touch, NonFiniteTouchIsIgnored) {
    TouchState s;
    // A press at NaN neither sends a command nor leaves a point behind.
    EXPECT_TRUE(down(s, 1, NAN, 0.5f).empty());
    EXPECT_TRUE(s.points.empty());
    down(s, 2, 0.7f, 0.3f);
    touch_event(s, 2, TOUCH_MOTION, INFINITY, 0.3f, kAspect, 1);
    EXPECT_EQ(s.look_dx, 0);
    // The infinite motion must not overwrite the stored position, or later differences taken from
    // it would not be finite either.
    EXPECT_TRUE(std::isfinite(s.points[0].x));
    // A motion or release for an unknown finger does nothing.
    EXPECT_TRUE(touch_event(s, 99, TOUCH_MOTION, 0.1f, 0.1f, kAspect, 1).empty());
    EXPECT_TRUE(touch_event(s, 99, TOUCH_UP, 0.1f, 0.1f, kAspect, 1).empty());
}

// Up to a size of about 1.3 the buttons sit where the table puts them on a wide window.
TEST(Touch, ButtonsSitAtTheirTablePlaces) {
    for (float size : {0.5f, 1.0f, 1.3f}) {
        for (std::size_t i = 0; i < kTouchButtonCount; ++i) {
            SCOPED_TRACE(testing::Message() << "size " << size << " button " << kTouchButtons[i].label);
            const TouchButton& b = kTouchButtons[i];
            // Table centres are in window heights, hence the division for x. A button marked
            // from_right is measured from the right edge and also from the bottom edge, so both
            // coordinates are mirrored below.
            const float x = b.centre_x * size / kAspect, y = b.centre_y * size;
            EXPECT_NEAR(at(i, size).x, b.from_right ? 1 - x : x, 1e-6);
            EXPECT_NEAR(at(i, size).y, b.from_right ? 1 - y : y, 1e-6);
            EXPECT_NEAR(at(i, size).radius, b.radius * size, 1e-6);
        }
    }
}

// At every size, the largest too, on wide, old and narrow windows, every button is whole on the screen
// and a tap on its centre presses it, not a neighbour that covers it.
TEST(Touch, EveryButtonStaysWholeAndTouchableAtEverySize) {
    for (float aspect : {16.0f / 9.0f, 4.0f / 3.0f, 21.0f / 9.0f, 1.6f}) {
        for (float size : {0.5f, 1.0f, 1.5f, 1.75f, 2.0f, 3.0f}) {
            for (std::size_t i = 0; i < kTouchButtonCount; ++i) {
                SCOPED_TRACE(testing::Message() << "aspect " << aspect << " size " << size << " button "
                                                << kTouchButtons[i].label);
                const TouchPlacement p = touch_button_layout(i, aspect, size);
                // The radius is in heights, so across the width it covers radius / aspect on
                // either side of the centre.
                EXPECT_GE(p.x - p.radius / aspect, 0.0f);
                EXPECT_LE(p.x + p.radius / aspect, 1.0f);
                EXPECT_GE(p.y - p.radius, 0.0f);
                EXPECT_LE(p.y + p.radius, 1.0f);
                // A fresh state for each tap keeps earlier fingers out of the result, so index 0
                // is this tap.
                TouchState s;
                const auto out = touch_event(s, 1, TOUCH_DOWN, p.x, p.y, aspect, size);
                ASSERT_EQ(s.points.size(), 1u);
                EXPECT_EQ(s.points[0].kind, TouchPoint::button);
                // If a neighbour covered the centre, the tap would still count as a button but
                // with another index.
                EXPECT_EQ(s.points[0].button_index, i);
            }
        }
    }
}

// A window narrower than the controls still gets every button inside it.
TEST(Touch, APortraitWindowKeepsTheButtonsInside) {
    for (std::size_t i = 0; i < kTouchButtonCount; ++i) {
        // At an aspect of 0.5 a radius takes up twice as large a share of the width as of the
        // height, and size 2 is the largest the layout allows. Only the left and right edges are
        // checked here.
        const TouchPlacement p = touch_button_layout(i, 0.5f, 2);
        EXPECT_GE(p.x - p.radius / 0.5f, 0.0f) << kTouchButtons[i].label;
        EXPECT_LE(p.x + p.radius / 0.5f, 1.0f) << kTouchButtons[i].label;
    }
}
