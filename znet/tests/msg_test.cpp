/*
 * Checks the byte encoding of single message items: coordinates, angles, integers, floats and
 * strings. Table-driven tests write a value, compare the bytes with a literal, then decode that
 * same literal with a fresh reader, so an error in the writer cannot cancel out a matching error
 * in the reader. Other tests pin the failure rules both sides share: a writer that runs out of
 * room drops what it held and sets a flag, while a reader that runs out yields all-ones values and
 * stays failed. Each test builds its own writers and readers, so their order does not matter.
 */
#include "znet/msg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace znet;
using Bytes = std::vector<uint8_t>;

// Serves only as an input. NaN compares unequal to itself, so the rows that use it expect zero
// bytes and a read-back of 0.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A limit of 64 is far above the four bytes the longest coordinate takes, so the overflow rule,
// which discards earlier data, cannot affect the result.
Bytes coord_bytes(float x, ProtocolFlags f) {
    MsgWriter w(64);
    msg_write_coord(w, x, f);
    return w.data;
}

float read_coord(const Bytes& b, ProtocolFlags f) {
    MsgReader r(b);
    return msg_read_coord(r, f);
}

TEST(MsgCoord, BytesAndReadBack) {
    // `back` is what the bytes decode to, which need not equal `in`. With no flags the unit is
    // 1/8: 4096 * 8 = 32768 is stored as 0x8000 and read as -32768 / 8 = -4096, and 0.0625 * 8 =
    // 0.5 rounds up to 1, giving 0.125. The int32 form uses 1/16 and clamps: -2.5 * 16 = -40,
    // while 1e10 stops at 2147483647.
    struct Case {
        float in;
        ProtocolFlags flags;
        Bytes bytes;
        float back;
    } cases[] = {
        {4096.0f, 0, {0x00, 0x80}, -4096.0f}, // wraps, not clamped
        {-0.06f, 0, {0x00, 0x00}, 0.0f},
        {0.0625f, 0, {0x01, 0x00}, 0.125f},
        {0.0f, 0, {0x00, 0x00}, 0.0f},
        {-1.0f, 0, {0xF8, 0xFF}, -1.0f},
        {kNaN, 0, {0x00, 0x00}, 0.0f},
        {10.5f, PROTOCOL_24BIT_COORDS, {10, 0, 127}, 10.0f + 127.0f / 255.0f},
        {-10.5f, PROTOCOL_24BIT_COORDS, {0xF6, 0xFF, 129}, -10.0f + 129.0f / 255.0f},
        {kNaN, PROTOCOL_24BIT_COORDS, {0, 0, 0}, 0.0f},
        {1e10f, PROTOCOL_INT32_COORDS, {0xFF, 0xFF, 0xFF, 0x7F}, 2147483647.0f * 0.0625f},
        {-2.5f, PROTOCOL_INT32_COORDS, {0xD8, 0xFF, 0xFF, 0xFF}, -2.5f},
        {kNaN, PROTOCOL_INT32_COORDS, {0, 0, 0, 0}, 0.0f},
        // Float wins over the others; int32 wins over 24-bit.
        {1.5f,
         PROTOCOL_FLOAT_COORDS | PROTOCOL_INT32_COORDS | PROTOCOL_24BIT_COORDS,
         {0, 0, 0xC0, 0x3F},
         1.5f},
        {1.5f, PROTOCOL_INT32_COORDS | PROTOCOL_24BIT_COORDS, {24, 0, 0, 0}, 1.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in << " flags " << c.flags);
        EXPECT_EQ(coord_bytes(c.in, c.flags), c.bytes);
        EXPECT_FLOAT_EQ(read_coord(c.bytes, c.flags), c.back);
    }
    // The 24-bit form is a signed short plus an unsigned byte of 1/255 steps. For -10.5 the
    // fraction -127 is stored as 129, so it decodes as -10 + 129/255 = -9.494 and does not return
    // to -10.5.
    EXPECT_NEAR(read_coord({10, 0, 127}, PROTOCOL_24BIT_COORDS), 10.498f, 0.001f);
    EXPECT_NEAR(read_coord({0xF6, 0xFF, 129}, PROTOCOL_24BIT_COORDS), -9.494f, 0.001f);
}

TEST(MsgCoord, PastTheEndValues) {
    // A failed item reads as -1 before scaling, hence -1/8 and -1/16. In the 24-bit form the two
    // items fail separately: {5, 0} still gives 5, and the missing byte adds -1/255, not 255/255.
    struct Case {
        ProtocolFlags flags;
        Bytes bytes;
        float value;
    } cases[] = {
        {0, {}, -0.125f},
        {0, {0x10}, -0.125f},
        {PROTOCOL_INT32_COORDS, {1, 2, 3}, -0.0625f},
        {PROTOCOL_FLOAT_COORDS, {}, -1.0f},
        {PROTOCOL_24BIT_COORDS, {}, -1.0f - 1.0f / 255.0f},
        {PROTOCOL_24BIT_COORDS, {5, 0}, 5.0f - 1.0f / 255.0f},
    };
    for (const auto& c : cases) {
        MsgReader r(c.bytes);
        EXPECT_FLOAT_EQ(msg_read_coord(r, c.flags), c.value) << c.flags;
        EXPECT_TRUE(r.bad_read);
        // A partial item is used up too: the lone 0x10 is too short for a 16-bit value, yet the
        // position still moves to the end.
        EXPECT_EQ(r.read_pos, c.bytes.size());
    }
}

