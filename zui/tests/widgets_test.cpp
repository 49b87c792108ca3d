/*
 * Checks how key codes become button glyphs in three glyph families, how text is cut to a width,
 * and how buttons and hint rows become draw commands. The glyph and text cases compare return
 * values. The drawing cases give a fresh DrawContext the fake atlas, call the widget and then
 * measure the commands it left in the context.
 */
#include "zui/widgets.h"

#include "tests/support/zui/font_fakes.h"

#include <gtest/gtest.h>

namespace {

std::string fake_key_name(int32_t key) {
    if (key == 'w') return "w";
    if (key == 135) return "F5";
    return "KEY";
}

TEST(InputGlyph, FamiliesAndKeys) {
    // The three families differ only in their number, 0 to 2; they share one key-name callback, so
    // differing labels come from the glyph code itself.
    const zui::GlyphFamily xbox{0, fake_key_name}, ps{1, fake_key_name}, nin{2, fake_key_name};
    using K = zui::InputGlyph::Kind;
    EXPECT_EQ(zui::input_glyph(207, xbox).label, "Menu");
    EXPECT_EQ(zui::input_glyph(207, ps).label, "Options");
    EXPECT_EQ(zui::input_glyph(207, nin).label, "+");
    const auto cross = zui::input_glyph(217, ps);
    EXPECT_EQ(cross.kind, K::face);
    EXPECT_TRUE(cross.label.empty());
    EXPECT_EQ(cross.symbol, 0);
    EXPECT_EQ(cross.colour, (zui::Rgba{90 / 255.0f, 140 / 255.0f, 220 / 255.0f, 1}));
    EXPECT_EQ(zui::input_glyph(217, nin).label, "B");
    EXPECT_EQ(zui::input_glyph(217, xbox).label, "A");
    EXPECT_EQ(zui::input_glyph(229, xbox), zui::input_glyph(209, xbox));
    const auto right = zui::input_glyph(216, xbox);
    EXPECT_EQ(right.kind, K::dpad);
    EXPECT_TRUE(right.right && !right.up && !right.down && !right.left);
    EXPECT_EQ(zui::input_glyph('w', xbox).label, "W");
    EXPECT_EQ(zui::input_glyph(135, xbox).label, "F5");
    // The callback would answer "KEY" for 27, so "Esc" shows that this label does not come from
    // it.
    EXPECT_EQ(zui::input_glyph(27, xbox).label, "Esc");
    EXPECT_GE(zui::glyph_badge_width(nullptr, 1, 'w', xbox, 13), 13);
}

TEST(TextEllipsize, KeepsTheLongestPrefixThatFits) {
    // Without an atlas a character is 0.6 x size wide: at size 10, 6 units each.
    EXPECT_EQ(zui::text_ellipsize(nullptr, 1, "Options", 24, 10), "Opt~");
    // One "~" of 6 units would fit in 11, but a character plus the mark needs 12, so nothing is
    // kept.
    EXPECT_EQ(zui::text_ellipsize(nullptr, 1, "Options", 11, 10), "");
    EXPECT_EQ(zui::text_ellipsize(nullptr, 1, "Options", 42, 10), "Options");
    EXPECT_EQ(zui::text_ellipsize(nullptr, 1, "", 0, 10), "");
}

TEST(DrawButton, ANarrowButtonKeepsOnlyItsBadge) {
    zui::DrawContext ctx;
    ctx.font = zsupport::atlas_with_fakes();
    zui::draw_button({0, fake_key_name}, ctx, {100, 0, 20, 12}, true, 217, "Accept", 9, {1, 1, 1, 1});
    ASSERT_FALSE(ctx.commands.empty());
    // Starts far to the right so that the first picture or fill sets it; other command kinds are
    // ignored.
    float min_x = 1e9f;
    for (const auto& c : ctx.commands) {
        if (const auto* q = std::get_if<zframe::DrawPicture>(&c)) min_x = std::min(min_x, q->x);
        if (const auto* f = std::get_if<zframe::DrawFill>(&c)) min_x = std::min(min_x, f->x);
    }
    EXPECT_GE(min_x, 103); // never left of x + 3
    // Only the badge: a disc (corners and fills) and its letter "A"; no label glyphs past it.
    float max_x = 0;
    for (const auto& c : ctx.commands)
        if (const auto* q = std::get_if<zframe::DrawPicture>(&c)) max_x = std::max(max_x, q->x + q->w);
    EXPECT_LE(max_x, 103 + 10);
}

TEST(DrawButtonHints, BadgesOfAllFamiliesDraw) {
    for (uint8_t fam = 0; fam < 3; ++fam) {
        zui::DrawContext ctx;
        ctx.font = zsupport::atlas_with_fakes();
        const std::vector<zui::ButtonHint> hints = {
            {217, "Select"}, {213, "Move"}, {211, "Tab"}, {'w', "Up"}};
        const float w = zui::draw_button_hints({fam, fake_key_name}, ctx, 10, 10, hints, true);
        const float measured = zui::draw_button_hints({fam, fake_key_name}, ctx, 10, 10, hints, false);
        // The last argument switches drawing on or off; both calls must return the same width, so
        // a row can be measured before it is placed.
        EXPECT_FLOAT_EQ(w, measured);
        EXPECT_GT(ctx.commands.size(), 8u);
    }
}

} // namespace
