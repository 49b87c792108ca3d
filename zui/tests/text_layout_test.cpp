#include "zui/text_layout.h"

#include "tests/support/zui/font_fakes.h"
#include "zcore/lang.h"

#include <gtest/gtest.h>

namespace {

struct LanguageGuard {
    explicit LanguageGuard(std::string_view name) { zcore::lang_set_current(zcore::lang_parse(name)); }
    ~LanguageGuard() { zcore::lang_set_current(zcore::kLangEnglish); }
};

TEST(TextLayoutSimple, SoftHyphenAndKerning) {
    auto atlas = zsupport::atlas_with_fakes();
    EXPECT_TRUE(zui::text_layout(*atlas, "", 16).items.empty());
    const auto hy = zui::text_layout(*atlas, "A\u00ADB", 10);
    ASSERT_EQ(hy.items.size(), 2u);
    EXPECT_EQ(hy.items[1].x, 5); // the hyphen took no room
    EXPECT_EQ(hy.width, 10);

    auto* inter = static_cast<zsupport::FakeFace*>(atlas->faces.ui[0].get());
    auto* armenian = static_cast<zsupport::FakeFace*>(atlas->faces.fallback[1].get());
    inter->kerns[{inter->glyph_index(U'A'), inter->glyph_index(U'V')}] = -100;
    armenian->kerns[{armenian->glyph_index(U'\u0531'), armenian->glyph_index(U'\u0532')}] = -100;
    const auto av = zui::text_layout(*atlas, "AV\u0531\u0532", 10);
    ASSERT_EQ(av.items.size(), 4u);
    EXPECT_EQ(av.items[1].x, 4);                 // 5 - 1 of kerning between two primary glyphs
    EXPECT_EQ(av.items[3].x - av.items[2].x, 5); // none between fallback glyphs
    for (const auto& it : av.items) EXPECT_EQ(it.tag, 0);
    EXPECT_TRUE(atlas->layouts.empty()); // the simple path is never cached
}

TEST(TextLayoutShaped, CacheKeysAndItsLimit) {
    auto atlas = zsupport::atlas_with_fakes();
    zui::text_layout(*atlas, "\u05D0\u05D1", 16);
    zui::text_layout(*atlas, "\u05D0\u05D1", 17);
    zui::text_layout(*atlas, "\u05D0\u05D1", 16);
    EXPECT_EQ(atlas->layouts.size(), 2u);
    for (int i = 0; atlas->layouts.size() < 2048; ++i)
        zui::text_layout(*atlas, "\u05D0" + std::to_string(i), 16);
    zui::text_layout(*atlas, "\u05D0 last", 16);
    EXPECT_EQ(atlas->layouts.size(), 1u);
}

TEST(TextLayoutShaped, RightToLeftRunsWithoutShapingFacesAreMirrored) {
    auto atlas = zsupport::atlas_with_fakes(); // fakes have no shaping faces: every run goes per character
    const auto l = zui::text_layout(*atlas, "\u05D0(\u05D1)", 10);
    ASSERT_EQ(l.items.size(), 4u);
    // Visual order, left to right: '(' mirrored from ')', bet, ')' mirrored from '(', alef.
    EXPECT_EQ(l.items[0].code, U'(');
    EXPECT_EQ(l.items[1].code, 0x05D1u);
    EXPECT_EQ(l.items[2].code, U')');
    EXPECT_EQ(l.items[3].code, 0x05D0u);
    for (std::size_t i = 1; i < l.items.size(); ++i) EXPECT_GT(l.items[i].x, l.items[i - 1].x);
}

class BuiltinLayout : public ::testing::Test {
protected:
    void SetUp() override {
        atlas = zsupport::atlas_with_builtin();
        if (!atlas->faces.fallback[3]) GTEST_SKIP() << "built-in fonts did not parse";
    }
    std::shared_ptr<zui::FontAtlas> atlas;
};

TEST_F(BuiltinLayout, HebrewUnderEnglishIsShapedRightToLeft) {
    const auto l = zui::text_layout(*atlas, "\u05E9\u05DC\u05D5\u05DD", 20);
    ASSERT_EQ(l.items.size(), 4u);
    for (const auto& it : l.items) {
        EXPECT_EQ(it.tag, 1);
        EXPECT_EQ(it.face, 4);
    }
    // The shaper's output for a right-to-left run is in visual order: the last letter (final mem) first.
    EXPECT_EQ(l.items[0].code, atlas->faces.fallback[4]->glyph_index(U'\u05DD'));
    EXPECT_EQ(l.items[3].code, atlas->faces.fallback[4]->glyph_index(U'\u05E9'));
}

TEST_F(BuiltinLayout, DigitsInArabicStayLeftToRightInThePrimaryFace) {
    LanguageGuard arabic("arabic");
    const auto l = zui::text_layout(*atlas, "\u0645\u0631\u062D\u0628\u0627 123", 20);
    std::vector<const zui::LayoutGlyph*> digits;
    for (const auto& it : l.items)
        if (it.tag == 0 && it.code >= U'1' && it.code <= U'3') digits.push_back(&it);
    ASSERT_EQ(digits.size(), 3u);
    EXPECT_EQ(digits[0]->code, U'1');
    EXPECT_LT(digits[0]->x, digits[1]->x);
    EXPECT_LT(digits[1]->x, digits[2]->x);
    // The paragraph is right to left: the digits come first on the left.
    EXPECT_EQ(l.items.front().tag, 0);
}

TEST_F(BuiltinLayout, ThaiIsOneShapedRun) {
    const auto l = zui::text_layout(*atlas, "\u0E44\u0E17\u0E22", 20);
    ASSERT_FALSE(l.items.empty());
    for (const auto& it : l.items) {
        EXPECT_EQ(it.tag, 1);
        EXPECT_EQ(it.face, 11);
    }
    for (std::size_t i = 1; i < l.items.size(); ++i) EXPECT_GE(l.items[i].x, l.items[i - 1].x);
}

TEST_F(BuiltinLayout, ParenthesesInRightToLeftArabicAreMirrored) {
    LanguageGuard arabic("arabic");
    const auto l = zui::text_layout(*atlas, "(\u0645\u0631\u062D\u0628\u0627)", 20);
    // The Arabic face has no brackets: they come from the primary face, laid out per character in the
    // right-to-left run, and so mirrored.
    ASSERT_GE(l.items.size(), 3u);
    EXPECT_EQ(l.items.front().tag, 0);
    EXPECT_EQ(l.items.front().code, U'(');
    EXPECT_EQ(l.items.back().tag, 0);
    EXPECT_EQ(l.items.back().code, U')');
    EXPECT_EQ(l.items[1].tag, 1);
    EXPECT_GT(l.items.back().x, l.items.front().x);
}

} // namespace
