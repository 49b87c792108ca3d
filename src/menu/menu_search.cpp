/*
 * Finds option rows and pages that match a typed query, ranks them, draws the list and opens the
 * chosen one. Typing or erasing a character reruns the whole search, which collects the option
 * tree from a fixed set of root pages and scores each entry on folded text. The menu state keeps
 * only a path and a table row for each hit; drawing and opening rebuild the entry from the menu
 * tables, so the rows must be numbered exactly as those tables are ordered. Opening a hit also
 * records the page to return to, which the location line above an option page then uses to show
 * the route taken.
 */
#include "src/menu/menu_search.h"

#include "src/menu/menu_cvars.h"
#include "src/menu/menu_draw.h"
#include "src/menu/menu_rules.h"
#include "src/menu/option_draw.h"
#include "src/menu/text_fields.h"

#include "zcore/fuzzy_match.h"
#include "zcore/game_text.h"
#include "zcore/lang.h"
#include "zui/unicode.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace zorva::menu {

namespace {

constexpr float kTextSize = 9;
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
constexpr zui::ShapeKind kTriangle{zui::Shape::arrow_right, 0, 0};
// The order matters: hits with equal score and depth stay in the order in which these roots were
// collected.
constexpr MenuPage kSearchRoots[] = {0, 10, 1, 2, 3, 4, 5, 9, 46};

// Lower case, and the British spelling folded into the American one, as the query is.
std::string fold(std::string_view text) {
    std::string out = zui::uni_lower(text);
    // Runs on text already in lower case, so "Colours" becomes "colors": the u is the fifth
    // letter, at + 4, and the search resumes after the shortened word.
    for (std::size_t at = out.find("colour"); at != std::string::npos; at = out.find("colour", at + 5))
        out.erase(at + 4, 1);
    return out;
}

// Underscores, hyphens and other ASCII punctuation separate words. Beyond ASCII, the signs up to
// 0xA9 are excluded before the Unicode test is asked.
bool is_word_char(char32_t c) {
    if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return c > 0xA9 && zui::uni_is_alphanumeric(c);
}

// Calls fn with each run of word characters until fn returns true. "mouse-speed 2" gives "mouse",
// "speed" and "2". The pieces are views into text, and a start of npos means the walk is between
// words.
template <class Fn> void for_each_word(std::string_view text, Fn&& fn) {
    std::size_t pos = 0, start = std::string_view::npos;
    while (pos < text.size()) {
        const std::size_t at = pos;
        const char32_t c = zcore::utf8_next(text, pos);
        if (is_word_char(c)) {
            if (start == std::string_view::npos) start = at;
        } else if (start != std::string_view::npos) {
            if (fn(text.substr(start, at - start))) return;
            start = std::string_view::npos;
        }
    }
    // A word that runs to the end of the text has no separator after it to trigger the call in the
    // loop.
    if (start != std::string_view::npos) fn(text.substr(start));
}

float width_of(const zui::DrawContext& ctx, std::string_view text) {
    return zui::draw_text_width(ctx.font.get(), ctx.scale, text, kTextSize);
}

// 255 marks an unused path slot, so this is the deepest page in use, or path[0] if none follows
// it.
MenuPage last_page(const std::array<uint8_t, 4>& path) {
    MenuPage last = path[0];
    for (uint8_t p : path)
        if (p != 255) last = p;
    return last;
}

// Callers read path[0] up to path[depth - 1], so the used slots must come first, with no 255
// between them.
uint32_t path_depth(const std::array<uint8_t, 4>& path) {
    return static_cast<uint32_t>(std::count_if(path.begin(), path.end(), [](uint8_t p) { return p != 255; }));
}

// The first row of a page, counted as the page shows them, that satisfies the test; none when no row does.
template <class Test>
std::optional<uint32_t> first_row_where(const MenuState& s, MenuPage page, Test&& test) {
    // These row numbers are cursor positions on the page, unlike SearchResult's row, which indexes
    // the page's item table. Matching on the item itself bridges the two.
    const uint32_t rows = option_page_rows(s, page);
    for (uint32_t r = 0; r < rows; ++r)
        if (auto item = menu_row_item(s, page, r); item && test(*item)) return r;
    return std::nullopt;
}

} // namespace

