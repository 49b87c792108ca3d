// Pack archives: PACK (pakN.pak) and ZIP (pk3) files opened into one in-memory name index.
//
//   PackEntry, PackArchive                  where each file lies; the archive keeps no file open
//   pack_key(name)                          the normalised name: '\' to '/', leading '/' gone, ASCII lower
//   pack_open(path) / pack_open_from(...)   a PACK archive, or absent (zip_open lives in zcore/zip.h)
//   pack_contains / pack_find               lookups by game path
//   pack_read_entry(archive, path)          one file's bytes (stored or inflated), or absent
//   pack_index_insert(archive, name, e)     add or replace one name (the openers use it)
//
// Every failure is an absent result and prints nothing; the search path decides what to skip.
#pragma once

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
};

// Lookups take a string_view without building a key when the caller already has a normalised one.
struct PackKeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct PackArchive {
    std::filesystem::path path;
    std::vector<std::string> names;
    std::unordered_map<std::string, PackEntry, PackKeyHash, std::equal_to<>> by_name;
};

std::string pack_key(std::string_view game_path);

std::optional<PackArchive> pack_open(const std::filesystem::path& path);
std::optional<PackArchive> pack_open_from(ByteSource& source, const std::filesystem::path& path);

void pack_index_insert(PackArchive& archive, std::string_view name, const PackEntry& entry);
bool pack_contains(const PackArchive& archive, std::string_view game_path);
// `key` must already be a pack_key.
const PackEntry* pack_find_key(const PackArchive& archive, std::string_view key);

std::optional<std::vector<uint8_t>> pack_read_entry(const PackArchive& archive, std::string_view game_path);
std::optional<std::vector<uint8_t>> pack_read_entry_from(ByteSource& source, const PackEntry& entry);

} // namespace zcore
