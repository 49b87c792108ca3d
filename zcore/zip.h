// ZIP archives (pk3 files) into a PackArchive.
//
//   zip_open(path) / zip_open_from(source, path)   the central directory as a name index, or absent
//   zip_open_memory(bytes, name)                   the same over bytes the archive keeps
//
// Only stored and DEFLATE entries below 4 GiB are indexed (zip64 extra records supply large values, the
// zip64 end record large counts); folders are skipped, and entries of other methods or sizes are left
// out with a note in PackArchive::notes. Reading goes through pack_read_entry (zcore/pack.h), which
// checks each entry's CRC-32; inflating is in zcore/inflate.h.
#pragma once

#include "zcore/pack.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace zcore {

// The longest ZIP comment; the end record lies within this many bytes plus its own 22 of the file's end.
inline constexpr size_t kZipMaxComment = 65535;

std::optional<PackArchive> zip_open(const std::filesystem::path& path);
std::optional<PackArchive> zip_open_from(ByteSource& source, const std::filesystem::path& path);
std::optional<PackArchive> zip_open_memory(std::vector<uint8_t> bytes, const std::filesystem::path& name);

} // namespace zcore
