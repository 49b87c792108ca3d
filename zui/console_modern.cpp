// The modern console view: coloured cell grid, title bar, scroll bar, input bar and completion popup.
#include "zcore/ascii.h"
#include "zcore/game_text.h"
#include "zcore/lang.h"
#include "zui/console_draw.h"
#include "zui/text_layout.h"
#include "zui/unicode.h"

#include <algorithm>
#include <cmath>

namespace zui {

namespace {

// Row height in virtual units. Drawing and console_cell_at both divide the text area by it, so
// they must keep sharing this value.
constexpr float kRow = 8.6f;
constexpr float kTop = 15.0f;
constexpr Rgba kAccent{0.82f, 0.62f, 0.28f, 0.92f};
constexpr Rgba kBackground{0.04f, 0.05f, 0.07f, 0.93f};
constexpr Rgba kTitleBar{0.07f, 0.08f, 0.11f, 0.97f};
constexpr Rgba kTitleSep{1, 1, 1, 0.07f};
constexpr Rgba kTitleText{0.05f, 0.06f, 0.08f, 1};
constexpr Rgba kStatus{0.78f, 0.82f, 0.88f, 1};
constexpr Rgba kHint{0.52f, 0.56f, 0.64f, 1};
constexpr Rgba kInputBar{0.06f, 0.07f, 0.10f, 0.97f};
constexpr Rgba kInputSep{1, 1, 1, 0.08f};
constexpr Rgba kEdit{0.95f, 0.96f, 0.98f, 1};
constexpr Rgba kCompletionHint{0.44f, 0.48f, 0.56f, 0.90f};
constexpr Rgba kSearchPrompt{0.95f, 0.78f, 0.35f, 1};
constexpr Rgba kSearchMatch{0.92f, 0.94f, 0.98f, 1};
constexpr Rgba kSelection{0.22f, 0.42f, 0.72f, 0.55f};
constexpr Rgba kReverseText{0.08f, 0.09f, 0.11f, 1};
constexpr Rgba kTrack{1, 1, 1, 0.06f};
constexpr Rgba kThumb{0.75f, 0.78f, 0.85f, 0.45f};
constexpr Rgba kPopupFill{0.08f, 0.10f, 0.14f, 0.98f};
constexpr Rgba kPopupBorder{0.32f, 0.38f, 0.48f, 0.85f};
constexpr Rgba kPopupSelected{0.18f, 0.25f, 0.38f, 0.95f};
constexpr Rgba kCandidateSelected{1, 0.95f, 0.78f, 1};
constexpr Rgba kCandidate{0.90f, 0.92f, 0.96f, 1};

struct KindLook {
    const char* label;
    Rgba colour;
};
// Indexed by the numeric value of CompletionKind, so the order here must follow that enum. The
// popup caps the index at 7, the last entry.
constexpr KindLook kKinds[8] = {
    {"cmd", {0.42f, 0.76f, 0.98f, 1}},   {"cvar", {0.52f, 0.88f, 0.56f, 1}},
    {"alias", {0.86f, 0.62f, 0.96f, 1}}, {"map", {0.96f, 0.76f, 0.38f, 1}},
    {"cfg", {0.46f, 0.88f, 0.86f, 1}},   {"demo", {0.46f, 0.88f, 0.86f, 1}},
    {"mod", {0.46f, 0.88f, 0.86f, 1}},   {"save", {0.46f, 0.88f, 0.86f, 1}},
};

bool blink_on(double time) {
    return (static_cast<int64_t>(std::trunc(4 * time)) % 2) == 0;
}

// Limited before the cast, so the value fits 16 bits and glyphs are never asked for below 4
// pixels.
uint16_t pixel_size(float v) {
    return static_cast<uint16_t>(std::min(std::max(4.0f, std::round(v)), 65535.0f));
}

// Columns are counted in characters while cursor and completion positions are byte offsets. This
// function and char_offset convert between the two.
std::size_t char_count(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < text.size(); ++n) zcore::utf8_next(text, pos);
    return n;
}

// Byte offset of the n-th character (or the end).
std::size_t char_offset(std::string_view text, std::size_t n) {
    std::size_t pos = 0;
    for (std::size_t i = 0; i < n && pos < text.size(); ++i) zcore::utf8_next(text, pos);
    return pos;
}

Rgba cell_colour(const CellStyle& st) {
    // Reversed text takes the cell's background colour, or a dark default when none is set,
    // because console_lines_draw fills the cell with the foreground colour.
    Rgba c = st.reverse ? (st.background_set ? st.background : kReverseText) : st.foreground;
    // Dim wins over bold. Brightening is capped per channel, so 0.93 * 1.15 becomes 1, and alpha
    // is left alone.
    const float f = st.dim ? 0.65f : st.bold ? 1.15f : 1.0f;
    for (int i = 0; i < 3; ++i) c[i] = std::min(c[i] * f, 1.0f);
    return c;
}

bool selected(const ConsoleSelection& sel, uint64_t row, uint64_t col) {
    // Both ends on one cell means a click without a drag, which selects nothing.
    if (!sel.active || sel.a == sel.b) return false;
    ConsoleCellPos a = sel.a, b = sel.b;
    // Puts the ends in reading order so an upward drag works too. Both ends are included: from row
    // 2, column 10 to row 4, column 5, row 3 is taken whole and row 4 through column 5.
    if (b.row < a.row || (b.row == a.row && b.column < a.column)) std::swap(a, b);
    if (row < a.row || row > b.row) return false;
    if (row == a.row && col < a.column) return false;
    if (row == b.row && col > b.column) return false;
    return true;
}

struct RowWindow {
    std::size_t first = 0, n = 0;
};

// Which lines the text area shows: the same numbering for drawing, pointer and selection.
RowWindow row_window(const Console& con, uint64_t rows) {
    // The line still being assembled counts as one more line at the end, if it holds anything.
    const std::size_t total = con.modern_lines.size() + (con.modern_current.empty() ? 0 : 1);
    const std::size_t off = std::min<std::size_t>(con.scroll, total > 0 ? total - 1 : 0);
    const std::size_t end = total - off;
    const std::size_t first = end > rows ? end - static_cast<std::size_t>(rows) : 0;
    return {first, end - first};
}

// The pointer leads into the console's own storage, so use it before the lines change. An index
// past the last line gives null.
const std::vector<ConsoleCell>* row_cells(const Console& con, std::size_t index) {
    if (index < con.modern_lines.size()) return &con.modern_lines[index];
    if (index == con.modern_lines.size() && !con.modern_current.empty()) return &con.modern_current;
    return nullptr;
}

} // namespace

