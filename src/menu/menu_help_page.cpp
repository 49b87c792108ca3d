/*
 * Turns the manual's marked-up text into titled sections, wraps the chosen section to the text
 * panel, and handles its keys and drawing. Parsing goes line by line through ManualReader, and
 * help_pages keeps the result for each language. Drawing lays out a section piecemeal into a cache
 * in the menu state, then stores the line count and clamps the scroll. Key handling takes its
 * scroll limit from that stored count, so it works with what the last draw has laid out.
 */
#include "src/menu/menu_help_page.h"

#include "src/menu/menu_cvars.h"
#include "src/menu/menu_draw.h"

#include "zcore/ascii.h"
#include "zcore/game_text.h"
#include "zcore/lang.h"
#include "zcore/linebreak.h"
#include "zui/unicode.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>

namespace zorva::menu {

namespace {

constexpr zui::Rgba kPanelFrame{0.35f, 0.27f, 0.16f, 0.9f};
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

std::string_view trim(std::string_view s) {
    return zui::uni_trim(s);
}

bool is_wide(char32_t c) {
    std::string one;
    zcore::utf8_append(one, c);
    return zcore::text_display_width(one) == 2;
}

// Steps back to the start of the final character and decodes it from there; an empty text gives 0.
char32_t last_char(std::string_view s) {
    if (s.empty()) return 0;
    std::size_t pos = zui::utf8_prev(s, s.size());
    return zcore::utf8_next(s, pos);
}

char32_t first_char(std::string_view s) {
    std::size_t pos = 0;
    return s.empty() ? 0 : zcore::utf8_next(s, pos);
}

// An empty cell passes as well, so a table row whose cells are all blank is dropped like a
// "|---|:-:|" rule.
bool only_rule_chars(std::string_view cell) {
    return std::all_of(cell.begin(), cell.end(), [](char c) { return c == ':' || c == '-'; });
}

// Builds the pages one line at a time. The pending paragraph stays open because later lines may
// continue it, and header holds the column names of the table being read. The methods write to
// pages.back(), so a page must exist before the first call.
struct ManualReader {
    std::vector<HelpPage> pages;
    std::optional<HelpLine> pending;
    std::optional<std::vector<std::string>> header;

    // Must run before anything else is added to the page, or the open paragraph would land after
    // it. The reset is needed because an optional still counts as filled after its value is moved
    // out.
    void flush() {
        if (pending) pages.back().lines.push_back(std::move(*pending));
        pending.reset();
    }
    void start(std::string text, std::optional<std::string> marker) {
        flush();
        pending = HelpLine{HelpLine::Kind::paragraph, std::move(text), std::move(marker)};
    }

    // The first row becomes the header and each later one a list item that reads without columns:
    // under "Key | Action | Note", the row "F1 | Help | " with an empty note becomes "F1. Action:
    // Help".
    void table_row(std::string_view line) {
        flush();
        const std::vector<std::string> cells = manual_table_cells(line);
        if (std::all_of(cells.begin(), cells.end(), only_rule_chars)) return;
        if (!header) {
            header = cells;
            return;
        }
        // front() is valid because manual_table_cells returns at least one cell.
        std::string text = cells.front();
        // Cells beyond the header have no name to go with and are left out; a short row simply
        // ends early.
        const std::size_t columns = std::min(header->size(), cells.size());
        for (std::size_t j = 1; j < columns; ++j) {
            if (cells[j].empty() || cells[j] == "\xE2\x80\x94") continue;
            text += ". " + (*header)[j] + ": " + cells[j];
        }
        pages.back().lines.push_back(HelpLine{HelpLine::Kind::paragraph, std::move(text), "-"});
    }

