/*
 * Checks the text wrapping functions, mostly through tables of input, width and expected lines.
 * The centre-print cases go through a Console and read back its stored lines and display times.
 * What such a print keeps of wide characters depends on the global current language, so the case
 * that changes it also puts it back.
 */
#include "zui/wrap.h"

#include "zcore/lang.h"
#include "zcore/linebreak.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

TEST(ByteWrap, Table) {
    // At width 8, "world" does not fit behind "hello ", so the line breaks there and keeps its
    // blank. In "ab cdefghi" at width 4 the second word is longer than a whole line, so it is
    // split where the line fills instead of being moved down.
    struct Case {
        std::string text;
        std::size_t width;
        std::string out;
    } cases[] = {
        {"hello world", 8, "hello \nworld"},
        {"hello world", 11, "hello world"},
        {"abcdefghij", 4, "abcd\nefgh\nij"},
        {"ab cdefghi", 4, "ab c\ndefg\nhi"},
        {"abcd efgh", 4, "abcd\nefgh"},     // a word ending at the width skips one blank
        {"abcd  efgh", 4, "abcd\n \nefgh"}, // only one; the word does not fit behind the other
        {"one\ntwo\n", 10, "one\ntwo"},     // a final line break is lost
        {"a\n\nb", 10, "a\n\nb"},
        {"    ", 2, "  \n "}, // blanks fill a line; the blank after it is skipped
        {"", 5, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zui::byte_wrap(c.text, c.width), c.out) << c.text << " @" << c.width;
}

TEST(CentrePrint, WidthZeroKeepsTheText) {
    zui::Console con;
    con.console_time = 10;
    // The text is shown for 3 from console time 10, hence the end at 13. The two closing line
    // breaks add no empty lines.
    zui::console_centerprint(con, "one\n\u4e2d two\n\n", 3, 0);
    EXPECT_EQ(con.centre_lines, (Lines{"one", "\u4e2d two"}));
    EXPECT_EQ(con.centre_start, 10);
    EXPECT_EQ(con.centre_end, 13);
}

TEST(CentrePrint, WrappedTextShowsWideCharactersAsQuestionMarksInEnglish) {
    zui::Console con;
    zui::console_centerprint(con, "hello world \u4e2d", 2, 8);
    EXPECT_EQ(con.centre_lines, (Lines{"hello ", "world ?"}));
}

TEST(CentrePrint, GameBytesSurviveTheWrap) {
    zui::Console con;
    // U+00E9 fits in a single game byte, so it comes back unchanged even in English, unlike the
    // CJK character above.
    zui::console_centerprint(con, "\u00e9t\u00e9 ok", 2, 40);
    EXPECT_EQ(con.centre_lines, (Lines{"\u00e9t\u00e9 ok"}));
}

TEST(CentrePrint, LineBreaksOnlyLeaveNoLines) {
    zui::Console con;
    con.console_time = 1;
    zui::console_centerprint(con, "\n\n\n", 2, 40);
    EXPECT_TRUE(con.centre_lines.empty());
    // The end time is set to 1 + 2 even though there is no line to show.
    EXPECT_EQ(con.centre_end, 3);
}

TEST(CentrePrint, EastAsianPathInAnotherLanguage) {
    const uint8_t before = zcore::lang_current();
    zcore::lang_set_current(1);
    zui::Console con;
    // UTF-8 of six CJK characters carried as game text, one character per byte.
    std::string utf8 = "\u4e2d\u6587\u4e2d\u6587\u4e2d\u6587";
    std::string widened;
    // Each byte b is read as the character U+00b and encoded again in two bytes: 0xE4 becomes 0xC3
    // 0xA4. This form is right only for bytes from 0x80 up, which is all that CJK characters have
    // in UTF-8.
    for (unsigned char b : utf8) {
        widened += static_cast<char>(0xC0 | (b >> 6));
        widened += static_cast<char>(0x80 | (b & 0x3F));
    }
    zui::console_centerprint(con, widened, 2, 4);
    // Restored before the assertion, because a failing ASSERT_EQ leaves the test at once and later
    // tests would run in the wrong language.
    zcore::lang_set_current(before);
    // A character counts 1.125 columns, so three fit in 4 and a fourth would need 4.5. A line then
    // holds 3 characters x 3 bytes x 2 after widening = 18 bytes.
    ASSERT_EQ(con.centre_lines.size(), 2u);
    // Each line carries the UTF-8 of three characters (3.375 columns), widened again.
    EXPECT_EQ(con.centre_lines[0].size(), 18u);
}

TEST(VisualWidth, ClustersAndWideOnes) {
    EXPECT_DOUBLE_EQ(zui::text_visual_width("abc"), 3);
    EXPECT_DOUBLE_EQ(zui::text_visual_width("e\u0301"), 1); // one cluster
    EXPECT_DOUBLE_EQ(zui::text_visual_width("\u4e2d\u6587"), 2.25);
    EXPECT_DOUBLE_EQ(zui::text_visual_width(""), 0);
}

TEST(WrapLines, Table) {
    // Unlike byte_wrap, the blank at a break is dropped, and empty input still gives one empty
    // line. Four CJK characters at width 3 split in pairs: two take 2.25 columns, three would take
    // 3.375.
    struct Case {
        std::string text;
        double width;
        Lines out;
    } cases[] = {
        {"hello big world", 9, {"hello big", "world"}},
        {"a\n\nb", 9, {"a", "", "b"}},
        {"", 9, {""}},
        {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
        {"e\u0301e\u0301e\u0301", 2, {"e\u0301e\u0301", "e\u0301"}}, // cut between clusters
        {"\u4e2d\u6587\u4e2d\u6587", 3, {"\u4e2d\u6587", "\u4e2d\u6587"}},
        {"x", 0, {"x"}}, // the first cluster always stays
    };
    for (const auto& c : cases) EXPECT_EQ(zui::text_wrap_lines(c.text, c.width), c.out) << c.text;
}

TEST(FitWidth, Table) {
    // Zero columns means no limit, yet control characters are still removed. With a limit, the "~"
    // takes one of the columns, so 10 columns leave nine letters.
    struct Case {
        std::string text;
        uint64_t columns;
        std::string out;
    } cases[] = {
        {"abcdefghijkl", 10, "abcdefghi~"},
        {"abcdefghijkl", 1, "~"},
        {"abcdefghijkl", 0, "abcdefghijkl"},
        {"ab\ncd\x7f\u0085e", 0, "abcde"},
        {"abcdefgh\u4e2d", 10, "abcdefgh\u4e2d"},
        {"abcdefgh\u4e2dx", 10, "abcdefgh~"}, // the wide character would cross column 9
        {"short", 10, "short"},
    };
    for (const auto& c : cases) EXPECT_EQ(zui::text_fit_width(c.text, c.columns), c.out) << c.text;
}

TEST(WrapParagraphs, LongWordAndNoEmptyLines) {
    // A word without blanks is cut at 45 columns: 100 = 45 + 45 + 10.
    auto lines = zui::text_wrap_paragraphs(std::string(100, 'w'));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].size(), 45u);
    EXPECT_EQ(lines[1].size(), 45u);
    EXPECT_EQ(lines[2].size(), 10u);
    EXPECT_TRUE(zui::text_wrap_paragraphs("").empty());
    auto text = zui::text_wrap_paragraphs(
        "A map\nwith a long description that wraps somewhere past forty five columns.");
    for (const auto& l : text) {
        EXPECT_LE(zcore::text_display_width(l), 45u);
        EXPECT_FALSE(l.empty());
    }
    EXPECT_EQ(text[0].substr(0, 10), "A mapwith "); // line breaks are removed, not turned into blanks
}

} // namespace