void console_lines_draw(DrawContext& ctx, float y, uint64_t row, const std::vector<ConsoleCell>& cells,
                        uint64_t columns, float cw, const ConsoleSelection& sel) {
    // Backgrounds for the whole row go first so that no cell's fill covers a neighbour's glyph.
    // The selection colour replaces a cell's own background, and columns past the end of the text
    // can be highlighted as well.
    for (uint64_t c = 0; c < columns; ++c) {
        const float x = 8 + static_cast<float>(c) * cw;
        if (selected(sel, row, c)) {
            draw_fill(ctx, x, y, cw, kRow, kSelection);
        } else if (c < cells.size()) {
            const CellStyle& st = cells[c].style;
            if (st.reverse)
                draw_fill(ctx, x, y, cw, kRow, st.foreground);
            else if (st.background_set)
                draw_fill(ctx, x, y, cw, kRow, st.background);
        }
    }
    const std::size_t n = std::min<std::size_t>(cells.size(), columns);
    bool complex = false;
    for (std::size_t i = 0; i < n && !complex; ++i) complex = is_complex_script(cells[i].code_point);
    // A row with any complex-script character is drawn as one string, not cell by cell. It then
    // has a single colour, that of its first visible character.
    if (complex) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i) zcore::utf8_append(text, cells[i].code_point);
        text.resize(uni_trim_end(text).size());
        Rgba colour{1, 1, 1, 1};
        for (std::size_t i = 0; i < n; ++i)
            if (cells[i].code_point > 0x20) {
                colour = cell_colour(cells[i].style);
                break;
            }
        draw_text(ctx, 8, y, text, 6.8f, colour);
        return;
    }
    if (!ctx.font || !font_usable(*ctx.font)) return;
    const float s = ctx.scale;
    // Must be the same size from which console_draw_modern derives the column width, or glyphs
    // would drift away from their cell backgrounds.
    const uint16_t p = pixel_size(6.8f * s);
    const float cell = mono_cell_pixels(*ctx.font, p);
    // Glyph positions are in pixels, so the origin and scale are applied by hand here, and the row
    // start is rounded once for all cells.
    const float X0 = std::round((8 + ctx.origin[0]) * s);
    const float Y = std::round((y + ctx.origin[1]) * s + 0.8f * p);
    for (std::size_t i = 0; i < n; ++i) {
        // Spaces and control characters have no glyph to draw; their background was filled above.
        if (cells[i].code_point <= 0x20) continue;
        if (auto g = font_char_glyph(*ctx.font, cells[i].code_point, p, true))
            draw_atlas_glyph(ctx, X0 + static_cast<float>(i) * cell + g->left, Y + g->top, *g,
                             cell_colour(cells[i].style));
    }
}

