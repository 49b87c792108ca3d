// Network message buffers and the encodings of their primitive items.
//
//   ProtocolFlags, PROTOCOL_*        the flag word that picks the coordinate and angle encodings
//   MsgWriter                        growable buffer with max_size and an overflowed flag
//   msg_write_byte/short/long/float/bytes/string/coord/angle/angle16
//   MsgReader                        read cursor with a bad_read flag; reads past the end give -1
//   msg_read_byte/char/short/long/float/string/string_raw/coord/angle/angle16/vec3/zw_coord
//
// Multi-byte items are little-endian. A write that does not fit empties the writer and sets
// `overflowed`; the item is then written at position 0 when it fits at all. A read past the end sets
// `bad_read`, moves to the end and yields what the bytes of -1 decode to.
#pragma once

#include "zcore/le_bytes.h"
#include "zcore/mathlib.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace znet {

using ProtocolFlags = uint32_t;
inline constexpr ProtocolFlags PROTOCOL_SHORT_ANGLES = 0x02;
inline constexpr ProtocolFlags PROTOCOL_FLOAT_ANGLES = 0x04;
inline constexpr ProtocolFlags PROTOCOL_24BIT_COORDS = 0x08;
inline constexpr ProtocolFlags PROTOCOL_FLOAT_COORDS = 0x10;
inline constexpr ProtocolFlags PROTOCOL_INT32_COORDS = 0x80;

inline constexpr size_t kMaxMessage = 64000; // server and client message buffers

struct MsgWriter {
    explicit MsgWriter(size_t max) : max_size(max) {}
    // Starts a new message: the data and the overflow flag go together.
    void clear() {
        data.clear();
        overflowed = false;
    }

    std::vector<uint8_t> data;
    size_t max_size;
    bool overflowed = false;
};

namespace detail {
void msg_overflow_put(MsgWriter& w, const void* p, size_t n);

inline void msg_put(MsgWriter& w, const void* p, size_t n) {
    size_t len = w.data.size();
    if (len > w.max_size || n > w.max_size - len) {
        msg_overflow_put(w, p, n);
        return;
    }
    if (n == 0) return; // memcpy from a null run is undefined even for zero bytes
    w.data.resize(len + n);
    std::memcpy(w.data.data() + len, p, n);
}

// Small items go byte by byte: push_back stays inline where a resize would not.
inline void msg_put_le(MsgWriter& w, uint32_t v, size_t n) {
    size_t len = w.data.size();
    if (len > w.max_size || n > w.max_size - len) {
        uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
        msg_overflow_put(w, b, n);
        return;
    }
    for (size_t i = 0; i < n; ++i) w.data.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Scaled value to the nearest integer, halves away from zero, exactly 0 to 0; saturating. copysign
// gives the same sums as choosing +0.5 or -0.5 by sign (0 and -0 both end at 0) without a branch.
inline int32_t fixed_rint(float v) {
    return zcore::float_to_int(v + std::copysign(0.5f, v));
}
} // namespace detail

inline void msg_write_byte(MsgWriter& w, uint8_t v) {
    detail::msg_put(w, &v, 1);
}
inline void msg_write_short(MsgWriter& w, uint16_t v) {
    detail::msg_put_le(w, v, 2);
}
inline void msg_write_long(MsgWriter& w, uint32_t v) {
    detail::msg_put_le(w, v, 4);
}
inline void msg_write_float(MsgWriter& w, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    detail::msg_put_le(w, bits, 4);
}
inline void msg_write_bytes(MsgWriter& w, std::span<const uint8_t> bytes) {
    detail::msg_put(w, bytes.data(), bytes.size());
}
// Writes the text up to its first 0 byte, then one 0 byte, as one item.
void msg_write_string(MsgWriter& w, std::string_view text);

inline void msg_write_coord(MsgWriter& w, float x, ProtocolFlags flags) {
    if (flags & PROTOCOL_FLOAT_COORDS) {
        msg_write_float(w, x);
    } else if (flags & PROTOCOL_INT32_COORDS) {
        msg_write_long(w, static_cast<uint32_t>(detail::fixed_rint(x * 16.0f)));
    } else if (flags & PROTOCOL_24BIT_COORDS) {
        msg_write_short(w, static_cast<uint16_t>(zcore::float_to_int(x)));
        int32_t t = zcore::float_to_int(x * 255.0f);
        msg_write_byte(w, static_cast<uint8_t>(t % 255));
    } else {
        msg_write_short(w, static_cast<uint16_t>(detail::fixed_rint(x * 8.0f)));
    }
}

inline void msg_write_angle16(MsgWriter& w, float a, ProtocolFlags flags) {
    if (flags & PROTOCOL_FLOAT_ANGLES) {
        msg_write_float(w, a);
    } else {
        float v = static_cast<float>(static_cast<double>(a) * 65536.0 / 360.0);
        msg_write_short(w, static_cast<uint16_t>(detail::fixed_rint(v)));
    }
}

inline void msg_write_angle(MsgWriter& w, float a, ProtocolFlags flags) {
    if (flags & (PROTOCOL_FLOAT_ANGLES | PROTOCOL_SHORT_ANGLES)) {
        msg_write_angle16(w, a, flags);
    } else {
        float v = static_cast<float>(static_cast<double>(a) * 256.0 / 360.0);
        msg_write_byte(w, static_cast<uint8_t>(detail::fixed_rint(v)));
    }
}

struct MsgReader {
    MsgReader() = default;
    explicit MsgReader(std::span<const uint8_t> bytes) : data(bytes) {}

