/*
 * Builds, filters, sorts and navigates the two demo lists, saved and automatic, and decides what
 * can be done with the selected demo. demo_folder_list reads a folder, demos_lists_replace takes
 * over the results, and demos_scan_result adds map and length later. The shared state is
 * DemosPage: entries holds the demos, filtered holds indices into them in display order, and
 * cursor and scroll are positions in filtered, kept per tab. After a change of entries, filter or
 * sort, demos_menu_apply_filter must run to bring the rest into line. Selections are carried
 * across such a change by path, since indices do not survive it.
 */
#include "src/menu/menu_demos_list.h"

#include "src/demo/names.h"
#include "zcore/ascii.h"
#include "zcore/fs.h"
#include "zcore/fuzzy_match.h"
#include "zcore/game_text.h"
#include "zcore/list_order.h"
#include "zcore/path.h"
#include "zui/unicode.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>

namespace zorva::menu {

namespace fs = std::filesystem;

namespace {

// Bytes that are no UTF-8 text become U+FFFD.
std::string as_text(std::string_view bytes) {
    // The result is for display and matching; it can differ from the bytes on disk, which is why
    // commands are built from the path instead.
    std::string out;
    for (std::size_t pos = 0; pos < bytes.size();) zcore::utf8_append(out, zcore::utf8_next(bytes, pos));
    return out;
}

uint64_t unix_seconds_of(const fs::path& path) {
    // A file whose time cannot be read, or lies before the Unix epoch, gets 0 and so sorts as the
    // oldest.
    std::error_code ec;
    const auto t = fs::last_write_time(path, ec);
    if (ec) return 0;
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::file_clock::to_sys(t).time_since_epoch())
                       .count();
    return s > 0 ? static_cast<uint64_t>(s) : 0;
}

bool boundary(std::string_view s, std::size_t i) {
    // True where a cut at i would not split a UTF-8 character; the end of the text counts as such
    // a place.
    return i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
}

uint32_t visible_count(const DemosPage& p) {
    return static_cast<uint32_t>(p.filtered[p.tab].size());
}

uint32_t max_scroll(uint32_t count) {
    // The test keeps the unsigned subtraction from wrapping on short lists. With 30 demos and 24
    // rows, the last scroll position is 6.
    return count > kDemosRows ? count - kDemosRows : 0;
}

void keep_cursor_visible(DemosPage& p, uint8_t tab) {
    const auto count = static_cast<uint32_t>(p.filtered[tab].size());
    uint32_t& c = p.cursor[tab];
    uint32_t& s = p.scroll[tab];
    // The order matters: the cursor is first brought into the list, then the scroll into its
    // range, and only then is the window moved to the cursor. With 30 demos, cursor 29 and scroll
    // 0 end in scroll 6.
    c = count == 0 ? 0 : std::min(c, count - 1);
    s = std::min(s, max_scroll(count));
    if (c < s)
        s = c;
    else if (c >= s + kDemosRows)
        s = c - (kDemosRows - 1);
}

bool in(float v, float lo, float hi) {
    return v >= lo && v < hi;
}

// The rename action's file text: the folder of an automatic demo, a slash, the file name.
std::string file_text(const DemoListEntry& e) {
    const std::string name = zcore::path_text(e.path.filename());
    return e.automatic ? "autodemos/" + name : name;
}

} // namespace

std::vector<DemoListEntry> demo_folder_list(const fs::path& folder, bool automatic) {
    std::vector<DemoListEntry> out;
    auto items = zcore::list_dir(folder);
    // A folder that cannot be listed gives an empty list, the same as one without demos.
    if (!items) return out;
    for (const auto& item : *items) {
        if (item.is_dir) continue;
        // The extension is compared in lower case, so "X.DEM" is listed too.
        const std::string ext = zcore::ascii_lower(zcore::path_text(item.path.extension()));
        if (ext != ".dem" && ext != ".mvd" && ext != ".zwd") continue;
        DemoListEntry e;
        e.path = item.path;
        e.stem = as_text(zcore::path_text(item.path.stem()));
        e.size = item.size;
        e.modified = unix_seconds_of(item.path);
        e.automatic = automatic;
        if (automatic) {
            // The map is what follows the time stamp and its underscore.
            if (const auto u = e.stem.find('_'); u != std::string::npos) e.map = e.stem.substr(u + 1);
        }
        out.push_back(std::move(e));
    }
    return out;
}

