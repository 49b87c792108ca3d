// The error every format reader returns, and the little-endian forward reader most of them walk their
// input with.
//
//   FormatError{format, message}, display() -> "mdl: bad magic (at offset 4)", also its fmt formatter
//   FormatResult<T>                  a record or a FormatError (ok(), *r, r->..., error())
//   FormatReader r{bytes, "mdl"}     input view, format name, position
//   reader_u8 / _u16_le / _bytes3 / _u32_le / _u64_le / _bytes16 / _name16 / _name64 / _vec3 / _take
//   reader_seek, reader_error, reader_check_count, reader_count, reader_offset
//   reader_i16_le, reader_i32_le, reader_f32_le   signed and float views of the same words
//   utf8_lossy                       bytes to text, invalid sequences as U+FFFD
//   load_u16_le / _i16_le / _u32_le / _i32_le / _f32_le   fields of a record already checked to fit
//
// Readers unwrap each read with ZCORE_TRY (zcore/result.h): ZCORE_TRY(uint32_t count, reader_u32_le(r));
//
// Every read either returns its value and advances, or fails with a positioned truncation error and
// leaves the position where it was. Counts read from a file are checked against the input length before
// anything is reserved from them.
#pragma once

#include "zcore/le_bytes.h"
#include "zcore/mathlib.h"
#include "zcore/result.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zformats {

struct FormatError {
    const char* format = ""; // short format name, a static text
    std::string message;

    // "{format}: {message}", the form callers print; the same as fmt::format("{}", error).
    std::string display() const;
};

template <typename T> class [[nodiscard]] FormatResult : public zcore::Expected<T, FormatError> {
public:
    using zcore::Expected<T, FormatError>::Expected;
    const FormatError& error() const { return this->error_record(); }
};

// A plain (not positioned) error of a format.
inline FormatError format_error(const char* format, std::string message) {
    return {format, std::move(message)};
}

// Formats read their vectors into the engine's one 3-vector type. The old name stays for callers not
// yet moved to it; it names the same type.
using Vec3f = zcore::Vec3;

struct FormatReader {
    std::span<const uint8_t> input;
    const char* format = "";
    uint64_t position = 0;

    FormatReader(std::span<const uint8_t> bytes, const char* format_name)
        : input(bytes), format(format_name) {}

    uint64_t size() const { return input.size(); }
    uint64_t remaining() const { return input.size() - position; }
};

FormatResult<uint8_t> reader_u8(FormatReader& r);
FormatResult<uint16_t> reader_u16_le(FormatReader& r);
FormatResult<std::array<uint8_t, 3>> reader_bytes3(FormatReader& r);
FormatResult<uint32_t> reader_u32_le(FormatReader& r);
FormatResult<uint64_t> reader_u64_le(FormatReader& r);
FormatResult<std::array<uint8_t, 16>> reader_bytes16(FormatReader& r);
FormatResult<std::string> reader_name16(FormatReader& r);
FormatResult<std::string> reader_name64(FormatReader& r);
FormatResult<zcore::Vec3> reader_vec3(FormatReader& r);
FormatResult<std::span<const uint8_t>> reader_take(FormatReader& r, uint64_t n);

// The same words taken as signed or as IEEE singles by their bits.
FormatResult<int16_t> reader_i16_le(FormatReader& r);
FormatResult<int32_t> reader_i32_le(FormatReader& r);
FormatResult<float> reader_f32_le(FormatReader& r);

FormatResult<bool> reader_seek(FormatReader& r, uint64_t offset);
FormatError reader_error(const FormatReader& r, std::string_view text);
FormatResult<uint32_t> reader_check_count(const FormatReader& r, int32_t count, std::string_view element,
                                          uint64_t min_element_size);
FormatResult<uint32_t> reader_count(FormatReader& r, std::string_view element, uint64_t min_element_size);
FormatResult<int32_t> reader_offset(FormatReader& r, std::string_view name);

// Little-endian fields at p, for decoders that have checked a whole record or lump against the input
// and then walk it without a reader.
inline uint16_t load_u16_le(const uint8_t* p) {
    return zcore::le_u16(p);
}
inline int16_t load_i16_le(const uint8_t* p) {
    return static_cast<int16_t>(zcore::le_u16(p));
}
inline uint32_t load_u32_le(const uint8_t* p) {
    return zcore::le_u32(p);
}
inline int32_t load_i32_le(const uint8_t* p) {
    return static_cast<int32_t>(zcore::le_u32(p));
}
float load_f32_le(const uint8_t* p);

// Bytes before the first zero (all of them without one), as UTF-8 with invalid sequences replaced.
std::string fixed_name(std::span<const uint8_t> field);
// Bytes as UTF-8 text, every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::span<const uint8_t> bytes);

} // namespace zformats

template <> struct fmt::formatter<zformats::FormatError> : fmt::formatter<std::string_view> {
    auto format(const zformats::FormatError& e, format_context& ctx) const {
        return fmt::format_to(ctx.out(), "{}: {}", e.format, e.message);
    }
};