// Each option page's title, translated and as stored, folded: made once per search, not once per entry.
using FoldedTitles = std::array<std::array<std::string, 2>, kPageOptionLast + 1>;
static FoldedTitles folded_titles() {
    FoldedTitles out;
    for (MenuPage p = 0; p <= kPageOptionLast; ++p)
        out[p] = {fold(zcore::tr(menu_page_title(p))), fold(menu_page_title(p))};
    return out;
}
static std::optional<SearchScore> search_match_titled(const OptionTreeEntry& e, std::string_view q,
                                                      const FoldedTitles& table);

namespace {

// Keeps both forms of a hit: run_search stores the small result, settings_search hands out the
// full entry.
struct Ranked {
    SearchResult result;
    OptionTreeEntry entry;
    SearchScore score;
};

std::vector<Ranked> ranked_search(std::string_view query, bool addon_table) {
    const std::string q = search_normalise(query);
    // An empty query finds nothing instead of matching every setting.
    if (q.empty()) return {};
    std::vector<MenuPage> visited;
    std::vector<OptionTreeEntry> tree;
    for (MenuPage root : kSearchRoots) option_tree_collect({root}, visited, tree, addon_table);
    std::vector<Ranked> kept;
    std::map<MenuPage, uint16_t> rows_seen; // each page is collected once, its rows in table order
    const FoldedTitles titles = folded_titles();
    for (const auto& e : tree) {
        SearchResult r{e.path, kSearchPageEntry, addon_table};
        // The counter must advance for each row, whether it matches or not, because
        // search_result_entry uses it as a table index. If only a page's third row matches, its
        // row is still 2.
        if (e.kind != OptionTreeEntry::kPageEntry) r.row = rows_seen[last_page(e.path)]++;
        if (auto m = search_match_titled(e, q, titles)) kept.push_back(Ranked{r, e, *m});
    }
    // Best score first, then the entry fewer pages deep; the stable sort leaves remaining ties in
    // tree order.
    std::stable_sort(kept.begin(), kept.end(), [](const Ranked& a, const Ranked& b) {
        if (a.score.score != b.score.score) return a.score.score > b.score.score;
        return a.score.depth < b.score.depth;
    });
    return kept;
}

void run_search(MenuState& s) {
    s.search_results.clear();
    for (auto& r : ranked_search(s.search_query, s.addon_binding_table)) s.search_results.push_back(r.result);
    // The old cursor and scroll index a list that no longer exists.
    s.search_cursor = 0;
    s.search_scroll = 0;
}

// Goes to the page holding the result and puts the cursor on its row. If a page on the way is
// switched off, it stops one page earlier, on the row that links to that page.
void open_result(MenuState& s, const SearchResult& result, const zcore::CvarRegistry& reg, MenuActions& out) {
    const uint32_t k = path_depth(result.path);
    if (k == 0) return;
    const OptionTreeEntry entry = search_result_entry(result);
    uint32_t used = k;
    MenuPage target = result.path[k - 1];
    uint32_t row = 0;
    bool switched_off = false;
    // Starts at 1 because the first page has no page before it to stop at. For a path A, B, C with
    // C switched off, the target is B, used is 2 and the cursor lands on B's link to C.
    for (uint32_t i = 1; i < k; ++i) {
        if (!option_page_switch_off(result.path[i], reg)) continue;
        target = result.path[i - 1];
        const MenuPage link = result.path[i];
        row = first_row_where(s, target, [&](const MenuItem& it) {
                  return menu_item_links_to_page(it, link);
              }).value_or(0);
        used = i;
        switched_off = true;
        break;
    }
    // The row is looked up by its label because result.row counts table rows, not the rows the
    // page shows. Without a match the cursor goes to the top.
    if (!switched_off && entry.kind != OptionTreeEntry::kPageEntry)
        row = first_row_where(s, target, [&](const MenuItem& it) {
                  return menu_item_label_is(it, entry.label);
              }).value_or(0);
    // In both cases path[used - 1] is the target, so path[used - 2] is the page above it. Going
    // back returns there, with the cursor on the link that leads to the target.
    if (used >= 2) {
        const MenuPage before = result.path[used - 2];
        s.return_page = before;
        s.return_cursor = first_row_where(s, before, [&](const MenuItem& it) {
                              return menu_item_links_to_page(it, target);
                          }).value_or(0);
    } else {
        s.return_page = kNoReturn;
    }
    // Ties return_page to this one page; option_page_location_draw ignores the stored route when
    // another page is shown.
    s.return_child = target;
    // When called from settings_search_key, result refers into s.search_results, so everything
    // needed from it is read before this call. The cursor and first row are set afterwards so that
    // the page change cannot replace them.
    menu_set_page(s, target);
    s.option_cursor = row;
    // Keeps the target at most ten rows below the first one shown: row 15 gives a first row of 5,
    // and rows up to 10 leave the page at its top.
    s.option_first_row = row > 10 ? row - 10 : 0;
    if (target == 3) out.push_back(MenuAction::command("_vid_menu\n"));
    out.push_back(MenuAction::sound(kSoundEnter));
}

bool result_dimmed(const OptionTreeEntry& e, const zcore::CvarRegistry& reg) {
    const uint32_t k = path_depth(e.path);
    for (uint32_t i = 1; i < k; ++i)
        if (option_page_switch_off(e.path[i], reg)) return true;
    // A submenu entry's path ends at the page that contains the link, so the page it leads to
    // needs a test of its own.
    return e.kind == static_cast<uint8_t>(MenuItemKind::Submenu) &&
           option_page_switch_off(static_cast<MenuPage>(e.item.number), reg);
}

} // namespace

