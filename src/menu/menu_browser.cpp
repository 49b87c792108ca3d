/*
 * Runs the server browser: it turns keys, clicks and pointer moves into list changes and queued
 * commands, and takes in search results. Two lists, one per tab, each hold their entries, a filter
 * and the visible rows, which are indexes into the entries; the selection is in turn an index into
 * the visible rows. Whatever changes the entries or the filter must therefore rebuild the visible
 * rows before they are read again. The rebuild helpers do this and finish in server_list_window,
 * which brings selection and scroll back into range. An open filter panel takes over the keys and
 * the pointer until it closes.
 */
#include "src/menu/menu_browser.h"

#include "src/menu/menu_buttons.h"
#include "src/menu/menu_input.h"
#include "src/menu/text_fields.h"

#include "zcore/ascii.h"
#include "zcore/game_text.h"
#include "zui/unicode.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace zorva::menu {

namespace {

constexpr int32_t kF2 = 136, kF3 = 137, kF5 = 139, kPageDown = 149, kPageUp = 150, kRThumb = 210,
                  kLTrigger = 221, kRTrigger = 222;

// Right and bottom edges are excluded, so rows that touch each other never both match a point.
bool in_rect(float px, float py, float x, float y, float w, float h) {
    return x <= px && px < x + w && y <= py && py < y + h;
}

void sound(MenuActions& out, std::string_view name) {
    out.push_back(MenuAction::sound(name));
}

// Masking the tab keeps the index within the two lists whatever value it holds.
ServerBrowserList& current(MenuState& s) {
    return s.server_browser.lists[s.server_browser.tab & 1];
}
const ServerBrowserList& current(const MenuState& s) {
    return s.server_browser.lists[s.server_browser.tab & 1];
}

// Returns a copy of the address, which stays usable after the entries are replaced. It is the raw
// stored text, for finding the row again; commands use server_browser_selected_address.
std::optional<std::string> selected_stored_address(const ServerBrowserList& l) {
    if (l.selection >= l.visible.size()) return std::nullopt;
    return l.entries[l.visible[l.selection]].address;
}

// The visible rows rebuilt with the selection on the server noted before (its address byte for byte);
// it stays where it was when that server is gone.
void rebuild_at(ServerBrowserList& l, const std::optional<std::string>& noted) {
    l.visible = zclient::browser_visible_rows(l.filter, l.entries);
    if (noted)
        for (std::size_t i = 0; i < l.visible.size(); ++i)
            if (l.entries[l.visible[i]].address == *noted) {
                l.selection = i;
                break;
            }
    // The new row set may be shorter than the old selection, so the window is fixed even when the
    // noted server wasn't found.
    server_list_window(l);
}

// The address is read as an argument, before rebuild_at overwrites the visible rows it is looked
// up through.
void rebuild_keeping(ServerBrowserList& l) {
    rebuild_at(l, selected_stored_address(l));
}

// For changes of filter or search text, where the old position says little about the new rows.
void rebuild_from_top(ServerBrowserList& l) {
    l.selection = 0;
    l.scroll = 0;
    l.visible = zclient::browser_visible_rows(l.filter, l.entries);
    server_list_window(l);
}

void marks_renew(std::vector<zclient::ServerListEntry>& entries, const zclient::FavouriteServers& saved) {
    for (auto& e : entries) {
        // Both marks are assigned, not just set, so a server taken off a saved list loses its
        // mark.
        e.is_favourite = zclient::server_list_find(saved.favourites, e.address);
        e.is_recent = zclient::server_list_find(saved.recents, e.address);
    }
}

// Text that can sit in a command line: one word with nothing that ends the line or the command.
bool command_safe(std::string_view text) {
    // The loop has no step of its own; utf8_next moves pos past each character. Empty text passes,
    // so callers test for that themselves.
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = zcore::utf8_next(text, pos);
        if (c == ';' || c == '"' || c < 32 || (c >= 127 && c <= 159) || zui::uni_is_white_space(c))
            return false;
    }
    return true;
}

struct Thumb {
    float top = 0, height = 0;
};
// Gives no thumb when all rows fit, which also keeps the division below from hitting zero. With 24
// rows the height is 2160 / 24 = 90; at the last scroll position the top is 90 + 104 = 194, so the
// thumb ends at 284, the bottom of the track. The height stops shrinking at 8.
std::optional<Thumb> thumb(const ServerBrowserList& l) {
    const std::size_t n = l.visible.size();
    if (n <= kBrowserRows) return std::nullopt;
    const float h = std::max(2160.0f / static_cast<float>(n), 8.0f);
    return Thumb{(180 - h) * static_cast<float>(l.scroll) / static_cast<float>(n - kBrowserRows) + 104, h};
}

