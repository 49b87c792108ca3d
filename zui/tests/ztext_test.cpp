/*
 * Checks how game text is split into characters, bytes and cells, and how it is then drawn and
 * measured. In English, or without an atlas, each byte takes a classic 8-unit cell; in another
 * language with an atlas, text goes through the UI font and only the special cells stay classic.
 * The cases read the commands that drawing leaves in a DrawContext.
 */
#include "zui/ztext.h"

#include "tests/support/zui/font_fakes.h"
#include "zcore/lang.h"

#include <gtest/gtest.h>

namespace {

// Sets the global language for one scope, so that a failed assertion cannot leak it into other
// tests. The destructor goes back to English, not to the language set before.
struct LanguageGuard {
    explicit LanguageGuard(std::string_view name) { zcore::lang_set_current(zcore::lang_parse(name)); }
    ~LanguageGuard() { zcore::lang_set_current(zcore::kLangEnglish); }
};

// Steps the cursor until it reports the end; the end item itself is not in the result.
std::vector<zui::TextItem> walk(std::string_view text, bool utf8) {
    zui::TextCursor cur{text, 0, 0, utf8};
    std::vector<zui::TextItem> out;
    for (auto it = zui::text_cursor_next(cur); it.kind != zui::TextItem::Kind::end;
         it = zui::text_cursor_next(cur))
        out.push_back(it);
    return out;
}

TEST(TextCursor, ReadsHighRunsAsUtf8OnlyWhenTheWholeRunIsValid) {
    using K = zui::TextItem::Kind;
    // 0xC3 0xA9 decodes to (3 << 6) | 0x29 = 0xE9. The stray 0x80 in the next input spoils the
    // whole run, so its three high bytes come out one by one.
    auto e = walk("a\xC3\xA9", true);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[1].kind, K::character);
    EXPECT_EQ(e[1].value, 0xE9u);
    auto broken = walk("a\xC3\xA9\x80", true);
    ASSERT_EQ(broken.size(), 4u);
    for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(broken[i].kind, K::byte);
    EXPECT_EQ(walk("a\xC3\xA9", false).size(), 3u);
}

TEST(Ztext, RunsSplitAtColourChangesAndCells) {
    // The literal is split because a hex escape takes every hex digit that follows, and "\x10c"
    // would be one character. 0xC1 and 0xC2 are 'A' and 'B' with the high bit set, which the run
    // reports as its coloured flag.
    const auto runs = zui::ztext_runs("ab\xC1\xC2\x10"
                                      "c");
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0], (zui::ZtextRun{false, 0, "ab", false}));
    EXPECT_EQ(runs[1], (zui::ZtextRun{false, 0, "AB", true}));
    EXPECT_EQ(runs[2], (zui::ZtextRun{true, 0x10, "", false}));
    EXPECT_EQ(runs[3], (zui::ZtextRun{false, 0, "c", false}));
}

TEST(Ztext, ClassicCellsInEnglish) {
    zui::DrawContext ctx;
    ctx.font = zsupport::atlas_with_fakes();
    // Three cells of 8 make 24. The blank moves the pen but emits no command, so 'B' is the second
    // command, at x = 16.
    EXPECT_EQ(zui::ztext_draw(ctx, 0, 0, "A B", {1, 1, 1, 1}), 24);
    ASSERT_EQ(ctx.commands.size(), 2u);
    EXPECT_EQ(std::get<zframe::DrawCharacter>(ctx.commands[1]).x, 16);
    EXPECT_EQ(zui::ztext_width(ctx, "A\xC3\xA9"), 24);

    ctx.commands.clear();
    zui::ztext_draw_colored(ctx, 0, 0, "Quit");
    ASSERT_EQ(ctx.commands.size(), 4u);
    // The letters of "Quit" with 128 added: 'Q' is 81 + 128 = 209.
    const uint8_t want[] = {209, 245, 233, 244};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& c = std::get<zframe::DrawCharacter>(ctx.commands[i]);
        EXPECT_EQ(c.code, want[i]);
        EXPECT_EQ(c.colour, (zui::Rgba{1, 1, 1, 1}));
    }
}

TEST(Ztext, UiFontModeUnderAnotherLanguage) {
    LanguageGuard german("german");
    zui::DrawContext ctx;
    ctx.font = zsupport::atlas_with_fakes();
    zui::ztext_draw(ctx, 0, 0, "\xC1", {1, 1, 1, 1});
    ASSERT_EQ(ctx.commands.size(), 1u);
    const auto& a = std::get<zframe::DrawPicture>(ctx.commands[0]);
    // The high bit selects this tint in place of the white that was passed in.
    EXPECT_EQ(a.colour, (zui::Rgba{0.92f, 0.70f, 0.40f, 1}));

    ctx.commands.clear();
    zui::ztext_draw(ctx, 0, 0, "a\xC3\xA9\x10", {1, 1, 1, 1});
    ASSERT_EQ(ctx.commands.size(), 3u); // 'a', one 'é', one cell
    EXPECT_TRUE(std::holds_alternative<zframe::DrawCharacter>(ctx.commands[2]));
    // Mixed text adds both measures: "ab" in the UI font at size 9, plus 8 for the cell.
    EXPECT_FLOAT_EQ(zui::ztext_width(ctx, "ab\x10"), zui::draw_text_width(ctx.font.get(), 1, "ab", 9) + 8);

    zui::DrawContext classic; // no atlas: classic cells even in German
    zui::ztext_draw(classic, 0, 0, "a\xC3\xA9", {1, 1, 1, 1});
    EXPECT_EQ(classic.commands.size(), 3u);
}

} // namespace
