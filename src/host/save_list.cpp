/*
 * Builds the cards of the save pages from save files on disk, and holds the number and colour
 * rules those pages use. save_list_entries_build drives the work: save_dir_scan reads the own
 * saves through save_summary_read, the result is sorted and cleared of double names, pictures come
 * through the caller's ThumbnailCache, and the page then picks its share. A file that cannot be
 * read or parsed is left out without an error, so one bad save does not empty the page. The same
 * cache should be passed to every build, since it remembers the textures made so far.
 */
#include "src/host/save_list.h"

#include "src/host/saves.h"
#include "zcore/ascii.h"
#include "zcore/cmd.h"
#include "zcore/fs.h"
#include "zcore/game_text.h"
#include "zcore/path.h"
#include "zcore/platform_fs.h"
#include "zserver/addon_block.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

namespace zorva::host {
namespace fs = std::filesystem;

namespace {

// Saves and thumbnails are small; a file far larger than any of them is not read whole.
constexpr uint64_t kMaxReadBytes = 64ull << 20;

using Pairs = std::vector<std::pair<std::string_view, std::string_view>>;

// A text of blanks alone comes out empty. The header values go through here, so a version line of
// "5 " still counts as 5.
std::string_view trim(std::string_view s) {
    auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// The next line without its "\n" or "\r\n"; none when the text has ended.
std::optional<std::string_view> next_line(std::string_view& text) {
    if (text.empty()) return std::nullopt;
    std::size_t end = text.find('\n');
    // Without a "\n", end is npos and substr takes all that is left. "a\n" gives "a" and then
    // none, so a closing line break adds no empty line.
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// One brace block of key and value tokens; the text after it is left in `text`.
std::optional<Pairs> parse_kv_block(std::string_view& text) {
    // `text` moves forward token by token, even when the block later proves broken, so after a
    // none the caller has to give up. A block that ends without "}" or has a key without a value
    // is refused whole.
    auto open = zcore::cmd_parse_token(text);
    if (!open || open->token != "{") return std::nullopt;
    text = open->rest;
    Pairs pairs;
    for (;;) {
        auto key = zcore::cmd_parse_token(text);
        if (!key) return std::nullopt;
        text = key->rest;
        if (key->token == "}") return pairs;
        auto value = zcore::cmd_parse_token(text);
        if (!value) return std::nullopt;
        text = value->rest;
        pairs.emplace_back(key->token, value->token);
    }
}

// With a key given twice the first value wins here, while player_fields in the summary keeps the
// last.
std::optional<std::string_view> lookup(const Pairs& pairs, std::string_view key) {
    for (const auto& [k, v] : pairs)
        if (k == key) return v;
    return std::nullopt;
}

// Replaces the two characters backslash and "n" by one blank, so a two-line title fits on one
// line. A backslash before anything else, or at the very end, stays.
std::string blank_line_breaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out.push_back(' ');
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Casting a NaN or an out-of-range double to an integer is undefined, so NaN becomes 0 and the
// rest is clamped first. Both bounds are exact in a double; 3e9 gives 2147483647 and -1.7 gives
// -1.
int32_t saturate_i32(double v) {
    if (std::isnan(v)) return 0;
    v = std::clamp(v, -2147483648.0, 2147483647.0);
    return static_cast<int32_t>(v);
}

// The same for unsigned values: -1 gives 0 and 5e9 gives 4294967295.
uint32_t saturate_u32(double v) {
    if (std::isnan(v)) return 0;
    v = std::clamp(v, 0.0, 4294967295.0);
    return static_cast<uint32_t>(v);
}

uint64_t at_least_one(uint64_t v) {
    return std::max<uint64_t>(v, 1);
}

// The ticks count from the file clock's own epoch, so they serve to compare files with each other
// and not as a calendar time.
std::optional<int64_t> file_time(const fs::path& path) {
    std::error_code ec;
    auto t = fs::last_write_time(path, ec);
    if (ec) return std::nullopt;
    return static_cast<int64_t>(t.time_since_epoch().count());
}

// The size is asked first so that a huge file is never read into memory, and checked again on the
// bytes because the file may grow in between.
std::optional<std::string> read_capped(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec || size > kMaxReadBytes) return std::nullopt;
    auto bytes = zcore::read_whole_file(path);
    if (!bytes || bytes->size() > kMaxReadBytes) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

// The stem of a save file name with the extension, or none for names no save has.
struct NameParts {
    std::string stem, extension;
};
std::optional<NameParts> split_name(const fs::path& path) {
    const std::string name = zcore::path_text(path.filename());
    if (name == "..") return std::nullopt;
    // The last dot splits the name, so "a.b.sav" has the stem "a.b". A name without a dot, or with
    // its only dot in front as in ".sav", has no stem and is refused.
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    NameParts parts{name.substr(0, dot), name.substr(dot + 1)};
    if (!zcore::is_valid_utf8(parts.stem) || !save_name_valid(parts.stem)) return std::nullopt;
    return parts;
}

// Saves with a known time come before those without. Equal times, or two unknown ones, fall back
// to the name in byte order, so the list does not depend on the order in which the directory was
// read.
void sort_newest_first(std::vector<SaveListEntry>::iterator begin, std::vector<SaveListEntry>::iterator end) {
    std::stable_sort(begin, end, [](const SaveListEntry& a, const SaveListEntry& b) {
        const auto& ta = a.summary.modified;
        const auto& tb = b.summary.modified;
        if (ta.has_value() != tb.has_value()) return ta.has_value();
        if (ta && *ta != *tb) return *ta > *tb;
        return a.name < b.name;
    });
}

// Gives the entry its texture, reading the picture file only when its time differs from the cached
// one. Any failure leaves the entry without a picture and the cache as it was, so the next build
// tries again.
void attach_thumbnail(SaveListEntry& entry, const fs::path& folder, ThumbnailPort& port,
                      ThumbnailCache& cache) {
    const fs::path path = folder / zcore::path_from_text(entry.name + ".thumb");
    const auto modified = file_time(path);
    if (!modified) return;
    // The key is lower-cased like the names in save_list_entries_build, so a save rewritten with
    // other letter case keeps its texture.
    const std::string key = zcore::ascii_lower(entry.name);
    auto slot = cache.by_name.find(key);
    if (slot != cache.by_name.end() && slot->second.modified == *modified) {
        entry.thumbnail = slot->second.texture;
        return;
    }
    const auto bytes = read_capped(path);
    if (!bytes) return;
    const auto pixels = thumbnail_pixels(*bytes);
    if (!pixels) return;
    if (slot != cache.by_name.end()) {
        // The same texture takes the new picture, so saving again under one name makes no new texture.
        if (!port.update(slot->second.texture, *pixels)) return;
        // The time is stored only after the port took the pixels; set earlier, a failed update
        // would pass for a current picture from then on.
        slot->second.modified = *modified;
        entry.thumbnail = slot->second.texture;
        return;
    }
    const auto texture = port.create(*pixels);
    if (!texture) return;
    cache.by_name.emplace(key, ThumbnailCache::Slot{*texture, *modified});
    entry.thumbnail = *texture;
}

// Collects loadable saves from the other folders in the order given. A name already taken in an
// earlier folder is skipped, so the order of other_dirs decides which of two equal names is shown.
std::vector<SaveListEntry> other_engine_saves(const SaveListInputs& in) {
    std::vector<SaveListEntry> out;
    std::set<std::string, std::less<>> taken;
    for (const auto& [dir, origin] : in.other_dirs) {
        auto listing = zcore::list_dir(dir);
        if (!listing) continue;
        std::vector<zcore::DirItem> files;
        for (auto& item : *listing)
            if (!item.is_dir) files.push_back(std::move(item));
        // Sorting by path makes the choice between names that differ only in case the same on
        // every run.
        std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
        for (const auto& file : files) {
            auto parts = split_name(file.path);
            if (!parts || zcore::ascii_lower(parts->extension) != "sav") continue;
            const auto text = read_capped(file.path);
            // This check comes before the name is taken, so a save that this game cannot load does
            // not hide a loadable one of the same name in a later folder.
            if (!text || !save_text_loadable(*text, in.game)) continue;
            if (!taken.insert(zcore::ascii_lower(parts->stem)).second) continue;
            auto summary = save_summary_read(*text, file_time(file.path));
            if (!summary) continue;
            out.push_back(SaveListEntry{parts->stem, std::move(*summary), std::nullopt, origin});
        }
    }
    return out;
}

} // namespace

// Text that is no number counts as 0, and a fraction is cut off: "99.9" gives 99.
int32_t save_field_value(std::string_view text) {
    auto v = zserver::save_parse_f64(text);
    return v ? saturate_i32(*v) : 0;
}

// Walks the text strictly from front to back: add-on block, header lines, then the globals, world
// and player blocks. Lines have no labels and are known by position alone, so each next_line call
// matters even where its result is dropped. A text that ends too early gives none rather than a
// half-filled summary.
std::optional<SaveSummary> save_summary_read(std::string_view text, std::optional<int64_t> modified) {
    auto read = zserver::addon_block_read(text);
    if (!read) return std::nullopt;
    SaveSummary s;
    s.modified = modified;
    if (read->block) {
        s.customized = !read->block->vanilla;
        if (const auto& players = read->block->players) {
            // A count of 0 in the block is raised to 1, which is also the value of a save without
            // a block.
            s.player_slots = at_least_one(players->slots);
            s.split_players = at_least_one(players->split_count);
        }
    }
    std::string_view rest = read->classic;
    auto version = next_line(rest);
    if (!version || rest.empty()) return std::nullopt;
    const std::string_view v = trim(*version);
    if (v != "5" && v != "6") return std::nullopt;
    // Version 6 has one more line between version and comment. Without this step every later field
    // would be read one line too early.
    if (v == "6" && !next_line(rest)) return std::nullopt;
    auto comment = next_line(rest);
    if (!comment) return std::nullopt;
    // These sixteen lines are not shown on a card, but must be stepped over to reach the skill.
    for (int i = 0; i < 16; ++i)
        if (!next_line(rest)) return std::nullopt;
    auto skill = next_line(rest);
    auto map = next_line(rest);
    auto time = next_line(rest);
    if (!skill || !map || !time) return std::nullopt;
    for (int i = 0; i < 64; ++i)
        if (!next_line(rest)) return std::nullopt;

    // The order of the three blocks is fixed. Each call leaves `rest` behind its closing brace,
    // where the next one starts.
    auto globals = parse_kv_block(rest);
    if (!globals) return std::nullopt;
    auto world = parse_kv_block(rest);
    if (!world) return std::nullopt;
    auto player = parse_kv_block(rest);
    if (!player) return std::nullopt;

    constexpr std::string_view kAutosave = "AUTOSAVE_";
    if (comment->size() >= kAutosave.size() && comment->starts_with(kAutosave)) {
        // Undoes autosave_comment from saves.cpp: "AUTOSAVE_gold_key" gives "gold key". An
        // underscore that was in the trigger from the start comes back as a blank too.
        std::string trigger(comment->substr(kAutosave.size()));
        std::replace(trigger.begin(), trigger.end(), '_', ' ');
        s.autosave_trigger = std::move(trigger);
    }
    // A skill that is no number keeps the default of 1, and a time that is none keeps 0.
    if (auto f = zserver::save_parse_f32(trim(*skill))) s.skill = saturate_i32(static_cast<double>(*f));
    s.map = std::string(trim(*map));
    if (auto t = zserver::save_parse_f64(trim(*time))) s.time = *t;
    auto message = lookup(*world, "message");
    // A world without a message is titled with its map line.
    s.title = blank_line_breaks(message ? *message : *map);

    auto count = [&](std::string_view key) { return save_field_value(lookup(*globals, key).value_or("0")); };
    s.killed_monsters = count("killed_monsters");
    s.total_monsters = count("total_monsters");
    s.found_secrets = count("found_secrets");
    s.total_secrets = count("total_secrets");
    s.health = save_field_value(lookup(*player, "health").value_or("0"));
    s.armor = save_field_value(lookup(*player, "armorvalue").value_or("0"));
    // Items are a bit set, so they are read as unsigned; the signed form would saturate once bit
    // 31 is set.
    if (auto items = lookup(*player, "items"))
        if (auto n = zserver::save_parse_f64(*items)) s.items = saturate_u32(*n);
    for (const auto& [k, value] : *player)
        s.player_fields.insert_or_assign(std::string(k), std::string(value));
    return s;
}

// A field that is missing, no number or negative gives 0, so a bit test on it finds nothing.
uint32_t save_info_get(const SaveSummary& summary, std::string_view field) {
    auto it = summary.player_fields.find(field);
    if (it == summary.player_fields.end()) return 0;
    auto v = zserver::save_parse_f64(it->second);
    return v ? saturate_u32(*v) : 0;
}

bool item_bit_test(const SaveSummary& summary, const ItemNameMap& items, std::string_view field,
                   std::string_view constant, uint32_t default_bit) {
    const uint32_t v = save_info_get(summary, field);
    // A bit the program names itself takes precedence over the classic one. With a value of 5 and
    // the constant mapped to 4, 5 & 4 is 4 and the answer is true, whatever default_bit says.
    if (auto it = items.find(constant); it != items.end()) return (v & it->second) != 0;
    return (v & default_bit) != 0;
}

// Collects float globals whose names start with "IT_" or "IT2_". If two definitions share a name,
// the later one stays.
ItemNameMap item_names_from_program(const zvm::Progs& progs) {
    ItemNameMap out;
    for (const zvm::ProgsDef& def : progs.global_defs) {
        if (def.type_bits() != static_cast<uint16_t>(zvm::ProgsDefType::Float)) continue;
        // Offset and name position come from the program's data, so both are checked before they
        // index anything.
        if (def.offset >= progs.globals.size() || def.name < 0 ||
            static_cast<std::size_t>(def.name) >= progs.strings.size())
            continue;
        const char* start = reinterpret_cast<const char*>(progs.strings.data()) + def.name;
        const std::size_t room = progs.strings.size() - static_cast<std::size_t>(def.name);
        // strnlen stops at the end of the string table, so a last name without a closing zero is
        // not read past it.
        const std::string_view name(start, strnlen(start, room));
        if (!name.starts_with("IT_") && !name.starts_with("IT2_")) continue;
        // Copies the slot's bytes into a float without a pointer cast, which could break the
        // aliasing rules.
        float value;
        std::memcpy(&value, &progs.globals[def.offset], sizeof value);
        out.insert_or_assign(std::string(name), saturate_u32(static_cast<double>(value)));
    }
    return out;
}

// The result is a view into `bytes` and lives no longer than they do. Bytes after the picture are
// ignored.
std::optional<std::string_view> thumbnail_pixels(std::string_view bytes) {
    if (bytes.size() < kThumbnailBytes || !bytes.starts_with("ZTHB")) return std::nullopt;
    // Joins two bytes with the low one first: A0 00 gives 160. The unsigned cast keeps A0 from
    // turning negative where char is signed.
    auto u16 = [&](std::size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8;
    };
    if (u16(4) != kThumbnailWidth || u16(6) != kThumbnailHeight) return std::nullopt;
    // The pixels follow the 8 header bytes and take 160 * 90 * 4 = 57600 bytes; the size check
    // above guarantees they are there.
    return bytes.substr(8, kThumbnailPixelBytes);
}

// The entries come unsorted and without pictures, and "a.sav" beside "a.zsa" gives two of them;
// save_list_entries_build settles that. The extension must be in lower case here, unlike in
// other_engine_saves.
std::vector<SaveListEntry> save_dir_scan(const fs::path& folder) {
    std::vector<SaveListEntry> out;
    auto listing = zcore::list_dir(folder);
    if (!listing) return out;
    for (const auto& item : *listing) {
        if (item.is_dir) continue;
        auto parts = split_name(item.path);
        if (!parts || (parts->extension != "sav" && parts->extension != "zsa")) continue;
        const auto modified = file_time(item.path);
        const auto text = read_capped(item.path);
        if (!text) continue;
        auto summary = save_summary_read(*text, modified);
        if (!summary) continue;
        out.push_back(SaveListEntry{parts->stem, std::move(*summary), std::nullopt, SaveOrigin::own});
    }
    return out;
}

// "autosave0" and "autosave12" match; "autosave" alone, "autosave1a" and "Autosave1" do not.
bool is_autosave_name(std::string_view name) {
    constexpr std::string_view kPrefix = "autosave";
    if (name.size() <= kPrefix.size() || !name.starts_with(kPrefix)) return false;
    return std::all_of(name.begin() + kPrefix.size(), name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// The order of steps matters: sort, drop double names, attach pictures, take the latest, and only
// then filter by page.
SaveListBuilt save_list_entries_build(const SaveListInputs& in, ThumbnailCache& cache) {
    SaveListBuilt built;
    std::vector<SaveListEntry> own = save_dir_scan(in.folder);
    sort_newest_first(own.begin(), own.end());
    std::set<std::string, std::less<>> own_names;
    // As the newest comes first, the newest of several saves with one name survives. own_names is
    // filled before the page filter, so an own autosave also hides another engine's save of its
    // name.
    std::erase_if(
        own, [&](const SaveListEntry& e) { return !own_names.insert(zcore::ascii_lower(e.name)).second; });
    if (in.thumbnails)
        for (auto& entry : own) attach_thumbnail(entry, in.folder, *in.thumbnails, cache);
    // Copied after the pictures are attached, so the card has its own, and before the filter, so
    // the latest may be an autosave.
    if (!own.empty()) built.latest = own.front();

    const bool autosave_view = in.page == SaveListPage::autosaves;
    std::erase_if(own, [&](const SaveListEntry& e) {
        const bool autosave = e.origin == SaveOrigin::own && is_autosave_name(e.name);
        return autosave != autosave_view;
    });
    // The latest has its own card on this page and is taken out of the list, so it does not show
    // twice.
    if (in.page == SaveListPage::load) {
        if (built.latest)
            std::erase_if(own, [&](const SaveListEntry& e) { return e.name == built.latest->name; });
        // Kept as an index because push_back may move the vector's storage and leave an iterator
        // dangling.
        const std::size_t first_other = own.size();
        for (auto& other : other_engine_saves(in))
            if (!own_names.contains(zcore::ascii_lower(other.name))) own.push_back(std::move(other));
        // Only the appended part is sorted, so other engines' saves stay behind the own ones even
        // when they are newer.
        sort_newest_first(own.begin() + static_cast<std::ptrdiff_t>(first_other), own.end());
    }
    built.entries = std::move(own);
    return built;
}

// Brings the cursor to an existing row and the scroll to where that row is fully visible. Rows are
// 62 high and start every 66, which leaves a gap of 4.
SaveListView save_list_clamp(SaveListPage page, std::size_t count, SaveListView view) {
    constexpr float kPitch = 66, kHeight = 62;
    const double n = static_cast<double>(count);
    // The save page has one row more than saves and the load page two. An empty autosave page
    // still counts as one row, so rows - 1 does not fall below 0.
    double rows = page == SaveListPage::save ? n + 1 : page == SaveListPage::load ? n + 2 : std::max(n, 1.0);
    // On the load page row 0 stands outside the scrolled part, hence one row fewer here and cursor
    // - 1 below.
    const double scrolled = page == SaveListPage::load ? n + 1 : rows;
    const float viewport = page == SaveListPage::load ? 226.f : 298.f;
    view.cursor = static_cast<uint32_t>(std::min<double>(view.cursor, rows - 1));
    // The last row has no gap below it, hence the 4. On the load page with 5 saves this is 6 * 66
    // - 4 - 226 = 166; a list shorter than the viewport gives 0.
    const float max_scroll = std::max(0.f, static_cast<float>(scrolled) * kPitch - 4 - viewport);
    auto clamp = [&] {
        view.scroll = std::clamp(std::isnan(view.scroll) ? 0.f : view.scroll, 0.f, max_scroll);
    };
    clamp();
    const bool on_scrolled_row = page != SaveListPage::load || view.cursor > 0;
    if (on_scrolled_row) {
        const float k = static_cast<float>(page == SaveListPage::load ? view.cursor - 1 : view.cursor);
        // The first step scrolls up until the row's top shows, the second down until its bottom
        // does. With 5 saves on the load page and the cursor at 6, k is 5, and a scroll of 0
        // becomes 330 + 62 - 226 = 166.
        view.scroll = std::min(view.scroll, k * kPitch);
        view.scroll = std::max(view.scroll, k * kPitch + kHeight - viewport);
        clamp();
    }
    return view;
}

uint8_t pb_category(double hud_pb_100) {
    if (std::isnan(hud_pb_100)) return 0;
    switch (static_cast<long long>(std::clamp(std::round(hud_pb_100), -1.0, 4.0))) {
    case 1:
        return 2;
    case 2:
        return 1;
    case 3:
        return 3;
    default:
        return 0;
    }
}

std::array<float, 4> pb_colour(double hud_pb_color) {
    static constexpr std::array<std::array<float, 4>, 7> kColours = {{
        {1, 1, 1, 1},
        {1, 0.85f, 0.1f, 1},
        {0.2f, 1, 0.3f, 1},
        {0.2f, 0.9f, 1, 1},
        {1, 0.3f, 0.9f, 1},
        {1, 0, 0, 1},
        {0.65f, 0.65f, 0.65f, 1},
    }};
    // NaN would pass through clamp and make the index undefined. Other values are cut, not
    // rounded: 1.9 picks entry 1, and anything from 6 up picks the last.
    if (std::isnan(hud_pb_color)) return kColours[0];
    return kColours[static_cast<std::size_t>(std::clamp(hud_pb_color, 0.0, 6.0))];
}

} // namespace zorva::host