// Brings the query into the same form as the labels, keywords and titles it is compared with;
// search_match expects its query to have been through this.
std::string search_normalise(std::string_view text) {
    return fold(zui::uni_trim(text));
}

// Despite the name there is no score and no tolerance for typing errors: it tells whether some
// word of the text begins with the given one. "sens" is found in "mouse sensitivity", "ouse" is
// not. Both sides must already be folded.
bool fuzzy_match_score(std::string_view text, std::string_view word) {
    bool found = false;
    for_each_word(text, [&](std::string_view w) { return found = w.starts_with(word); });
    return found;
}

// True if the query occurs in the text as it stands, or can be split into pieces that each begin a
// word, in order. "fov" and "fiv" both match "field of view"; "fld" does not, as its l neither
// follows the f directly nor begins a word.
bool search_acronym_match(std::string_view query, std::string_view text) {
    if (text.find(query) != std::string_view::npos) return true;
    const auto q = codepoints_from_utf8(query), t = codepoints_from_utf8(text);
    const std::size_t n = q.size(), m = t.size();
    if (n == 0 || m == 0) return false;
    std::vector<uint8_t> starts(m);
    for (std::size_t j = 0; j < m; ++j) starts[j] = j == 0 || !is_word_char(t[j - 1]);
    // ok[j]: query characters i.. match with character i at text position j. Row i is built from row i + 1
    // and the suffix "some word start at or after j works" of that row, so the whole walk is O(n x m)
    // where trying every choice would be exponential.
    std::vector<uint8_t> ok(m), next(m), later(m + 1);
    // The last query character may match at any position; what may come before it is decided row
    // by row below.
    for (std::size_t j = 0; j < m; ++j) next[j] = t[j] == q[n - 1];
    for (std::size_t i = n - 1; i-- > 0;) {
        later[m] = 0;
        // Filled from the end so that later[j] covers j and everything after it; the extra slot at
        // m is the empty case.
        for (std::size_t j = m; j-- > 0;) later[j] = later[j + 1] || (starts[j] && next[j]);
        for (std::size_t j = 0; j < m; ++j)
            ok[j] = t[j] == q[i] && j + 1 < m && (next[j + 1] || later[j + 1]);
        // After the swap next holds the newest row, so after the loop it is the row for the first
        // query character, even when the query has one character and the loop never ran.
        std::swap(ok, next);
    }
    for (std::size_t j = 0; j < m; ++j)
        if (starts[j] && next[j]) return true;
    return false;
}