    void other(std::string_view line) {
        // Ordinary text ends the table, so the next table's first row is taken as a new header.
        header.reset();
        if (line.empty()) {
            flush();
            auto& lines = pages.back().lines;
            // Several blank lines in a row become one, and a page does not begin with one.
            if (!lines.empty() && lines.back().kind != HelpLine::Kind::blank) lines.push_back(HelpLine{});
            return;
        }
        if (line.starts_with("- ")) return start(manual_plain_text(line.substr(2)), "-");
        // Only digits before the first ". " make a numbered item: "12. Save" gets the marker
        // "12.", while "Press F1. Then wait" stays plain text.
        if (const auto dot = line.find(". "); dot != std::string_view::npos) {
            const std::string_view digits = line.substr(0, dot);
            if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return start(manual_plain_text(line.substr(dot + 2)), std::string(digits) + ".");
        }
        std::string plain = manual_plain_text(line);
        // Unmarked text continues whatever is pending, list items included, so an item wrapped
        // over several source lines stays one paragraph.
        if (!pending) {
            pending = HelpLine{HelpLine::Kind::paragraph, std::move(plain), std::nullopt};
            return;
        }
        // Lines of East Asian text join without a space, as the script is written.
        if (!(is_wide(last_char(pending->text)) && is_wide(first_char(plain)))) pending->text += ' ';
        pending->text += plain;
    }
};

// Measures the translated text, since help_draw_pages translates each line again before drawing
// it; measuring the raw text could wrap at the wrong place.
float width_of(const zui::DrawContext& ctx, uint8_t language, std::string_view text) {
    return zui::draw_text_width(ctx.font.get(), ctx.scale, zcore::lang_translate(language, text), 9);
}

// A paragraph's lines: pieces packed greedily, then over-long lines cut between grapheme clusters.
void layout_paragraph(const HelpLine& item, const zui::DrawContext& ctx, uint8_t language,
                      std::vector<HelpDisplayLine>& out) {
    // The marker's width plus a gap of 5 is taken off the limit for all lines. The first line uses
    // it for the marker itself, the others as their indent.
    const float indent = item.marker ? width_of(ctx, language, *item.marker) + 5 : 0;
    // 414 is the span from 194 to 608 that help_draw_pages uses for text.
    const float limit = 414 - indent;
    std::vector<std::string> lines(1);
    for (const zcore::WrapUnit& piece : zcore::lang_wrap_lines(item.text)) {
        std::string& last = lines.back();
        if (last.empty()) {
            last = std::string(piece.text);
        } else {
            std::string candidate = last;
            if (piece.space_before) candidate += ' ';
            candidate += piece.text;
            if (width_of(ctx, language, candidate) <= limit) {
                last = std::move(candidate);
                continue; // measured: it fits
            }
            lines.emplace_back(piece.text);
        }
        // Reached only when a piece has just begun a line. Each pass keeps the longest prefix that
        // fits and moves the rest to a new line, which is then measured in turn.
        while (width_of(ctx, language, lines.back()) > limit) {
            const std::string line = lines.back();
            const std::vector<std::size_t> clusters = zui::grapheme_clusters(line);
            // A single cluster cannot be divided, so it is left to run over the limit.
            if (clusters.size() < 2) break;
            // The entries are byte lengths, summed into an offset. With lengths 1, 3 and 3, if the
            // third goes over the limit, end is 7 and the cut falls at 4. Starting with the first
            // cluster already counted means a found cut is never 0, so every pass makes progress.
            std::size_t end = clusters[0], cut = 0;
            for (std::size_t k = 1; k < clusters.size(); ++k) {
                end += clusters[k];
                if (width_of(ctx, language, std::string_view(line).substr(0, end)) > limit) {
                    cut = end - clusters[k];
                    break;
                }
            }
            // Without a cut, the split would leave an empty line and the same long text again, and
            // the loop would not end.
            if (cut == 0) break;
            lines.back() = line.substr(0, cut);
            lines.push_back(line.substr(cut));
        }
    }
    if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == 0)
            out.push_back({item.marker ? *item.marker + " " + lines[0] : lines[0], 0, false});
        else
            out.push_back({std::move(lines[i]), indent, false});
    }
}

void layout_item(const HelpLine& item, const zui::DrawContext& ctx, uint8_t language,
                 std::vector<HelpDisplayLine>& out) {
    switch (item.kind) {
    case HelpLine::Kind::heading:
        out.push_back({item.text, 0, true});
        break;
    case HelpLine::Kind::blank:
        out.push_back({});
        break;
    case HelpLine::Kind::paragraph:
        layout_paragraph(item, ctx, language, out);
        break;
    }
}

// Adds one character at a time, measured with the ellipsis, and keeps the last cut that fits. The
// 138 units from x 32 end at 170, just inside the highlight bar of the section list.
std::string title_clip(const zui::DrawContext& ctx, const std::string& title) {
    auto width = [&](std::string_view t) { return zui::draw_text_width(ctx.font.get(), ctx.scale, t, 9); };
    if (width(title) <= 138) return title;
    std::size_t best = 0;
    for (std::size_t pos = 0; pos < title.size();) {
        const std::size_t next = zui::utf8_next_boundary(title, pos);
        if (width(title.substr(0, next) + std::string(kEllipsis)) > 138) break;
        best = pos = next;
    }
    return title.substr(0, best) + std::string(kEllipsis);
}

