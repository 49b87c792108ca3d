/*
 * Drives the console's line editor as a user would, with keys through console_key and text through
 * console_char_input, and checks the line, cursor, history, scroll and queued commands. ConsoleRig
 * supplies the host with fake keys, clipboard, menu and output. The con_modern cvar selects the
 * modern or classic key map, and the two fixtures differ only in its value. The remaining tests
 * call the word motion, history file and binding helpers directly.
 */
#include "zui/edit.h"

#include "tests/support/zui/console_fakes.h"
#include "zcore/game_text.h"
#include "zui/complete.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace zui::key;
using zsupport::ConsoleRig;

struct EditTest : ::testing::Test {
    // rig is a member, so it is fully built before this body runs, although it is declared last.
    explicit EditTest(const char* modern = "1") { zcore::cvar_register(rig.cvars, "con_modern", modern, 0); }
    zui::Console& con() { return rig.host->console; }
    void key(zui::KeyNum k) { zui::console_key(*rig.host, k); }
    // The modifier is held only for this one key. If it stayed in the set, later plain keys would
    // be taken as Ctrl combinations.
    void ctrl(zui::KeyNum k) {
        rig.keys.held.insert(CTRL);
        key(k);
        rig.keys.held.erase(CTRL);
    }
    void shift(zui::KeyNum k) {
        rig.keys.held.insert(SHIFT);
        key(k);
        rig.keys.held.erase(SHIFT);
    }
    // Decodes UTF-8 first because console_char_input takes one code point per call, not bytes.
    void type(std::string_view text) {
        std::size_t pos = 0;
        while (pos < text.size()) zui::console_char_input(con(), zcore::utf8_next(text, pos));
    }
    // Writes the line directly, skipping the character filter and the completion popup that typing
    // goes through.
    void set_line(std::string text) {
        con().input_line = std::move(text);
        con().cursor = con().input_line.size();
    }
    ConsoleRig rig;
};

struct ClassicEditTest : EditTest {
    ClassicEditTest() : EditTest("0") {}
};

TEST_F(EditTest, SubmitEchoesStoresAndQueues) {
    type("echo hi");
    key(ENTER);
    EXPECT_EQ(con().input_line, "");
    EXPECT_EQ(con().cursor, 0u);
    // The "]" belongs to the echo only; the history and the command buffer receive the bare line.
    EXPECT_EQ(rig.print_text(), "]echo hi\n");
    EXPECT_EQ(rig.err.text, "]echo hi\n");
    EXPECT_EQ(con().modern_lines[0][0].style.bold, 1);
    EXPECT_EQ(con().history, std::vector<std::string>{"echo hi"});
    // A position equal to the history size means a fresh line, with no entry recalled.
    EXPECT_EQ(con().history_pos, 1u);
    EXPECT_EQ(rig.host->command_buffer.text(), "echo hi\n");
}

TEST_F(EditTest, BlankLinesAreQueuedButNotStored) {
    key(ENTER);
    type("  ");
    key(KP_ENTER);
    EXPECT_TRUE(con().history.empty());
    EXPECT_EQ(rig.host->command_buffer.text(), "\n  \n");
}

// Only neighbouring repeats merge, so "a" returns after "b". Up moves the position from 3 to 2;
// Down returns to 3 with an empty line and stops there. Four Ups then stop at 0 rather than
// wrapping round.
TEST_F(EditTest, HistoryDedupeAndRecall) {
    for (const char* line : {"a", "a", "b", "a"}) {
        type(line);
        key(ENTER);
    }
    EXPECT_EQ(con().history, (std::vector<std::string>{"a", "b", "a"}));
    key(UPARROW);
    EXPECT_EQ(con().input_line, "a");
    EXPECT_EQ(con().history_pos, 2u);
    key(DOWNARROW);
    EXPECT_EQ(con().input_line, "");
    EXPECT_EQ(con().history_pos, 3u);
    key(DOWNARROW);
    EXPECT_EQ(con().history_pos, 3u);
    for (int i = 0; i < 4; ++i) key(UPARROW);
    EXPECT_EQ(con().history_pos, 0u);
    EXPECT_EQ(con().input_line, "a");
    EXPECT_EQ(con().cursor, 1u);
}

TEST_F(EditTest, TypingFiltersCharacters) {
    // Backtick, tilde, DEL and the control character U+0085 are dropped, as is the line feed sent
    // below; other non-ASCII text is kept.
    type("a`b~c\x7f\u0085\u00e9\u4e2d");
    zui::console_char_input(con(), 10);
    EXPECT_EQ(con().input_line, "abc\u00e9\u4e2d");
    EXPECT_EQ(con().cursor, con().input_line.size());
}