void demos_lists_replace(DemosPage& page, std::vector<DemoListEntry> saved,
                         std::vector<DemoListEntry> automatic, bool autodemo_on) {
    // The selection must be read before entries is replaced, because filtered still points into
    // the old lists.
    const DemosSelection remembered = demos_menu_selected_name(page);
    // Newest first, with equal times settled by name. This order is also the final tie-break of
    // demo_row_less.
    std::stable_sort(saved.begin(), saved.end(), [](const DemoListEntry& a, const DemoListEntry& b) {
        if (a.modified != b.modified) return a.modified > b.modified;
        return a.stem < b.stem;
    });
    // The name of an automatic demo begins with its time stamp, so descending names put the newest
    // first without looking at the file time.
    std::stable_sort(automatic.begin(), automatic.end(),
                     [](const DemoListEntry& a, const DemoListEntry& b) { return a.stem > b.stem; });
    page.entries = {std::move(saved), std::move(automatic)};
    page.autodemo_on = autodemo_on;
    demos_menu_apply_filter(page, remembered);
}

bool demos_scan_result(DemosPage& page, const fs::path& path, std::string map, double length) {
    bool found = false;
    for (auto& list : page.entries)
        for (auto& e : list) {
            if (e.path != path) continue;
            found = true;
            // An automatic demo keeps the map taken from its file name; the scanned one is used
            // only where the name held none.
            if (!e.automatic || !e.map) e.map = map;
            // A negative or non-finite length is stored as 0, not left unset, so the demo shows
            // "0:00" and no longer counts as unknown.
            e.length = std::isfinite(length) && length >= 0 ? length : 0;
        }
    return found;
}

// Only the shape of the stamp is tested: 15 bytes before the underscore with a dash at index 8.
// "abcdefgh-ijklmn_map" becomes "abcd-ef-gh ij:kl  map"; the last two characters of the stamp are
// dropped. A name of another shape is returned unchanged.
std::string demo_entry_title(const DemoListEntry& e) {
    if (!e.automatic) return e.stem;
    const std::string_view s = e.stem;
    const std::size_t u = s.find('_');
    const std::string_view stamp = s.substr(0, u);
    if (stamp.size() != 15 || stamp[8] != '-') return e.stem;
    // The stamp is cut at byte positions, so a name with multi-byte characters across one of them
    // is left as it is.
    for (std::size_t cut : {4u, 6u, 8u, 9u, 11u, 13u})
        if (!boundary(s, cut)) return e.stem;
    const std::string_view rest = u == std::string_view::npos ? std::string_view() : s.substr(u + 1);
    // "{}-{}-{} {}:{}  {}", put together by hand: the filter builds every title at each keystroke.
    std::string t;
    // The fixed part takes 18 bytes: ten from the stamp, three dashes or colons, one blank, two
    // blanks before the rest, and room for the remainder.
    t.reserve(18 + rest.size());
    t.append(s.substr(0, 4)).append(1, '-').append(s.substr(4, 2)).append(1, '-').append(s.substr(6, 2));
    t.append(1, ' ').append(s.substr(9, 2)).append(1, ':').append(s.substr(11, 2)).append("  ").append(rest);
    return t;
}

std::string demo_entry_play_name(const DemoListEntry& e) {
    if (e.automatic) return file_text(e);
    fs::path companion = e.path;
    companion.replace_extension("zsd");
    // The error_code form does not throw; a path that cannot be checked counts as having no
    // companion. The disk is asked at each call, which includes drawing each visible saved row.
    std::error_code ec;
    if (fs::is_regular_file(companion, ec)) return zcore::path_text(companion.filename());
    return zcore::path_text(e.path.filename());
}

