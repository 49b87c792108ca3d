// The help page: the manual's Markdown subset, the page's keys and its layout.
#include "src/menu/menu_help_page.h"
#include "src/menu/menu_input.h"

#include "zcore/cvar.h"
#include "zcore/lang.h"

#include <gtest/gtest.h>

#include <random>

namespace zorva::menu {
namespace {

using K = HelpLine::Kind;

// Builds the expected paragraph line, so that tests can compare whole HelpLine values. A marker
// such as "-" or "12." is kept apart from the text; without one the field stays nullopt, which
// does not equal an empty marker.
HelpLine para(std::string text, std::optional<std::string> marker = std::nullopt) {
    return HelpLine{K::paragraph, std::move(text), std::move(marker)};
}

// manual_plain_text drops a mark when it is complete: paired double stars, paired backticks, or a
// link whose brackets and parentheses both close, of which the label stays. Half-open links and
// single stars or underscores pass through untouched, so ordinary prose keeps its characters.
TEST(Manual, PlainTextAndTableCells) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"a **bold** [link](http://x) and `code`", "a bold link and code"},
        {"open [bracket never closed", "open [bracket never closed"},
        {"[label](never closed", "[label](never closed"},
        {"single *star* and _under_", "single *star* and _under_"},
        {"[a](b) [c](d)", "a c"},
    };
    for (const auto& c : cases) EXPECT_EQ(manual_plain_text(c.in), c.out) << c.in;
    // The outer bars make no cells of their own, and a cell comes back trimmed and stripped of its
    // marks. An empty line gives one empty cell, not an empty list.
    EXPECT_EQ(manual_table_cells("| a | **b** |"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(manual_table_cells(""), (std::vector<std::string>{""}));
}

TEST(Manual, SectionsItemsAndTables) {
    // Text before the first "##" goes to the page "About"; the "# Title" line itself leaves
    // nothing there, and the carriage return is removed. "1.5" has no space after its dot and the
    // lone "-" has nothing behind it, so neither starts an item: the dash is joined to the litres
    // line as plain text.
    const auto pages = manual_parse("# Title\n"
                                    "Intro text\r\n"
                                    "## First\n"
                                    "\n"
                                    "- item one\n"
                                    "  continued\n"
                                    "\n"
                                    "\n"
                                    "12. twelve\n"
                                    ". dot\n"
                                    "\n"
                                    "1.5 litres\n"
                                    "-\n"
                                    "### Sub\n"
                                    "| h1 | h2 | h3 | h4 |\n"
                                    "|---|:-:|---|---|\n"
                                    "| c1 | c2 | \xE2\x80\x94 | c4 |\n"
                                    "### Next\n"
                                    "| d1 | d2 |\n"
                                    "## Empty\n",
                                    0);
    ASSERT_EQ(pages.size(), 2u); // "Empty" has no lines
    EXPECT_EQ(pages[0].title, "About");
    EXPECT_EQ(pages[0].lines, (std::vector<HelpLine>{para("Intro text")}));
    EXPECT_EQ(pages[1].title, "First");
    // The indented line joins its item, and the two blank lines after it become one. ". dot" is an
    // item too, since the digits before the dot are optional. In the table row the separator line
    // yields nothing, the first cell leads without its header h1, and the cell holding just a dash
    // is left out together with its header h3.
    const std::vector<HelpLine> want{
        para("item one continued", "-"),
        HelpLine{},
        para("twelve", "12."),
        para("dot", "."),
        HelpLine{},
        para("1.5 litres -"),
        HelpLine{K::heading, "Sub", std::nullopt},
        para("c1. h2: c2. h4: c4", "-"),
        HelpLine{K::heading, "Next", std::nullopt},
        // The header of the table before the heading still holds.
        para("d1. h2: d2", "-"),
    };
    EXPECT_EQ(pages[1].lines, want);
    // A manual that begins with a section has no About page.
    EXPECT_EQ(manual_parse("## Only\ntext\n", 0).front().title, "Only");
}

TEST(Manual, EastAsianLinesJoinWithoutASpace) {
    // The first break falls inside an East Asian word, where an added space would be visible in
    // the text. The break before "latin" does become a space.
    const auto pages = manual_parse("## J\n"
                                    "\xE6\x97\xA5\xE6\x9C\xAC\n"
                                    "\xE8\xAA\x9E\n"
                                    "latin\n",
                                    0);
    EXPECT_EQ(pages[0].lines.front().text, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E latin");
}

TEST(Manual, TheBuiltInManualHasItsSections) {
    const auto& pages = help_pages(0);
    ASSERT_GE(pages.size(), 14u);
    std::vector<std::string> titles;
    for (const auto& p : pages) titles.push_back(p.title);
    // Sections are looked up by title and not by position, so others can be added or moved as long
    // as these five stay.
    for (auto want : {"About", "Getting started", "Add-ons", "Multiplayer", "Command line and console"})
        EXPECT_NE(std::find(titles.begin(), titles.end(), want), titles.end()) << want;
    // Every language has a manual (English until its own is written).
    EXPECT_EQ(help_pages(40).size(), pages.size());
}

TEST(Manual, EveryLanguageHasAManualWithATitle) {
    for (uint8_t lang = 0; lang < zcore::kLangCount; ++lang) {
        const std::string_view text = manual_text(lang);
        // lang is a uint8_t, which a stream prints as a character; the cast makes a failure show
        // the index as a number.
        EXPECT_TRUE(text.starts_with("# ")) << int(lang);
        EXPECT_FALSE(help_pages(lang).empty()) << int(lang);
    }
    // The English text is the one moved out of the code, unchanged.
    EXPECT_TRUE(manual_text(0).starts_with("# Zorva manual\n\nZorva plays the game from its own data"));
    EXPECT_EQ(manual_text(200), manual_text(0));
}

// 23 display lines fit; with 24 the bar shows and END scrolls by one.
TEST(HelpPage, ScrollBarFromTheTwentyFourthLine) {
    for (std::size_t n : {23u, 24u}) {
        MenuState s;
        s.page = kPageHelp;
        // END scrolls against the line count held in the state, so the test sets it by hand and
        // needs no drawing. The results are 23 - 23 = 0 and 24 - 23 = 1.
        s.help.line_count = n;
        MenuActions out;
        help_key(s, keys::END, std::nullopt, out);
        EXPECT_EQ(s.help.scroll, n - 23) << n;
    }
}

TEST(HelpPage, KeysChangeSectionsAndScroll) {
    MenuState s;
    s.page = kPageHelp;
    const std::size_t n = help_pages(0).size();
    s.help.line_count = 100;
    MenuActions out;
    help_key(s, keys::RIGHTARROW, std::nullopt, out);
    // A page step is 21 lines, two fewer than the 23 in view, so two lines of the old view stay on
    // screen. One wheel step is 3 lines, which gives 21 - 3 = 18 below.
    EXPECT_EQ(s.help.scroll, 21u);
    help_key(s, keys::MWHEELUP, std::pair{300.0f, 100.0f}, out); // over the text: scrolls
    EXPECT_EQ(s.help.scroll, 18u);
    help_key(s, keys::MWHEELUP, std::pair{100.0f, 100.0f}, out); // over the list: the previous section
    // The step back from section 0 wraps to the last one, and the new section starts at its top.
    EXPECT_EQ(s.help.section, n - 1);
    EXPECT_EQ(s.help.scroll, 0u);
    // The list rows are 12 high and start at y 52, so y = 52 + 24 + 5 = 81 falls in the row with
    // index 2.
    help_key(s, keys::MOUSE1, std::pair{100.0f, 52.0f + 12 * 2 + 5}, out);
    EXPECT_EQ(s.help.section, 2u);
    EXPECT_EQ(out.back(), MenuAction::sound(kSoundEnter));
    // help_key answers true for a key that leaves the page; the dispatcher, given the B button
    // below, ends on the main page.
    EXPECT_TRUE(help_key(s, keys::ESCAPE, std::nullopt, out));
    zcore::CvarRegistry reg;
    menu_key_dispatch(s, keys::BBUTTON, reg, false);
    EXPECT_EQ(s.page, kPageMain);
}

TEST(HelpPage, OpensAtATopic) {
    MenuState s;
    // The topic is matched without regard to case and against part of a title: "LANG" finds
    // "Language". A topic without a match leaves both section and scroll as they were.
    menu_open_help(s, "LANG");
    EXPECT_EQ(s.page, kPageHelp);
    EXPECT_EQ(help_pages(0)[s.help.section].title, "Language");
    s.help.scroll = 5;
    menu_open_help(s, "nothing matches this");
    EXPECT_EQ(help_pages(0)[s.help.section].title, "Language");
    EXPECT_EQ(s.help.scroll, 5u);
}

TEST(HelpPage, LayoutWrapsToThePanelAndRightToLeftEndsAt608) {
    // The run of 200 letters has no space to break at, so wrapping has to cut inside the word. At
    // 9 x 0.6 = 5.4 units a character, 414 units hold 76 characters, which spreads the run over
    // three lines.
    HelpPage page{"t",
                  {para(std::string(200, 'x') + " word word word", "-"), HelpLine{},
                   HelpLine{K::heading, "Head", std::nullopt}}};
    zui::DrawContext ctx; // no font: a character is 9 x 0.6 units wide
    const auto lines = help_layout(page, ctx, 0);
    ASSERT_GE(lines.size(), 4u);
    for (const auto& l : lines) EXPECT_LE(zui::draw_text_width(nullptr, 1, l.text, 9), 414.0f) << l.text;
    // The marker is written into the first line's text; the lines that continue the item carry an
    // indent instead, so they line up behind it.
    EXPECT_EQ(lines[0].text.substr(0, 2), "- ");
    EXPECT_GT(lines[1].indent, 0);
    EXPECT_TRUE(lines.back().heading);
    MenuState s;
    s.page = kPageHelp;
    help_draw(s, ctx);
    EXPECT_GT(s.help.line_count, 0u);
}

// A long section: its first frame lays out the lines in view, not the whole section (which held up the
// frame that opened it); the frames after it add the rest until the page holds the whole layout.
TEST(HelpPage, ALongSectionIsLaidOutOverFramesTheViewFirst) {
    std::string text = "## Long\n";
    // Each item fits on one line and is followed by a blank, so 400 items give about 800 lines.
    for (int i = 0; i < 400; ++i) text += "- item " + std::to_string(i) + " with a few words in it\n\n";
    const auto pages = manual_parse(text, 0);
    zui::DrawContext ctx;
    const auto whole = help_layout(pages[0], ctx, 0);
    ASSERT_GT(whole.size(), 700u);
    // At 300 the first frame has to lay out past the view's end, 300 plus the visible lines.
    // Stopping earlier would leave nothing to show or pull the scroll back to what is laid out so
    // far.
    for (std::size_t scroll : {std::size_t{0}, std::size_t{300}}) {
        MenuState s;
        s.page = kPageHelp;
        s.help.scroll = scroll;
        help_draw_pages(s, ctx, pages);
        EXPECT_LT(s.help.line_count, scroll + 200) << scroll;
        // This has to be an ASSERT: the loop below indexes the lines up to scroll +
        // kHelpVisibleLines and would read past the end of a shorter layout.
        ASSERT_GT(s.help.line_count, scroll + kHelpVisibleLines) << scroll;
        EXPECT_EQ(s.help.scroll, scroll);
        for (std::size_t k = scroll; k < scroll + kHelpVisibleLines; ++k) {
            EXPECT_EQ(s.help.layout.lines[k].text, whole[k].text) << k;
            EXPECT_EQ(s.help.layout.lines[k].indent, whole[k].indent) << k;
        }
        int frames = 1;
        // The cap of 10000 frames turns a layout that makes no progress into a failed count below
        // instead of an endless loop.
        for (; !s.help.layout.done && frames < 10000; ++frames) help_draw_pages(s, ctx, pages);
        EXPECT_GT(frames, 3);
        ASSERT_EQ(s.help.line_count, whole.size());
        for (std::size_t k = 0; k < whole.size(); ++k) EXPECT_EQ(s.help.layout.lines[k].text, whole[k].text);
    }
}

// Random Markdown: no page starts with a blank, blanks never repeat, no page is empty.
TEST(Manual, RandomMarkdownKeepsItsShape) {
    // The fixed seed makes a failing round repeat; the messages print the Markdown that caused it.
    std::mt19937 rng(128);
    const char* pieces[] = {"# t",  "## s",         "### h", "",   "- b", "1. n", ". d", "| a | b |", "|---|",
                            "text", "\xE6\x97\xA5", "[x](y", "**", "   ", "\r",   "|",   "- ",        "99"};
    for (int round = 0; round < 500; ++round) {
        std::string text;
        const int lines = static_cast<int>(rng() % 30);
        for (int i = 0; i < lines; ++i) text += std::string(pieces[rng() % std::size(pieces)]) + "\n";
        for (const auto& p : manual_parse(text, 0)) {
            // Stops the test before front() is called on an empty vector.
            ASSERT_FALSE(p.lines.empty()) << text;
            EXPECT_NE(p.lines.front().kind, K::blank) << text;
            for (std::size_t i = 1; i < p.lines.size(); ++i)
                EXPECT_FALSE(p.lines[i].kind == K::blank && p.lines[i - 1].kind == K::blank) << text;
        }
    }
}

} // namespace
} // namespace zorva::menu
