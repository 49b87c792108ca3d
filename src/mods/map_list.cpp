/*
 * Lists the maps of a game directory that a player can start in. map_list_build() sets up a search
 * path from the roots and gives each "maps/" file to map_title_read(), which reads the entity
 * lump, looks for a player start and takes the title from the first entity. A file that fails at
 * one of these steps is left out without an error.
 */
#include "src/mods/map_list.h"

#include "zcore/ascii.h"
#include "zcore/game_text.h"
#include "zformats/entity_text.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace zorva::mods {

namespace {

// Copies the bytes, since the position need not be aligned for an int32_t. There is no bounds
// check: lump_of() first makes sure of 12 bytes.
int32_t le32(const std::vector<uint8_t>& b, std::size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return static_cast<int32_t>(v);
}

// A title as a menu row shows it: "\n" and everything but printable ASCII become blanks, and the
// blanks collapse.
std::string title_clean(std::string_view raw) {
    std::string spaced;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const auto c = static_cast<unsigned char>(raw[i]);
        // The two characters backslash and n, as entity text writes a line break. A backslash at
        // the very end has no partner and stays.
        if (c == '\\' && i + 1 < raw.size() && raw[i + 1] == 'n') {
            spaced += ' ';
            ++i;
        } else {
            spaced += (c >= 33 && c <= 126) ? static_cast<char>(c) : ' ';
        }
    }
    std::string out;
    for (char c : spaced) {
        // An empty `out` counts as a blank before the text, which drops leading blanks in the same
        // test.
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

struct Lump {
    uint64_t offset = 0;
    std::size_t length = 0;
};

// The header's entity lump: its offset and length are signed and must lie within the file.
std::optional<Lump> lump_of(const std::vector<uint8_t>& head, uint64_t file_size) {
    if (head.size() < 12 || file_size < 12) return std::nullopt;
    const int32_t offset = le32(head, 4), length = le32(head, 8);
    // The sum is made in 64 bits: two values near 2147483647 would overflow as int32_t and could
    // slip past the size test.
    if (offset < 0 || length < 0 || static_cast<uint64_t>(offset) + static_cast<uint64_t>(length) > file_size)
        return std::nullopt;
    return Lump{static_cast<uint64_t>(offset), static_cast<std::size_t>(length)};
}

// Only the header and the entity lump of a loose map file are read: a map is megabytes, its entity
// text a few kilobytes, and the menus list every map of a game. A map inside a pack is read whole.
std::optional<std::string> entity_lump_read(const zcore::SearchPath& sp, std::string_view game_path) {
    auto hit = zcore::fs_find(sp.entries, game_path);
    if (!hit) return std::nullopt;
    // Without a disk path the file is inside a pack, and the lump is cut out of the loaded bytes.
    if (!hit->disk_path) {
        auto bytes = zcore::fs_load_file(sp, game_path);
        if (!bytes) return std::nullopt;
        auto lump = lump_of(*bytes, bytes->size());
        if (!lump) return std::nullopt;
        return std::string(reinterpret_cast<const char*>(bytes->data()) + lump->offset, lump->length);
    }
    std::ifstream in(*hit->disk_path, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    // Also catches a failed tellg(), which returns -1.
    if (end < 12) return std::nullopt;
    std::vector<uint8_t> head(12);
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(head.data()), 12)) return std::nullopt;
    auto lump = lump_of(head, static_cast<uint64_t>(end));
    if (!lump) return std::nullopt;
    std::string text(lump->length, '\0');
    in.seekg(static_cast<std::streamoff>(lump->offset));
    // An empty lump skips the read and gives an empty text, not a failure.
    if (lump->length > 0 && !in.read(text.data(), static_cast<std::streamsize>(lump->length)))
        return std::nullopt;
    return text;
}

} // namespace

std::optional<MapListEntry> map_title_read(const zcore::SearchPath& sp, std::string_view game_path) {
    constexpr std::string_view prefix = "maps/", suffix = ".bsp";
    // Keeps the length in the substr() below from wrapping. The prefix and suffix themselves are
    // not compared, so callers must pass a "maps/NAME.bsp" path.
    if (game_path.size() < prefix.size() + suffix.size()) return std::nullopt;
    std::string name =
        zcore::ascii_lower(game_path.substr(prefix.size(), game_path.size() - prefix.size() - suffix.size()));
    // Tested on the lowered name, so "B_" counts too, and before the file is opened, which spares
    // the read.
    if (name.find('/') != std::string::npos || name.starts_with("b_")) return std::nullopt;
    auto text = entity_lump_read(sp, game_path);
    if (!text) return std::nullopt;
    // The text ends at the first zero byte; without one, the whole lump is used.
    std::string_view lump(*text);
    lump = lump.substr(0, lump.find('\0'));
    auto ents = zformats::entities_parse(zcore::utf8_lossy(lump));
    if (!ents) return std::nullopt;
    bool start = false;
    for (const auto& e : ents->entities)
        if (auto cls = zformats::entity_classname(e); cls && cls->starts_with("info_player_")) start = true;
    if (!start) return std::nullopt;
    MapListEntry entry{std::move(name), {}};
    // The title is the first entity's "message"; without one it stays empty and the map is still
    // listed.
    if (!ents->entities.empty())
        if (auto msg = zformats::entity_get(ents->entities.front(), "message"))
            entry.title = title_clean(*msg);
    return entry;
}

std::vector<MapListEntry> map_list_build(std::span<const std::filesystem::path> roots,
                                         std::string_view game_dir) {
    std::vector<MapListEntry> out;
    if (roots.empty()) return out;
    zcore::SearchPath sp(roots.front());
    std::vector<std::filesystem::path> further;
    for (std::size_t i = 1; i < roots.size(); ++i) {
        bool seen = false;
        // Compares with all earlier roots in normal form, so "a/./b" after "a/b" is not added
        // twice.
        for (std::size_t k = 0; k < i; ++k)
            seen = seen || roots[k].lexically_normal() == roots[i].lexically_normal();
        if (!seen) further.push_back(roots[i]);
    }
    zcore::fs_set_mod_list(sp, further);
    if (!zcore::fs_add_game_dir(sp, game_dir) || sp.entries.empty()) return out;
    for (const auto& path : zcore::fs_list_files(sp, "maps/", ".bsp"))
        if (auto e = map_title_read(sp, path)) out.push_back(std::move(*e));
    std::stable_sort(out.begin(), out.end(), [](const MapListEntry& a, const MapListEntry& b) {
        // The first test puts "start" ahead; the names are already lower case, so a plain
        // comparison orders the rest.
        if ((a.name == "start") != (b.name == "start")) return a.name == "start";
        return a.name < b.name;
    });
    return out;
}

} // namespace zorva::mods