    size_t remaining() const { return data.size() - read_pos; }

    std::span<const uint8_t> data;
    size_t read_pos = 0;
    bool bad_read = false;
};

namespace detail {
// True and the item's bytes when n bytes are left; otherwise the reader is marked bad and moved to the end.
inline const uint8_t* msg_take(MsgReader& r, size_t n) {
    if (n > r.data.size() - r.read_pos) {
        r.bad_read = true;
        r.read_pos = r.data.size();
        return nullptr;
    }
    const uint8_t* p = r.data.data() + r.read_pos;
    r.read_pos += n;
    return p;
}
} // namespace detail

inline int32_t msg_read_byte(MsgReader& r) {
    const uint8_t* p = detail::msg_take(r, 1);
    return p ? int32_t{p[0]} : -1;
}
inline int32_t msg_read_char(MsgReader& r) {
    const uint8_t* p = detail::msg_take(r, 1);
    return p ? int32_t{static_cast<int8_t>(p[0])} : -1;
}
inline int32_t msg_read_short(MsgReader& r) {
    const uint8_t* p = detail::msg_take(r, 2);
    return p ? int32_t{static_cast<int16_t>(zcore::le_u16(p))} : -1;
}
inline int32_t msg_read_long(MsgReader& r) {
    const uint8_t* p = detail::msg_take(r, 4);
    return p ? static_cast<int32_t>(zcore::le_u32(p)) : -1;
}
inline float msg_read_float(MsgReader& r) {
    const uint8_t* p = detail::msg_take(r, 4);
    if (!p) return -1.0f;
    uint32_t bits = zcore::le_u32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
// The text up to the next 0 byte (read past it), as UTF-8 with invalid sequences replaced.
std::string msg_read_string(MsgReader& r);
// The same text as its raw bytes, without the 0 byte, for callers that convert game text themselves. The
// view points into the reader's message. A missing 0 byte gives the rest of the message and sets bad_read.
std::span<const uint8_t> msg_read_string_raw(MsgReader& r);

inline constexpr float kAngle16Unit = 0.0054931640625f; // 360/65536
inline constexpr float kAngle8Unit = 1.40625f;          // 360/256
inline constexpr float kCoordByteUnit = 1.0f / 255.0f;

inline float msg_read_coord(MsgReader& r, ProtocolFlags flags) {
    if (flags & PROTOCOL_FLOAT_COORDS) return msg_read_float(r);
    if (flags & PROTOCOL_INT32_COORDS) return static_cast<float>(msg_read_long(r)) * 0.0625f;
    if (flags & PROTOCOL_24BIT_COORDS) {
        float whole = static_cast<float>(msg_read_short(r));
        return whole + static_cast<float>(msg_read_byte(r)) * kCoordByteUnit;
    }
    return static_cast<float>(msg_read_short(r)) * 0.125f;
}

inline float msg_read_angle16(MsgReader& r, ProtocolFlags flags) {
    if (flags & PROTOCOL_FLOAT_ANGLES) return msg_read_float(r);
    return static_cast<float>(msg_read_short(r)) * kAngle16Unit;
}

inline float msg_read_angle(MsgReader& r, ProtocolFlags flags) {
    if (flags & (PROTOCOL_FLOAT_ANGLES | PROTOCOL_SHORT_ANGLES)) return msg_read_angle16(r, flags);
    return static_cast<float>(msg_read_char(r)) * kAngle8Unit;
}

inline zcore::Vec3 msg_read_vec3(MsgReader& r, ProtocolFlags flags) {
    zcore::Vec3 v;
    v.x = msg_read_coord(r, flags);
    v.y = msg_read_coord(r, flags);
    v.z = msg_read_coord(r, flags);
    return v;
}

// The internet-play protocol's coordinate: 1/8 units in 16 bits, whatever the flags.
inline float msg_read_zw_coord(MsgReader& r) {
    return static_cast<float>(msg_read_short(r)) * 0.125f;
}

} // namespace znet
