/*
 * Checks the layout text format in both directions: reading tokens of the form kind@anchor with
 * comma-separated options, and writing elements back. Reading never fails as a whole: bad tokens
 * and options are skipped, numbers are brought into range, and missing message areas are appended.
 * Writing leaves out what equals the defaults for the element's kind and anchor. The two are then
 * run in turn to show that a written layout reads back equal.
 */
#include "src/hud/layout.h"

#include <gtest/gtest.h>

namespace zorva::hud {
namespace {

// `front()` exists even when no token can be read, because the message areas are added; the result
// is then the center area.
HudElement first_of(std::string_view text) {
    return hud_layout_parse(text).front();
}

TEST(HudLayoutParse, EmptyAndBlankTextsGiveTheMessageAreas) {
    for (std::string_view text : {"", "   "}) {
        HudLayout l = hud_layout_parse(text);
        ASSERT_EQ(l.size(), 3u);
        EXPECT_EQ(hud_layout_write(l), "center@mc notify@tl captions@bc,y-36");
    }
}

TEST(HudLayoutParse, UnreadableTokensAreSkipped) {
    // The texts cover wrong case in the anchor or kind, a missing, short or overlong anchor, and a
    // missing kind. A size of 3 means that only the message areas are left.
    for (std::string_view text :
         {"health@BL", "Health@bl", "health", "health@", "health@b", "health@blx", "@bl"})
        EXPECT_EQ(hud_layout_parse(text).size(), 3u) << text;
    EXPECT_EQ(first_of("health@bl ").kind, HUD_HEALTH);
}

TEST(HudLayoutParse, OptionsTable) {
    struct Case {
        std::string_view text;
        HudElement want;
    };
    // Builds the expected element from the bare token plus one change, so comparing whole elements
    // also catches an option that alters some other field.
    auto with = [](std::string_view head, auto change) {
        HudElement e = hud_layout_parse(head).front();
        change(e);
        return e;
    };
    // Out-of-range numbers are clamped (scale 100 to 8, 0 to 0.25; colour 300 to 255), while those
    // that are missing, not finite or too large for a float leave the default. Fractions are cut
    // for whole-number options: 2.9 gives 2. A flag is known by its first letter and sets rather
    // than toggles, so "h,h,h" and "hello" both hide. Some options depend on the kind: `i` works
    // on armor but not on clock.
    const Case cases[] = {
        {"health@bl,s100", with("health@bl", [](HudElement& e) { e.scale = 8; })},
        {"health@bl,s0", with("health@bl", [](HudElement& e) { e.scale = 0.25f; })},
        {"health@bl,o-1", with("health@bl", [](HudElement& e) { e.opacity = 0; })},
        {"health@bl,x99999", with("health@bl", [](HudElement& e) { e.x = 4096; })},
        {"health@bl,snan", with("health@bl", [](HudElement&) {})},
        {"health@bl,sinf", with("health@bl", [](HudElement&) {})},
        {"health@bl,s", with("health@bl", [](HudElement&) {})},
        {"health@bl,sx", with("health@bl", [](HudElement&) {})},
        {"health@bl,s1e999", with("health@bl", [](HudElement&) {})},
        {"ammo@br,t300,k-5", with("ammo@br", [](HudElement& e) { e.text_color = 255, e.label_color = 0; })},
        {"ammo@br,a2.9", with("ammo@br", [](HudElement& e) { e.kind_option = 2; })},
        {"health@bl,h,h,h", with("health@bl", [](HudElement& e) { e.hidden = true; })},
        {"health@bl,hello", with("health@bl", [](HudElement& e) { e.hidden = true; })},
        {"clock@tr,i", with("clock@tr", [](HudElement&) {})},
        {"armor@tr,i", with("armor@tr", [](HudElement& e) { e.on_change = true; })},
        {"clock@tr,fb", with("clock@tr", [](HudElement&) {})},
        {"clock@tr,fm", with("clock@tr", [](HudElement& e) { e.font = HUD_FONT_UI; })},
        {"face@tl,fm", with("face@tl", [](HudElement&) {})},
        {"health@bl,,x5,", with("health@bl", [](HudElement& e) { e.x = 5; })},
        {"health@bl,X5", with("health@bl", [](HudElement&) {})},
        {"health@bl,q5", with("health@bl", [](HudElement&) {})},
        {"health@bl,x+5,g0", with("health@bl", [](HudElement& e) { e.x = 5; })},
    };
    for (const Case& c : cases) EXPECT_EQ(first_of(c.text), c.want) << c.text;
    // The table takes its expected values from the parser too, so a changed default would go
    // unnoticed there; these lines pin the defaults themselves.
    EXPECT_EQ(first_of("clock@tr").font, HUD_FONT_CHARSET);
    EXPECT_EQ(first_of("health@bl").font, HUD_FONT_DIGITS);
    EXPECT_TRUE(first_of("clock@tr").background);
}

TEST(HudLayoutParse, MessageAreasAreKeptOnceWhereTheyFirstStand) {
    HudLayout l = hud_layout_parse("center@tl center@br");
    ASSERT_EQ(l.size(), 3u);
    // Anchor 0 is `tl`: the first center token wins and the second is dropped.
    EXPECT_EQ(l[0].anchor, 0);
    EXPECT_EQ(hud_layout_write(hud_layout_parse("notify@br")), "notify@br center@mc captions@bc,y-36");
}

TEST(HudLayoutParse, UnicodeSpacesSeparateTokens) {
    HudLayout l = hud_layout_parse("health@bl\u3000armor@bl\u0085ammo@br\u00a0fps@tr");
    // Four tokens plus the three appended message areas.
    ASSERT_EQ(l.size(), 7u);
    EXPECT_EQ(l[1].kind, HUD_ARMOR);
    EXPECT_EQ(l[2].kind, HUD_AMMO);
    EXPECT_EQ(l[3].kind, HUD_FPS);
}

TEST(HudLayoutParse, AServerTextCannotGrowTheLayoutWithoutBound) {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "fps@tr ";
    HudLayout l = hud_layout_parse(text);
    // The limit applies to the repeated elements; the three message areas are still added beyond
    // it.
    EXPECT_EQ(l.size(), kHudMaxElements + 3);
}

TEST(HudLayoutWrite, OnlyDifferencesAreWritten) {
    EXPECT_EQ(hud_layout_write({hud_element_defaults(HUD_HEALTH, 6)}), "health@bl");
    HudElement bar = hud_element_defaults(HUD_STATUSBAR, 7);
    EXPECT_EQ(bar.y, 8);
    EXPECT_EQ(hud_layout_write({bar}), "statusbar@bc");
    // The default `y` of 8 belongs to the bottom anchor. At the top the default differs, so the
    // unchanged 8 must now be written out.
    bar.anchor = 1;
    EXPECT_EQ(hud_layout_write({bar}), "statusbar@tc,y8");
    HudElement h = hud_element_defaults(HUD_HEALTH, 6);
    // Numbers are written with at most three decimals. The comparison with the default comes
    // before rounding, so 1.0004 below still gives an option, though it reads "s1".
    h.scale = 1.23456f;
    EXPECT_EQ(hud_layout_write({h}), "health@bl,s1.235");
    h.scale = 1.0004f;
    EXPECT_EQ(hud_layout_write({h}), "health@bl,s1");
    h.scale = 1;
    h.font = HUD_FONT_UI;
    h.on_change = true;
    h.hidden = true;
    h.background = true;
    h.y = -36;
    // Options come out in a fixed order, whatever order the fields were set in.
    EXPECT_EQ(hud_layout_write({h}), "health@bl,y-36,g1,fm,i,h");
    // An empty layout does not survive a round trip, since reading "" adds the message areas.
    EXPECT_EQ(hud_layout_write({}), "");
}

TEST(HudLayoutWrite, ParseWriteParseIsStable) {
    const std::string_view text =
        "health@bl,x12,y-8,fz,s1.5 armorbar@bl,l200,a0,t3 clock@tr,fm,a4 statusbar@tc,b0 notify@ml,y24 "
        "center@mc,y-24 captions@bc,y-36,z16";
    HudLayout a = hud_layout_parse(text);
    std::string w = hud_layout_write(a);
    // The written text may differ from the input, for example in options that equal a default;
    // what must hold is that it reads back to equal elements and is then written unchanged.
    EXPECT_EQ(hud_layout_parse(w), a);
    EXPECT_EQ(hud_layout_write(hud_layout_parse(w)), w);
}

TEST(HudLayout, Descriptions) {
    EXPECT_EQ(*hud_element_description(HUD_CLOCK), "Shows the time of day in the chosen format");
    // A kind without a description gives an empty result, so callers must test it before
    // dereferencing.
    EXPECT_FALSE(hud_element_description(HUD_HEALTH));
}

} // namespace
} // namespace zorva::hud
