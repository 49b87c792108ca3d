/*
 * Reads integers, floats, names and sub-views from a byte view while moving one position forward.
 * Reads test the remaining length with fits before touching the input, and a refusal becomes a
 * FormatError with the format name and the current offset. Signed and float reads go through the
 * unsigned ones and only reinterpret the bits. Counts and offsets get a further range check
 * against the whole input, so a damaged file is refused before a caller sizes anything from them.
 */
#include "zformats/format_reader.h"

#include "zcore/game_text.h"

#include <fmt/format.h>

#include <cstring>

namespace zformats {

std::string FormatError::display() const {
    return fmt::format("{}", *this);
}

namespace {

// The position has not moved when this is called, so the message gives the offset where the failed
// read began.
FormatError truncated(const FormatReader& r, uint64_t width) {
    return reader_error(r, fmt::format("unexpected end of data reading {} bytes", width));
}

// Comparing width with the size first keeps the subtraction from wrapping, and position + width is
// never formed, so a huge width cannot overflow. With 10 bytes, position 8 and width 4, 8 <= 6 is
// false and the read is refused.
bool fits(const FormatReader& r, uint64_t width) {
    return width <= r.input.size() && r.position <= r.input.size() - width;
}

template <size_t N> FormatResult<uint64_t> read_le(FormatReader& r) {
    if (!fits(r, N)) return truncated(r, N);
    uint64_t v = 0;
    const uint8_t* p = r.input.data() + r.position;
    // Shifts make the result independent of the host's byte order: bytes 34 12 give 0x1234.
    for (size_t i = 0; i < N; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
    r.position += N;
    return v;
}

template <size_t N> FormatResult<std::array<uint8_t, N>> read_bytes(FormatReader& r) {
    if (!fits(r, N)) return truncated(r, N);
    std::array<uint8_t, N> out;
    std::memcpy(out.data(), r.input.data() + r.position, N);
    r.position += N;
    return out;
}

template <size_t N> FormatResult<std::string> read_name(FormatReader& r) {
    if (!fits(r, N)) return truncated(r, N);
    std::string name = fixed_name(r.input.subspan(r.position, N));
    // The whole field is consumed, however early the name's zero byte comes.
    r.position += N;
    return name;
}

} // namespace

FormatResult<uint8_t> reader_u8(FormatReader& r) {
    if (!fits(r, 1)) return truncated(r, 1);
    return r.input[r.position++];
}

FormatResult<uint16_t> reader_u16_le(FormatReader& r) {
    ZCORE_TRY(uint64_t v, read_le<2>(r));
    return static_cast<uint16_t>(v);
}

FormatResult<std::array<uint8_t, 3>> reader_bytes3(FormatReader& r) {
    return read_bytes<3>(r);
}

FormatResult<uint32_t> reader_u32_le(FormatReader& r) {
    ZCORE_TRY(uint64_t v, read_le<4>(r));
    return static_cast<uint32_t>(v);
}

FormatResult<uint64_t> reader_u64_le(FormatReader& r) {
    return read_le<8>(r);
}

FormatResult<std::array<uint8_t, 16>> reader_bytes16(FormatReader& r) {
    return read_bytes<16>(r);
}

FormatResult<std::string> reader_name16(FormatReader& r) {
    return read_name<16>(r);
}

FormatResult<std::string> reader_name64(FormatReader& r) {
    return read_name<64>(r);
}

FormatResult<zcore::Vec3> reader_vec3(FormatReader& r) {
    // Each word fails on its own, so a truncation names the word that ran out; the position is
    // restored so that a failed read leaves it unchanged.
    const uint64_t start = r.position;
    zcore::Vec3 v;
    float* parts[3] = {&v.x, &v.y, &v.z};
    for (float* part : parts) {
        // ZCORE_TRY would return at once and leave the position between words, so the error is
        // handled by hand. With 10 bytes left from position 0, the message names offset 8 and the
        // position goes back to 0.
        auto word = reader_f32_le(r);
        if (!word) {
            FormatError e = std::move(word).take_error();
            r.position = start;
            return e;
        }
        *part = *word;
    }
    return v;
}

// The result is a view of the input, not a copy, so it lives only as long as those bytes. Taking 0
// bytes succeeds even at the end.
FormatResult<std::span<const uint8_t>> reader_take(FormatReader& r, uint64_t n) {
    if (!fits(r, n)) return truncated(r, n);
    auto view = r.input.subspan(r.position, n);
    r.position += n;
    return view;
}

FormatResult<int16_t> reader_i16_le(FormatReader& r) {
    ZCORE_TRY(uint16_t v, reader_u16_le(r));
    return static_cast<int16_t>(v);
}

FormatResult<int32_t> reader_i32_le(FormatReader& r) {
    ZCORE_TRY(uint32_t v, reader_u32_le(r));
    return static_cast<int32_t>(v);
}

// The bits are copied as they are, so NaN and infinity pass through and callers must test for them
// where they matter.
FormatResult<float> reader_f32_le(FormatReader& r) {
    ZCORE_TRY(uint32_t bits, reader_u32_le(r));
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Does no bounds check: the caller must have four readable bytes at p.
float load_f32_le(const uint8_t* p) {
    const uint32_t bits = load_u32_le(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Seeking exactly to the end is allowed; the next read of one or more bytes then fails as
// truncated.
FormatResult<bool> reader_seek(FormatReader& r, uint64_t offset) {
    if (offset > r.input.size())
        return reader_error(r, fmt::format("seek to {} past end {}", offset, r.input.size()));
    r.position = offset;
    return true;
}

FormatError reader_error(const FormatReader& r, std::string_view text) {
    return FormatError{r.format, fmt::format("{} (at offset {})", text, r.position)};
}

FormatResult<uint32_t> reader_check_count(const FormatReader& r, int32_t count, std::string_view element,
                                          uint64_t min_element_size) {
    if (count < 0) return reader_error(r, fmt::format("negative {} count {}", element, count));
    // An element size of 0 is taken as 1, so that a count is still limited by the input length.
    const uint64_t size = min_element_size == 0 ? 1 : min_element_size;
    const uint64_t n = static_cast<uint64_t>(count);
    // count < 2^31, so the product overflows 64 bits only when size is at least 2^33.
    const bool overflow = size > (UINT64_MAX / (n == 0 ? 1 : n));
    // The limit is the whole input, not what remains after the position. A count of 100 with
    // 24-byte elements needs 2400 bytes and is refused in a 2000-byte file; a count of 0 passes.
    if (overflow || n * size > r.input.size())
        return reader_error(r, fmt::format("{} count {} exceeds data size", element, count));
    return static_cast<uint32_t>(n);
}

FormatResult<uint32_t> reader_count(FormatReader& r, std::string_view element, uint64_t min_element_size) {
    ZCORE_TRY(uint32_t raw, reader_u32_le(r));
    // The word is taken as signed, so 0xFFFFFFFF is refused as count -1. The position is already
    // past the word here, and the message gives that offset.
    return reader_check_count(r, static_cast<int32_t>(raw), element, min_element_size);
}

// Checks the offset but does not seek to it. An offset equal to the input size is accepted, so
// data read there still needs its own length check.
FormatResult<int32_t> reader_offset(FormatReader& r, std::string_view name) {
    ZCORE_TRY(int32_t v, reader_i32_le(r));
    if (v < 0) return reader_error(r, fmt::format("negative {} offset {}", name, v));
    if (static_cast<uint64_t>(v) > r.input.size())
        return reader_error(r, fmt::format("{} offset {} past end {}", name, v, r.input.size()));
    return v;
}

// A field holding abc, a zero and leftover bytes gives "abc"; a field that starts with zero gives
// an empty name.
std::string fixed_name(std::span<const uint8_t> field) {
    size_t n = 0;
    while (n < field.size() && field[n] != 0) ++n;
    return utf8_lossy(field.first(n));
}

std::string utf8_lossy(std::span<const uint8_t> bytes) {
    return zcore::utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace zformats
