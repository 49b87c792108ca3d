/*
 * Feeds strings to console_print and checks what reaches the modern rows of styled cells, the
 * classic rows of bytes, the notify lines and the error sink. An open line waits in modern_current
 * and classic_current until a line break or the width limit moves it to modern_lines and
 * classic_lines. The style in con.style lasts from one print to the next, so the table tests build
 * a new Console for each case. Escape sequences can change the style but leave no text in either
 * view.
 */
#include "zui/console.h"

#include "tests/support/zui/console_fakes.h"
#include "zcore/lang.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zsupport::row_text;
using zui::Console;
using zui::Rgba;

// GoogleTest builds a new fixture for each test, so rows and style do not leak between tests. The
// sink is attached in the constructor, before any print, so err.text holds the whole output.
struct PrintFixture : ::testing::Test {
    PrintFixture() { con.error_sink = &err; }
    Console con;
    zsupport::RecordingSink err;
};

Rgba grey(float v) {
    return {v, v, v, 1.0f};
}

// The tolerance absorbs float rounding in components such as 128 / 255, and the index in the
// message tells which component differs.
void expect_colour(const Rgba& got, const Rgba& want) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << "component " << i;
}

// The first print has no line break, so its row stays open and the second print appends to it. One
// finished row must result, not two.
TEST_F(PrintFixture, OpenLineContinuesInBothViews) {
    zui::console_print(con, "abc");
    zui::console_print(con, "def\n");
    ASSERT_EQ(con.modern_lines.size(), 1u);
    EXPECT_EQ(row_text(con.modern_lines[0]), "abcdef");
    ASSERT_EQ(con.classic_lines.size(), 1u);
    EXPECT_EQ(con.classic_lines[0], "abcdef");
    EXPECT_EQ(err.text, "abcdef\n");
}

TEST_F(PrintFixture, RedWordThenReset) {
    zui::console_print(con, "\x1b[31mred\x1b[0m\n");
    ASSERT_EQ(con.modern_lines.size(), 1u);
    const auto& row = con.modern_lines[0];
    // Three cells for three letters: neither escape sequence may leave a cell behind.
    ASSERT_EQ(row.size(), 3u);
    for (const auto& cell : row) expect_colour(cell.style.foreground, zui::console_palette(1));
    EXPECT_EQ(con.style, zui::kDefaultStyle);
    EXPECT_EQ(con.classic_lines[0], "red");
    EXPECT_EQ(err.text, "red\n");
}

// The foreground and background after one print of "ESC[<params>mx".
struct SgrCase {
    const char* params;
    Rgba fg;
    // The expected background is compared only when this is true; the other cases carry a filler
    // value.
    bool bg_set;
    Rgba bg;
    bool bold;
};