// Builds the whole title table for this one call; ranked_search makes it once and shares it
// between entries.
std::optional<SearchScore> search_match(const OptionTreeEntry& e, std::string_view q) {
    return search_match_titled(e, q, folded_titles());
}

// Each query word gets 3 for a hit in the label, 2 in the keywords or 1 in a page title on the
// path, and the weakest word weighs most. For "mouse sens", a label with both words gives 3 *
// 10000 + 6 * 100 = 30600, while "Sensitivity" on a page titled "Mouse" gives 1 * 10000 + 4 * 100
// = 10400. A positive fuzzy score is added on top.
static std::optional<SearchScore> search_match_titled(const OptionTreeEntry& e, std::string_view q,
                                                      const FoldedTitles& table) {
    const std::string t = fold(zcore::tr(e.label)), english = fold(e.label), k = fold(search_keywords(e));
    std::vector<std::string_view> titles;
    for (uint8_t p : e.path) {
        // Slots beyond the title table are skipped, which keeps the index in bounds.
        if (p >= table.size()) continue;
        titles.push_back(table[p][0]);
        titles.push_back(table[p][1]);
    }
    // Starts at the highest level so that the first word can only lower it; total stays 0 when the
    // query contains no word at all.
    int32_t total = 0, smallest = 3;
    for_each_word(q, [&](std::string_view w) {
        int32_t level = 0;
        if (fuzzy_match_score(t, w) || fuzzy_match_score(english, w))
            level = 3;
        else if (fuzzy_match_score(k, w))
            level = 2;
        else if (std::any_of(titles.begin(), titles.end(),
                             [&](const auto& p) { return fuzzy_match_score(p, w); }))
            level = 1;
        // One word without a hit rules out the word score, so the walk stops there and only the
        // abbreviation test below can still accept the entry.
        if (level == 0) {
            smallest = 0;
            return true;
        }
        total += level;
        smallest = std::min(smallest, level);
        return false;
    });
    // The translated label is tried first and the stored one second, so English terms still work
    // in another language.
    zcore::FuzzyMatch whole = zcore::fuzzy_match(q, t);
    if (!whole.matched) whole = zcore::fuzzy_match(q, english);
    const uint32_t depth = path_depth(e.path);
    if (smallest >= 1 && total >= 1)
        return SearchScore{depth, smallest * 10000 + total * 100 +
                                      (whole.matched && whole.score > 0 ? whole.score : 0)};
    // Abbreviations count only for a query without spaces and of two or more characters, since a
    // single letter would match far too much. Their score carries none of the level terms.
    if (whole.matched && q.find(' ') == std::string_view::npos && codepoints_from_utf8(q).size() >= 2 &&
        (search_acronym_match(q, t) || search_acronym_match(q, english)))
        return SearchScore{depth, whole.score};
    return std::nullopt;
}

// The same ranking as the on-screen search, but with no menu state read or changed.
std::vector<OptionTreeEntry> settings_search(std::string_view query, bool addon_table) {
    std::vector<OptionTreeEntry> out;
    for (auto& r : ranked_search(query, addon_table)) out.push_back(std::move(r.entry));
    return out;
}

// r.addon_table must be the value the search ran with, as it selects the table that r.row was
// counted in. A row past the end gives an entry with only its path set.
OptionTreeEntry search_result_entry(const SearchResult& r) {
    OptionTreeEntry e;
    e.path = r.path;
    const MenuPage page = last_page(r.path);
    if (r.row == kSearchPageEntry) {
        e.label = menu_page_title(page);
        return e;
    }
    const auto table = menu_page_items(page, r.addon_table);
    if (r.row >= table.size()) return e;
    e.item = table[r.row];
    e.kind = static_cast<uint8_t>(e.item.kind);
    e.label = menu_item_label(e.item).value_or(std::string_view{});
    return e;
}