// The test comes first because the counts are unsigned, and a short section would otherwise wrap
// to a huge scroll.
std::size_t max_scroll(const MenuState& s) {
    return s.help.line_count > kHelpVisibleLines ? s.help.line_count - kHelpVisibleLines : 0;
}

// The scroll is kept when the section does not change, as on a click on the current one, but the
// sound is queued either way.
void change_section(MenuState& s, std::size_t next, std::string_view sound, MenuActions& out) {
    if (next != s.help.section) s.help.scroll = 0;
    s.help.section = next;
    out.push_back(MenuAction::sound(sound));
}

} // namespace

// Two passes: links are reduced to their labels, then double asterisks and backticks are dropped.
// "**See** [Keys](#k) `F1`" becomes "See Keys F1". A bracket that completes no link stays as it
// is, and so does a single asterisk.
std::string manual_plain_text(std::string_view t) {
    std::string links;
    for (std::size_t i = 0; i < t.size();) {
        if (t[i] != '[') {
            links += t[i++];
            continue;
        }
        const std::size_t mid = t.find("](", i + 1);
        // A missing "](" carries its npos over to close, so the one test below covers both halves
        // of a broken link.
        const std::size_t close = mid == std::string_view::npos ? mid : t.find(')', mid + 2);
        if (close == std::string_view::npos) {
            links += t[i++];
            continue;
        }
        links += t.substr(i + 1, mid - i - 1);
        i = close + 1;
    }
    std::string out;
    for (std::size_t i = 0; i < links.size(); ++i) {
        if (links.compare(i, 2, "**") == 0) {
            // Together with the loop's own step this passes over both asterisks.
            ++i;
            continue;
        }
        if (links[i] != '`') out += links[i];
    }
    return out;
}

// The outer bars go first, so they yield no cells of their own. Empty inner cells are kept to hold
// their column: "| F1 | | Help |" gives "F1", "" and "Help".
std::vector<std::string> manual_table_cells(std::string_view row) {
    row = trim(row);
    while (!row.empty() && row.front() == '|') row.remove_prefix(1);
    while (!row.empty() && row.back() == '|') row.remove_suffix(1);
    std::vector<std::string> cells;
    for (;;) {
        const std::size_t bar = row.find('|');
        cells.push_back(manual_plain_text(trim(row.substr(0, bar))));
        if (bar == std::string_view::npos) break;
        row.remove_prefix(bar + 1);
    }
    return cells;
}

std::vector<HelpPage> manual_parse(std::string_view text, uint8_t language) {
    ManualReader r;
    // Collects the text before the first "## " heading and gives the reader its required first
    // page. If nothing comes before that heading, the page is erased at the end.
    r.pages.push_back(HelpPage{zcore::lang_translate(language, "About"), {}});
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline takes all that remains, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = trim(line);
        if (line.starts_with("# ")) continue;
        if (line.size() > 2 && line.starts_with("## ")) {
            r.flush();
            r.pages.push_back(HelpPage{manual_plain_text(line.substr(3)), {}});
        } else if (line.size() > 3 && line.starts_with("### ")) {
            r.flush();
            r.pages.back().lines.push_back(
                HelpLine{HelpLine::Kind::heading, manual_plain_text(line.substr(4)), std::nullopt});
        } else if (line.starts_with('|')) {
            r.table_row(line);
        } else {
            r.other(line);
        }
    }
    // The last paragraph may have no blank line after it to close it.
    r.flush();
    std::erase_if(r.pages, [](const HelpPage& p) { return p.lines.empty(); });
    // A member is not moved implicitly on return, so without the move the pages would be copied.
    return std::move(r.pages);
}

// The returned reference keeps the same address on every call for a language, which the layout
// cache in help_draw_pages relies on to recognise its pages.
const std::vector<HelpPage>& help_pages(uint8_t language) {
    // Each language's sections are built the first time they are asked for and never again.
    static std::array<std::once_flag, 256> once;
    static std::array<std::unique_ptr<const std::vector<HelpPage>>, 256> built;
    std::call_once(once[language], [&] {
        built[language] =
            std::make_unique<const std::vector<HelpPage>>(manual_parse(manual_text(language), language));
    });
    return *built[language];
}

void help_scroll_by(MenuState& s, int64_t delta) {
    // Signed arithmetic lets the sum go below zero before the clamp: scroll 3 with delta -5 gives
    // 0 instead of wrapping.
    const int64_t next = static_cast<int64_t>(s.help.scroll) + delta;
    s.help.scroll =
        static_cast<std::size_t>(std::clamp<int64_t>(next, 0, static_cast<int64_t>(max_scroll(s))));
}