void refresh(MenuState& s, MenuActions& out) {
    const ServerBrowserList& l = current(s);
    // A running search isn't started twice; the request is dropped without a sound.
    if (l.search == BrowserSearch::searching) return;
    out.push_back(MenuAction::command(s.server_browser.tab == 0 ? "slist\n" : "slist_internet\n"));
    sound(out, kSoundEnter);
}

void set_tab(MenuState& s, uint8_t tab, MenuActions& out) {
    ServerBrowserState& b = s.server_browser;
    if (tab == b.tab) return;
    // The tab has to change before current() is called, since that picks the list whose search
    // state is tested.
    b.tab = tab;
    b.scroll_drag = false;
    const BrowserSearch search = current(s).search;
    // A list that has finished or is still searching is shown as it stands; only an idle or failed
    // one starts a search.
    if (search == BrowserSearch::idle || search == BrowserSearch::failed) refresh(s, out);
    sound(out, kSoundMove);
}

void cycle_sort(MenuState& s, MenuActions& out) {
    ServerBrowserList& l = current(s);
    // The order runs 0 to 3 and wraps, and the selection follows its server to the new row.
    l.filter.sort = static_cast<uint8_t>((l.filter.sort + 1) % 4);
    rebuild_keeping(l);
    sound(out, kSoundMove);
}

void toggle_favourite(MenuState& s, MenuActions& out) {
    const auto address = server_browser_selected_address(s);
    if (!address) return;
    // Only the command is queued. The marks in the lists change when server_browser_refilter is
    // given the saved lists.
    out.push_back(MenuAction::command(fmt::format("server_fav \"{}\"\n", *address)));
    sound(out, kSoundEnter);
}

void connect(MenuState& s, zcore::CvarRegistry& reg, MenuActions& out) {
    const auto address = server_browser_selected_address(s);
    if (!address) return;
    // The cvar is written before the page action because the call itself carries no address.
    if (const auto index = zcore::cvar_find(reg, "_mp_address")) zcore::cvar_set_index(reg, *index, *address);
    menu_page_action(s, 0, reg, out); // the Join Game page's join: closes the menu, queues "connect"
}

void open_filters(MenuState& s, MenuActions& out) {
    ServerBrowserState& b = s.server_browser;
    if (b.tab != 1) return;
    b.filters_open = true;
    b.filter_cursor = 0;
    b.scroll_drag = false;
    sound(out, kSoundEnter);
}

// Works in two stages: the first press clears typed search text, and only with none left does the
// next one leave the page.
void escape(MenuState& s, MenuActions& out) {
    ServerBrowserList& l = current(s);
    s.server_browser.scroll_drag = false;
    if (!l.filter.search.empty()) {
        l.filter.search.clear();
        rebuild_from_top(l);
    } else {
        s.page = 50; // the Join Game page, directly
    }
    sound(out, kSoundBack);
}

// With to_end set, only the sign of delta matters: negative goes to the first row, otherwise to
// the last. The sum is signed, so moving up from row 0 gives -1 and clamps to 0 instead of
// wrapping.
void move_selection(ServerBrowserList& l, int64_t delta, bool to_end, MenuActions& out) {
    const std::size_t n = l.visible.size();
    if (n == 0) return;
    const std::size_t before = l.selection;
    int64_t target =
        to_end ? (delta < 0 ? 0 : static_cast<int64_t>(n) - 1) : static_cast<int64_t>(l.selection) + delta;
    target = std::clamp<int64_t>(target, 0, static_cast<int64_t>(n) - 1);
    l.selection = static_cast<std::size_t>(target);
    server_list_window(l);
    if (l.selection != before) sound(out, kSoundMove);
}