void console_scrollbar_draw(Console& con, DrawContext& ctx, float right, float track, uint64_t rows) {
    const std::size_t total = con.modern_lines.size();
    // Nothing is drawn when all finished lines fit. This also keeps total - rows above zero for
    // the division below.
    if (track <= 8 || total <= rows) return;
    draw_fill(ctx, right - 4, kTop, 2, track, kTrack);
    // The thumb covers the visible share of the track, but at least 8% of it and at least 6 units.
    // For 24 rows of 240 lines on a track of 200, it is 20 units tall.
    const float th =
        std::max(6.0f, std::min(1.0f, std::max(0.08f, static_cast<float>(rows) / total)) * track);
    // Scroll counts back from the newest line, so 0 puts the thumb at the bottom and total - rows
    // puts it at the top. Larger scroll values stay at the top.
    const float f = std::min(1.0f, static_cast<float>(con.scroll) / static_cast<float>(total - rows));
    draw_fill(ctx, right - 4, kTop + (track - th) * (1 - f), 2, th, kThumb);
}

void console_draw_modern(Console& con, DrawContext& ctx) {
    ctx.origin = {0, 0};
    const float s = ctx.scale;
    const float W = ctx.width / s, H = ctx.height / s;
    const float Hm = con.forced ? H : std::floor(std::clamp(con.height_frac, 0.3f, 0.92f) * H);
    const float h = std::floor(std::clamp(con.view.slide, 0.0f, 1.0f) * Hm);
    // Stored before the early return, so console_cell_at sees the present height and rejects
    // pointers while the console is closed.
    con.view.height = h;
    if (h <= 2) return;
    const uint8_t lang = zcore::lang_current();

    draw_fill(ctx, 0, 0, W, h, kBackground);
    const float t = std::min(h, 13.0f);
    draw_fill(ctx, 0, 0, W, t, kTitleBar);
    draw_fill(ctx, 0, t - 0.6f, W, 0.6f, kTitleSep);
    draw_fill(ctx, 0, h - 1.2f, W, 1.2f, kAccent);

    // The font's cell is measured in pixels and converted back to virtual units. Columns, pointer
    // mapping and input bar all build on this width.
    const float cw = (ctx.font ? mono_cell_pixels(*ctx.font, pixel_size(6.8f * s)) : 1.0f) / s;
    // Sets aside 22 units for the margins and never goes below 20 columns. W = 640 with cells 4
    // wide gives 154.
    const uint64_t columns =
        std::max<uint64_t>(20, static_cast<uint64_t>(std::max(0.0f, std::floor((W - 22) / cw))));
    const float bottom = std::max(kTop, h - 15);
    // The input bar's 15 units are already taken off. At h = 240 the text area is 210 tall, and
    // 210 / 8.6 gives 24 rows.
    const uint64_t rows =
        std::max<uint64_t>(1, static_cast<uint64_t>(std::floor(std::max(0.0f, bottom - kTop) / kRow)));
    // The values kept here and first_row_y below are what console_cell_at reads between frames, so
    // they must describe the grid just drawn.
    con.view.cell_width = cw;
    con.view.text_top = kTop;
    con.columns = static_cast<uint32_t>(std::min<uint64_t>(columns, UINT32_MAX));
    con.rows = static_cast<uint32_t>(std::min<uint64_t>(rows, UINT32_MAX));
    con.line_width = columns;

    ctx.clip = std::pair{0.0f, h * s};
    const std::string title = zcore::lang_translate(lang, " ZORVA ");
    const float tw = draw_text_width(ctx.font.get(), s, title, 5.5f) + 4;
    draw_panel(ctx, 8, 2.2f, tw, kRow, 2, kAccent, std::nullopt);
    draw_text(ctx, 10, 3, title, 5.5f, kTitleText);

    std::size_t jobs = 0;
    // Finished jobs can still be in the list; only running ones replace the game and map status.
    for (const ShellJob& j : con.shell_jobs) jobs += j.finished ? 0 : 1;
    std::string status;
    if (jobs > 0) {
        const std::string k = std::to_string(jobs);
        status =
            zcore::lang_format(zcore::lang_translate(lang, "running {} background shell job(s)..."), {k});
    } else {
        status = con.shell_gamedir.empty() ? std::string("kx1") : con.shell_gamedir;
        if (!con.shell_map.empty()) status += " · " + con.shell_map;
        status = zcore::lang_translate(lang, status);
    }
    draw_text(ctx, 8 + tw + 6, 3.2f, status, 5.5f, kStatus);
    std::string right;
    if (con.scroll > 0) {
        const std::string n = std::to_string(con.scroll);
        right = zcore::lang_format(zcore::lang_translate(lang, "↑ +{} lines (End to jump) "), {n});
    } else {
        right = zcore::lang_translate(lang, "Tab: complete  Ctrl+R: search  bash | pipe");
    }
    // Placed by its measured width after translation, so the right margin holds in every language.
    draw_text(ctx, W - 8 - draw_text_width(ctx.font.get(), s, right, 5.2f), 3.2f, right, 5.2f, kHint);

    // Keeps rows out of the title bar and the input bar. The range is in pixels, hence the scale.
    ctx.clip = std::pair{kTop * s, bottom * s};
    const RowWindow win = row_window(con, rows);
    // A short text rests on the input bar rather than under the title: with bottom = 225, three
    // lines start at 225 - 25.8 = 199.2.
    const float y0 = win.n > 0 ? std::max(kTop, bottom - kRow * static_cast<float>(win.n)) : kTop;
    con.view.first_row_y = y0;
    const ConsoleSelection sel{con.selection_active, con.view.selection_start, con.view.selection_end};
    // Rows are numbered from the top of the window, not by line index. console_selection_text
    // counts the same way, so highlight and copied text agree.
    for (std::size_t i = 0; i < win.n; ++i)
        if (const auto* cells = row_cells(con, win.first + i))
            console_lines_draw(ctx, y0 + kRow * static_cast<float>(i), i, *cells, columns, cw, sel);

    ctx.clip = std::pair{0.0f, h * s};
    console_scrollbar_draw(con, ctx, W, bottom - kTop, rows);

    // During the slide the input bar and popup are left out until there is height for them.
    if (h > 28) {
        const float yb = h - 15;
        draw_fill(ctx, 0, yb, W, 15, kInputBar);
        draw_fill(ctx, 0, yb, W, 0.6f, kInputSep);
        const float yt = yb + 3.2f;
        if (con.search_active) {
            const std::string prompt = "(reverse-i-search)`" + con.search_query + "': ";
            draw_text_mono(ctx, 8, yt, prompt, 6.8f, kSearchPrompt);
            // The match is an index into the history, so it is checked against the present size
            // before use.
            if (con.search_match && *con.search_match < con.history.size())
                draw_text_mono(ctx, 8 + static_cast<float>(char_count(prompt)) * cw, yt,
                               con.history[*con.search_match], 6.8f, kSearchMatch);
        } else {
            draw_text_mono(ctx, 8, yt, "]", 6.8f, kAccent);
            const std::string_view line = con.input_line;
            const std::size_t cursor = std::min(con.cursor, line.size());
            const std::size_t vis = std::max<std::size_t>(8, columns > 3 ? columns - 3 : 0);
            const std::size_t cc = char_count(line.substr(0, cursor));
            // Sideways scroll in characters. With 97 visible and the cursor at 120, 25 are hidden
            // and the cursor stands in column 95.
            const std::size_t hs = cc + 2 > vis ? cc + 2 - vis : 0;
            const std::size_t from = char_offset(line, hs);
            // The visible slice is cut at character boundaries, so multi-byte text is never split
            // at either edge.
            const std::size_t to = from + char_offset(line.substr(from), vis);
            const std::string_view shown = line.substr(from, to - from);
            draw_text_mono(ctx, 8 + 2 * cw, yt, shown, 6.8f, kEdit);
            // The rest of the selected candidate is shown only with the cursor at the end of the
            // line, where no typed text can lie under it.
            if (cursor == line.size() && con.completion_visible &&
                con.completion_selected < con.completions.size()) {
                const std::size_t a = std::min(con.completion_start, cursor);
                const std::string_view typed = line.substr(a, cursor - a);
                const std::string& cand = con.completions[con.completion_selected].text;
                // Case is ignored, and a candidate that does not begin with the typed word gives
                // no hint. Typing "ma" with "map" selected shows "p".
                if (cand.size() > typed.size() &&
                    zcore::ascii_iequals(std::string_view(cand).substr(0, typed.size()), typed))
                    draw_text_mono(ctx, 8 + 2 * cw + static_cast<float>(char_count(shown)) * cw, yt,
                                   std::string_view(cand).substr(typed.size()), 6.8f, kCompletionHint);
            }
            if (blink_on(con.console_time))
                draw_fill(ctx, 8 + 2 * cw + static_cast<float>(cc - hs) * cw, yt - 0.5f, 1.2f, kRow, kAccent);
        }

        // The popup may reach below the console's edge, so the clip has to be lifted first.
        ctx.clip.reset();
        const std::size_t count = con.completions.size();
        if (con.completion_visible && count > 0) {
            const std::size_t m = std::min<std::size_t>(count, 8);
            const std::size_t selidx = std::min(con.completion_selected, count - 1);
            // Keeps the selection near the middle without running past the end. Of 12 entries with
            // 8 shown, selecting 7 starts the list at 3, and selecting 11 starts it at 4.
            const std::size_t first = std::min(selidx > m / 2 ? selidx - m / 2 : 0, count - m);
            const float pw = std::min(W - 16, 240.0f);
            const float ph = 10.0f * static_cast<float>(m) + 6;
            const std::size_t start = std::min(con.completion_start, con.input_line.size());
            // Lines the popup up with the start of the word being completed; the result is then
            // kept 8 units inside the screen edges.
            const float ac =
                static_cast<float>(char_count(std::string_view(con.input_line).substr(0, start)));
            const float x = std::max(8.0f, std::min(8 + (ac + 2) * cw, W - pw - 8));
            // The popup sits above the input bar if its top stays at 15 or lower on the screen,
            // otherwise just below the console. Eight entries need yb of at least 103.
            const float y = 10.0f * static_cast<float>(m) + 23 > yb ? h + 2 : yb - ph - 2;
            draw_panel(ctx, x, y, pw, ph, 3, kPopupFill, kPopupBorder);
            const uint16_t desc_px = pixel_size(5 * s);
            for (std::size_t i = 0; i < m; ++i) {
                const CompletionEntry& e = con.completions[first + i];
                const float ry = y + 3 + 10.0f * static_cast<float>(i);
                const bool is_sel = first + i == selidx;
                if (is_sel) draw_panel(ctx, x + 2, ry, pw - 4, 9.5f, 2, kPopupSelected, std::nullopt);
                const KindLook& look = kKinds[std::min<std::size_t>(static_cast<std::size_t>(e.kind), 7)];
                draw_text(ctx, x + 6, ry + 1.2f, zcore::lang_translate(lang, look.label), 5, look.colour);
                draw_text_mono(ctx, x + 28, ry + 1, e.text, 5.8f, is_sel ? kCandidateSelected : kCandidate);
                // The description needs more than 30 units beyond the 115 reserved for label and
                // candidate. A full 240-unit popup leaves it 125.
                if (pw - 115 > 30 && !e.description.empty()) {
                    std::string d = e.description;
                    auto too_wide = [&](const std::string& text) {
                        if (!ctx.font) return false;
                        const std::string tr = zcore::lang_translate(lang, text);
                        return text_layout(*ctx.font, tr, desc_px).width / s > pw - 115;
                    };
                    while (d.size() >= 5 && too_wide(d)) d.erase(utf8_prev(d, d.size()));
                    const std::string tr = zcore::lang_translate(lang, d);
                    const float dw = draw_text_width(ctx.font.get(), s, tr, 5);
                    draw_text(ctx, x + pw - 6 - dw, ry + 1.4f, tr, 5, kHint);
                }
            }
        }
    }
    ctx.clip.reset();
}

