/*
 * Keeps filter, sort mode, cursor and scroll for the three menu lists and turns key codes and
 * mouse positions into changes of them. A view's filtered vector holds indices into its entries,
 * so after a change of entries, filter or sort the list has to be rebuilt before its rows are
 * read; a rebuild puts cursor and scroll back to 0. The rebuilds share rank, which differs per
 * list only in the fields it matches and the order it falls back on. Keys go first to navigation,
 * then to typing and sorting, and last to the page's own actions. Sounds, commands and installs
 * are only queued in a MenuEffects, in the order the caller finds them.
 */
#include "src/mods/vaultrix/mod_menu.h"

#include "zcore/ascii.h"
#include "zcore/fuzzy_match.h"

#include <algorithm>
#include <cmath>

namespace zorva::vaultrix {
namespace {

// Distance from the first visible row to the last: with scroll 0 the window shows rows 0 to 26.
constexpr uint32_t kLastVisible = kModMenuRows - 1;

// Blanks and control characters go from both ends. The cast to unsigned keeps bytes of 0x80 and
// above, which a signed char would make negative and so cut off.
std::string_view trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

// One surviving candidate: its index in the unfiltered list and the best score among its fields.
struct Scored {
    std::size_t index;
    int32_t score;
};

// Scores every candidate on its fields (none matching leaves it out), then orders by score while a filter
// is typed, else by the list's own order; equal keys keep the underlying list's order.
template <typename Fields, typename Less>
std::vector<std::size_t> rank(std::string_view filter_text, std::size_t count, Fields fields, Less less) {
    const std::string_view filter = trim(filter_text);
    std::vector<Scored> scored;
    for (std::size_t i = 0; i < count; ++i) {
        // Optional rather than 0, so that a candidate without a matching field differs from one
        // that matched with a low score.
        std::optional<int32_t> best;
        fields(i, [&](std::string_view text) {
            const auto m = zcore::fuzzy_match(filter, text);
            if (m.matched && (!best || m.score > *best)) best = m.score;
        });
        if (best) scored.push_back({i, *best});
    }
    // Score decides only while the trimmed filter has text, so a filter of blanks alone leaves the
    // list in its chosen sort order. Equal scores fall through to less.
    std::stable_sort(scored.begin(), scored.end(), [&](const Scored& a, const Scored& b) {
        if (!filter.empty() && a.score != b.score) return a.score > b.score;
        if (less(a.index, b.index)) return true;
        if (less(b.index, a.index)) return false;
        // The index as last key makes the order total: two different candidates never compare
        // equal.
        return a.index < b.index;
    });
    std::vector<std::size_t> out;
    out.reserve(scored.size());
    for (const Scored& s : scored) out.push_back(s.index);
    return out;
}

// Cursor and scroll return to the top because the old positions counted rows of the previous
// result and may lie past the new end.
void reset(ModMenuListView& v, std::vector<std::size_t> filtered) {
    v.filtered = std::move(filtered);
    v.cursor = 0;
    v.scroll = 0;
}

// The mods and maps lists carry one row above their entries while nothing is typed; the archive
// list has none. Code that turns a row into an entry must ask this first, as typing a single
// character moves every entry up by one row.
bool extra_row(const ModMenuState& s, ModMenuList list) {
    return list != ModMenuList::archive && modmenu_view(s, list).filter.empty();
}

// The modulus has to agree with the number of names modmenu_sort_name holds for the list, three
// for mods and four for the others. The rebuild follows at once because the order in filtered is
// now stale.
void cycle_sort(ModMenuState& s, const ArchiveClient& archive, ModMenuList list) {
    ModMenuListView& v = modmenu_view(s, list);
    const uint8_t modes = list == ModMenuList::mods ? 3 : 4;
    v.sort = static_cast<uint8_t>((v.sort + 1) % modes);
    modmenu_rebuild(s, archive, list);
}

void sound(MenuEffects& effects, std::string_view name) {
    effects.push_back({MenuEffect::Kind::sound, std::string(name), {}});
}

void command(MenuEffects& effects, std::string text) {
    effects.push_back({MenuEffect::Kind::command, std::move(text), {}});
}

// Scrolls by the least amount that shows the cursor: with scroll 0 and the cursor at 30, scroll
// becomes 4 and row 30 is the last one visible.
void keep_cursor_visible(ModMenuListView& v) {
    if (v.cursor < v.scroll) v.scroll = v.cursor;
    if (v.cursor > v.scroll + kLastVisible) v.scroll = v.cursor - kLastVisible;
}

// The largest scroll that still fills the window: 30 rows give 3, and 27 or fewer give 0.
uint32_t max_scroll(uint32_t rows) {
    return rows > kModMenuRows ? rows - kModMenuRows : 0;
}

// The counterpart of keep_cursor_visible: here the scroll is fixed and the cursor gives way. With
// 30 rows scrolled to 3, a cursor at 0 moves to 3. The second step matters for a list shorter than
// the window, where the last visible position lies past the last row.
void clamp_cursor_into_view(ModMenuListView& v, uint32_t rows) {
    v.cursor = std::clamp(v.cursor, v.scroll, v.scroll + kLastVisible);
    if (rows > 0) v.cursor = std::min(v.cursor, rows - 1);
}

// Returns true when the key is a movement key, even if nothing moved, so modmenu_key stops there.
// The position is worked out in signed 64 bits, since a step up from row 0 would wrap round in
// uint32_t.
bool navigate(ModMenuListView& v, uint32_t rows, int32_t key, MenuEffects& effects) {
    int64_t step = 0;
    bool wrap = false, home = false, end = false;
    switch (key) {
    case 128:
    case 213:
        wrap = true;
        [[fallthrough]];
    case 205:
        step = -1;
        break;
    case 129:
    case 214:
        wrap = true;
        [[fallthrough]];
    case 206:
        step = 1;
        break;
    case 149:
    case 212:
        // One less than the window height, so a row stays in view across a page: going from row 26
        // to 52 scrolls to 26, and row 26 is still shown. Paging stops at either end and does not
        // wrap.
        step = 26;
        break;
    case 150:
    case 211:
        step = -26;
        break;
    case 151:
        home = true;
        break;
    case 152:
        end = true;
        break;
    default:
        return false;
    }
    // Still consumes the key. Without this exit, rows - 1 would wrap to a huge last row.
    if (rows == 0) return true;
    const int64_t last = rows - 1;
    int64_t at = v.cursor;
    if (home)
        at = 0;
    else if (end)
        at = last;
    else if (wrap && at + step < 0)
        at = last;
    else if (wrap && at + step > last)
        at = 0;
    else
        at = std::clamp<int64_t>(at + step, 0, last);
    // No sound when the cursor is already at the end it is pushed against.
    if (at != v.cursor) {
        v.cursor = static_cast<uint32_t>(at);
        sound(effects, kSoundMove);
    }
    keep_cursor_visible(v);
    return true;
}

bool is_enter(int32_t key) {
    return key == 13 || key == 167 || key == 200 || key == 217;
}
bool is_escape(int32_t key) {
    return key == 27 || key == 201 || key == 218;
}
bool is_left(int32_t key) {
    return key == 130 || key == 215;
}
bool is_right(int32_t key) {
    return key == 131 || key == 216;
}

// Both bounds are needed: the row may be past the filtered list, and the stored index may be past
// rows if those were replaced since the last archive_filter. The pointer is into archive.rows and
// lasts only until they change.
const ArchiveEntry* archive_row(const ModMenuState& s, const ArchiveClient& archive, uint32_t row) {
    const auto& f = s.archive_view.filtered;
    if (row >= f.size() || f[row] >= archive.rows.size()) return nullptr;
    return &archive.rows[f[row]];
}

} // namespace

// Builds one complete line: name game with arguments kx1 and e1m1 gives game "kx1" "e1m1" and a
// newline. Unwanted characters are dropped, not escaped, so a name containing them reaches the
// command altered.
std::string modmenu_command(std::string_view name, std::initializer_list<std::string_view> args) {
    std::string out(name);
    for (std::string_view a : args) {
        out += " \"";
        // Folder and map names come from the disk and from downloads: none may end the quotes or the line
        // and so run a command of its own.
        for (char ch : a) {
            const auto c = static_cast<unsigned char>(ch);
            if (c >= 0x20 && c != 0x7F && c != '"') out += ch;
        }
        out += '"';
    }
    out += '\n';
    return out;
}

ModMenuListView& modmenu_view(ModMenuState& s, ModMenuList list) {
    return list == ModMenuList::mods ? s.mods_view : list == ModMenuList::maps ? s.maps_view : s.archive_view;
}
const ModMenuListView& modmenu_view(const ModMenuState& s, ModMenuList list) {
    return list == ModMenuList::mods ? s.mods_view : list == ModMenuList::maps ? s.maps_view : s.archive_view;
}

// The modulus keeps the index inside the table for a sort value out of range. The names stand in
// the order of the sort numbers that the filter functions test.
std::string_view modmenu_sort_name(ModMenuList list, uint8_t sort) {
    static constexpr std::array<std::string_view, 3> kMods{"Recent", "Name", "Dir"};
    static constexpr std::array<std::string_view, 4> kMaps{"Default", "Name", "Title", "Done"};
    static constexpr std::array<std::string_view, 4> kArchive{"Newest", "Title", "Author", "Size"};
    switch (list) {
    case ModMenuList::mods:
        return kMods[sort % kMods.size()];
    case ModMenuList::maps:
        return kMaps[sort % kMaps.size()];
    default:
        return kArchive[sort % kArchive.size()];
    }
}

// Builds a key compared member by member: kx1 comes first, then the listed names in table order,
// then the rest by lower-case title. The first two classes leave the text empty because the
// position already settles their order.
ModDirOrder mod_dir_order(const mods::ModEntry& mod) {
    static constexpr std::array<std::string_view, 5> kOfficial{"vorpalix", "vesko", "lirn", "hx1", "hx3"};
    const std::string name = zcore::ascii_lower(mod.name);
    if (name == "kx1") return {0, 0, {}};
    for (std::size_t i = 0; i < kOfficial.size(); ++i)
        if (name == kOfficial[i]) return {1, static_cast<uint8_t>(i), {}};
    return {2, 0, zcore::ascii_lower(mod.title)};
}

void modmenu_filter_mods(ModMenuState& s) {
    const auto& m = s.mods;
    // Each candidate's sort key once, not once per comparison.
    std::vector<std::pair<int64_t, ModDirOrder>> recent;
    std::vector<std::string> text;
    // Only the key vector for the current sort is filled, and less reads the same one; the two
    // choices must stay in step or less would index an empty vector.
    if (s.mods_view.sort == 0) {
        recent.reserve(m.size());
        for (std::size_t i = 0; i < m.size(); ++i)
            recent.emplace_back(-(i < s.stats_times.size() ? s.stats_times[i] : 0), mod_dir_order(m[i]));
    } else {
        text.reserve(m.size());
        for (const auto& e : m) text.push_back(zcore::ascii_lower(s.mods_view.sort == 1 ? e.title : e.name));
    }
    // Times are stored negated, so ascending order puts the newest first: 200 and 100 become -200
    // and -100. A mod without a time counts as 0 and follows those with one, and equal times are
    // settled by mod_dir_order.
    auto less = [&](std::size_t a, std::size_t b) {
        return s.mods_view.sort == 0 ? recent[a] < recent[b] : text[a] < text[b];
    };
    reset(s.mods_view, rank(
                           s.mods_view.filter, m.size(),
                           [&](std::size_t i, auto&& f) {
                               f(m[i].title);
                               f(m[i].name);
                           },
                           less));
}

void modmenu_filter_maps(ModMenuState& s) {
    const auto& m = s.maps;
    const uint8_t sort = s.maps_view.sort;
    std::vector<std::string> text;
    std::vector<uint8_t> not_done;
    for (const auto& e : m) {
        if (sort == 1 || sort == 2) text.push_back(zcore::ascii_lower(sort == 1 ? e.name : e.title));
        // Statistics are looked up once per map here, not inside the sort. A completed map gets 0
        // and the others 1, so completed maps come first.
        if (sort == 3) {
            const host::MapStats* st = host::stats_find_map(s.map_stats, e.name);
            not_done.push_back(st && st->completions > 0 ? 0 : 1);
        }
    }
    auto less = [&](std::size_t a, std::size_t b) {
        if (sort == 1 || sort == 2) return text[a] < text[b];
        if (sort == 3) return not_done[a] < not_done[b];
        // Sort 0 has no key of its own; rank then falls back on the index and keeps the order of
        // s.maps.
        return false;
    };
    reset(s.maps_view, rank(
                           s.maps_view.filter, m.size(),
                           [&](std::size_t i, auto&& f) {
                               f(m[i].name);
                               f(m[i].title);
                           },
                           less));
}

void archive_filter(ModMenuState& s, const ArchiveClient& archive) {
    const auto& r = archive.rows;
    // Records which rows the indices belong to, so modmenu_archive_sync can tell when the view is
    // out of date.
    s.archive_generation = archive.rows_generation;
    const uint8_t sort = s.archive_view.sort;
    std::vector<std::string> text;
    if (sort == 1 || sort == 2)
        for (const auto& e : r) text.push_back(zcore::ascii_lower(sort == 1 ? e.title : e.author));
    auto less = [&](std::size_t a, std::size_t b) {
        if (sort == 1 || sort == 2) return text[a] < text[b];
        // Reversed on purpose: the largest release comes first.
        if (sort == 3) return r[a].bytes > r[b].bytes;
        return false;
    };
    reset(s.archive_view, rank(
                              s.archive_view.filter, r.size(),
                              [&](std::size_t i, auto&& f) {
                                  // Only what plays on its own is offered on the page.
                                  if (!r[i].playable_alone) return;
                                  f(r[i].title);
                                  f(r[i].author);
                                  f(r[i].zip_stem);
                              },
                              less));
}

// Taking a new list and rebuilding are separate steps. A view whose generation lags behind the
// client's is rebuilt even if this call took nothing, and a true result means that cursor and
// scroll went back to the top.
bool modmenu_archive_sync(ModMenuState& s, ArchiveClient& archive) {
    if (archive_list_take(*archive.shared, archive.rows)) ++archive.rows_generation;
    if (s.archive_generation == archive.rows_generation) return false;
    archive_filter(s, archive);
    return true;
}

void modmenu_rebuild(ModMenuState& s, const ArchiveClient& archive, ModMenuList list) {
    switch (list) {
    case ModMenuList::mods:
        modmenu_filter_mods(s);
        break;
    case ModMenuList::maps:
        modmenu_filter_maps(s);
        break;
    case ModMenuList::archive:
        archive_filter(s, archive);
        break;
    }
}

// Counts what the cursor can stand on, so an unfiltered mods or maps list has one row even with no
// entries.
uint32_t modmenu_rows(const ModMenuState& s, ModMenuList list) {
    const auto count = static_cast<uint32_t>(modmenu_view(s, list).filtered.size());
    return count + (extra_row(s, list) ? 1 : 0);
}

// Row 3 is filtered[2] with the extra row and filtered[3] while a filter is typed. Row 0 is
// answered before the subtraction, which would otherwise wrap below zero. None can therefore mean
// the extra row or a row past the end.
std::optional<std::size_t> modmenu_row_mod(const ModMenuState& s, uint32_t row) {
    const bool extra = extra_row(s, ModMenuList::mods);
    if (extra && row == 0) return std::nullopt;
    const std::size_t at = row - (extra ? 1 : 0);
    if (at >= s.mods_view.filtered.size()) return std::nullopt;
    return s.mods_view.filtered[at];
}

std::optional<std::size_t> modmenu_row_map(const ModMenuState& s, uint32_t row) {
    const bool extra = extra_row(s, ModMenuList::maps);
    if (extra && row == 0) return std::nullopt;
    const std::size_t at = row - (extra ? 1 : 0);
    if (at >= s.maps_view.filtered.size()) return std::nullopt;
    return s.maps_view.filtered[at];
}

// Returns the page to show next, or none to close the menu; a key without a meaning on the page
// returns the same list. The order of the tests matters, since a key handled by an early one never
// reaches the page's own cases.
std::optional<ModMenuList> modmenu_key(ModMenuState& s, const ArchiveClient& archive, ModMenuList list,
                                       int32_t key, MenuEffects& effects) {
    ModMenuListView& v = modmenu_view(s, list);
    if (navigate(v, modmenu_rows(s, list), key, effects)) return list;
    if (key >= 32 && key <= 126) {
        v.filter.push_back(static_cast<char>(key));
        modmenu_rebuild(s, archive, list);
        sound(effects, kSoundMove);
        return list;
    }
    if (key == 127) {
        // The rebuild runs even when the filter was already empty, which still sends the cursor to
        // the top.
        if (!v.filter.empty()) v.filter.pop_back();
        modmenu_rebuild(s, archive, list);
        sound(effects, kSoundMove);
        return list;
    }
    if (key == 9 || key == 222) {
        cycle_sort(s, archive, list);
        sound(effects, kSoundSort);
        return list;
    }
    auto clear_filter = [&] {
        v.filter.clear();
        modmenu_rebuild(s, archive, list);
        sound(effects, kSoundMove);
    };

    switch (list) {
    case ModMenuList::mods: {
        if (is_escape(key)) {
            // Escape works in two stages: it first clears a typed filter and only leaves the pages
            // once there is none.
            if (v.filter.empty()) return std::nullopt;
            clear_filter();
            return list;
        }
        const bool enter = is_enter(key), right = is_right(key);
        if (!enter && !right) return list;
        const auto mod = modmenu_row_mod(s, v.cursor);
        if (!mod) {
            // No mod here means either the archive row or a filter that matched nothing, so the
            // row is checked again. Only Enter opens the archive.
            if (!enter || !extra_row(s, list) || v.cursor != 0) return list;
            sound(effects, kSoundConfirm);
            command(effects, modmenu_command("_vaultrix", {}));
            return ModMenuList::archive;
        }
        const mods::ModEntry& m = s.mods[*mod];
        if (right) {
            // The maps page finds its mod through this index, so it is set before the page
            // changes.
            s.selected_mod = *mod;
            // Drops the previous mod's maps so they do not show under the new one. The rebuild
            // below must follow, or maps_view.filtered would keep indices into the emptied vector.
            s.maps.clear();
            s.maps_view.filter.clear();
            modmenu_filter_maps(s);
            sound(effects, kSoundConfirm);
            command(effects, modmenu_command("_modmaps", {m.name}));
            return ModMenuList::maps;
        }
        sound(effects, kSoundConfirm);
        // Choosing the game that is already running just closes the menu, without a command.
        if (!zcore::ascii_iequals(m.name, s.current_game))
            command(effects, modmenu_command("game", {m.name}));
        return std::nullopt;
    }
    case ModMenuList::maps: {
        if (is_left(key)) return ModMenuList::mods;
        if (is_escape(key)) {
            if (v.filter.empty()) return ModMenuList::mods;
            clear_filter();
            return list;
        }
        // The index is checked against the present list before the folder name is read from it.
        if (!is_enter(key) || s.selected_mod >= s.mods.size()) return list;
        const std::string& dir = s.mods[s.selected_mod].name;
        if (const auto map = modmenu_row_map(s, v.cursor)) {
            sound(effects, kSoundConfirm);
            command(effects, modmenu_command("game", {dir, s.maps[*map].name}));
            return std::nullopt;
        }
        if (!extra_row(s, list) || v.cursor != 0) return list;
        // On the launch row, another mod is started by its folder alone. For the game already
        // running, the first map in display order is named as well, so the current sort decides
        // which map starts; with no maps listed the key does nothing.
        if (zcore::ascii_iequals(dir, s.current_game)) {
            if (v.filtered.empty()) return list;
            sound(effects, kSoundConfirm);
            command(effects, modmenu_command("game", {dir, s.maps[v.filtered.front()].name}));
            return std::nullopt;
        }
        sound(effects, kSoundConfirm);
        command(effects, modmenu_command("game", {dir}));
        return std::nullopt;
    }
    case ModMenuList::archive: {
        if (key == 139) {
            command(effects, "_vaultrix force\n");
            sound(effects, kSoundSort);
            return list;
        }
        // Only Escape stops to clear a filter; the left key leaves the page at once, typed filter
        // or not.
        if (is_escape(key) && !v.filter.empty()) {
            clear_filter();
            return list;
        }
        if (is_escape(key) || is_left(key)) {
            command(effects, modmenu_command("_mods", {}));
            return ModMenuList::mods;
        }
        if (!is_enter(key)) return list;
        const ArchiveEntry* entry = archive_row(s, archive, v.cursor);
        if (!entry) return list;
        // Looked up before the job state, so Enter on an installed release opens its folder and
        // does not fetch it again.
        if (auto folder = installed_dir_lookup(*archive.shared, entry->sha256)) {
            sound(effects, kSoundConfirm);
            command(effects, modmenu_command("menu_mods", {*folder}));
            return list;
        }
        // A failed job does not block Enter, which makes the same key a retry.
        const auto job = archive_job_state(*archive.shared, entry->sha256);
        if (job && !std::holds_alternative<JobFailed>(*job)) return list; // downloading or unpacking
        sound(effects, kSoundConfirm);
        // The effect holds its own copy of the entry, so it stays valid if the rows are replaced
        // before the host acts on it.
        effects.push_back({MenuEffect::Kind::install, {}, *entry});
        return list;
    }
    }
    return list;
}

// The lower bounds belong to the area and the upper ones do not: y 46 hits and y 58 misses. A
// click outside changes nothing and returns false, leaving it to the caller.
bool modmenu_header_click(ModMenuState& s, const ArchiveClient& archive, ModMenuList list, float x, float y,
                          MenuEffects& effects) {
    const float left = list == ModMenuList::maps ? 496 : 208, right = list == ModMenuList::maps ? 600 : 304;
    if (!(y >= 46 && y < 58 && x >= left && x < right)) return false;
    cycle_sort(s, archive, list);
    sound(effects, kSoundSort);
    return true;
}

void modmenu_scroll(ModMenuState& s, ModMenuList list, bool up) {
    ModMenuListView& v = modmenu_view(s, list);
    const uint32_t rows = modmenu_rows(s, list);
    // Three rows a notch, signed so that scrolling up from row 1 gives -2 and is clamped to 0.
    const int64_t next = static_cast<int64_t>(v.scroll) + (up ? -3 : 3);
    v.scroll = static_cast<uint32_t>(std::clamp<int64_t>(next, 0, max_scroll(rows)));
    clamp_cursor_into_view(v, rows);
}

ScrollbarThumb modmenu_scrollbar_thumb(const ModMenuState& s, ModMenuList list) {
    ScrollbarThumb t;
    t.x = list == ModMenuList::maps ? 595 : 299;
    const uint32_t rows = modmenu_rows(s, list);
    if (rows <= kModMenuRows) return t;
    t.scrolls = true;
    // The track height of 270 times 27 visible rows, over the row count: 54 rows give a thumb of
    // 135, half the track. Very long lists stop at 8 so that the thumb can still be grabbed.
    t.thumb_height = std::max(7290.f / static_cast<float>(rows), 8.f);
    // Spreads the scroll over the part of the track the thumb leaves free. With 54 rows at the
    // full scroll of 27 the top is 64 + 135 = 199, and the thumb ends at 334, the end of the
    // track.
    t.thumb_top = 64 + static_cast<float>(modmenu_view(s, list).scroll) * (270 - t.thumb_height) /
                           static_cast<float>(rows - kModMenuRows);
    return t;
}

// The inverse of the thumb position. It returns the cursor from before the drag, which lets the
// caller see whether the row under it changed.
uint32_t modmenu_scrollbar_drag(ModMenuState& s, ModMenuList list, float mouse_y, float grab_offset) {
    ModMenuListView& v = modmenu_view(s, list);
    const uint32_t before = v.cursor;
    const ScrollbarThumb t = modmenu_scrollbar_thumb(s, list);
    if (!t.scrolls) return before;
    const uint32_t rows = modmenu_rows(s, list);
    float f = (mouse_y - grab_offset - 64) / std::max(270 - t.thumb_height, 1.f);
    // Clamping would let a NaN through, and lround has no defined result for it. Halfway along, 54
    // rows give 27 * 0.5 = 13.5, rounded to scroll 14.
    f = std::isnan(f) ? 0 : std::clamp(f, 0.f, 1.f);
    v.scroll = static_cast<uint32_t>(std::lround(static_cast<float>(rows - kModMenuRows) * f));
    clamp_cursor_into_view(v, rows);
    return before;
}

// Picks the first mod of that name, ignoring case. It counts as found even when the filter hides
// it; then only selected_mod changes and the cursor stays.
bool modmenu_select_mod(ModMenuState& s, std::string_view name) {
    for (std::size_t i = 0; i < s.mods.size(); ++i) {
        if (!zcore::ascii_iequals(s.mods[i].name, name)) continue;
        s.selected_mod = i;
        const auto& f = s.mods_view.filtered;
        if (auto at = std::find(f.begin(), f.end(), i); at != f.end()) {
            s.mods_view.cursor =
                static_cast<uint32_t>(at - f.begin()) + (extra_row(s, ModMenuList::mods) ? 1 : 0);
            keep_cursor_visible(s.mods_view);
        }
        return true;
    }
    return false;
}

// times runs parallel to mods by index. Both are in place before the rebuild, because the Recent
// order reads them together. If the current game is absent or filtered out, the cursor stays at
// the top where the rebuild left it.
void mods_stats_apply(ModMenuState& s, std::vector<mods::ModEntry> mods, std::vector<int64_t> times,
                      std::string_view current_game) {
    s.mods = std::move(mods);
    s.stats_times = std::move(times);
    s.current_game = zcore::ascii_lower(current_game);
    modmenu_filter_mods(s);
    const auto& f = s.mods_view.filtered;
    for (std::size_t pos = 0; pos < f.size(); ++pos) {
        if (!zcore::ascii_iequals(s.mods[f[pos]].name, s.current_game)) continue;
        const auto selection = static_cast<uint32_t>(pos) + (s.mods_view.filter.empty() ? 1 : 0);
        s.mods_view.cursor = selection;
        // Scrolls just far enough to make the row the last visible one: selection 40 gives scroll
        // 14.
        s.mods_view.scroll = selection > kLastVisible ? selection - kLastVisible : 0;
        return;
    }
}

} // namespace zorva::vaultrix