TEST_F(EditTest, CharacterMotionAndDeletionKeepWholeCharacters) {
    // The characters take 1, 2 and 3 bytes, so Left moves from 6 to 3, and Backspace then removes
    // two bytes and lands on 1. Backspace at the start and DEL at the end change nothing.
    type("a\u00e9\u4e2d");
    key(LEFTARROW);
    EXPECT_EQ(con().cursor, 3u);
    key(BACKSPACE);
    EXPECT_EQ(con().input_line, "a\u4e2d");
    EXPECT_EQ(con().cursor, 1u);
    key(DEL);
    EXPECT_EQ(con().input_line, "a");
    key(HOME);
    key(BACKSPACE);
    EXPECT_EQ(con().input_line, "a");
    key(END);
    key(DEL);
    EXPECT_EQ(con().input_line, "a");
}

TEST_F(EditTest, CtrlTable) {
    set_line("hello big world");
    ctrl('a');
    EXPECT_EQ(con().cursor, 0u);
    ctrl('e');
    EXPECT_EQ(con().cursor, 15u);
    con().cursor = 5;
    ctrl('k');
    EXPECT_EQ(con().input_line, "hello");
    set_line("hello big world");
    con().cursor = 6;
    // Removes everything before the cursor, "hello " here, so the cursor moves to 0.
    ctrl('u');
    EXPECT_EQ(con().input_line, "big world");
    EXPECT_EQ(con().cursor, 0u);
    // Word motion to the right stops at the start of the next word, at 4, or at the end of the
    // line, at 9.
    ctrl(RIGHTARROW);
    EXPECT_EQ(con().cursor, 4u);
    ctrl(RIGHTARROW);
    EXPECT_EQ(con().cursor, 9u);
    ctrl(LEFTARROW);
    EXPECT_EQ(con().cursor, 4u);
    ctrl(DEL);
    EXPECT_EQ(con().input_line, "big ");
    // With no selection active, Ctrl+C clears the line.
    ctrl('c');
    EXPECT_EQ(con().input_line, "");
}

TEST_F(EditTest, CtrlWStopsAtSlashes) {
    set_line("maps/e1m1");
    ctrl('w');
    EXPECT_EQ(con().input_line, "maps/");
    // A second press does nothing: the slash just before the cursor already ends the word. Spaces
    // are different, as the next case shows, and are deleted along with the word before them.
    ctrl('w');
    EXPECT_EQ(con().input_line, "maps/");
    set_line("say  hello   ");
    ctrl(BACKSPACE);
    EXPECT_EQ(con().input_line, "say  ");
}

// Spaces are crossed in both directions, so from 0 in "abc  def" forward gives 5. A slash stops
// the motion: from 4 in "maps/e1m1" forward stays at 4, and from 5 back stays at 5. An underscore
// is part of a word, and a cursor past the end, such as 99, counts as the end.
TEST(WordMotion, Table) {
    struct Case {
        const char* text;
        std::size_t cursor, back, forward;
    } cases[] = {
        {"maps/e1m1", 9, 5, 9}, {"maps/e1m1", 5, 5, 9}, {"maps/e1m1", 4, 0, 4}, {"a_b c", 5, 4, 5},
        {"a  b", 3, 0, 4},      {"abc  def", 0, 0, 5},  {"ab", 99, 0, 2},       {"", 0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zui::word_start_back(c.text, c.cursor), c.back) << c.text << " @" << c.cursor;
        EXPECT_EQ(zui::word_end_forward(c.text, c.cursor), c.forward) << c.text << " @" << c.cursor;
    }
}

TEST_F(EditTest, ScrollingAndHeight) {
    for (int i = 0; i < 20; ++i) zui::console_print(con(), "line\n");
    key(PGUP);
    // A page is 8 lines here and a wheel step is 3. Scrolling stops at 19, one less than the 20
    // lines, so the oldest line stays in view.
    EXPECT_EQ(con().scroll, 8u);
    key(MWHEELUP);
    EXPECT_EQ(con().scroll, 11u);
    key(MWHEELDOWN);
    EXPECT_EQ(con().scroll, 8u);
    for (int i = 0; i < 5; ++i) key(PGUP);
    EXPECT_EQ(con().scroll, 19u);
    ctrl(END);
    EXPECT_EQ(con().scroll, 0u);
    ctrl(HOME);
    EXPECT_EQ(con().scroll, 19u);

    con().height_frac = 0.9f;
    shift(PGDN);
    EXPECT_FLOAT_EQ(con().height_frac, 0.92f);
    // 0.3 is already the smallest height, so making the console shorter leaves it there.
    con().height_frac = 0.3f;
    shift(KP_PGUP);
    EXPECT_FLOAT_EQ(con().height_frac, 0.3f);
    EXPECT_EQ(con().scroll, 19u); // shifted page keys do not scroll
}