void change_filter(ServerBrowserList& l, std::size_t row, int direction, MenuActions& out) {
    const FilterOptions o = server_filter_options(row, l);
    const auto k = static_cast<int64_t>(o.labels.size());
    // The remainder is taken twice because it can be negative in C++: from option 0 of 7, a step
    // of -1 gives (-1 + 7) % 7 = 6. Every row has at least its "All" label, so k is never zero.
    const auto next = static_cast<std::size_t>(((static_cast<int64_t>(o.current) + direction) % k + k) % k);
    zclient::ServerFilter& f = l.filter;
    switch (row) {
    case 0:
        // Options 1 to 5 are limits in steps of 50, so option 3 stores rule 1 with max_ping 150.
        // Option 6 is rule 2, for unknown pings, and carries no limit.
        f.ping_rule = next == 0 ? 0 : (next == 6 ? 2 : 1);
        f.max_ping = next >= 1 && next <= 5 ? static_cast<uint32_t>(50 * next) : 0;
        break;
    case 1:
        f.protocol_rule = static_cast<uint8_t>(next);
        break;
    case 2:
        f.players_rule = static_cast<uint8_t>(next);
        break;
    case 3:
        f.mode_rule = static_cast<uint8_t>(next);
        break;
    case 4:
        // The game is stored as its label text, not its position, since the label list changes
        // with the entries.
        f.game = next == 0 ? std::string() : o.labels[next];
        break;
    default:
        f.list_rule = static_cast<uint8_t>(next);
        break;
    }
    rebuild_from_top(l);
    sound(out, kSoundBack);
}

void reset_filters(ServerBrowserList& l, MenuActions& out) {
    zclient::ServerFilter& f = l.filter;
    // The typed text and the order stay.
    f.game.clear();
    f.ping_rule = 0;
    f.max_ping = 0;
    f.list_rule = f.protocol_rule = f.mode_rule = f.players_rule = 0;
    rebuild_from_top(l);
    sound(out, kSoundBack);
}

void panel_key(MenuState& s, int32_t key, MenuActions& out) {
    ServerBrowserState& b = s.server_browser;
    ServerBrowserList& l = current(s);
    switch (key) {
    case keys::MOUSE2:
    case keys::BBUTTON:
    case kLTrigger:
    case keys::ESCAPE:
    case kF2:
        b.filters_open = false;
        return sound(out, kSoundBack);
    case keys::ENTER:
    case keys::KP_ENTER:
    case keys::ABUTTON:
        if (b.filter_cursor < 6) return change_filter(l, b.filter_cursor, 1, out);
        return reset_filters(l, out);
    case keys::UPARROW:
    case keys::DPAD_UP:
        // Adding 6 modulo 7 steps back by one without going below zero: 0 becomes 6, the reset
        // button after the six filter rows.
        b.filter_cursor = (b.filter_cursor + 6) % 7;
        return sound(out, kSoundMove);
    case keys::DOWNARROW:
    case keys::DPAD_DOWN:
        b.filter_cursor = (b.filter_cursor + 1) % 7;
        return sound(out, kSoundMove);
    case keys::LEFTARROW:
    case keys::DPAD_LEFT:
    case keys::RIGHTARROW:
    case keys::DPAD_RIGHT:
        if (b.filter_cursor < 6)
            change_filter(l, b.filter_cursor, key == keys::LEFTARROW || key == keys::DPAD_LEFT ? -1 : 1, out);
        return;
    case keys::MOUSE1: {
        if (!s.pointer_known) return;
        if (in_rect(s.pointer_x, s.pointer_y, 174, 233, 60, 16)) {
            b.filters_open = false;
            return sound(out, kSoundBack);
        }
        const auto hit = server_filter_hit_test(s.pointer_x, s.pointer_y);
        if (!hit) return;
        b.filter_cursor = hit->row;
        if (hit->row < 6) return change_filter(l, hit->row, hit->direction, out);
        return reset_filters(l, out);
    }
    default:
        return;
    }
}