TEST_F(PrintFixture, SgrTable) {
    const Rgba def = zui::kDefaultForeground;
    const Rgba none{0, 0, 0, 0};
    // Indexes 16 to 231 form a 6x6x6 colour cube: 196 - 16 = 180 = 5 * 36, which is full red with
    // no green or blue. Indexes from 232 are greys: 8 + 10 * (244 - 232) = 128. A 24-bit component
    // above 255 is clamped, so 300 gives 1.0. Codes 90 to 97 and 100 to 107 select the bright half
    // of the palette: 96 - 90 + 8 = 14 and 101 - 100 + 8 = 9.
    const SgrCase cases[] = {
        {"1;31", zui::console_palette(9), false, none, true}, // bold brightens 30..37
        {"31;1", zui::console_palette(1), false, none, true}, // colour first, then bold
        {"38;5;196", {1.0f, 0.0f, 0.0f, 1.0f}, false, none, false},
        {"38;5;244", grey(128.0f / 255.0f), false, none, false},
        {"38;5;16", {0, 0, 0, 1}, false, none, false},
        {"38;5;3", zui::console_palette(3), false, none, false},
        {"38;5;452", {1.0f, 0.0f, 0.0f, 1.0f}, false, none, false}, // the low 8 bits: 196
        {"48;2;300;0;0", def, true, {1.0f, 0, 0, 1.0f}, false},
        {"38;5", def, false, none, false},                          // numbers missing: no effect
        {"38;2;1;2", def, false, none, false},                      // too few for the 24-bit form
        {"38;2;5;32", zui::console_palette(2), false, none, false}, // read as codes of their own: 2, 5, 32
        {"", def, false, none, false},                              // ESC[m is a reset
        {"?", def, false, none, false},
        {"1;", def, false, none, false},                           // empty piece counts as 0
        {"65536;31", zui::console_palette(1), false, none, false}, // above 65535 counts as 0
        {"+31", zui::console_palette(1), false, none, false},
        {"3/1", def, false, none, false},
        {"44;49", def, false, none, false},
        {"101", def, true, zui::console_palette(9), false},
        {"96", zui::console_palette(14), false, none, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        Console fresh;
        fresh.error_sink = &err;
        // The x after the sequence gives one cell that carries the resulting style. The size check
        // below also proves that no part of the sequence was printed as text.
        zui::console_print(fresh, std::string("\x1b[") + c.params + "mx");
        ASSERT_EQ(fresh.modern_current.size(), 1u);
        const auto& s = fresh.modern_current[0].style;
        expect_colour(s.foreground, c.fg);
        EXPECT_EQ(s.background_set, c.bg_set ? 1u : 0u);
        if (c.bg_set) expect_colour(s.background, c.bg);
        EXPECT_EQ(s.bold, c.bold ? 1 : 0);
    }
}

// Completes the table's "38;2;5;32" case, whose columns have no place for dim: read as a code of
// its own, 2 turns dim on and 32 then selects green.
TEST_F(PrintFixture, DimAfterTooShortTrueColour) {
    zui::console_print(con, "\x1b[38;2;5;32mx");
    EXPECT_EQ(con.modern_current[0].style.dim, 1);
    expect_colour(con.modern_current[0].style.foreground, zui::console_palette(2));
}

TEST(StripEscapes, Table) {
    struct Case {
        // Some inputs are split into adjacent literals because a hex escape takes every hex digit
        // that follows: "\x07b" would be read as one character, not as BEL and the letter b.
        std::string in, out;
    } cases[] = {
        {"a\x1b[31mb", "ab"},
        {"a\x1b[31", "a"}, // truncated CSI runs to the end
        {"a\x1b]0;title\x07"
         "b",
         "ab"},                         // OSC ended by BEL
        {"a\x1b]0;title\x1b\\b", "ab"}, // OSC ended by ESC backslash
        {"a\x1b]0;never ends", "a"},
        {"a\x1b", "a"}, // ESC at the end
        {"a\x1b"
         "cb",
         "ab"}, // ESC and one character
        {"a\x1b\xc3\xa9"
         "b",
         "ab"}, // ESC and one multi-byte character
        {"plain", "plain"},
        {"\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18mz", "z"},
    };
    for (const auto& c : cases) EXPECT_EQ(zui::strip_escape_sequences(c.in), c.out) << c.in;
}

// Each escape form sits between letters that must survive: the OSC up to BEL, ESC with the c after
// it, and a CSI that is not a colour code. The last sequence never reaches its m, so it is dropped
// without turning anything red.
TEST_F(PrintFixture, EscapeFormsInModernView) {
    zui::console_print(con, "a\x1b]0;t\x07"
                            "b\x1b"
                            "cd\x1b[2Je\x1b[31");
    EXPECT_EQ(row_text(con.modern_current), "abde");
    expect_colour(con.modern_current.back().style.foreground, zui::kDefaultForeground);
    EXPECT_EQ(con.classic_current, "abde");
}

// Builds 41 codes, of which the last is the one that matters. A parser that kept a shorter fixed
// list would lose the 32 and leave the default colour.
TEST_F(PrintFixture, ManySgrCodesInOneSequence) {
    std::string seq = "\x1b[";
    for (int i = 0; i < 40; ++i) seq += "0;";
    seq += "32mx";
    zui::console_print(con, seq);
    expect_colour(con.modern_current[0].style.foreground, zui::console_palette(2));
}

// The leading byte 2 marks the print. The modern view colours the first line alone, while the
// classic view sets the high bit on the characters of both lines: 'o' is 0x6F and becomes 0xEF.
TEST_F(PrintFixture, MarkedPrintHighlightsFirstModernLineAndWholeClassicPrint) {
    zui::console_print(con, "\x02one\ntwo\n");
    ASSERT_EQ(con.modern_lines.size(), 2u);
    for (const auto& cell : con.modern_lines[0]) expect_colour(cell.style.foreground, zui::kHighlight);
    for (const auto& cell : con.modern_lines[1])
        expect_colour(cell.style.foreground, zui::kDefaultForeground);
    ASSERT_EQ(con.classic_lines.size(), 2u);
    for (std::string_view line : {con.classic_lines[0], con.classic_lines[1]}) {
        ASSERT_EQ(line.size(), 3u);
        // Where char is signed, 0xEF would be negative and fail the comparison, hence the cast.
        for (char c : line) EXPECT_GE(static_cast<unsigned char>(c), 0x80);
    }
    EXPECT_EQ(static_cast<unsigned char>(con.classic_lines[0][0]), static_cast<unsigned char>('o' | 0x80));
    EXPECT_EQ(err.text, "one\ntwo\n"); // the marker is a control character
}

// The mark belongs to the print, not to the row. Both prints share one open row, yet its first
// cell is highlighted and its last is not.
TEST_F(PrintFixture, MarkEndsWithThePrint) {
    zui::console_print(con, "\x01open");
    zui::console_print(con, "more");
    expect_colour(con.modern_current.back().style.foreground, zui::kDefaultForeground);
    expect_colour(con.modern_current.front().style.foreground, zui::kHighlight);
}

// The 25 letters fill rows of 10, 10 and 5. With the width set to 3, the 11 characters still break
// after the tenth, and the x stays in the open row.
TEST_F(PrintFixture, WrapsAtLineWidthInBothViews) {
    con.line_width = 10;
    zui::console_print(con, "abcdefghijklmnopqrstuvwxy\n");
    ASSERT_EQ(con.modern_lines.size(), 3u);
    EXPECT_EQ(row_text(con.modern_lines[0]), "abcdefghij");
    EXPECT_EQ(row_text(con.modern_lines[2]), "uvwxy");
    ASSERT_EQ(con.classic_lines.size(), 3u);
    EXPECT_EQ(con.classic_lines[1], "klmnopqrst");
    con.line_width = 3; // printing never wraps below 10 columns
    zui::console_print(con, "0123456789x");
    EXPECT_EQ(con.classic_lines.back(), "0123456789");
}

// Rows have to grow with their text. Reserving line_width cells up front would fail at this value.
TEST_F(PrintFixture, HugeLineWidthDoesNotReserveHugeRows) {
    con.line_width = UINT64_MAX;
    zui::console_print(con, "fine\n");
    EXPECT_EQ(row_text(con.modern_lines[0]), "fine");
}

// A tab fills up to the next multiple of 4 columns: from 6 to 8 gives two spaces, and from 8 to 12
// gives four. A backspace on an empty row does nothing, and a carriage return empties the open
// row. Some control bytes stand for characters of the game's font and come out as plain ones, such
// as 0x10 as '[' and 0x12 as '0'.
TEST_F(PrintFixture, TabsAndControls) {
    struct Case {
        std::string in, row;
    } cases[] = {
        {"abcdef\tx", "abcdef  x"},
        {"abcdefgh\tx", "abcdefgh    x"},
        {"ab\bc", "ac"},
        {"\b", ""},
        {"drop\rkeep", "keep"},
        {"\x10\x11\x12\x1b\x1d\x1f", "[]0-"}, // ESC and the byte after it are dropped
        {"\x10\x11\x12\x1a\x1d\x1f", "[]08--"},
        {"a\x01\x07\x0b\x0c\x0e\x1c"
         "b",
         "ab"},
    };
    for (const auto& c : cases) {
        Console fresh;
        fresh.error_sink = &err;
        zui::console_print(fresh, c.in);
        EXPECT_EQ(row_text(fresh.modern_current), c.row) << c.in;
    }
}

// From column 9 the tab needs three spaces to reach 12. One fits in the row of 10, and the other
// two open the next row.
TEST_F(PrintFixture, TabAcrossTheWidthGoesOnInTheNextRow) {
    con.line_width = 10;
    zui::console_print(con, "123456789\tx");
    ASSERT_EQ(con.modern_lines.size(), 1u);
    EXPECT_EQ(row_text(con.modern_lines[0]), "123456789 ");
    EXPECT_EQ(row_text(con.modern_current), "  x");
}

// With the high bit removed, 0x8F is 0x0F, shown as a middle dot, and 0x92 is 0x12, shown as '0'.
// The high bit itself becomes the highlight colour in the modern view, whereas the classic view
// keeps the original bytes.
TEST_F(PrintFixture, GameCharactersInEnglish) {
    zui::console_print(con, "\u008f\u0092A");
    ASSERT_EQ(con.modern_current.size(), 3u);
    EXPECT_EQ(con.modern_current[0].code_point, 0xB7u);
    EXPECT_EQ(con.modern_current[1].code_point, static_cast<uint32_t>('0'));
    expect_colour(con.modern_current[0].style.foreground, zui::kHighlight);
    expect_colour(con.modern_current[1].style.foreground, zui::kHighlight);
    expect_colour(con.modern_current[2].style.foreground, zui::kDefaultForeground);
    EXPECT_EQ(con.classic_current, "\x8f\x92"
                                   "A");
    EXPECT_EQ(con.style, zui::kDefaultStyle); // a game character does not change the style
}

TEST_F(PrintFixture, WidenedUtf8IsDecodedWhenAnotherLanguageIsActive) {
    const uint8_t before = zcore::lang_current();
    zcore::lang_set_current(1);
    // "é" as UTF-8 bytes, each widened to a character of its own, then a lone high byte.
    zui::console_print(con, "\u00c3\u00a9 \u00e1");
    // Put back before the first ASSERT, which returns from the test when it fails and would
    // otherwise leave the language changed for later tests.
    zcore::lang_set_current(before);
    ASSERT_EQ(con.modern_current.size(), 3u);
    EXPECT_EQ(con.modern_current[0].code_point, 0xE9u);
    expect_colour(con.modern_current[0].style.foreground, zui::kDefaultForeground);
    EXPECT_EQ(con.modern_current[2].code_point, static_cast<uint32_t>('a')); // 0xE1 & 0x7F
    expect_colour(con.modern_current[2].style.foreground, zui::kHighlight);
}

// Of 4100 lines numbered from 0, the oldest 4100 - 4096 = 4 are dropped, so "4" comes first. The
// notify list holds the last four, 4096 to 4099.
TEST_F(PrintFixture, RingsAreCapped) {
    for (int i = 0; i < 4100; ++i) zui::console_print(con, std::to_string(i) + "\n");
    EXPECT_EQ(con.classic_lines.size(), 4096u);
    EXPECT_EQ(con.modern_lines.size(), 4096u);
    EXPECT_EQ(con.classic_lines.front(), "4");
    EXPECT_EQ(row_text(con.modern_lines.front()), "4");
    ASSERT_EQ(con.notify_lines.size(), 4u);
    EXPECT_EQ(con.notify_lines.front().line, "4096");
    EXPECT_EQ(con.notify_lines.back().line, "4099");
}

// The stamp is the console's own clock at the time of the print. 12.5 is exact in binary, so plain
// equality works.
TEST_F(PrintFixture, NotifyLinesCarryTheTime) {
    con.console_time = 12.5;
    zui::console_print(con, "hello\n");
    ASSERT_EQ(con.notify_lines.size(), 1u);
    EXPECT_EQ(con.notify_lines[0].time, 12.5);
}

// While capture holds a string, text goes there and nowhere else. Escapes are removed without
// touching the style, but the mark byte stays in the captured text.
TEST_F(PrintFixture, CaptureSwallowsEverything) {
    con.capture = std::string();
    zui::console_print(con, "\x1b[31mred\x1b[0m\n\x02marked\n");
    EXPECT_EQ(*con.capture, "red\n\x02marked\n");
    EXPECT_TRUE(con.modern_lines.empty());
    EXPECT_TRUE(con.classic_lines.empty());
    EXPECT_TRUE(con.notify_lines.empty());
    EXPECT_TRUE(err.text.empty());
    EXPECT_EQ(con.style, zui::kDefaultStyle);
}

TEST_F(PrintFixture, ClearKeepsNotifyAndStyle) {
    // Leaves "one" finished, "two" open and green still active, so the checks can tell what
    // clearing removes from what it keeps. The single notify line is "one", as an open line has
    // not been posted yet.
    zui::console_print(con, "\x1b[32mone\ntwo");
    con.scroll = 3;
    zui::console_clear(con);
    EXPECT_TRUE(con.classic_lines.empty());
    EXPECT_TRUE(con.modern_lines.empty());
    EXPECT_TRUE(con.classic_current.empty());
    EXPECT_TRUE(con.modern_current.empty());
    EXPECT_EQ(con.scroll, 0u);
    EXPECT_EQ(con.notify_lines.size(), 1u);
    expect_colour(con.style.foreground, zui::console_palette(2));
}

// The classic view has one byte per character: U+00E9 fits as 0xE9, U+4E2D does not and becomes
// '?', and so does the invalid byte 0xFF. The error sink receives the input bytes unchanged.
TEST_F(PrintFixture, ClassicBytesOfWideCharacters) {
    zui::console_print(con, "\u00e9\u4e2d\xff");
    EXPECT_EQ(con.classic_current, "\xe9??");
    EXPECT_EQ(err.text, "\u00e9\u4e2d\xff");
}

} // namespace
