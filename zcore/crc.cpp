/*
 * Computes a table-driven CRC-16 and an incremental MD4 digest. An Md4 object carries four state
 * words, a byte count and up to 63 bytes that do not fill a block yet. Input of any size goes
 * through update(), which hands block() 64 bytes at a time. finish() sends its padding through
 * update() too, so it changes the object and can only end a digest once.
 */
#include "zcore/crc.h"

#include <algorithm>
#include <cstring>

namespace zcore {

namespace {

// Entry i is the register after byte i has been shifted through from the top. For i = 1, seven
// shifts give 0x8000 and the eighth gives 0x11021, which the cast cuts to 0x1021.
constexpr std::array<uint16_t, 256> make_crc16_table() {
    std::array<uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned c = i << 8;
        for (int b = 0; b < 8; ++b) c = (c & 0x8000) ? ((c << 1) ^ 0x1021) : (c << 1);
        t[i] = static_cast<uint16_t>(c);
    }
    return t;
}

constexpr auto kCrc16Table = make_crc16_table();

// s must be 1 to 31: with 0 the right shift would be by 32, which is undefined.
inline uint32_t rotl(uint32_t x, int s) {
    return (x << s) | (x >> (32 - s));
}
inline uint32_t load_le32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

} // namespace

uint16_t crc16_ccitt_update(uint16_t crc, std::span<const uint8_t> bytes) {
    for (uint8_t b : bytes) crc = static_cast<uint16_t>((crc << 8) ^ kCrc16Table[((crc >> 8) ^ b) & 0xFF]);
    return crc;
}

Md4::Md4() : state_{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u}, pending_{} {}

void Md4::block(const uint8_t* p) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = load_le32(p + 4 * i);
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    auto f = [](uint32_t x_, uint32_t y, uint32_t z) { return (x_ & y) | (~x_ & z); };
    auto g = [](uint32_t x_, uint32_t y, uint32_t z) { return (x_ & y) | (x_ & z) | (y & z); };
    auto h = [](uint32_t x_, uint32_t y, uint32_t z) { return x_ ^ y ^ z; };
    static constexpr int r1[4] = {3, 7, 11, 19};
    for (int i = 0; i < 16; ++i) {
        uint32_t t = rotl(a + f(b, c, d) + x[i], r1[i % 4]);
        // The registers swap roles instead of the code being written out four times; after four
        // steps each is back in its own place.
        a = d, d = c, c = b, b = t;
    }
    static constexpr int r2[4] = {3, 5, 9, 13};
    static constexpr int o2[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    for (int i = 0; i < 16; ++i) {
        uint32_t t = rotl(a + g(b, c, d) + x[o2[i]] + 0x5A827999u, r2[i % 4]);
        a = d, d = c, c = b, b = t;
    }
    static constexpr int r3[4] = {3, 9, 11, 15};
    static constexpr int o3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    for (int i = 0; i < 16; ++i) {
        uint32_t t = rotl(a + h(b, c, d) + x[o3[i]] + 0x6ED9EBA1u, r3[i % 4]);
        a = d, d = c, c = b, b = t;
    }
    state_[0] += a, state_[1] += b, state_[2] += c, state_[3] += d;
}

void Md4::update(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return; // an empty span may carry a null pointer, which memcpy must not see
    length_ += bytes.size();
    size_t i = 0;
    if (pending_len_ > 0) {
        size_t take = std::min(bytes.size(), 64 - pending_len_);
        std::memcpy(pending_ + pending_len_, bytes.data(), take);
        pending_len_ += take;
        i = take;
        // Still short of a block, so the bytes wait for the next call.
        if (pending_len_ < 64) return;
        block(pending_);
        pending_len_ = 0;
    }
    for (; i + 64 <= bytes.size(); i += 64) block(bytes.data() + i);
    if (i < bytes.size()) {
        pending_len_ = bytes.size() - i;
        std::memcpy(pending_, bytes.data() + i, pending_len_);
    }
}

Md4Digest Md4::finish() {
    // Taken before the padding, since update() adds the padding to length_ as well.
    uint64_t bits = length_ * 8;
    uint8_t pad[72] = {0x80};
    // Pads to 56 bytes modulo 64, leaving 8 for the length. With 3 bytes pending it adds 53, with
    // 56 pending a whole 64; it is never 0, so the 0x80 marker always goes in.
    size_t pad_len = (pending_len_ < 56) ? 56 - pending_len_ : 120 - pending_len_;
    uint8_t len_le[8];
    for (int i = 0; i < 8; ++i) len_le[i] = static_cast<uint8_t>(bits >> (8 * i));
    update({pad, pad_len});
    update({len_le, 8});
    Md4Digest out{};
    for (int w = 0; w < 4; ++w)
        for (int i = 0; i < 4; ++i) out[4 * w + i] = static_cast<uint8_t>(state_[w] >> (8 * i));
    return out;
}

Md4Digest md4_digest(std::span<const uint8_t> bytes) {
    Md4 m;
    m.update(bytes);
    return m.finish();
}

} // namespace zcore