// A click on a row only selects it; joining takes Connect or Enter.
void click(MenuState& s, zcore::CvarRegistry& reg, MenuActions& out) {
    if (!s.pointer_known) return;
    const float x = s.pointer_x, y = s.pointer_y;
    ServerBrowserState& b = s.server_browser;
    ServerBrowserList& l = current(s);
    // The areas are tested in turn and the first match returns, so a click causes one action at
    // most.
    if (in_rect(x, y, 48, 318, 60, 16)) return escape(s, out);
    if (in_rect(x, y, 48, 44, 92, 16)) return set_tab(s, 0, out);
    if (in_rect(x, y, 144, 44, 92, 16)) return set_tab(s, 1, out);
    if (in_rect(x, y, 510, 44, 82, 16)) return refresh(s, out);
    if (in_rect(x, y, 472, 66, 120, 12)) return cycle_sort(s, out);
    if (b.tab == 1 && in_rect(x, y, 422, 44, 84, 16)) return open_filters(s, out);
    if (in_rect(x, y, 391, 318, 116, 16)) return toggle_favourite(s, out);
    if (in_rect(x, y, 511, 318, 81, 16)) return connect(s, reg, out);
    if (in_rect(x, y, 582, 104, 10, 180)) {
        if (const auto t = thumb(l)) {
            // A press on the thumb keeps the point it was gripped at, so the list doesn't jump. A
            // press elsewhere on the track grips the middle, which centres the thumb on the
            // pointer as far as the track allows.
            b.scroll_grab = y >= t->top && y < t->top + t->height ? y - t->top : t->height / 2;
            b.scroll_drag = true;
            server_list_scrollbar_drag(l, y, b.scroll_grab);
            return;
        }
    }
    if (in_rect(x, y, 50, 104, 531, 180)) {
        // Rows are 15 high from y = 104, so y = 150 gives floor(46 / 15) = 3, the fourth row
        // shown. The test below rejects the empty space under a short list.
        const std::size_t row = l.scroll + static_cast<std::size_t>(std::floor((y - 104) / 15));
        if (row >= l.visible.size()) return;
        l.selection = row;
        server_list_window(l);
        sound(out, kSoundMove);
    }
}

} // namespace

// The view may point into the entry's own string, so it must not outlive the entry.
std::string_view server_entry_game(const zclient::ServerListEntry& e) {
    if (!e.game.empty()) return e.game;
    return e.protocol == 1 ? "zw" : "kx1";
}

// The prefix is stripped first and put back only for protocol 1, so an address stored with it
// doesn't get it twice.
std::string server_address_text(const zclient::ServerListEntry& e) {
    std::string_view a = e.address;
    if (a.starts_with("zw://")) a.remove_prefix(5);
    return e.protocol == 1 ? fmt::format("zw://{}", a) : std::string(a);
}

// Gives nothing when no row is selected or the address can't stand as one word in a command line.
// Connecting and toggling a favourite both go through this check.
std::optional<std::string> server_browser_selected_address(const MenuState& s) {
    const ServerBrowserList& l = current(s);
    if (l.selection >= l.visible.size()) return std::nullopt;
    std::string text = server_address_text(l.entries[l.visible[l.selection]]);
    if (text.empty() || !command_safe(text)) return std::nullopt;
    return text;
}

// Clamps the selection to the rows and then moves the scroll as little as needed to show it. With
// a page of 12, 30 rows, selection 20 and scroll 0, low is 20 - 11 = 9, so rows 9 to 20 are shown.
// An empty list ends with both at 0.
void server_list_window(ServerBrowserList& l) {
    const std::size_t n = l.visible.size();
    l.selection = std::min(l.selection, n > 0 ? n - 1 : 0);
    const std::size_t last_first = n > kBrowserRows ? n - kBrowserRows : 0;
    const std::size_t low = l.selection >= kBrowserRows - 1 ? l.selection - (kBrowserRows - 1) : 0;
    l.scroll = std::max(low, std::min({l.scroll, last_first, l.selection}));
}

void server_list_rebuild(ServerBrowserList& l) {
    rebuild_keeping(l);
}

// The reverse of thumb(): with a thumb 90 high and a last scroll position of 12, y - grab = 149
// gives (149 - 104) / 90 = 0.5 and so scroll 6.
void server_list_scrollbar_drag(ServerBrowserList& l, float y, float grab) {
    const auto t = thumb(l);
    // A NaN would pass through the clamp and reach the cast to an integer, which is undefined.
    // Having a thumb also means there are more rows than a page, so the subtraction below can't
    // wrap.
    if (!t || !std::isfinite(y) || !std::isfinite(grab)) return;
    const std::size_t last_first = l.visible.size() - kBrowserRows;
    const float f = std::clamp((y - grab - 104) / (180 - t->height), 0.0f, 1.0f);
    const auto first =
        std::min(static_cast<std::size_t>(std::round(static_cast<float>(last_first) * f)), last_first);
    l.scroll = first;
    // Here the selection follows the scroll, the opposite of server_list_window, so the next
    // window update doesn't pull the view back.
    l.selection = std::clamp(l.selection, first, first + kBrowserRows - 1);
}