bool demo_name_commandable(std::string_view name) {
    if (name.empty()) return false;
    for (std::size_t pos = 0; pos < name.size();) {
        char32_t c = 0;
        const std::size_t len = zcore::utf8_decode(name.substr(pos), c);
        // A quote would end the quoted argument, a semicolon can separate commands and a line
        // break ends one. Bytes that do not decode are refused as well, as is an empty name.
        if (len == 0 || c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == '"' || c == ';') return false;
        pos += len;
    }
    return true;
}

// Gives pairs of index into entries and score, still in list order. A filter of blanks alone
// counts as none and lets every demo through with score 0.
std::vector<std::pair<uint32_t, int32_t>> demos_filter_matches(const DemosPage& page, uint8_t tab) {
    const std::string_view filter = zui::uni_trim(page.filter);
    const auto& list = page.entries[tab & 1];
    std::vector<std::pair<uint32_t, int32_t>> out;
    for (uint32_t i = 0; i < list.size(); ++i) {
        if (filter.empty()) {
            out.emplace_back(i, 0);
            continue;
        }
        std::optional<int32_t> best;
        auto take = [&](std::string_view field) {
            const auto m = zcore::fuzzy_match(filter, field);
            // A demo is listed if any one of its fields matches, and is ranked by the best score
            // among them.
            if (m.matched && (!best || m.score > *best)) best = m.score;
        };
        // A saved demo's title is its stem: one match is enough.
        if (list[i].automatic) take(demo_entry_title(list[i]));
        take(list[i].stem);
        if (list[i].map) take(*list[i].map);
        if (best) out.emplace_back(i, *best);
    }
    return out;
}

bool demo_row_less(std::pair<uint32_t, int32_t> a, std::pair<uint32_t, int32_t> b, std::string_view filter,
                   uint8_t sort, const std::vector<DemoListEntry>& entries) {
    // While a filter is typed, the match score outranks the chosen sort, which then only settles
    // equal scores.
    if (!filter.empty() && a.second != b.second) return a.second > b.second;
    const DemoListEntry &x = entries[a.first], &y = entries[b.first];
    switch (sort) {
    case 1: {
        const std::string tx = zui::uni_lower(demo_entry_title(x)), ty = zui::uni_lower(demo_entry_title(y));
        if (tx != ty) return tx < ty;
        break;
    }
    case 2: {
        const std::string_view mx = x.map ? std::string_view(*x.map) : "",
                               my = y.map ? std::string_view(*y.map) : "";
        // If neither map is less than the other, they count as equal and the list order decides. A
        // demo without a map compares as the empty text.
        if (zcore::text_key_less(mx, my)) return true;
        if (zcore::text_key_less(my, mx)) return false;
        break;
    }
    case 3: {
        auto len = [](const DemoListEntry& e) {
            // An unknown length becomes -1 and lands after all known ones, since longer demos come
            // first. NaN is replaced because it would give the sort contradictory answers.
            return e.length && !std::isnan(*e.length) ? *e.length : -1.0;
        };
        if (len(x) != len(y)) return len(x) > len(y);
        break;
    }
    default:
        break;
    }
    // The index settles what is still equal, so rows keep the order of entries. Sort 0 comes
    // straight here and shows that order itself.
    return a.first < b.first;
}

DemosSelection demos_menu_selected_name(const DemosPage& page) {
    DemosSelection out;
    for (uint8_t tab = 0; tab < 2; ++tab) {
        const auto& f = page.filtered[tab];
        // The cursor is 0 even on an empty list, so it must be checked before use; such a tab
        // stays without a remembered path.
        if (page.cursor[tab] < f.size() && f[page.cursor[tab]] < page.entries[tab].size())
            out[tab] = page.entries[tab][f[page.cursor[tab]]].path;
    }
    return out;
}

