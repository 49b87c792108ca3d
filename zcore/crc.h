// Checksums shared by the network code and the program loader.
//
//   crc16_ccitt(bytes)      CRC-16 with polynomial 0x1021, start 0xFFFF, no reflection, no final XOR
//   Md4 / md4_digest(bytes) the MD4 message digest (RFC 1320), 16 bytes
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zcore {

inline constexpr uint16_t kCrc16Init = 0xFFFF;

// Continues a CRC-16/CCITT-FALSE over more bytes; start with kCrc16Init.
uint16_t crc16_ccitt_update(uint16_t crc, std::span<const uint8_t> bytes);
inline uint16_t crc16_ccitt(std::span<const uint8_t> bytes) {
    return crc16_ccitt_update(kCrc16Init, bytes);
}

using Md4Digest = std::array<uint8_t, 16>;

// Incremental MD4: update() any number of times, then finish() once.
class Md4 {
public:
    Md4();
    void update(std::span<const uint8_t> bytes);
    Md4Digest finish();

private:
    void block(const uint8_t* p);
    uint32_t state_[4];
    uint64_t length_ = 0; // bytes seen
    uint8_t pending_[64];
    size_t pending_len_ = 0;
};

Md4Digest md4_digest(std::span<const uint8_t> bytes);

} // namespace zcore
