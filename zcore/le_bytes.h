// Little-endian loads from a byte buffer, for the archive directories (PACK and ZIP store their integers
// little-endian). The caller has checked that the bytes are there.
#pragma once

#include <cstdint>

namespace zcore {

inline uint16_t le_u16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline uint32_t le_u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline uint64_t le_u64(const uint8_t* p) {
    return le_u32(p) | static_cast<uint64_t>(le_u32(p + 4)) << 32;
}

} // namespace zcore
