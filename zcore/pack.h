// Pack archives: PACK (pakN.pak) and ZIP (pk3) files opened into one in-memory name index.
//
//   PackEntry, PackArchive                  where each file lies; the archive keeps no file open
//   pack_key(name)                          the normalised name: '\' to '/', leading '/' gone, ASCII lower
//   pack_spelling(name)                     the same without the case change (what listings show)
//   pack_open(path) / pack_open_from(...)   a PACK archive, or absent (zip_open lives in zcore/zip.h)
//   pack_open_memory(bytes, name)           the same over bytes the archive keeps (zip_open_memory too)
//   pack_contains / pack_find(_key)         lookups by game path; no allocation for ordinary names
//   PackKeyView, pack_key_view(key)         a key hashed once for lookups in many archives
//   pack_read_entry(archive, path)          one file's bytes (stored or inflated), or why not
//   pack_read_entry_from(source, entry)     the same from an open byte source
//   pack_index_insert(archive, name, e)     add or replace one name (the openers use it)
//
// Opening prints nothing: what an opener left out is kept in PackArchive::notes for the search path to
// report once. A read that fails says why (FileError); a ZIP entry whose CRC-32 does not match is
// damaged, not returned.
#pragma once

#include "zcore/file_error.h"
#include "zcore/platform_fs.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zcore {

inline constexpr uint16_t kPackMethodZip = 0x8000; // offset points at a ZIP local header to skip
inline constexpr uint16_t kPackMethodStored = 0;
inline constexpr uint16_t kPackMethodDeflate = 8;

struct PackEntry {
    uint64_t offset = 0;
    uint32_t size = 0;        // after decompression
    uint32_t stored_size = 0; // bytes in the archive
    uint16_t method = 0;
    bool has_crc = false;   // ZIP entries: crc32 is the checksum of the file's bytes
    bool encrypted = false; // ZIP general-purpose bit 0: the bytes are cipher text
    uint32_t crc32 = 0;
};

// A normalised key with its hash, made once when one name is looked up in several archives.
struct PackKeyView {
    std::string_view key;
    size_t hash;
};

// Lookups take a string_view (or a hashed view) without building a key when the caller already has a
// normalised one.
struct PackKeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    size_t operator()(const PackKeyView& k) const { return k.hash; }
};

struct PackKeyEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return a == b; }
    bool operator()(const PackKeyView& a, std::string_view b) const { return a.key == b; }
    bool operator()(std::string_view a, const PackKeyView& b) const { return a == b.key; }
};

inline PackKeyView pack_key_view(std::string_view key) {
    return {key, PackKeyHash{}(key)};
}

struct PackArchive {
    std::filesystem::path path;
    std::vector<std::string> names;     // normalised names, each once, in order of first appearance
    std::vector<std::string> spellings; // the same names as the archive spells them, index for index
    std::unordered_map<std::string, PackEntry, PackKeyHash, PackKeyEqual> by_name;
    // What opening left out and why, for the search path to report once ("3 entries use compression
    // methods other than stored and deflate (14)").
    std::vector<std::string> notes;
    // The archive's bytes when it was opened from memory; reads then never touch the disk.
    std::optional<std::vector<uint8_t>> memory;
    // Two bits per name hash, kept by pack_index_insert, so that a name the archive does not hold is
    // turned away without a probe (a search-path lookup asks every archive). Used only while it covers
    // every name of by_name.
    std::vector<uint64_t> name_filter;
    size_t filtered_names = 0;
};

std::string pack_key(std::string_view game_path);
std::string pack_spelling(std::string_view game_path);

std::optional<PackArchive> pack_open(const std::filesystem::path& path);
std::optional<PackArchive> pack_open_from(ByteSource& source, const std::filesystem::path& path);
std::optional<PackArchive> pack_open_memory(std::vector<uint8_t> bytes, const std::filesystem::path& name);

void pack_index_insert(PackArchive& archive, std::string_view name, const PackEntry& entry);
bool pack_contains(const PackArchive& archive, std::string_view game_path);
const PackEntry* pack_find(const PackArchive& archive, std::string_view game_path);
// `key` must already be a pack_key.
const PackEntry* pack_find_key(const PackArchive& archive, std::string_view key);
const PackEntry* pack_find_key(const PackArchive& archive, const PackKeyView& key);

FileResult<std::vector<uint8_t>> pack_read_entry(const PackArchive& archive, std::string_view game_path);
// The error texts here name no file; pack_read_entry puts the archive and entry in front.
FileResult<std::vector<uint8_t>> pack_read_entry_from(ByteSource& source, const PackEntry& entry);

} // namespace zcore
