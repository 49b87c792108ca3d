// zlib streams (RFC 1950: a two-byte header, raw DEFLATE, an Adler-32 trailer), as the built-in preview
// clips store their frames.
//
//   inflate_zlib(stream, size)     exactly `size` bytes out of one zlib stream, or absent
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zcore {

// Absent for a bad header (not DEFLATE, a window above 32 KiB, a failed check, a preset dictionary), a
// corrupt or truncated stream, a wrong checksum and any output length other than `size`. The output
// never grows past `size` (inflate_raw's cap), so a stream cannot make more memory be taken than asked.
std::optional<std::vector<uint8_t>> inflate_zlib(std::span<const uint8_t> stream, uint32_t size);

} // namespace zcore