void settings_search_add_char(MenuState& s, char c) {
    // Only printable ASCII is accepted; at the length limit, or for other characters, the query
    // and its results stay as they are.
    if (s.search_query.size() >= kSearchQueryMax || c < 32 || c > 126) return;
    s.search_query.push_back(c);
    run_search(s);
}

void settings_search_backspace(MenuState& s) {
    if (!s.search_query.empty()) {
        // Steps back over UTF-8 continuation bytes so that a whole character goes: for a two-byte
        // letter, at moves from its second byte to its first.
        std::size_t at = s.search_query.size() - 1;
        while (at > 0 && (static_cast<unsigned char>(s.search_query[at]) & 0xC0) == 0x80) --at;
        s.search_query.resize(at);
    }
    run_search(s);
}

// Returns true when the key has been used up and the caller should not handle it. Printable keys,
// the space included, are typed into the query and so never act as commands here.
bool settings_search_key(MenuState& s, int32_t key, const zcore::CvarRegistry& reg, MenuActions& out) {
    if (s.page != kPageOptionsRoot) return false;
    if (key == keys::ESCAPE || key == keys::MOUSE2 || key == keys::BBUTTON) {
        // The first press clears the query; with nothing to clear, the key falls through to the
        // blank test below, which can give it back to the caller.
        if (!s.search_query.empty()) {
            s.search_query.clear();
            s.search_results.clear();
            s.search_cursor = s.search_scroll = 0;
            out.push_back(MenuAction::sound(kSoundBack));
            return true;
        }
    } else if (key == keys::BACKSPACE) {
        if (!s.search_query.empty()) {
            settings_search_backspace(s);
            return true;
        }
    } else if (key == keys::YBUTTON) {
        osk_open(s);
        out.push_back(MenuAction::sound(kSoundEnter));
        return true;
    } else if (key >= 32 && key <= 126) {
        settings_search_add_char(s, static_cast<char>(key));
        return true;
    }
    // With a blank query the remaining keys belong to the page itself. Otherwise they are all
    // taken, even when there are no results, so the page behind the list does not react.
    if (blank(s.search_query)) return false;
    const auto n = static_cast<uint32_t>(s.search_results.size());
    if (n == 0) return true;
    uint32_t& c = s.search_cursor;
    const bool up = key == keys::UPARROW || key == keys::DPAD_UP,
               down = key == keys::DOWNARROW || key == keys::DPAD_DOWN;
    if (up || down || key == keys::PGDN || key == keys::PGUP) {
        // Brings the cursor in range before stepping; up and down then wrap around, while the page
        // keys stop at the ends.
        c = std::min(c, n - 1);
        if (up) c = (c + n - 1) % n;
        if (down) c = (c + 1) % n;
        if (key == keys::PGDN) c = std::min(c + 13, n - 1);
        if (key == keys::PGUP) c = c > 13 ? c - 13 : 0;
        // Moves the window only as far as needed to bring the cursor back inside it, at its first
        // or its last row.
        if (c < s.search_scroll)
            s.search_scroll = c;
        else if (c >= s.search_scroll + kSearchRowsShown)
            s.search_scroll = c - (kSearchRowsShown - 1);
        out.push_back(MenuAction::sound(kSoundMove));
        return true;
    }
    if (key == keys::ENTER || key == keys::KP_ENTER || key == keys::MOUSE1 || key == keys::ABUTTON)
        open_result(s, s.search_results[std::min(c, n - 1)], reg, out);
    return true;
}

