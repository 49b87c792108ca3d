/*
 * Checks the 2D drawing helpers by reading the commands they append to a DrawContext. Its scale,
 * clip and font steer them: scale turns units into pixels, clip trims or drops commands in
 * draw_push, and the font atlas supplies glyphs and rounded shapes. Several tests also run without
 * an atlas or clip to pin the fallback behaviour.
 */
#include "zui/draw2d.h"

#include "tests/support/zui/font_fakes.h"

#include <gtest/gtest.h>

namespace {

using zui::DrawContext;

// The layout is 640 x 360 units at a whole scale from 1 to 8, centred in the window. 1920 x 1200
// allows scale 3, using 1080 pixels of height; the spare 120 leave 60 above, or 20 units. 600 x
// 300 stays at 1, so the origin turns negative: (600 - 640) / 2 = -20.
TEST(DrawScale, FollowsTheWindowSize) {
    struct Case {
        float w, h, scale, ox, oy;
    } cases[] = {
        {1280, 720, 2, 0, 0},    {1920, 1080, 3, 0, 0}, {1920, 1200, 3, 0, 20},
        {600, 300, 1, -20, -30}, {8000, 5000, 8, 0, 0},
    };
    for (const Case& c : cases) {
        DrawContext ctx;
        ctx.width = c.w;
        ctx.height = c.h;
        zui::draw_update_scale(ctx);
        EXPECT_EQ(ctx.scale, c.scale) << c.w << "x" << c.h;
        // At the upper limit the origin is not compared, so the zeros in the 8000 x 5000 row are
        // not expectations.
        if (c.scale < 8) {
            EXPECT_EQ(ctx.origin[0], c.ox) << c.w << "x" << c.h;
            EXPECT_EQ(ctx.origin[1], c.oy) << c.w << "x" << c.h;
        }
    }
}

TEST(DrawPush, CutsCommandsToTheClipRange) {
    DrawContext ctx;
    ctx.clip = std::pair{100.0f, 200.0f};
    // Spans 150 to 250 and is cut at 200, leaving a height of 50.
    zui::draw_push(ctx, zframe::DrawFill{0, 150, 10, 100, {1, 1, 1, 1}});
    // Spans 80 to 120 and loses its upper half. The texture range must shrink with it, or the
    // image would be squashed into the remaining 20 pixels.
    zui::draw_push(ctx, zframe::DrawPicture{0, 80, 10, 40, 5, 0, 0.2f, 1, 0.6f, {1, 1, 1, 1}});
    // Characters are never cut, only kept or dropped whole: 193 + 8 = 201 passes the edge, 192 + 8
    // = 200 does not.
    zui::draw_push(ctx, zframe::DrawCharacter{'A', 0, 193, 8, {1, 1, 1, 1}}); // one pixel out
    zui::draw_push(ctx, zframe::DrawCharacter{'B', 0, 192, 8, {1, 1, 1, 1}}); // just inside
    zui::draw_push(ctx, zframe::DrawFill{0, 150, 10, 0, {1, 1, 1, 1}});       // zero height
    ASSERT_EQ(ctx.commands.size(), 3u);
    const auto& fill = std::get<zframe::DrawFill>(ctx.commands[0]);
    EXPECT_FLOAT_EQ(fill.y, 150);
    EXPECT_FLOAT_EQ(fill.h, 50);
    const auto& pic = std::get<zframe::DrawPicture>(ctx.commands[1]);
    EXPECT_FLOAT_EQ(pic.y, 100);
    EXPECT_FLOAT_EQ(pic.h, 20);
    EXPECT_FLOAT_EQ(pic.t0, 0.4f); // the lower half of 0.2..0.6
    EXPECT_FLOAT_EQ(pic.t1, 0.6f);
    EXPECT_EQ(std::get<zframe::DrawCharacter>(ctx.commands[2]).code, 'B');

    // Without a clip range even a zero-height fill is kept.
    DrawContext open;
    zui::draw_push(open, zframe::DrawFill{0, 150, 10, 0, {1, 1, 1, 1}});
    EXPECT_EQ(open.commands.size(), 1u);
}

TEST(DrawPanel, ClampsTheRadiusAndDropsThinPanels) {
    DrawContext ctx;
    ctx.font = zsupport::atlas_with_fakes();
    ctx.scale = 2;
    zui::draw_panel(ctx, 10, 10, 30, 12, 50, {1, 0, 0, 1}, std::nullopt);
    // 60 x 24 pixels: the radius becomes 12, corners 12 x 12 from one 24 x 24 disc.
    ASSERT_GE(ctx.commands.size(), 4u);
    const auto& corner = std::get<zframe::DrawPicture>(ctx.commands[0]);
    EXPECT_FLOAT_EQ(corner.w, 12);
    EXPECT_FLOAT_EQ(corner.h, 12);
    // The key count shows that the disc was cached under the reduced radius of 12, not the
    // requested one.
    EXPECT_EQ(ctx.font->glyphs.count(zui::glyph_key_shape({zui::Shape::rounded_fill, 12, 0}, 24, 24)), 1u);

    const std::size_t before = ctx.commands.size();
    // 0.2 units at scale 2 is 0.4 pixels, too thin to draw, even with the second colour given.
    zui::draw_panel(ctx, 10, 10, 0.2f, 10, 2, {1, 0, 0, 1}, zui::Rgba{1, 1, 1, 1});
    EXPECT_EQ(ctx.commands.size(), before);
}

TEST(DrawText, MeasuresAndDrawsWithoutAndWithAnAtlas) {
    // With no atlas the width is estimated at 0.6 of the size per character: 10 * 9 * 0.6 = 54.
    EXPECT_FLOAT_EQ(zui::draw_text_width(nullptr, 2, "0123456789", 9), 54);

    DrawContext ctx;
    ctx.font = zsupport::atlas_with_fakes();
    EXPECT_EQ(zui::draw_text(ctx, 0, 0, "", 9, {1, 1, 1, 1}), 0);
    // Spaces move the pen but add no command.
    const float spaces = zui::draw_text(ctx, 0, 0, "   ", 9, {1, 1, 1, 1});
    EXPECT_GT(spaces, 0);
    EXPECT_TRUE(ctx.commands.empty());

    // Fake metrics: 1000 units from descent to ascent, advance 500: at 9 px 'B' sits at round(4.5) = 5
    // and the text ends 4.5 px later.
    EXPECT_FLOAT_EQ(zui::draw_text(ctx, 0, 0, "AB", 9, {1, 1, 1, 1}), 9.5f);
    EXPECT_EQ(ctx.commands.size(), 2u);

    // Unlike measuring, drawing has no estimate to fall back on: it returns 0 and adds nothing.
    DrawContext none;
    EXPECT_EQ(zui::draw_text(none, 0, 0, "AB", 9, {1, 1, 1, 1}), 0);
    EXPECT_TRUE(none.commands.empty());
}

TEST(DrawTextMono, KeepsEveryCharacterOnItsCell) {
    DrawContext ctx;
    ctx.font = zsupport::atlas_with_fakes();
    zui::draw_text_mono(ctx, 0, 0,
                        "a b\x01"
                        "c",
                        10, {1, 1, 1, 1}); // \x01 has no glyph in the fake faces
    // Five characters, of which only the space adds no quad; the one without a glyph still gets a
    // quad.
    ASSERT_EQ(ctx.commands.size(), 4u);
    const float cell = zui::mono_cell_pixels(*ctx.font, 10); // ceil(500 * 10 / 1000) = 5
    EXPECT_FLOAT_EQ(cell, 5);
    const float x0 = std::get<zframe::DrawPicture>(ctx.commands[0]).x;
    // The second quad is 'b', two cells after 'a' because the space keeps its cell.
    EXPECT_FLOAT_EQ(std::get<zframe::DrawPicture>(ctx.commands[1]).x - x0, 2 * cell);
}

TEST(DrawShape, FallsBackToAFillWithoutAnAtlas) {
    DrawContext ctx;
    zui::draw_shape(ctx, 1, 2, 3, 4, {zui::Shape::cross, 0, 1}, {1, 1, 1, 1});
    ASSERT_EQ(ctx.commands.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<zframe::DrawFill>(ctx.commands[0]));
}

} // namespace