void demos_menu_apply_filter(DemosPage& page, const DemosSelection& remembered) {
    for (uint8_t tab = 0; tab < 2; ++tab) {
        auto pairs = demos_filter_matches(page, tab);
        const std::string_view trimmed = zui::uni_trim(page.filter);
        std::stable_sort(pairs.begin(), pairs.end(), [&](const auto& a, const auto& b) {
            return demo_row_less(a, b, trimmed, page.sort, page.entries[tab]);
        });
        auto& f = page.filtered[tab];
        f.clear();
        for (const auto& [i, score] : pairs) f.push_back(i);
        // A remembered demo that is still listed gets the cursor. One that was filtered out leaves
        // the cursor at its old number, which keep_cursor_visible then limits to the shorter list.
        // With nothing remembered, the tab starts again from the top.
        if (remembered[tab] && !f.empty()) {
            for (uint32_t pos = 0; pos < f.size(); ++pos)
                if (page.entries[tab][f[pos]].path == *remembered[tab]) page.cursor[tab] = pos;
        } else if (!remembered[tab]) {
            page.cursor[tab] = 0;
            page.scroll[tab] = 0;
        }
        keep_cursor_visible(page, tab);
    }
}

// The pointer leads into page.entries and is good only until the lists are replaced. Null means
// that nothing is selected.
const DemoListEntry* demos_selected_entry(const DemosPage& page) {
    const uint8_t tab = page.tab & 1;
    const auto& f = page.filtered[tab];
    if (page.cursor[tab] >= f.size() || f[page.cursor[tab]] >= page.entries[tab].size()) return nullptr;
    return &page.entries[tab][f[page.cursor[tab]]];
}

DemosHit demos_menu_hit_test(const DemosPage& page, float x, float y) {
    using K = DemosHit::Kind;
    if (!std::isfinite(x) || !std::isfinite(y)) return {};
    if (in(y, 38, 52)) {
        if (in(x, 186, 316)) return {K::tab, 0};
        if (in(x, 324, 454)) return {K::tab, 1};
    }
    if (in(x, 208, 304) && in(y, 56, 68)) return {K::sort, 0};
    struct Button {
        float x0, x1, y0;
    };
    constexpr Button kButtons[5] = {
        {320, 453, 156}, {459, 592, 156}, {320, 453, 175}, {459, 592, 175}, {320, 453, 194}};
    for (uint32_t n = 0; n < 5; ++n)
        if (in(x, kButtons[n].x0, kButtons[n].x1) && in(y, kButtons[n].y0, kButtons[n].y0 + 15))
            return {K::action, n};
    if (in(x, 40, 304) && y >= 76) {
        // The test y >= 76 keeps the row from being negative. With scroll 5, y 101 gives r = 2 and
        // position 7, which is a place in the filtered list, not an index into entries.
        const double r = std::floor((y - 76) / 10);
        const double pos = static_cast<double>(page.scroll[page.tab & 1]) + r;
        if (r < kDemosRows && pos < visible_count(page)) return {K::row, static_cast<uint32_t>(pos)};
    }
    return {};
}

void demos_menu_scroll(DemosPage& page, int32_t direction) {
    const uint8_t tab = page.tab & 1;
    const uint32_t top = max_scroll(visible_count(page));
    // One step is three rows, and any direction that is not positive scrolls up. The sum is signed
    // so that it can fall below 0 before it is clamped.
    const int64_t s =
        static_cast<int64_t>(page.scroll[tab]) + 3 * static_cast<int64_t>(direction > 0 ? 1 : -1);
    page.scroll[tab] = static_cast<uint32_t>(std::clamp<int64_t>(s, 0, top));
    // The selection follows the window, so it stays visible.
    page.cursor[tab] = std::clamp(page.cursor[tab], page.scroll[tab], page.scroll[tab] + kDemosRows - 1);
    keep_cursor_visible(page, tab);
}

