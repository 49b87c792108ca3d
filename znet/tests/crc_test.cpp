/*
 * Checks the CRC-16 and MD4 routines against fixed results, and checks that feeding data in pieces
 * gives the same result as one pass.
 */
#include "zcore/crc.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

std::span<const uint8_t> bytes_of(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Writes the high half of each byte first, so 0x3c becomes "3c", the form the expected digests
// use.
std::string hex(const zcore::Md4Digest& d) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (uint8_t b : d) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

TEST(Crc16, CheckValueAndKnownRuns) {
    EXPECT_EQ(zcore::crc16_ccitt(bytes_of("123456789")), 0x29B1);
    // No input gives the starting value unchanged. As nothing is applied at the end, a finished
    // CRC can be passed on to the update call as its state.
    EXPECT_EQ(zcore::crc16_ccitt({}), 0xFFFF);
    EXPECT_EQ(zcore::crc16_ccitt(bytes_of("A")), 0xB915);
    // Incremental over a split equals one pass.
    uint16_t part = zcore::crc16_ccitt(bytes_of("1234"));
    EXPECT_EQ(zcore::crc16_ccitt_update(part, bytes_of("56789")), 0x29B1);
}

// The test suite of RFC 1320.
TEST(Md4, Rfc1320Vectors) {
    struct Case {
        std::string_view in;
        const char* digest;
    } cases[] = {
        {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
        {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
        {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
        {"message digest", "d9130a8164549fe818874806e1c7014b"},
        {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "043f8582f241db351ce627e153e7f0e4"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "e33b4ddc9c38f2199c3e7b164fcc0536"},
    };
    for (const auto& c : cases) EXPECT_EQ(hex(zcore::md4_digest(bytes_of(c.in))), c.digest) << c.in;
}

TEST(Md4, IncrementalAcrossBlockEdges) {
    std::string text(200, 'q');
    // The letters repeat every 26 bytes, which does not divide the 64-byte block, so neighbouring
    // blocks differ and a skipped or swapped one changes the digest.
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    auto whole = zcore::md4_digest(bytes_of(text));
    // MD4 works on 64-byte blocks: a cut at 63 leaves the first block one byte short, 64 fills it
    // exactly and 65 carries one byte into the next.
    for (size_t cut : {1u, 55u, 56u, 63u, 64u, 65u, 128u, 199u}) {
        zcore::Md4 m;
        m.update(bytes_of(std::string_view(text).substr(0, cut)));
        m.update({}); // an empty run between the halves changes nothing
        m.update(bytes_of(std::string_view(text).substr(cut)));
        EXPECT_EQ(m.finish(), whole) << cut;
    }
}

} // namespace
