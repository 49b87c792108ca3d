// Raw DEFLATE (RFC 1951, no zlib or gzip wrapper), as ZIP entries store it.
//
//   inflate_raw(stored, size)      exactly `size` bytes out of a raw DEFLATE stream, or absent
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zcore {

// Absent for a corrupt or truncated stream and for any output length other than `size`. The output
// grows as it is produced and never passes `size`: a declared size alone reserves nothing.
std::optional<std::vector<uint8_t>> inflate_raw(std::span<const uint8_t> stored, uint32_t size);

} // namespace zcore