void search_field_draw(const MenuState& s, zui::DrawContext& ctx, double time) {
    zui::draw_fill(ctx, 136, 46, 368, 12, zui::Rgba{0, 0, 0, 0.8f});
    zui::draw_rect_outline(ctx, 136, 46, 368, 12, MENU_FRAME);
    float x = 142;
    if (s.gamepad_hints) x = 139 + zui::draw_glyph_badge(menu_glyphs(s), ctx, 139, 47, keys::YBUTTON, 10) + 3;
    if (s.search_query.empty()) {
        zui::draw_text(ctx, x, 48, zcore::tr("Type to search settings..."), kTextSize, MENU_DIM);
        return;
    }
    std::string_view shown = s.search_query;
    // The field ends at 504; the 10 kept free leaves space for the caret.
    const float room = std::max(504 - x - 10, 20.0f);
    // Drops whole characters from the front until the rest fits, so the end being typed stays
    // visible.
    while (!shown.empty() && width_of(ctx, shown) > room) {
        std::size_t pos = 0;
        zcore::utf8_next(shown, pos);
        shown.remove_prefix(pos);
    }
    const float w = zui::draw_text(ctx, x, 48, shown, kTextSize, MENU_TEXT);
    // The caret shows in even quarter seconds: at 1.1 s the value is 4 and it is drawn, at 1.3 s
    // it is 5 and it is not.
    const double blink = std::floor(time * 4);
    if (std::isfinite(blink) && std::fmod(blink, 2.0) == 0)
        zui::draw_fill(ctx, x + 1 + w, 48, 1, 8, MENU_TEXT);
}

void search_results_draw(const MenuState& s, zui::DrawContext& ctx, const zcore::CvarRegistry& reg) {
    const auto big_n = static_cast<uint32_t>(s.search_results.size());
    // An empty result still takes one row, which holds the message.
    const uint32_t n = big_n == 0 ? 1 : std::min(big_n, kSearchRowsShown);
    option_list_frame(ctx, 64, n);
    if (big_n == 0) {
        const std::string t = zcore::tr("No matching settings");
        zui::draw_text(ctx, 320 - width_of(ctx, t) / 2, 66, t, kTextSize, MENU_DIM);
        return;
    }
    // The state is const here, so a scroll past the end is limited for drawing only; big_n - n
    // cannot wrap because n is at most big_n.
    const uint32_t scroll = std::min(s.search_scroll, big_n - n);
    const uint32_t shown_row = s.search_cursor < scroll ? 0 : s.search_cursor - scroll;
    option_row_highlight(ctx, 64 + 12 * static_cast<float>(shown_row));
    for (uint32_t j = 0; j < n && scroll + j < big_n; ++j) {
        const float y = 66 + 12 * static_cast<float>(j);
        const OptionTreeEntry e = search_result_entry(s.search_results[scroll + j]);
        const bool page_like =
            e.kind == OptionTreeEntry::kPageEntry || e.kind == static_cast<uint8_t>(MenuItemKind::Submenu);
        // Being switched off outranks being a page, so a dimmed link does not get the accent
        // colour.
        const zui::Rgba colour = result_dimmed(e, reg) ? MENU_DIM : page_like ? MENU_ACCENT : MENU_TEXT;
        const std::string label = zcore::tr(e.label);
        // Labels end at 304 and locations begin at 320, so the two columns meet around a fixed
        // gap.
        zui::draw_text(ctx, 304 - width_of(ctx, label), y, label, kTextSize, colour);
        if (e.kind == OptionTreeEntry::kPageEntry) {
            zui::draw_shape(ctx, 320, y + 1, 7, 7, kTriangle, colour);
            continue;
        }
        std::vector<std::string> titles;
        for (uint8_t p : e.path)
            if (p != 255) titles.emplace_back(menu_page_title(p));
        location_line_draw(ctx, 320, y, titles, 174, MENU_DIM);
    }
    if (big_n > n) {
        const float track = 12 * static_cast<float>(n);
        // The thumb's share of the track is the shown share of the results, but at least 8 long.
        // With 10 of 40 shown the track is 120 and the thumb 30; a scroll of 15 out of 30 puts it
        // 45 down.
        const float h = std::max(track * static_cast<float>(n) / static_cast<float>(big_n), 8.0f);
        zui::draw_fill(ctx, 499, 64, 3, track, zui::Rgba{1, 1, 1, 0.12f});
        zui::draw_fill(ctx, 499,
                       64 + (track - h) * static_cast<float>(scroll) / static_cast<float>(big_n - n), 3, h,
                       zui::Rgba{0.85f, 0.65f, 0.30f, 0.9f});
    }
}