// Returns true for Escape, the right mouse button and the pad's B, and false for everything else,
// handled or not.
bool help_key(MenuState& s, int32_t key, std::optional<std::pair<float, float>> pointer, MenuActions& out) {
    const std::size_t n = help_pages(zcore::lang_current()).size();
    const std::size_t sec = s.help.section;
    // 186 is the left edge of the text panel. The wheel scrolls the text there; elsewhere, or
    // without a pointer, it changes the section.
    const bool over_text = pointer && pointer->first >= 186;
    switch (key) {
    case keys::ENTER:
    case keys::RIGHTARROW:
    case 149: // PGDN
    case keys::KP_ENTER:
    case keys::RSHOULDER:
    case keys::DPAD_RIGHT:
    case keys::ABUTTON:
        help_scroll_by(s, static_cast<int64_t>(kHelpPageStep));
        return false;
    case keys::LEFTARROW:
    case 150: // PGUP
    case keys::LSHOULDER:
    case keys::DPAD_LEFT:
        help_scroll_by(s, -static_cast<int64_t>(kHelpPageStep));
        return false;
    case keys::HOME:
        s.help.scroll = 0;
        return false;
    case keys::END:
        s.help.scroll = max_scroll(s);
        return false;
    case keys::ESCAPE:
    case keys::MOUSE2:
    case keys::BBUTTON:
        return true;
    default:
        break;
    }
    // Has to come before the section changes below, which take a remainder by n.
    if (n == 0) return false;
    const bool wheel = key == keys::MWHEELUP || key == keys::MWHEELDOWN;
    if (wheel && over_text) {
        help_scroll_by(s, key == keys::MWHEELUP ? -static_cast<int64_t>(kHelpWheelStep)
                                                : static_cast<int64_t>(kHelpWheelStep));
        return false;
    }
    // Sections wrap around at both ends; adding n - 1 avoids going below zero, so with 5 sections
    // 0 leads to 4. A click divides its height by the 12-unit rows: y 77 gives floor(25 / 12), row
    // 2, and the bound on y keeps the row below n.
    if (key == keys::UPARROW || key == keys::DPAD_UP || key == keys::MWHEELUP)
        change_section(s, (sec + n - 1) % n, kSoundMove, out);
    else if (key == keys::DOWNARROW || key == keys::DPAD_DOWN || key == keys::MWHEELDOWN)
        change_section(s, (sec + 1) % n, kSoundMove, out);
    else if (key == keys::MOUSE1 && pointer && pointer->first >= 24 && pointer->first < 174 &&
             pointer->second >= 52 && pointer->second < 52 + 12 * static_cast<float>(n))
        change_section(s, static_cast<std::size_t>(std::floor((pointer->second - 52) / 12)), kSoundEnter,
                       out);
    return false;
}

// The topic is matched, ignoring ASCII case, against the start of the titles in the current
// language, and the first match wins: "con" would open "Controls". Without a match the page still
// opens, at the section it was on.
void menu_open_help(MenuState& s, std::string_view topic) {
    menu_set_page(s, kPageHelp);
    if (topic.empty()) return;
    const std::string wanted = zcore::ascii_lower(topic);
    const auto& pages = help_pages(zcore::lang_current());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (!zcore::ascii_lower(pages[i].title).starts_with(wanted)) continue;
        if (i != s.help.section) s.help.scroll = 0;
        s.help.section = i;
        return;
    }
}

std::vector<HelpDisplayLine> help_layout(const HelpPage& page, const zui::DrawContext& ctx,
                                         uint8_t language) {
    std::vector<HelpDisplayLine> out;
    for (const HelpLine& item : page.lines) layout_item(item, ctx, language, out);
    while (!out.empty() && out.back().text.empty()) out.pop_back();
    return out;
}

// Resumes at next_item, so a long section is spread over several draws. Trailing empty lines are
// removed only once all items are in, since before that more text may follow them.
void help_layout_extend(HelpState::Layout& layout, const HelpPage& page, const zui::DrawContext& ctx,
                        uint8_t language, std::size_t wanted) {
    std::size_t spent = 0;
    while (!layout.done) {
        if (layout.next_item >= page.lines.size()) {
            while (!layout.lines.empty() && layout.lines.back().text.empty()) layout.lines.pop_back();
            layout.done = true;
            break;
        }
        // Stops only when both the wanted lines exist and the budget is used up. A far scroll is
        // therefore always served, and the rest of the section still advances on each call.
        if (layout.lines.size() >= wanted && spent >= kHelpLayoutBudget) break;
        const HelpLine& item = page.lines[layout.next_item++];
        layout_item(item, ctx, language, layout.lines);
        // The extra 1 makes blank items cost something as well.
        spent += item.text.size() + 1;
    }
}

