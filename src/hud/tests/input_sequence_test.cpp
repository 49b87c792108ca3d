// The input sequence: its queue of the last eight inputs, the sticks' arrows, and the element's badges
// from the newest on the right, shrunk alike when they do not fit.
#include "src/hud/input_sequence.h"
#include "src/hud/layout.h"

#include "tests/support/zui/font_fakes.h"
#include "zframe/render_types.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace zorva::hud {
namespace {

std::string key_text(int32_t key) {
    return "K" + std::to_string(key);
}

// The boxes a draw list covers (its fills and its shape and glyph quads), in virtual units.
std::vector<zframe::DrawFill> fills(const zui::DrawContext& ctx) {
    std::vector<zframe::DrawFill> out;
    for (const auto& c : ctx.commands) {
        if (const auto* f = std::get_if<zframe::DrawFill>(&c)) out.push_back(*f);
        if (const auto* p = std::get_if<zframe::DrawPicture>(&c)) out.push_back({p->x, p->y, p->w, p->h});
    }
    for (auto& f : out) {
        f.x /= ctx.scale;
        f.y /= ctx.scale;
        f.w /= ctx.scale;
        f.h /= ctx.scale;
    }
    return out;
}

TEST(InputSequence, KeepsTheLastEightOldestFirst) {
    InputSequence s;
    for (uint32_t k = 1; k <= 10; ++k) input_sequence_push_key(s, 96 + k, static_cast<uint8_t>(k % 3));
    ASSERT_EQ(s.entries.size(), kInputSequenceLength);
    EXPECT_EQ(s.entries.front().key, 99u);
    EXPECT_EQ(s.entries.back().key, 106u);
    EXPECT_EQ(s.entries.back().style, 1);
}

TEST(InputSequence, AStickGivesOneArrowPerNewDirection) {
    InputSequence s;
    input_sequence_stick(s, 0, 0.5f); // not far enough
    EXPECT_TRUE(s.entries.empty());
    input_sequence_stick(s, 0, 0.6f);
    input_sequence_stick(s, 0, 0.9f); // the same direction held
    input_sequence_stick(s, 0, 0.4f); // still held: above the release
    input_sequence_stick(s, 0, 0.6f);
    ASSERT_EQ(s.entries.size(), 1u);
    EXPECT_EQ(s.entries[0].tag, 1);
    EXPECT_EQ(s.entries[0].text, "\u2192");
    input_sequence_stick(s, 0, 0.2f); // let go
    input_sequence_stick(s, 0, 0.6f);
    input_sequence_stick(s, 0, -0.7f); // straight over to the other side
    input_sequence_stick(s, 3, -0.8f); // the right stick, up
    ASSERT_EQ(s.entries.size(), 4u);
    EXPECT_EQ(s.entries[1].text, "\u2192");
    EXPECT_EQ(s.entries[2].text, "\u2190");
    EXPECT_EQ(s.entries[3].text, "\u2191");
    EXPECT_EQ(s.entries[3].style & 1, 1);
    for (float bad : {NAN, INFINITY}) input_sequence_stick(s, 1, bad);
    input_sequence_stick(s, 9, 1); // no such axis
    EXPECT_EQ(s.entries.size(), 4u);
}

TEST(InputSequence, BadgesRunRightToLeftAndShrinkToFit) {
    HudElement e = hud_element_defaults(HUD_INPUTSEQUENCE, 7);
    e.background = false; // the badges' own fills only
    zui::DrawContext ctx;
    ctx.width = 640;
    ctx.height = 480;
    ctx.font = zui::font_atlas_new(zsupport::fake_faces());
    InputSequence live;
    hud_draw_input_sequence(ctx, e, 184, 18, &live, 0, &key_text);
    EXPECT_TRUE(ctx.commands.empty()) << "nothing pressed yet: nothing drawn";

    // The preview: eight badges, the newest ending 3 units from the right edge.
    hud_draw_input_sequence(ctx, e, 184, 18, nullptr, 0, &key_text);
    EXPECT_FALSE(ctx.commands.empty());
    float right = 0, left = 184;
    for (const auto& f : fills(ctx)) {
        right = std::max(right, f.x + f.w);
        left = std::min(left, f.x);
    }
    EXPECT_LE(right, 181.0f);
    EXPECT_GE(left, 2.0f);

    // A narrow element shrinks every badge by the same factor; what still does not fit is dropped from
    // the oldest end.
    zui::DrawContext narrow = ctx;
    narrow.commands.clear();
    hud_draw_input_sequence(narrow, e, 40, 18, nullptr, 0, &key_text);
    EXPECT_FALSE(narrow.commands.empty());
    for (const auto& f : fills(narrow)) {
        EXPECT_GE(f.x, 2.0f);
        EXPECT_LE(f.x + f.w, 37.5f);
        EXPECT_LT(f.h, 14.0f);
    }
}

} // namespace
} // namespace zorva::hud
