/*
 * Fills a zui::Console by hand, draws it into a bare DrawContext and checks the resulting command
 * list, so no renderer is involved. Commands are picked out of the variant list by type, position,
 * colour or texture. A context without a font atlas gets the classic layout; one with the fake
 * atlas gets the modern layout unless `modern` is cleared. Drawing also writes layout back into
 * the console, such as line_width, rows and view.first_row_y, so the hit test and selection checks
 * come after a draw.
 */
#include "zui/console_draw.h"

#include "tests/support/zui/font_fakes.h"
#include "zcore/lang.h"

#include <gtest/gtest.h>

namespace {

// Compares y exactly, which holds because these tests draw at scale 1 with rows on whole pixels.
// Results keep draw order, so element 0 is the first cell drawn on that row.
std::vector<zframe::DrawCharacter> cells_at_row(const zui::DrawContext& ctx, float y) {
    std::vector<zframe::DrawCharacter> out;
    for (const auto& c : ctx.commands)
        if (const auto* ch = std::get_if<zframe::DrawCharacter>(&c); ch && ch->y == y) out.push_back(*ch);
    return out;
}

// Leaves font and clip at their defaults; a test that needs glyphs must set the atlas itself.
zui::DrawContext context(float w, float h, float scale) {
    zui::DrawContext ctx;
    ctx.width = w;
    ctx.height = h;
    ctx.scale = scale;
    return ctx;
}

TEST(ClassicConsole, ScrollsTheEditLineAroundTheCursor) {
    zui::Console con;
    // With slide at 1 and `forced` unset, the console covers the upper half of the window: 200 of
    // 400 pixels. The row positions below are counted up from that edge.
    con.view.slide = 1;
    con.input_line = std::string(120, 'x');
    // The cursor lies beyond the 78 columns, so the view has to scroll. It starts at byte 100 - 76
    // = 24, which puts the cursor in column 76 and leaves one column after it.
    con.cursor = 100;
    con.console_time = 0;            // cursor visible
    auto ctx = context(640, 400, 1); // W 640: cols = 78
    zui::console_draw(con, ctx, std::nullopt, false, false);
    // 640 / 8 = 80 cells, less 2, gives 78. The draw call stores the result in the console.
    EXPECT_EQ(con.line_width, 78u);
    const float ye = 200 - 16;
    const auto row = cells_at_row(ctx, ye);
    // Needed because the x check sits inside the loop and would pass unnoticed if no cursor cell
    // were drawn.
    bool cursor_found = false;
    for (const auto& c : row)
        if (c.code == 11) {
            cursor_found = true;
            EXPECT_EQ(c.x, 16 + 8 * 76);
        }
    EXPECT_TRUE(cursor_found);
    EXPECT_EQ(row.size(), 1 + 78 + 1u); // prompt, 78 bytes from byte 24, cursor
}

TEST(ClassicConsole, ScrollBackShowsMarksAndOlderLines) {
    zui::Console con;
    con.view.slide = 1;
    // Lines are stored oldest first, so '9' is the newest.
    for (int i = 0; i < 10; ++i) con.classic_lines.push_back(std::string(1, static_cast<char>('0' + i)));
    con.scroll = 3;
    auto ctx = context(640, 400, 1);
    zui::console_draw(con, ctx, std::nullopt, false, false);
    const float hc = 200;
    // This is the row the newest line uses when the console is not scrolled. While scrolled back
    // it holds the marks, and text starts one row higher, at hc - 32.
    const auto marks = cells_at_row(ctx, hc - 24);
    ASSERT_FALSE(marks.empty());
    EXPECT_EQ(marks[0].code, '^');
    const auto newest = cells_at_row(ctx, hc - 32);
    ASSERT_EQ(newest.size(), 1u);
    // A scroll of 3 skips '9', '8' and '7'.
    EXPECT_EQ(newest[0].code, '6');
}

// Three cases: a forced console draws the picture even at alpha 0, an unforced one at alpha 0
// draws no background at all, and without a picture a positive alpha gives one plain fill.
TEST(ClassicConsole, BackgroundRules) {
    struct Case {
        bool forced, picture;
        float alpha;
        std::size_t pictures, fills;
    } cases[] = {{true, true, 0, 1, 0}, {false, true, 0, 0, 0}, {false, false, 0.3f, 0, 1}};
    for (const Case& c : cases) {
        zui::Console con;
        con.view.slide = 1;
        con.forced = c.forced;
        con.view.background_alpha = c.alpha;
        auto ctx = context(640, 400, 1);
        zui::console_draw(con, ctx, c.picture ? std::optional<zframe::TextureId>(9) : std::nullopt, false,
                          false);
        std::size_t pics = 0, fills = 0;
        for (const auto& cmd : ctx.commands) {
            // holds_alternative yields a bool, which adds 0 or 1 to the count.
            pics += std::holds_alternative<zframe::DrawPicture>(cmd);
            fills += std::holds_alternative<zframe::DrawFill>(cmd);
        }
        EXPECT_EQ(pics, c.pictures);
        EXPECT_EQ(fills, c.fills);
        if (c.pictures) {
            // The forced picture is opaque although background_alpha is 0. Looking at index 0 also
            // requires it to be drawn first, beneath the text.
            EXPECT_EQ(std::get<zframe::DrawPicture>(ctx.commands[0]).colour[3], 1);
        }
    }
}

// Each line can end up as charset cells (DrawCharacter) or as atlas quads (DrawPicture with the
// fake atlas texture). The two counts show which path the bytes took; spaces add to neither in the
// Hebrew case.
TEST(ClassicConsole, LinesWithUtf8UnderAnotherLanguage) {
    struct Case {
        const char* lang;
        std::string line;
        std::size_t cells, glyphs;
    } cases[] = {
        {"german", "a\xC3\xA9", 1, 1},     // one character item, drawn from the monospaced face
        {"german", "a\xC3\xA9\x80", 4, 0}, // the run is no longer valid UTF-8: every byte a cell
        {"english", "a\xC3\xA9", 3, 0},    // English: byte by byte
        {"german", "a \xD7\x90", 0, 2},    // Hebrew: the whole line as UI-font text ('a' and alef)
    };
    for (const Case& c : cases) {
        // The current language is global state, not part of the console, so it has to be set
        // before the draw.
        zcore::lang_set_current(zcore::lang_parse(c.lang));
        zui::Console con;
        con.view.slide = 1;
        // The atlas is set below for the glyph path, so the classic layout has to be asked for
        // explicitly.
        con.modern = false;
        con.console_time = 0.3; // cursor hidden
        con.classic_lines.push_back(c.line);
        auto ctx = context(640, 400, 1);
        ctx.font = zsupport::atlas_with_fakes();
        zui::console_draw(con, ctx, std::nullopt, false, false);
        // Restored straight after the draw so that later tests do not run under this case's
        // language.
        zcore::lang_set_current(zcore::kLangEnglish);
        std::size_t cells = 0, glyphs = 0;
        for (const auto& cmd : ctx.commands) {
            // 200 - 24 is the row of the newest line, which keeps the prompt on the edit row out
            // of the count.
            if (const auto* ch = std::get_if<zframe::DrawCharacter>(&cmd); ch && ch->y == 200 - 24) ++cells;
            if (const auto* q = std::get_if<zframe::DrawPicture>(&cmd);
                q && q->texture == zsupport::kFakeAtlasTexture)
                ++glyphs;
        }
        EXPECT_EQ(cells, c.cells) << c.lang << " " << c.line.size();
        EXPECT_EQ(glyphs, c.glyphs) << c.lang << " " << c.line.size();
    }
}

TEST(NotifyArea, BottomAnchoredRowsAndTheChatPrompt) {
    zui::Console con;
    con.console_time = 10;
    con.view.notify_time = 3;
    // At time 10 with a notify_time of 3, "old" is 3.1 seconds old and has expired; "one", at 2.9
    // seconds, is still shown.
    con.notify_lines = {{6.9, "old"}, {7.1, "one"}, {8, "two"}, {9.9, "three"}};
    con.notify_area = {0, 40, 200, 32, {1, 1, 1, 1}, 0, 1, 1, 0, 0};
    con.chat_active = true;
    con.chat_text = "hi";
    auto ctx = context(640, 400, 1);
    zui::console_draw(con, ctx, std::nullopt, true, false);
    // The area spans y 40 to 72. Three live rows of 8 pixels end at its bottom edge, so they start
    // at 48, and the chat prompt follows at 72.
    for (float y : {48.0f, 56.0f, 64.0f}) EXPECT_FALSE(cells_at_row(ctx, y).empty()) << y;
    const auto chat = cells_at_row(ctx, 72);
    ASSERT_GE(chat.size(), 5u);
    EXPECT_EQ(chat[0].code, 's');
}

TEST(NotifyArea, TeamChatKeepsTheLastCharacters) {
    zui::Console con;
    con.notify_area = {0, 0, 120, 32, {1, 1, 1, 1}, 0, 1, 0, 0, 1};
    con.chat_active = true;
    con.chat_team = true;
    // Twelve characters are too many for the 120 pixel area. The first four give way so the end
    // being typed stays visible, while the prefix is kept whole.
    con.chat_text = "abcdefghijkl";
    con.console_time = 0.3; // cursor hidden
    auto ctx = context(640, 400, 1);
    zui::console_draw_notify(con, ctx);
    std::string shown;
    for (const auto& c : cells_at_row(ctx, 0)) shown.push_back(static_cast<char>(c.code));
    EXPECT_EQ(shown, "say_team:efghijkl"); // the space draws nothing
}

// The limit counts characters across lines, not per line: 5 shows "ab" and "cde", 2 shows only
// "ab".
TEST(CentrePrint, RevealsCharactersInOrder) {
    zui::Console con;
    con.centre_lines = {"ab", "cdef"};
    auto ctx = context(640, 400, 1);
    zui::console_draw_centerprint(con, ctx, 5);
    EXPECT_EQ(ctx.commands.size(), 5u);
    // Drawing appends to the list, so it must be emptied before the next count.
    ctx.commands.clear();
    zui::console_draw_centerprint(con, ctx, 2);
    EXPECT_EQ(ctx.commands.size(), 2u);
    // Sixty rows of 8 pixels need 480, more than the 400 available, so the block cannot be centred
    // and its first row is held at y 4.
    con.centre_lines.assign(60, "x");
    ctx.commands.clear();
    zui::console_draw_centerprint(con, ctx, zui::kNoCharLimit);
    EXPECT_EQ(std::get<zframe::DrawCharacter>(ctx.commands[0]).y, 4);
}

// Makes one cell per byte, so it suits ASCII only: a byte above 127 may be a negative char and
// would widen to a huge code.
std::vector<zui::ConsoleCell> row_of(std::string_view text) {
    std::vector<zui::ConsoleCell> row;
    for (char c : text) row.push_back({zui::kDefaultStyle, static_cast<uint32_t>(c)});
    return row;
}

TEST(ModernConsole, ShortConsoleHasNoInputBar) {
    zui::Console con;
    con.view.slide = 1;
    con.forced = true;
    auto ctx = context(640, 20, 1);
    ctx.font = zsupport::atlas_with_fakes();
    zui::console_draw(con, ctx, std::nullopt, false, false);
    // A forced console takes the full window height, here 20. The input bar would start at 20 - 15
    // = 5, which the loop below rules out.
    EXPECT_EQ(con.view.height, 20);
    EXPECT_EQ(con.rows, 1u);
    for (const auto& c : ctx.commands) {
        if (const auto* f = std::get_if<zframe::DrawFill>(&c)) {
            EXPECT_NE(f->y, 5) << "input bar at h - 15";
        }
    }
}

TEST(ModernConsole, PopupWindowAndPlacement) {
    zui::Console con;
    con.view.slide = 1;
    con.forced = true;
    for (int i = 0; i < 20; ++i)
        con.completions.push_back({"cand" + std::to_string(i), "", 0, zui::CompletionKind::cvar});
    // Lies outside the first eight candidates, so the popup has to scroll its list to show it.
    con.completion_selected = 14;
    con.completion_visible = true;
    auto ctx = context(640, 40, 1);
    ctx.font = zsupport::atlas_with_fakes();
    zui::console_draw(con, ctx, std::nullopt, false, false);
    // The popup panel's body fill sits at y 42 + radius, below the console.
    bool below = false;
    for (const auto& c : ctx.commands)
        if (const auto* f = std::get_if<zframe::DrawFill>(&c); f && f->y >= 42 && f->y < 46) below = true;
    EXPECT_TRUE(below);
    // Shown: candidates 10..17; the selected 14th sits in row 4, at y 42 + 3 + 40.
    float selected_top = 1e9f;
    // Several fills may share the highlight colour, so the topmost one counts. If none matches,
    // the start value of 1e9 remains and the check fails.
    for (const auto& c : ctx.commands)
        if (const auto* f = std::get_if<zframe::DrawFill>(&c);
            f && f->colour == zui::Rgba{0.18f, 0.25f, 0.38f, 0.95f})
            selected_top = std::min(selected_top, f->y);
    EXPECT_FLOAT_EQ(selected_top, 85);
}

TEST(ModernConsole, SelectionCopiesWhatTheUserSees) {
    zui::Console con;
    con.view.slide = 1;
    con.forced = true;
    con.modern_lines = {row_of("first line"), row_of("second"), row_of("third")};
    auto ctx = context(640, 200, 1);
    ctx.font = zsupport::atlas_with_fakes();
    zui::console_draw(con, ctx, std::nullopt, false, false);
    const float bottom = 200 - 15;
    // Three rows of 8.6 pixels rest on the input bar at 185, so the first starts at 159.2.
    EXPECT_FLOAT_EQ(con.view.first_row_y, bottom - 3 * 8.6f);
    // The pointer on the second drawn row ("second") from its first cell to the fourth.
    const float y = con.view.first_row_y + 8.6f + 2;
    // Text starts at x 8, so 8.5 falls in cell 0, and 3.5 cells further on falls in cell 3. The
    // end cell is included, which gives the four letters "seco".
    auto a = zui::console_cell_at(con, 8.5f, y);
    auto b = zui::console_cell_at(con, 8 + 3.5f * con.view.cell_width, y);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->row, 1u);
    con.selection_active = true;
    con.view.selection_start = *a;
    con.view.selection_end = *b;
    EXPECT_EQ(zui::console_selection_text(con), "seco");
    // The ends are given in reverse order and are sorted before copying. Column 10 lies past the
    // five characters of "third", so the copy stops at the end of the row.
    con.view.selection_start = {2, 10};
    con.view.selection_end = {1, 5};
    EXPECT_EQ(zui::console_selection_text(con), "d\nthird");
}

} // namespace