FilterOptions server_filter_options(std::size_t row, const ServerBrowserList& l) {
    const zclient::ServerFilter& f = l.filter;
    FilterOptions o;
    switch (row) {
    case 0:
        o.labels = {"All", "<50 ms", "<100 ms", "<150 ms", "<200 ms", "<250 ms", "Unknown"};
        if (f.ping_rule == 1)
            o.current = f.max_ping % 50 == 0 && f.max_ping >= 50 && f.max_ping <= 250 ? f.max_ping / 50 : 0;
        else
            o.current = f.ping_rule == 0 ? 0 : 6;
        break;
    case 1:
        o.labels = {"All", "NetZorva", "ZorvaWorld", "PXF / VB"};
        o.current = f.protocol_rule;
        break;
    case 2:
        o.labels = {"All", "Empty", "Populated", "Open slots", "Full"};
        o.current = f.players_rule;
        break;
    case 3:
        o.labels = {"All", "Deathmatch", "Co-op", "Teamplay"};
        o.current = f.mode_rule;
        break;
    case 4: {
        std::vector<std::string> dirs;
        for (const auto& e : l.entries) dirs.emplace_back(server_entry_game(e));
        // The chosen game stays on offer even when no entry in the list has it any more.
        if (!f.game.empty()) dirs.push_back(f.game);
        // Sorting without regard to case puts spellings of one name side by side for the duplicate
        // test below. Being stable, it keeps the spelling that came first in the entries.
        std::stable_sort(dirs.begin(), dirs.end(), [](const std::string& a, const std::string& b) {
            return zcore::ascii_lower(a) < zcore::ascii_lower(b);
        });
        o.labels = {"All"};
        // Each name is compared only with the last label added. The size test exempts the first
        // name, so a game directory called "all" isn't taken for a repeat of the "All" label.
        for (auto& d : dirs)
            if (o.labels.size() == 1 || !zcore::ascii_iequals(o.labels.back(), d))
                o.labels.push_back(std::move(d));
        for (std::size_t i = 1; i < o.labels.size() && !f.game.empty(); ++i)
            if (zcore::ascii_iequals(o.labels[i], f.game)) {
                o.current = i;
                break;
            }
        break;
    }
    default:
        o.labels = {"All", "Favorites", "Recent"};
        o.current = f.list_rule;
        break;
    }
    // A stored rule beyond the labels is shown as "All", so callers can index labels with current.
    if (o.current >= o.labels.size()) o.current = 0;
    return o;
}

// Filter rows are 17 high from y = 118, so y = 140 falls in row 1. Within a row, x from 321 up to
// 345 steps back; anywhere else, the label included, steps forward. Row 6 is the reset button.
std::optional<FilterHit> server_filter_hit_test(float x, float y) {
    if (in_rect(x, y, 366, 233, 100, 16)) return FilterHit{6, 1};
    for (std::size_t r = 0; r < 6; ++r)
        if (in_rect(x, y, 174, 118 + 17 * static_cast<float>(r), 292, 17))
            return FilterHit{r, x >= 321 && x < 345 ? -1 : 1};
    return std::nullopt;
}

void server_browser_type_char(MenuState& s, char32_t c) {
    ServerBrowserList& l = current(s);
    // Only printable ASCII gets into the search text, one byte per character, which lets backspace
    // remove a single byte.
    if (c < 32 || c > 126 || l.filter.search.size() >= kBrowserTextMax) return;
    l.filter.search += zcore::ascii_lower_char(static_cast<char>(c));
    rebuild_from_top(l);
}

void server_browser_backspace(MenuState& s) {
    ServerBrowserList& l = current(s);
    if (l.filter.search.empty()) return;
    l.filter.search.pop_back();
    rebuild_from_top(l);
}

