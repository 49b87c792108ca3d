/*
 * Exercises a bounds-checked little-endian reader over small byte vectors, comparing both the
 * values read and the exact error text. The reader carries a position that the tests set and
 * inspect directly, since a read that runs out of data has to leave it where it was. Count and
 * offset fields are also held against the size of the whole input. Name fields end at the first
 * zero byte and are repaired to valid UTF-8. The last tests cover how error records become text.
 */
#include "zformats/format_reader.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

using zformats::FormatReader;

// Byte i holds i + 1, so a value shows where it came from: the four bytes at 8 are 09 0A 0B 0C.
std::vector<uint8_t> bytes(size_t n) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i + 1);
    return b;
}

TEST(FormatReader, TruncatedReadFailsAndKeepsPosition) {
    auto data = bytes(12);
    FormatReader r(data, "mdl");
    r.position = 10;
    auto bad = zformats::reader_u32_le(r);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().display(), "mdl: unexpected end of data reading 4 bytes (at offset 10)");
    EXPECT_EQ(r.position, 10u);

    r.position = 8;
    auto good = zformats::reader_u32_le(r);
    ASSERT_TRUE(good);
    EXPECT_EQ(*good, 0x0C0B0A09u);
    EXPECT_EQ(r.position, 12u);
}

TEST(FormatReader, WidthsAndSignedViews) {
    // Laid out as 2 + 3 + 4 bytes: FE FF is 0xFFFE, or -2 when signed, then come three raw bytes,
    // then 0x3F800000, the float 1.0. That uses up all 9, so the final one-byte read must fail.
    std::vector<uint8_t> data = {0xFE, 0xFF, 0x01, 0x02, 0x03, 0x00, 0x00, 0x80, 0x3F};
    FormatReader r(data, "x");
    EXPECT_EQ(*zformats::reader_i16_le(r), -2);
    auto three = zformats::reader_bytes3(r);
    ASSERT_TRUE(three);
    EXPECT_EQ((*three)[0], 1);
    EXPECT_EQ((*three)[2], 3);
    EXPECT_EQ(*zformats::reader_f32_le(r), 1.0f);
    EXPECT_EQ(r.position, 9u);
    EXPECT_FALSE(zformats::reader_u8(r));
}

TEST(FormatReader, Vec3TruncationNamesTheFailingWord) {
    auto data = bytes(20);
    FormatReader r(data, "md3");
    // The words at 12 and 16 fit, the third at 20 doesn't. The error names 20, yet the position is
    // back at 12, so a failed vector is not left half consumed.
    r.position = 12;
    auto v = zformats::reader_vec3(r);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().display(), "md3: unexpected end of data reading 4 bytes (at offset 20)");
    EXPECT_EQ(r.position, 12u);
}

TEST(FormatReader, TakeAndSeekAtTheEnd) {
    auto data = bytes(8);
    FormatReader r(data, "spr");
    ASSERT_TRUE(zformats::reader_seek(r, 8));
    auto empty = zformats::reader_take(r, 0);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    auto far = zformats::reader_seek(r, 9);
    ASSERT_FALSE(far);
    EXPECT_EQ(far.error().message, "seek to 9 past end 8 (at offset 8)");
    // 8 + UINT64_MAX wraps to 7 in 64 bits, which would look in range, so the length must be
    // compared with what remains, not added to the position.
    auto huge = zformats::reader_take(r, UINT64_MAX);
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().message,
              "unexpected end of data reading 18446744073709551615 bytes (at offset 8)");
}

TEST(FormatReader, CountChecks) {
    std::vector<uint8_t> data(100, 0);
    FormatReader r(data, "mdl");
    // A count passes when count x max(min_size, 1) is at most the input size: 25 x 4 = 100 fits,
    // 26 x 4 = 104 doesn't. In the last case the product exceeds 64 bits and must still be
    // reported as too large.
    struct Case {
        int32_t count;
        uint64_t min_size;
        const char* error; // nullptr: passes
    } cases[] = {
        {0, 1000, nullptr},
        {100, 0, nullptr}, // a minimum size of 0 counts as 1
        {101, 0, "skin count 101 exceeds data size (at offset 0)"},
        {25, 4, nullptr},
        {26, 4, "skin count 26 exceeds data size (at offset 0)"},
        {-1, 4, "negative skin count -1 (at offset 0)"},
        {INT32_MAX, UINT64_MAX / 2, "skin count 2147483647 exceeds data size (at offset 0)"},
    };
    for (const auto& c : cases) {
        auto got = zformats::reader_check_count(r, c.count, "skin", c.min_size);
        if (c.error == nullptr) {
            ASSERT_TRUE(got) << c.count;
            EXPECT_EQ(*got, static_cast<uint32_t>(c.count));
        } else {
            ASSERT_FALSE(got) << c.count;
            EXPECT_EQ(got.error().message, c.error);
        }
    }
}