void help_draw(MenuState& s, zui::DrawContext& ctx) {
    help_draw_pages(s, ctx, help_pages(zcore::lang_current()));
}

void help_draw_pages(MenuState& s, zui::DrawContext& ctx, const std::vector<HelpPage>& pages) {
    const uint8_t language = zcore::lang_current();
    const std::string title = zcore::tr("Help");
    const float tw = zui::draw_text_width(ctx.font.get(), ctx.scale, title, 14);
    zui::draw_text(ctx, 320 - tw / 2, 20, title, 14, MENU_ACCENT);
    const std::size_t n = pages.size();
    zui::draw_fill(ctx, 24, 48, 150, 12 * static_cast<float>(n) + 8, zui::Rgba{0, 0, 0, 0.55f});
    zui::draw_rect_outline(ctx, 24, 48, 150, 12 * static_cast<float>(n) + 8, kPanelFrame);
    zui::draw_fill(ctx, 186, 48, 430, 272, zui::Rgba{0, 0, 0, 0.6f});
    zui::draw_rect_outline(ctx, 186, 48, 430, 272, kPanelFrame);
    if (n == 0) return; // a manual without a line has no section to show
    // Limits the section for this draw without changing the stored one, which may lie past the end
    // when another language has fewer sections.
    const std::size_t c = std::min(s.help.section, n - 1);
    for (std::size_t j = 0; j < n; ++j) {
        const float y = 52 + 12 * static_cast<float>(j);
        if (j == c) zui::draw_fill(ctx, 26, y, 146, 12, MENU_SELECT);
        zui::draw_text(ctx, 32, y + 2, title_clip(ctx, pages[j].title), 9, j == c ? MENU_ACCENT : MENU_TEXT);
    }
    HelpState::Layout& cache = s.help.layout;
    // Everything that can change the wrapping is compared. The pages are compared by address only,
    // so a caller must not alter their content in place.
    if (!cache.valid || cache.language != language || cache.pages != &pages || cache.section != c ||
        cache.font != ctx.font.get() || cache.scale != ctx.scale) {
        cache = HelpState::Layout{language, &pages, c, ctx.font.get(), ctx.scale, true, {}, 0, false};
    }
    // One line past the view, so that the scroll bar shows as soon as the text is longer than the panel.
    help_layout_extend(cache, pages[c], ctx, language, s.help.scroll + kHelpVisibleLines + 1);
    const std::vector<HelpDisplayLine>& lines = cache.lines;
    // Stored before the clamp, because max_scroll reads it.
    s.help.line_count = lines.size();
    s.help.scroll = std::min(s.help.scroll, max_scroll(s));
    const bool rtl = language >= 51 && language <= 54;
    for (std::size_t k = 0; k < kHelpVisibleLines && s.help.scroll + k < lines.size(); ++k) {
        const HelpDisplayLine& line = lines[s.help.scroll + k];
        const std::string shown = zcore::lang_translate(language, line.text);
        const float y = 56 + 11 * static_cast<float>(k);
        // Right-to-left lines are mirrored: they end at 608 less the indent instead of starting at
        // 194 plus it.
        const float x = rtl ? 608 - line.indent - zui::draw_text_width(ctx.font.get(), ctx.scale, shown, 9)
                            : 194 + line.indent;
        zui::draw_text(ctx, x, y, shown, 9, line.heading ? MENU_ACCENT : MENU_TEXT);
    }
    if (s.help.line_count <= kHelpVisibleLines) return;
    zui::draw_fill(ctx, 610, 52, 3, 264, zui::Rgba{1, 1, 1, 0.12f});
    const float count = static_cast<float>(s.help.line_count);
    // 6072 is 23 lines times the 264-unit track, so 46 lines give a thumb of 132. At scroll 23 its
    // top is then 184 and its bottom 316, the end of the track.
    const float h = std::max(6072 / count, 8.0f);
    const float top = 52 + static_cast<float>(s.help.scroll) * (264 - h) / std::max(count - 23, 1.0f);
    zui::draw_fill(ctx, 610, top, 3, h, zui::Rgba{0.85f, 0.65f, 0.30f, 0.9f});
}

} // namespace zorva::menu
