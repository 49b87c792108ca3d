// The demo bar as geometry and draw lists: where the bar, the track and the buttons sit, what the track
// shows, and that a centred 2D frame does not move the bar off the window's edges.
#include "src/view/frame_demo_bar.h"

#include "tests/support/zui/font_fakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace zorva::view {
namespace {

zui::DrawContext window(float w, float h, bool font = false) {
    zui::DrawContext ctx;
    ctx.width = w;
    ctx.height = h;
    zui::draw_update_scale(ctx);
    if (font) ctx.font = zsupport::atlas_with_fakes();
    return ctx;
}

std::vector<zframe::DrawFill> fills_of(const zui::DrawContext& ctx, const std::array<float, 4>& colour) {
    std::vector<zframe::DrawFill> out;
    for (const auto& c : ctx.commands)
        if (const auto* f = std::get_if<zframe::DrawFill>(&c); f && f->colour == colour) out.push_back(*f);
    return out;
}

DemoBarModel model(float w, float h) {
    DemoBarModel m;
    m.state = DemoBarState::plain;
    m.width = w;
    m.height = h;
    m.elapsed = 45;
    m.length = 180;
    m.level_marks = {60, 120};
    m.speed_text = "Play 1x";
    m.speed_number = "1";
    m.title = "Box (start)";
    return m;
}

TEST(DemoBarGeometry, TheBarTrackAndButtonsOfA640By360Window) {
    const DemoBarGeometry g = demobar_geometry(640, 360, true, false);
    EXPECT_EQ(g.bar.x, 8);
    EXPECT_EQ(g.bar.y, 308);
    EXPECT_EQ(g.bar.w, 624);
    EXPECT_EQ(g.bar.h, 46);
    EXPECT_EQ(g.track.x, 16);
    EXPECT_EQ(g.track.y, 325);
    EXPECT_EQ(g.track.w, 608);
    EXPECT_EQ(g.track.h, 4);
    ASSERT_EQ(g.buttons.size(), 15u);
    for (const auto& b : g.buttons) EXPECT_EQ(b.y, 336);
    // Hide, Keep, Export and Clear from the right, 46 wide, 2 apart.
    const std::array<uint8_t, 4> right{14, 13, 12, 11};
    for (std::size_t i = 0; i < right.size(); ++i) {
        const auto& b = g.buttons[11 + i];
        EXPECT_EQ(b.kind, right[i]);
        EXPECT_EQ(b.w, 46);
        EXPECT_EQ(b.x, 578 - 48 * static_cast<float>(i));
    }
    // Without keeping there are three, and a narrow bar has none at the right.
    EXPECT_EQ(demobar_geometry(640, 360, false, false).buttons.size(), 14u);
    EXPECT_EQ(demobar_geometry(280, 360, true, false).buttons.size(), 11u);
    // A screen of no finite width gives at most the four right-hand buttons (the sanitizer saw the count
    // converted from infinity before).
    EXPECT_LE(demobar_geometry(std::numeric_limits<float>::infinity(), 360, true, false).buttons.size(), 15u);
    const DemoBarGeometry pad = demobar_geometry(640, 360, false, true);
    EXPECT_EQ(pad.bar.y, 297);
    EXPECT_EQ(pad.buttons[0].h, 24);
}

TEST(DemoBarGeometry, TheFirstRectangleUnderAPointAnswers) {
    const DemoBarGeometry g = demobar_geometry(640, 360, true, false);
    struct Case {
        float x, y;
        std::optional<uint8_t> kind;
    };
    for (const Case& c :
         {Case{16, 336, 0}, Case{31.9f, 348.9f, 0}, Case{32, 340, std::nullopt}, Case{148, 340, 7},
          Case{623, 340, 14}, Case{624, 340, std::nullopt}, Case{20, 349, std::nullopt}}) {
        const auto hit = rect_list_hit(g.buttons, c.x, c.y);
        EXPECT_EQ(hit ? std::optional<uint8_t>(hit->kind) : std::nullopt, c.kind) << c.x << "," << c.y;
    }
}

TEST(DemoBarDraw, TheTrackShowsPlayedPartBoundariesAndMarks) {
    zui::DrawContext ctx = window(1280, 720);
    DemoBarModel m = model(640, 360);
    m.state = DemoBarState::marks;
    m.mark_in = 90;
    demobar_draw(ctx, m, {});
    // Scale 2: the played quarter of the 608-unit track.
    const auto played = fills_of(ctx, {0.85f, 0.65f, 0.30f, 0.95f});
    ASSERT_EQ(played.size(), 1u);
    EXPECT_FLOAT_EQ(played[0].x, 32);
    EXPECT_FLOAT_EQ(played[0].y, 650);
    EXPECT_FLOAT_EQ(played[0].w, 152 * 2);
    const auto bounds = fills_of(ctx, {1, 1, 1, 0.6f});
    ASSERT_EQ(bounds.size(), 2u);
    EXPECT_FLOAT_EQ(bounds[0].x, (16 + 202) * 2);
    EXPECT_FLOAT_EQ(bounds[1].x, (16 + 405) * 2);
    // The in mark alone marks from it to the end.
    const auto range = fills_of(ctx, {0.30f, 0.55f, 0.95f, 0.45f});
    ASSERT_EQ(range.size(), 1u);
    EXPECT_FLOAT_EQ(range[0].x, (16 + 304) * 2);
    EXPECT_FLOAT_EQ(range[0].w, 304 * 2);
    EXPECT_EQ(fills_of(ctx, {0.45f, 0.70f, 1, 1}).size(), 1u + 2 * 3u); // the mark and the two brackets
    // Without an index there is no track.
    zui::DrawContext none = window(1280, 720);
    m.state = DemoBarState::no_index;
    demobar_draw(none, m, {});
    EXPECT_TRUE(fills_of(none, {0.85f, 0.65f, 0.30f, 0.95f}).empty());
    zui::DrawContext hidden = window(1280, 720);
    m.state = DemoBarState::hidden;
    demobar_draw(hidden, m, {});
    EXPECT_TRUE(hidden.commands.empty());
}

TEST(DemoBarDraw, ACentredFrameLeavesTheBarOnTheWindowEdges) {
    // 1920 x 1200 at scale 3 is 640 x 400 units; the 2D layer centres its frame 20 units down.
    zui::DrawContext ctx = window(1920, 1200);
    ASSERT_EQ(ctx.origin[1], 20);
    demobar_draw(ctx, model(640, 400), {});
    const auto played = fills_of(ctx, {0.85f, 0.65f, 0.30f, 0.95f});
    ASSERT_EQ(played.size(), 1u);
    EXPECT_FLOAT_EQ(played[0].x, 16 * 3);
    EXPECT_FLOAT_EQ(played[0].y, (348 + 17) * 3);
}

TEST(DemoBarDraw, TextsHintsAndTheHoverTime) {
    zui::DrawContext ctx = window(1280, 720, true);
    DemoBarModel m = model(640, 360);
    m.pointer_present = true;
    m.pointer_x = 320;
    m.pointer_y = 326; // over the track and inside the bar
    demobar_draw(ctx, m, {});
    EXPECT_EQ(fills_of(ctx, {0, 0, 0, 0.8f}).size(), 1u);  // the hover time's box
    EXPECT_FALSE(fills_of(ctx, {0, 0, 0, 0.6f}).empty());  // the key hints' boxes
    EXPECT_EQ(fills_of(ctx, {1, 1, 1, 0.28f}).size(), 1u); // the track lit under the pointer
    EXPECT_GT(ctx.commands.size(), 60u);
}

TEST(DemoBarDraw, APadListsTheButtonsThatDidNotFitAboveTheBar) {
    for (float w : {280.0f, 640.0f}) {
        zui::DrawContext ctx = window(w * 2, 720, true);
        DemoBarModel m = model(w, 360);
        m.gamepad = true;
        demobar_draw(ctx, m, {});
        const auto boxes = fills_of(ctx, {0, 0, 0, 0.6f});
        const float bar_top = demobar_geometry(w, 360, false, true).bar.y * 2;
        if (w == 640) {
            EXPECT_TRUE(boxes.empty()); // Clear, Export and Hide all fit
            continue;
        }
        ASSERT_FALSE(boxes.empty());
        for (const auto& b : boxes) EXPECT_LT(b.y + b.h, bar_top + 1);
    }
}

TEST(DemoBarClock, MinutesThenHours) {
    EXPECT_EQ(demo_bar_clock(65.9), "1:05");
    EXPECT_EQ(demo_bar_clock(3725), "1:02:05");
    EXPECT_EQ(demo_bar_clock(-4), "0:00");
    EXPECT_EQ(demo_bar_clock(std::numeric_limits<double>::quiet_NaN()), "0:00");
}

TEST(DemoStrip, TheStripItsProgressAndTheTab) {
    zui::DrawContext ctx = window(1280, 720);
    DemoBarLayout l;
    l.state = 1;
    l.progress = 0.5f;
    demo_strip_draw(ctx, l, model(640, 360), {});
    const auto progress = fills_of(ctx, {0.85f, 0.65f, 0.30f, 0.95f});
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_FLOAT_EQ(progress[0].w, 640);
    EXPECT_FLOAT_EQ(progress[0].y, 357 * 2);
    const zui::Rect tab = demo_strip_tab(640, 360, false);
    EXPECT_EQ(tab.x, 260);
    EXPECT_EQ(tab.y, 343);
    EXPECT_EQ(demo_strip_tab(640, 360, true).w, 142);
    EXPECT_EQ(fills_of(ctx, {0.92f, 0.88f, 0.80f, 1}).size(), 7u); // the chevron's dots
    zui::DrawContext none = window(1280, 720);
    l.state = 2;
    demo_strip_draw(none, l, model(640, 360), {});
    EXPECT_TRUE(none.commands.empty());
}

} // namespace
} // namespace zorva::view
