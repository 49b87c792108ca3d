// ZIP archives (pk3 files) into a PackArchive, and the raw DEFLATE inflater their entries need.
//
//   zip_open(path) / zip_open_from(source, path)   the central directory as a name index, or absent
//   inflate_raw(stored, size)                      exactly `size` bytes out of a raw DEFLATE stream
//
// Only stored and DEFLATE entries below 4 GiB are indexed (zip64 extra records supply large values);
// folders and other methods are skipped. Reading goes through pack_read_entry (zcore/pack.h).
#pragma once

#include "zcore/pack.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zcore {

// The longest ZIP comment; the end record lies within this many bytes plus its own 22 of the file's end.
inline constexpr size_t kZipMaxComment = 65535;

std::optional<PackArchive> zip_open(const std::filesystem::path& path);
std::optional<PackArchive> zip_open_from(ByteSource& source, const std::filesystem::path& path);

// Absent for a corrupt or truncated stream and for any output length other than `size`. The buffer
// grows with the output and never passes min(size, what the stored bytes can expand to) by much.
std::optional<std::vector<uint8_t>> inflate_raw(std::span<const uint8_t> stored, uint32_t size);

} // namespace zcore