std::optional<ConsoleCellPos> console_cell_at(const Console& con, float x, float y) {
    // Points above the text or below the console belong to no cell. The input bar is inside this
    // range and maps to a row like the text does.
    if (y < con.view.text_top || y > con.view.height) return std::nullopt;
    // The lower bound keeps the division sound even if the stored cell width is still zero.
    const float cw = std::max(3.0f, con.view.cell_width);
    // Rows are numbered as drawn: from the first drawn row, which sits low when there are few lines.
    const float row_f = std::floor((y - con.view.first_row_y) / kRow);
    const float col_f = std::floor((x - 8) / cw);
    // Negative positions become 0 before the unsigned cast. Blank space above the first drawn line
    // therefore counts as row 0, and the next two lines cap the far side at the last cell.
    uint64_t row = row_f > 0 ? static_cast<uint64_t>(row_f) : 0;
    uint64_t col = col_f > 0 ? static_cast<uint64_t>(col_f) : 0;
    row = std::min<uint64_t>(row, con.rows > 0 ? con.rows - 1 : 0);
    col = std::min<uint64_t>(col, con.columns > 0 ? con.columns - 1 : 0);
    return ConsoleCellPos{row, col};
}

void console_pointer_move(Console& con, float x, float y) {
    con.view.pointer_cell = console_cell_at(con, x, y);
    // When the pointer leaves the grid during a drag, the end stays at the last cell it touched.
    if (con.view.selection_drag && con.view.pointer_cell) con.view.selection_end = *con.view.pointer_cell;
}