TEST_F(ClassicEditTest, ClassicMap) {
    for (int i = 0; i < 10; ++i) zui::console_print(con(), "line\n");
    key(MWHEELUP);
    EXPECT_EQ(con().scroll, 4u);
    key(PGUP);
    key(PGUP);
    // Pages are 4 lines here: 4, then 8, then 12, which is cut to 9 for ten lines.
    EXPECT_EQ(con().scroll, 9u);
    key(PGDN);
    EXPECT_EQ(con().scroll, 5u);

    type("a\u00e9`~b"); // only printable ASCII in the classic console
    EXPECT_EQ(con().input_line, "ab");
    // Typing would drop the accented letter, so it is set directly; Backspace must still remove
    // both of its bytes.
    set_line("x\u00e9y");
    key(LEFTARROW);
    key(BACKSPACE);
    EXPECT_EQ(con().input_line, "xy");
    key(DEL);
    EXPECT_EQ(con().input_line, "x");
    key(ENTER);
    EXPECT_NE(rig.print_text().find("]x"), std::string::npos);
    EXPECT_EQ(rig.err.text.substr(rig.err.text.size() - 3), "]x\n");
}

// This rig never registers con_modern. The key handler then clears `modern`, and Enter takes the
// classic path.
TEST_F(EditTest, MissingConModernMeansClassic) {
    ConsoleRig other;
    zui::console_char_input(other.host->console, 'a');
    zui::console_key(*other.host, ENTER);
    EXPECT_FALSE(other.host->console.modern);
    EXPECT_EQ(other.err.text, "]a\n");
}

// Each Escape closes one layer, from the innermost outwards. A forced console cannot be closed, so
// Escape opens the main menu instead.
TEST_F(EditTest, EscapeClosesSearchThenPopupThenConsole) {
    con().open = true;
    ctrl('r');
    EXPECT_TRUE(con().search_active);
    key(ESCAPE);
    EXPECT_FALSE(con().search_active);
    EXPECT_TRUE(con().open);
    type("ech");
    EXPECT_TRUE(con().completion_visible);
    key(ESCAPE);
    EXPECT_FALSE(con().completion_visible);
    EXPECT_TRUE(con().open);
    key(ESCAPE);
    EXPECT_FALSE(con().open);
    con().forced = true;
    key(ESCAPE);
    EXPECT_EQ(rig.menu.main_opens, 1);
}

TEST_F(EditTest, ReverseSearch) {
    con().history = {"map e1m1", "echo one", "map e2m2", "echo two"};
    con().history_pos = 4;
    ctrl('r');
    // Matching ignores case and starts from the newest entry, so index 2 is found before index 0.
    type("MAP");
    ASSERT_TRUE(con().search_match);
    EXPECT_EQ(*con().search_match, 2u);
    type(" e"); // a longer query keeps the match while it still matches
    EXPECT_EQ(*con().search_match, 2u);
    ctrl('r');
    EXPECT_EQ(*con().search_match, 0u);
    ctrl('r'); // past the oldest: no match, then from the newest again
    EXPECT_FALSE(con().search_match);
    ctrl('r');
    EXPECT_EQ(*con().search_match, 2u);
    key(BACKSPACE);
    key(BACKSPACE);
    EXPECT_EQ(con().search_query, "MAP");
    // Right takes the match into the edit line, with the cursor at its end, but does not run it.
    key(RIGHTARROW);
    EXPECT_FALSE(con().search_active);
    EXPECT_EQ(con().input_line, "map e2m2");
    EXPECT_EQ(con().cursor, 8u);
}

TEST_F(EditTest, ReverseSearchEnterRunsTheMatchAndKeepsTheScroll) {
    for (int i = 0; i < 20; ++i) zui::console_print(con(), "line\n");
    con().history = {"echo found"};
    con().history_pos = 1;
    key(PGUP);
    ctrl('r');
    type("fou");
    key(ENTER);
    EXPECT_FALSE(con().search_active);
    EXPECT_EQ(rig.host->command_buffer.text(), "echo found\n");
    // Running a match leaves the scrollback where it was, and the history does not grow because
    // the line equals its newest entry.
    EXPECT_EQ(con().scroll, 8u);
    EXPECT_EQ(con().history.size(), 1u);

    ctrl('r');
    type("zzz");
    // Cancelling discards the query; the edit line stays empty as it was before the search.
    ctrl('g');
    EXPECT_FALSE(con().search_active);
    EXPECT_EQ(con().input_line, "");
}

