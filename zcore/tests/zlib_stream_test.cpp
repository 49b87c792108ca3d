// zlib streams with an output cap, and names clipped for one menu line.
#include "zcore/display_name.h"
#include "zcore/zlib_stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> zlib_of(const std::vector<uint8_t>& raw) {
    // compressBound gives room for the worst case; compress2 then lowers n to the real length,
    // which the resize keeps.
    uLongf n = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> out(n);
    EXPECT_EQ(compress2(out.data(), &n, raw.data(), static_cast<uLong>(raw.size()), 9), Z_OK);
    out.resize(n);
    return out;
}

TEST(ZlibStream, InflatesExactlyTheAskedSize) {
    std::vector<uint8_t> raw(5000);
    for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i * 7 / 13);
    const auto z = zlib_of(raw);
    auto out = zcore::inflate_zlib(z, 5000);
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, raw);
    // More or less output than asked for, and every kind of damage, give nothing.
    EXPECT_FALSE(zcore::inflate_zlib(z, 4999));
    EXPECT_FALSE(zcore::inflate_zlib(z, 5001));
    struct Case {
        const char* what;
        std::size_t at;
        uint8_t value;
    };
    // Each case changes one byte of a good stream. The last byte belongs to the Adler-32 checksum,
    // and its complement is sure to differ from it.
    const Case cases[] = {
        {"not DEFLATE", 0, 0x79},
        {"a 64 KiB window", 0, 0x88},
        {"a failed header check", 1, 0xDB},
        {"a preset dictionary", 1, 0xFA},
        {"a wrong checksum", z.size() - 1, static_cast<uint8_t>(~z.back())},
    };
    for (const auto& c : cases) {
        auto bad = z;
        bad[c.at] = c.value;
        EXPECT_FALSE(zcore::inflate_zlib(bad, 5000)) << c.what;
    }
    // The cuts leave nothing, the two header bytes, a few bytes of data, and all but one checksum
    // byte; in the last the compressed data is complete, yet the stream is still refused.
    for (std::size_t cut : {std::size_t{0}, std::size_t{2}, std::size_t{6}, z.size() - 1})
        EXPECT_FALSE(zcore::inflate_zlib(std::span<const uint8_t>(z.data(), cut), 5000)) << cut;
}

TEST(ZlibStream, ABombStopsAtTheCap) {
    const auto z = zlib_of(std::vector<uint8_t>(1 << 22, 0));
    EXPECT_FALSE(zcore::inflate_zlib(z, 1000)); // never more than the cap is made
    // With the cap at the real 4 MiB the same stream passes, so the refusal above is due to the
    // cap alone.
    EXPECT_TRUE(zcore::inflate_zlib(z, 1 << 22));
}

TEST(DisplayName, ControlCharactersShowAsQuestionMarksAndTheNameIsCut) {
    EXPECT_EQ(zcore::display_name_clip("e1m1\tStart\x7f", 100), "e1m1?Start?");
    // The literal is split because b is a hex digit and would be read as part of the escape before
    // it.
    EXPECT_EQ(zcore::display_name_clip("a\xc2\x85"
                                       "b\xc2\xa0",
                                       100),
              "a?b\xc2\xa0");                                                 // U+0085, U+00A0
    EXPECT_EQ(zcore::display_name_clip("\xc3\xa9t\xc3\xa9", 2), "\xc3\xa9t"); // by characters
    EXPECT_EQ(zcore::display_name_clip(std::string(50, 'x'), 44), std::string(44, 'x'));
    // The invalid byte becomes U+FFFD, which counts as the one character allowed, so the a is
    // dropped.
    EXPECT_EQ(zcore::display_name_clip("\xff"
                                       "a",
                                       1),
              "\xef\xbf\xbd");
}

} // namespace