bool console_pointer_press(Console& con) {
    // Only a press over the text starts a selection; elsewhere the old one stays.
    if (!con.view.pointer_cell) return false;
    // Both ends start on the same cell, which selects nothing until the pointer moves to another
    // one.
    con.view.selection_start = con.view.selection_end = *con.view.pointer_cell;
    con.selection_active = true;
    con.view.selection_drag = true;
    return true;
}

std::optional<std::string> console_pointer_release(Console& con) {
    if (!con.view.selection_drag) return std::nullopt;
    // Only the drag ends here. selection_active stays set, so the highlight remains after the text
    // is handed over.
    con.view.selection_drag = false;
    return console_selection_text(con);
}

std::optional<std::string> console_selection_text(const Console& con) {
    if (!con.selection_active || con.view.selection_start == con.view.selection_end) return std::nullopt;
    ConsoleCellPos a = con.view.selection_start, b = con.view.selection_end;
    if (b.row < a.row || (b.row == a.row && b.column < a.column)) std::swap(a, b);
    // Uses the row count of the last drawn frame and the current scroll to find the lines behind
    // the selected rows.
    const RowWindow win = row_window(con, con.rows);
    std::string out;
    bool any_row = false;
    for (uint64_t r = a.row; r <= b.row; ++r) {
        // Rows below the last line of text are skipped and add no line break.
        const std::vector<ConsoleCell>* cells = r < win.n ? row_cells(con, win.first + r) : nullptr;
        if (!cells) continue;
        // The flag, not the output's length, decides on the break, so an empty first row still
        // yields its own line.
        if (any_row) out.push_back('\n');
        any_row = true;
        const std::size_t len = cells->size();
        const std::size_t from = r == a.row ? std::min<std::size_t>(a.column, len) : 0;
        // The end column is included, hence the + 1. Both limits are capped at the row's length,
        // as a selection may reach past the text.
        const std::size_t to = r == b.row ? std::min<std::size_t>(b.column + 1, len) : len;
        std::string line;
        for (std::size_t i = from; i < to; ++i) zcore::utf8_append(line, (*cells)[i].code_point);
        // Trailing blanks are trimmed per row, so padding cells do not end up in the copied text.
        line.resize(uni_trim_end(line).size());
        out += line;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

void console_list_clear(Console& con) {
    con.completions.clear();
    // Reset together with the list so the index cannot point past a shorter list filled in later.
    con.completion_selected = 0;
    con.completion_visible = false;
}

} // namespace zui