TEST_F(EditTest, PasteFiltersAndNeedsAWindow) {
    // Newline, tab, backtick and tilde are removed, but U+0085 stays, unlike when it is typed.
    rig.clipboard.text = "a\nb\t`c~\u0085";
    ctrl('v');
    EXPECT_EQ(con().input_line, "abc\u0085");
    shift(INS);
    EXPECT_EQ(con().input_line, "abc\u0085abc\u0085");
    rig.host->ports.clipboard = nullptr;
    ctrl('v');
    EXPECT_EQ(con().input_line, "abc\u0085abc\u0085");
}

// An active selection changes what Ctrl+C does: it copies the text and ends the selection, leaving
// the edit line alone.
TEST_F(EditTest, CtrlCCopiesASelection) {
    con().selection_active = true;
    rig.hooks.selection = "picked";
    set_line("keep");
    ctrl('c');
    EXPECT_EQ(rig.clipboard.sets, std::vector<std::string>{"picked"});
    EXPECT_FALSE(con().selection_active);
    EXPECT_EQ(con().input_line, "keep");
    zui::clipboard_copy(nullptr, "no window"); // does nothing
}

TEST_F(EditTest, HistoryRecallClosesThePopupAndTabWithoutCandidatesDoesNothing) {
    con().history = {"echo a"};
    con().history_pos = 1;
    zui::completion_sources_refresh(*rig.host); // start-up fills the name sources
    type("ech");
    ASSERT_TRUE(con().completion_visible);
    key(UPARROW);
    EXPECT_FALSE(con().completion_visible);
    EXPECT_EQ(con().input_line, "echo a");
    // Set directly so that no popup opens; Tab must look for candidates itself and finds none.
    set_line("qqqqzzzz");
    key(TAB);
    EXPECT_EQ(con().input_line, "qqqqzzzz");
    EXPECT_FALSE(con().completion_cycling);
}

// Cycling lasts only while Tab is pressed again; a typed character or a cursor key ends it.
TEST_F(EditTest, TypingStopsCycling) {
    zui::completion_sources_refresh(*rig.host);
    type("ech");
    key(TAB);
    EXPECT_TRUE(con().completion_cycling);
    type("o");
    EXPECT_FALSE(con().completion_cycling);
    key(TAB);
    key(HOME);
    EXPECT_FALSE(con().completion_cycling);
}

TEST_F(EditTest, CtrlLClearsTheScrollback) {
    zui::console_print(con(), "x\n");
    ctrl('l');
    EXPECT_TRUE(con().modern_lines.empty());
}

TEST(HistoryFile, ReadAndWrite) {
    // Lines are trimmed and empty ones dropped before neighbours are compared, so the two "map
    // e1m1" lines merge despite the blank line between them. The later one, after "echo a", is
    // kept.
    EXPECT_EQ(zui::history_from_file("  map e1m1 \r\n\nmap e1m1\necho a\nmap e1m1\n\t\n"),
              (std::vector<std::string>{"map e1m1", "echo a", "map e1m1"}));
    std::string many;
    for (int i = 0; i < 1005; ++i) many += "cmd " + std::to_string(i) + "\n";
    auto history = zui::history_from_file(many);
    // Of 1005 lines the newest 1000 stay, so the first is "cmd 5".
    ASSERT_EQ(history.size(), 1000u);
    EXPECT_EQ(history.front(), "cmd 5");
    // Makes 1001 entries. Writing applies the same limit again and drops the oldest.
    history.push_back("one more");
    std::string text = zui::history_to_file(history);
    EXPECT_EQ(text.substr(0, 6), "cmd 6\n");
    EXPECT_TRUE(text.ends_with("one more\n"));
    EXPECT_EQ(zui::history_to_file({}), "");
}

// The whole binding must equal the name, ignoring case; a trailing space or a leading "+" is
// enough to fail.
TEST(Automap, BindingTest) {
    EXPECT_TRUE(zui::cmd_is_automap("AutoMap"));
    EXPECT_FALSE(zui::cmd_is_automap("automap "));
    EXPECT_FALSE(zui::cmd_is_automap("+automap"));
}

} // namespace