std::optional<DemosThumb> demos_scrollbar_thumb(const DemosPage& page) {
    const uint32_t count = visible_count(page);
    if (count <= kDemosRows) return std::nullopt;
    DemosThumb t;
    // 5760 is the 240-unit track times 24 rows, so the thumb takes the share of the list in view:
    // 48 demos give 120. Above 720 demos the minimum of 8 applies.
    t.height = std::max(5760.0f / static_cast<float>(count), 8.0f);
    // The thumb travels over what its height leaves free, so the last scroll position ends at the
    // track's end: 48 demos at scroll 24 give top 196, and 196 + 120 = 316.
    t.top = 76 + static_cast<float>(page.scroll[page.tab & 1]) * (240 - t.height) /
                     static_cast<float>(count - kDemosRows);
    return t;
}

// Turns the thumb formula round: with 48 demos, height 120 and grab 10, mouse_y 146 gives (146 -
// 10 - 76) / 120 = 0.5 and scroll 12. Only the window moves; the cursor stays and may leave the
// view. Without a bar, the count is returned and nothing changes.
uint32_t demos_menu_scrollbar_row(DemosPage& page, float mouse_y, float grab) {
    const uint32_t count = visible_count(page);
    const auto thumb = demos_scrollbar_thumb(page);
    if (!thumb) return count;
    float t = (mouse_y - grab - 76) / std::max(240 - thumb->height, 1.0f);
    t = std::isfinite(t) ? std::clamp(t, 0.0f, 1.0f) : 0.0f;
    page.scroll[page.tab & 1] =
        static_cast<uint32_t>(std::lround(static_cast<float>(count - kDemosRows) * t));
    return page.scroll[page.tab & 1];
}

bool demos_action_enabled(const DemosPage& page, uint32_t action) {
    // Asks for the action itself, so a button is lit exactly when pressing it would do something.
    return demos_menu_action(page, action).kind != DemosAction::Kind::none;
}

DemosAction demos_menu_action(const DemosPage& page, uint32_t action) {
    using K = DemosAction::Kind;
    const DemoListEntry* e = demos_selected_entry(page);
    if (!e) return {};
    // Every action ends in a quoted command: a file name that could end it offers none.
    const std::string play = demo_entry_play_name(*e), file = file_text(*e);
    // Both names are checked whatever the action, because renaming passes the demo's own file and
    // the others the play name, which may be a companion file.
    if (!demo_name_commandable(play) || !demo_name_commandable(file)) return {};
    switch (action) {
    case 0:
        return {K::play, play, {}, e->automatic};
    case 1:
        return {K::export_video, play, {}, e->automatic};
    case 2:
        // The third value is the name proposed for editing; for an automatic demo it comes from
        // demo_display_name, not from the raw stem.
        return {K::rename, file, e->automatic ? demo::demo_display_name(e->stem) : e->stem, e->automatic};
    case 3:
        if (!e->automatic) return {};
        return {K::keep, play, {}, true};
    case 4:
        return {K::remove, play, demo_entry_title(*e), e->automatic};
    default:
        return {};
    }
}

std::string demos_length_text(std::optional<double> seconds) {
    if (!seconds || !std::isfinite(*seconds)) return "...";
    // Clamped before the cast, since converting an out-of-range double to an integer is undefined.
    // 125.9 becomes "2:05" and 3725 becomes "1:02:05".
    const auto s = static_cast<uint64_t>(std::clamp(std::floor(*seconds), 0.0, 1e15));
    if (s < 3600) return fmt::format("{}:{:02}", s / 60, s % 60);
    return fmt::format("{}:{:02}:{:02}", s / 3600, (s / 60) % 60, s % 60);
}

std::string demos_size_text(uint64_t bytes) {
    // Rounds up, so 1025 bytes give 2 and 0 bytes give 0. Adding 1023 before dividing could
    // overflow on huge sizes; this form cannot.
    return std::to_string(bytes / 1024 + (bytes % 1024 != 0 ? 1 : 0));
}

std::string demos_time_text(uint64_t unix_seconds) {
    // Limited while still unsigned, so a huge value cannot turn negative in the cast.
    const auto c = zcore::utc_calendar(static_cast<int64_t>(std::min<uint64_t>(unix_seconds, INT64_MAX / 2)));
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02} UTC", c.year, c.month, c.day, c.hour, c.minute);
}

} // namespace zorva::menu