TEST(FormatReader, CountFieldIsCheckedAgainstTheWholeInput) {
    std::vector<uint8_t> data(16, 0);
    data[0] = 0xFF;
    data[1] = 0xFF;
    data[2] = 0xFF;
    data[3] = 0xFF;
    data[12] = 4; // near the end: 4 x 4 bytes fits the whole input of 16
    FormatReader r(data, "mdl");
    // The four FF bytes read as -1. The field is consumed before it is judged, so the error gives
    // offset 4.
    auto neg = zformats::reader_count(r, "frame", 4);
    ASSERT_FALSE(neg);
    EXPECT_EQ(neg.error().display(), "mdl: negative frame count -1 (at offset 4)");
    r.position = 12;
    auto near_end = zformats::reader_count(r, "frame", 4);
    ASSERT_TRUE(near_end);
    EXPECT_EQ(*near_end, 4u);
    // The element reads that follow run out one by one.
    EXPECT_FALSE(zformats::reader_u32_le(r));
}

TEST(FormatReader, OffsetChecks) {
    struct Case {
        int32_t value;
        const char* error;
    } cases[] = {
        {0, nullptr},
        {8, nullptr}, // the end itself is allowed
        {9, "skin offset 9 past end 8 (at offset 4)"},
        {-5, "negative skin offset -5 (at offset 4)"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> data(8, 0);
        // Going through uint32_t avoids shifting a negative number; -5 is stored as its two's
        // complement bytes, lowest first.
        uint32_t u = static_cast<uint32_t>(c.value);
        for (int i = 0; i < 4; ++i) data[i] = static_cast<uint8_t>(u >> (8 * i));
        FormatReader r(data, "mdl");
        auto got = zformats::reader_offset(r, "skin");
        EXPECT_EQ(r.position, 4u);
        if (c.error == nullptr) {
            ASSERT_TRUE(got);
            EXPECT_EQ(*got, c.value);
        } else {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error().message, c.error);
        }
    }
}

TEST(FormatReader, NameFields) {
    // Some literals below are split because a hex escape takes in every hex digit that follows:
    // \xBDb would be read as one escape.
    struct Case {
        std::vector<uint8_t> field;
        std::string name;
    } cases[] = {
        {std::vector<uint8_t>(16, 'a'), std::string(16, 'a')},
        {{0, 'a', 'b'}, ""},
        {{'o', 'k', 0, 'x'}, "ok"},
        {{'a', 0xFF, 'b'},
         "a\xEF\xBF\xBD"
         "b"},
        {{'a', 0xE2, 0x82, 'b'},
         "a\xEF\xBF\xBD"
         "b"},                                                        // one replacement for a cut sequence
        {{0xC3, 0xA9}, "\xC3\xA9"},                                   // valid two-byte text is kept
        {{0xED, 0xA0, 0x80}, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // surrogates are not text
        {{0xF5, 0x80, 0x80}, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // no sequence starts with F5
        {{0xF0, 0x9F, 0x98, 'x'}, "\xEF\xBF\xBDx"},                   // a cut four-byte sequence
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> data = c.field;
        // Zeros bring each field to the 16 bytes the read needs. The first case already fills all
        // 16, so it has no terminator and the width alone ends the name.
        data.resize(16, 0);
        FormatReader r(data, "wad");
        auto name = zformats::reader_name16(r);
        ASSERT_TRUE(name);
        EXPECT_EQ(*name, c.name);
    }
    std::vector<uint8_t> short_field(63, 'x');
    FormatReader r(short_field, "wad");
    auto name = zformats::reader_name64(r);
    ASSERT_FALSE(name);
    EXPECT_EQ(name.error().message, "unexpected end of data reading 64 bytes (at offset 0)");
}

TEST(FormatReader, ErrorDisplay) {
    std::vector<uint8_t> data(8, 0);
    FormatReader r(data, "mdl");
    r.position = 4;
    EXPECT_EQ(zformats::reader_error(r, "bad magic").display(), "mdl: bad magic (at offset 4)");
    EXPECT_EQ(zformats::format_error("wav", "missing fmt chunk").display(), "wav: missing fmt chunk");
}

} // namespace

TEST(FormatError, EveryErrorRecordPrintsThroughFmt) {
    const zformats::FormatError e{"mdl", "bad magic (at offset 4)"};
    EXPECT_EQ(fmt::format("{}", e), "mdl: bad magic (at offset 4)");
    EXPECT_EQ(e.display(), fmt::format("{}", e));
    EXPECT_EQ(zcore::error_text(e), e.display());
    // A zcore::Error carries no format tag, so it prints its message alone, without a prefix and
    // colon.
    EXPECT_EQ(fmt::format("[{}]", zcore::Error{"missing"}), "[missing]");
    EXPECT_EQ(zcore::error_text(zcore::Error{"missing"}), "missing");
}