void server_browser_key(MenuState& s, int32_t key, zcore::CvarRegistry& reg, MenuActions& out) {
    ServerBrowserState& b = s.server_browser;
    // The panel comes first, so typing, tab changes and connecting are out of reach while it is
    // open.
    if (b.filters_open) return panel_key(s, key, out);
    ServerBrowserList& l = current(s);
    switch (key) {
    case keys::TAB:
    case kRTrigger:
        return cycle_sort(s, out);
    case keys::ENTER:
    case keys::KP_ENTER:
    case keys::ABUTTON:
        return connect(s, reg, out);
    case keys::ESCAPE:
    case keys::MOUSE2:
    case keys::BBUTTON:
        return escape(s, out);
    // Taken as a command here, so an asterisk can't be typed into the search text.
    case '*':
    case kF3:
    case kRThumb:
        return toggle_favourite(s, out);
    case keys::BACKSPACE:
        return server_browser_backspace(s);
    case keys::UPARROW:
    case keys::DPAD_UP:
        return move_selection(l, -1, false, out);
    case keys::DOWNARROW:
    case keys::DPAD_DOWN:
        return move_selection(l, 1, false, out);
    case kPageDown:
        return move_selection(l, static_cast<int64_t>(kBrowserRows), false, out);
    case kPageUp:
        return move_selection(l, -static_cast<int64_t>(kBrowserRows), false, out);
    case keys::HOME:
        return move_selection(l, -1, true, out);
    case keys::END:
        return move_selection(l, 1, true, out);
    case keys::LEFTARROW:
    case keys::LSHOULDER:
    case keys::DPAD_LEFT:
        return set_tab(s, 0, out);
    case keys::RIGHTARROW:
    case keys::RSHOULDER:
    case keys::DPAD_RIGHT:
        return set_tab(s, 1, out);
    case kF2:
    case kLTrigger:
        return open_filters(s, out);
    case kF5:
    case keys::XBUTTON:
        return refresh(s, out);
    case keys::MOUSE1:
        return click(s, reg, out);
    case keys::MWHEELUP:
    case keys::MWHEELDOWN: {
        const std::size_t n = l.visible.size();
        const std::size_t last_first = n > kBrowserRows ? n - kBrowserRows : 0;
        // The wheel moves the view by three rows and then pulls the selection into it. The test
        // against 3 stops the unsigned scroll from wrapping: from 2, a step up gives 0.
        l.scroll =
            key == keys::MWHEELUP ? (l.scroll > 3 ? l.scroll - 3 : 0) : std::min(l.scroll + 3, last_first);
        l.scroll = std::min(l.scroll, last_first);
        if (n > 0)
            l.selection = std::clamp(l.selection, l.scroll, std::min(l.scroll + kBrowserRows - 1, n - 1));
        return;
    }
    case keys::YBUTTON:
        osk_open(s);
        return sound(out, kSoundEnter);
    default:
        // Any printable key not claimed above goes into the search text, so a new shortcut on a
        // letter would make that letter impossible to type.
        if (key >= 32 && key <= 126) server_browser_type_char(s, static_cast<char32_t>(key));
        return;
    }
}

// Returns the name of a sound for the caller to play, and only when the pointer enters a different
// filter row, so moving within a row is silent. During a scrollbar drag only y counts.
std::optional<std::string_view> server_browser_pointer_move(MenuState& s, float x, float y) {
    ServerBrowserState& b = s.server_browser;
    if (osk_is_open(s)) return std::nullopt;
    if (b.filters_open) {
        const auto hit = server_filter_hit_test(x, y);
        if (!hit || hit->row == b.filter_cursor) return std::nullopt;
        b.filter_cursor = hit->row;
        return kSoundMove;
    }
    if (b.scroll_drag) server_list_scrollbar_drag(current(s), y, b.scroll_grab);
    return std::nullopt;
}

void server_browser_refilter(MenuState& s, const zclient::FavouriteServers& saved) {
    ServerBrowserList& lan = s.server_browser.lists[0];
    marks_renew(lan.entries, saved);
    rebuild_keeping(lan);
    ServerBrowserList& net = s.server_browser.lists[1];
    // The address is noted before the entries are pruned, since the visible rows may no longer
    // point at the same entries afterwards.
    const auto noted = selected_stored_address(net);
    zclient::browser_prune_and_mark_lists(saved, net.entries);
    rebuild_at(net, noted);
}

void server_browser_take_results(MenuState& s, uint8_t tab, std::vector<zclient::ServerListEntry> found,
                                 BrowserSearch search, const zclient::FavouriteServers& saved) {
    ServerBrowserList& l = s.server_browser.lists[tab & 1];
    // Noted before the old entries are replaced, so the selection can find the same server among
    // the new results.
    const auto noted = selected_stored_address(l);
    l.entries = std::move(found);
    if (tab == 1)
        zclient::browser_prune_and_mark_lists(saved, l.entries);
    else
        marks_renew(l.entries, saved);
    l.search = search;
    rebuild_at(l, noted);
}

std::optional<zclient::ServerListEntry> browser_find_server(const MenuState& s, std::string_view address) {
    auto bare = [](std::string_view a) { return a.starts_with("zw://") ? a.substr(5) : a; };
    for (const auto& l : s.server_browser.lists)
        for (const auto& e : l.entries)
            if (zcore::ascii_iequals(bare(e.address), bare(address))) return e;
    return std::nullopt;
}

} // namespace zorva::menu