TEST(MsgAngle, BytesAndReadBack) {
    // Angles are scaled to a full turn of 256 or 65536 steps, truncated, and read back signed. So
    // 180 becomes 128 and returns as -180, and 359.997 gives 65535.45, stored as 0xFFFF and read
    // as -1 step, or -360/65536.
    struct Case {
        float in;
        ProtocolFlags flags;
        bool sixteen; // through msg_write_angle16
        Bytes bytes;
        float back;
    } cases[] = {
        {360.0f, PROTOCOL_SHORT_ANGLES, false, {0x00, 0x00}, 0.0f},
        {359.997f, PROTOCOL_SHORT_ANGLES, false, {0xFF, 0xFF}, -0.0054931640625f},
        {359.99f, PROTOCOL_SHORT_ANGLES, false, {0xFE, 0xFF}, -0.010986328125f},
        {90.0f, PROTOCOL_SHORT_ANGLES, false, {0x00, 0x40}, 90.0f},
        {180.0f, 0, false, {0x80}, -180.0f},
        {45.0f, 0, false, {0x20}, 45.0f},
        {-45.0f, 0, false, {0xE0}, -45.0f},
        {kNaN, 0, false, {0x00}, 0.0f},
        {12.25f, PROTOCOL_FLOAT_ANGLES | PROTOCOL_SHORT_ANGLES, false, {0, 0, 0x44, 0x41}, 12.25f},
        // angle16 is 16-bit whatever bit 0x02 says, and float with 0x04.
        {90.0f, 0, true, {0x00, 0x40}, 90.0f},
        {12.25f, PROTOCOL_FLOAT_ANGLES, true, {0, 0, 0x44, 0x41}, 12.25f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in << " flags " << c.flags << " angle16 " << c.sixteen);
        MsgWriter w(16);
        if (c.sixteen)
            msg_write_angle16(w, c.in, c.flags);
        else
            msg_write_angle(w, c.in, c.flags);
        EXPECT_EQ(w.data, c.bytes);
        MsgReader r(c.bytes);
        float back = c.sixteen ? msg_read_angle16(r, c.flags) : msg_read_angle(r, c.flags);
        EXPECT_FLOAT_EQ(back, c.back);
        EXPECT_FALSE(r.bad_read);
    }
    MsgReader empty{std::span<const uint8_t>{}};
    // One byte step is 360/256 = 1.40625 degrees, so the failed read's -1 becomes -1.40625. The
    // float form returns -1 unscaled.
    EXPECT_FLOAT_EQ(msg_read_angle(empty, 0), -1.40625f);
    EXPECT_FLOAT_EQ(msg_read_angle(empty, PROTOCOL_SHORT_ANGLES), -0.0054931640625f);
    EXPECT_FLOAT_EQ(msg_read_angle16(empty, 0), -0.0054931640625f);
    EXPECT_FLOAT_EQ(msg_read_angle16(empty, PROTOCOL_FLOAT_ANGLES), -1.0f);
}

TEST(MsgWriter, OverflowRule) {
    MsgWriter w(1024);
    // One byte is left and the short needs two, so the 1023 bytes are dropped and the short
    // becomes the whole content.
    w.data.assign(1023, 0xAA);
    msg_write_short(w, 0x1234);
    EXPECT_TRUE(w.overflowed);
    EXPECT_EQ(w.data, (Bytes{0x34, 0x12}));
    msg_write_byte(w, 7); // fits again: appended, flag stays
    EXPECT_TRUE(w.overflowed);
    EXPECT_EQ(w.data.size(), 3u);

    MsgWriter t(1024);
    msg_write_byte(t, 1);
    // At 2001 bytes with its terminator the string exceeds the limit even in an empty buffer, so
    // neither it nor the earlier byte remains.
    msg_write_string(t, std::string(2000, 'x'));
    EXPECT_TRUE(t.overflowed);
    EXPECT_TRUE(t.data.empty());

    // The 24-bit coordinate is two items: the byte can overflow after the short fitted.
    MsgWriter c(3);
    msg_write_byte(c, 9);
    // The 9 and the short 10 fill all three bytes. The fraction byte then clears them and is left
    // alone, so a message may hold half a coordinate after an overflow.
    msg_write_coord(c, 10.5f, PROTOCOL_24BIT_COORDS);
    EXPECT_TRUE(c.overflowed);
    EXPECT_EQ(c.data, (Bytes{127}));

    MsgWriter exact(4);
    // Filling the buffer to exactly its limit is not an overflow.
    msg_write_long(exact, 0x01020304);
    EXPECT_FALSE(exact.overflowed);
    exact.clear();
    EXPECT_TRUE(exact.data.empty());
}