namespace {

// The cursor is found by this exact colour together with its width of 1.2, so a change to either
// in the drawing code has to be repeated here.
const zui::Rgba kAccentFill{0.82f, 0.62f, 0.28f, 0.92f};

TEST(ModernConsole, CursorCountsCharactersAndTheHintCompletesTheWord) {
    zui::Console con;
    con.view.slide = 1;
    con.forced = true;
    con.console_time = 0; // cursor on
    // The literal is split because a hex escape takes every hex digit that follows; "\xA9ab" would
    // be read as one oversized escape.
    con.input_line = "\xC3\xA9"
                     "ab"
                     "cd";
    // The cursor is a byte offset: two bytes for the accented letter, then 'a' and 'b'. On screen
    // that is three cells, after the margin of 8 and two prompt cells.
    con.cursor = 4; // after the third character
    auto ctx = context(640, 200, 1);
    ctx.font = zsupport::atlas_with_fakes();
    zui::console_draw(con, ctx, std::nullopt, false, false);
    const float cw = con.view.cell_width;
    bool found = false;
    for (const auto& c : ctx.commands)
        if (const auto* f = std::get_if<zframe::DrawFill>(&c);
            f && f->colour == kAccentFill && f->w == 1.2f) {
            found = true;
            EXPECT_FLOAT_EQ(f->x, 8 + 2 * cw + 3 * cw);
        }
    EXPECT_TRUE(found);

    // "MA" typed, candidate "map": the hint draws the rest ("p") after the two typed characters.
    con.input_line = "MA";
    con.cursor = 2;
    con.completion_start = 0;
    con.completions = {{"map", "", 0, zui::CompletionKind::command}};
    con.completion_visible = true;
    // Quads left from the first draw would otherwise be searched as well.
    ctx.commands.clear();
    zui::console_draw(con, ctx, std::nullopt, false, false);
    const float yt = 200 - 15 + 3.2f;
    const zui::Rgba hint{0.44f, 0.48f, 0.56f, 0.90f};
    std::size_t hint_glyphs = 0;
    for (const auto& c : ctx.commands)
        if (const auto* q = std::get_if<zframe::DrawPicture>(&c); q && q->colour == hint) {
            ++hint_glyphs;
            // Two prompt cells and two typed cells precede the hint; the 1 pixel allowance covers
            // the glyph's offset within its cell.
            EXPECT_GE(q->x, (8 + 4 * cw) * 1 - 1);
            EXPECT_LT(q->y, yt + 10);
        }
    EXPECT_EQ(hint_glyphs, 1u);
}

TEST(ModernConsole, FewLinesSitOnTheBottomAndScrollBackStopsAtTheOldest) {
    zui::Console con;
    con.view.slide = 1;
    con.forced = true;
    con.modern_lines = {row_of("one"), row_of("two"), row_of("three")};
    // Far more than three lines allow; the draw uses at most 3 - 1 = 2, so "two" and "three" are
    // scrolled off.
    con.scroll = 10;
    auto ctx = context(640, 200, 1);
    ctx.font = zsupport::atlas_with_fakes();
    zui::console_draw(con, ctx, std::nullopt, false, false);
    // Offset limited to total - 1: only the oldest line shows, on the bottom row.
    EXPECT_FLOAT_EQ(con.view.first_row_y, 200 - 15 - 8.6f);
    con.selection_active = true;
    con.view.selection_start = {0, 0};
    con.view.selection_end = {0, 5};
    EXPECT_EQ(zui::console_selection_text(con), "one");
}

} // namespace