// Draws a page path with arrows between the titles, dropping titles from the front when it is too
// wide. It translates the titles itself, so callers pass them as stored.
void location_line_draw(zui::DrawContext& ctx, float x, float y, const std::vector<std::string>& items,
                        float max_width, const zui::Rgba& last) {
    if (items.empty()) return;
    std::vector<std::string> shown;
    std::vector<float> widths;
    for (const auto& item : items) {
        shown.push_back(zcore::tr(item));
        widths.push_back(width_of(ctx, shown.back()));
    }
    const std::size_t count = items.size();
    const float e = width_of(ctx, kEllipsis);
    // If not even the last title fits, it is still drawn, after the ellipsis when there are
    // others, and may run past max_width.
    std::size_t d = count - 1;
    for (std::size_t drop = 0; drop < count; ++drop) {
        // Each separator takes 13: a gap of 4, an arrow of 5 and another gap of 4. Titles 60, 50
        // and 40 wide need 176, too much for 174; without the first, and with an ellipsis 9 wide,
        // they need 125.
        float w = 13 * static_cast<float>(count - drop - 1) + (drop > 0 ? e + 13 : 0);
        for (std::size_t i = drop; i < count; ++i) w += widths[i];
        if (w <= max_width) {
            d = drop;
            break;
        }
    }
    if (d > 0) {
        zui::draw_text(ctx, x, y, kEllipsis, kTextSize, MENU_DIM);
        zui::draw_shape(ctx, x + e + 4, y + 2, 5, 5, kTriangle, MENU_DIM);
        x += e + 13;
    }
    for (std::size_t i = d; i < count; ++i) {
        zui::draw_text(ctx, x, y, shown[i], kTextSize, i + 1 == count ? last : MENU_DIM);
        if (i + 1 < count) zui::draw_shape(ctx, x + widths[i] + 4, y + 2, 5, 5, kTriangle, MENU_DIM);
        x += widths[i] + 13;
    }
}

void option_page_location_draw(const MenuState& s, zui::DrawContext& ctx, MenuPage page) {
    if (!menu_is_option_page(page)) return;
    std::vector<MenuPage> chain{page};
    std::optional<MenuPage> up;
    // The route the player really took wins over the fixed parent, but only if it was recorded for
    // this very page.
    if (s.return_page != kNoReturn && s.return_child == page && menu_is_option_page(s.return_page))
        up = s.return_page;
    else if (auto p = option_page_parent(page))
        up = p->parent;
    // Stops at a page already in the chain, as recorded and fixed parents together could otherwise
    // form an endless loop.
    while (up && std::find(chain.begin(), chain.end(), *up) == chain.end()) {
        chain.push_back(*up);
        const auto p = option_page_parent(*up);
        up = p ? std::optional<MenuPage>(p->parent) : std::nullopt;
    }
    std::vector<std::string> items;
    const MenuPage top = chain.back();
    if (top <= 5 || top == 9 || top == 10 || top == 46)
        items.emplace_back("Options");
    else if (top == 49)
        items.emplace_back("Demos");
    else if (top >= 50 && top <= 52)
        items.emplace_back("Multiplayer");
    // The chain was gathered from the page upwards, so it is read backwards to put the top page
    // first.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) items.emplace_back(menu_page_title(*it));
    // Uses the same 13 per separator as location_line_draw, or the line would sit off centre.
    // There is at least one item, the page itself, so size() - 1 cannot wrap.
    float w = 13 * static_cast<float>(items.size() - 1);
    for (const auto& item : items) w += width_of(ctx, zcore::tr(item));
    w = std::min(w, 600.0f);
    const float x = std::max(page == 1 ? 304 - w : 320 - w / 2, 20.0f);
    location_line_draw(ctx, x, 56, items, 600, MENU_ACCENT);
}

} // namespace zorva::menu