TEST(MsgWriter, ItemsLittleEndianAndStrings) {
    MsgWriter w(100);
    msg_write_byte(w, static_cast<uint8_t>(static_cast<int8_t>(-2)));
    msg_write_short(w, static_cast<uint16_t>(-2));
    msg_write_long(w, 0x11223344);
    msg_write_float(w, 1.0f);
    // The text is cut at the embedded zero, since a reader would stop there: only 'a', 'b' and one
    // terminator are sent.
    msg_write_string(w, std::string_view("ab\0cd", 5));
    msg_write_string(w, "");
    msg_write_string(w, std::string_view{}); // an absent value (null view) is the empty text
    const uint8_t raw[] = {9, 8};
    msg_write_bytes(w, raw);
    EXPECT_EQ(w.data,
              (Bytes{0xFE, 0xFE, 0xFF, 0x44, 0x33, 0x22, 0x11, 0, 0, 0x80, 0x3F, 'a', 'b', 0, 0, 0, 9, 8}));

    MsgReader r(w.data);
    EXPECT_EQ(msg_read_byte(r), 0xFE);
    // Rewinds to decode the same 0xFE again, this time signed: 254 as a byte, -2 as a char.
    r.read_pos = 0;
    EXPECT_EQ(msg_read_char(r), -2);
    EXPECT_EQ(msg_read_short(r), -2);
    EXPECT_EQ(msg_read_long(r), 0x11223344);
    EXPECT_EQ(msg_read_float(r), 1.0f);
    EXPECT_EQ(msg_read_string(r), "ab");
    EXPECT_EQ(msg_read_string(r), "");
    EXPECT_EQ(msg_read_string(r), "");
    // The raw bytes 9, 8 carry no length or terminator, so they can be read as one little-endian
    // short.
    EXPECT_EQ(msg_read_short(r), 0x0809);
    EXPECT_FALSE(r.bad_read);
}

TEST(MsgReader, ReadRule) {
    MsgReader empty{std::span<const uint8_t>{}};
    // The result is wider than a byte, which keeps the failure value -1 distinct from a real 0xFF.
    EXPECT_EQ(msg_read_byte(empty), -1);
    EXPECT_TRUE(empty.bad_read);
    EXPECT_EQ(empty.read_pos, 0u);

    Bytes two{1, 2};
    MsgReader r(two);
    EXPECT_EQ(msg_read_long(r), -1);
    EXPECT_EQ(r.read_pos, 2u);
    EXPECT_EQ(msg_read_byte(r), -1); // once failed, always failed
    EXPECT_EQ(msg_read_char(r), -1);
    EXPECT_EQ(msg_read_short(r), -1);
    EXPECT_EQ(msg_read_float(r), -1.0f);
    EXPECT_FLOAT_EQ(msg_read_zw_coord(r), -0.125f);
    zcore::Vec3 v = msg_read_vec3(r, 0);
    EXPECT_EQ(v, (zcore::Vec3{-0.125f, -0.125f, -0.125f}));
}

TEST(MsgReader, Strings) {
    // `pos` counts the terminator when there is one. Without it the text read so far is still
    // returned, but the read is marked bad. In `out` each invalid UTF-8 byte becomes its own
    // U+FFFD, so 0xE9 before 'b' is replaced and 'b' survives, while the valid pair 0xC3 0xA9
    // passes unchanged.
    struct Case {
        Bytes in;
        std::string out;
        Bytes raw;
        bool bad;
        size_t pos;
    } cases[] = {
        {{'a', 'b', 'c'}, "abc", {'a', 'b', 'c'}, true, 3},
        {{0}, "", {}, false, 1},
        {{}, "", {}, true, 0},
        {{'h', 'i', 0, 'x'}, "hi", {'h', 'i'}, false, 3},
        {{'a', 0xE9, 'b', 0},
         "a\xEF\xBF\xBD"
         "b",
         {'a', 0xE9, 'b'},
         false,
         4},
        {{0xC3, 0xA9, 0}, "\xC3\xA9", {0xC3, 0xA9}, false, 3},
        {{0x80, 0x9F, 0xFF, 0}, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", {0x80, 0x9F, 0xFF}, false, 4},
    };
    for (const auto& c : cases) {
        MsgReader r(c.in);
        EXPECT_EQ(msg_read_string(r), c.out);
        EXPECT_EQ(r.bad_read, c.bad);
        EXPECT_EQ(r.read_pos, c.pos);
        // The raw reader moves the same way and keeps every byte as it was sent (game text, high bit).
        MsgReader raw(c.in);
        auto got = msg_read_string_raw(raw);
        EXPECT_EQ(Bytes(got.begin(), got.end()), c.raw);
        EXPECT_EQ(raw.bad_read, c.bad);
        EXPECT_EQ(raw.read_pos, c.pos);
    }
}

TEST(MsgReader, ZwCoordIgnoresFlags) {
    Bytes b{0x08, 0x00};
    MsgReader r(b);
    // The call takes no protocol flags and always uses the 1/8 unit: 8 / 8 = 1.
    EXPECT_FLOAT_EQ(msg_read_zw_coord(r), 1.0f);
}

} // namespace
