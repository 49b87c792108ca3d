/*
 * Reads two kinds of light data file, coloured samples and directions, each with an 8-byte header
 * of magic and version followed by the payload. lit_read lets the pair of magic and version choose
 * between raw RGB bytes and 32-bit HDR words, while dlit_read takes a single pair. Both report a
 * FormatError for anything else.
 */
#include "zformats/lit.h"

#include <fmt/format.h>

namespace zformats {

namespace {

// Puts the first character in the lowest byte, matching reader_u32_le on the file's first four
// bytes. The array of 5 is four characters and the terminator.
constexpr uint32_t magic_of(const char (&s)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24;
}

constexpr uint32_t kZlit = magic_of("ZLIT");
constexpr uint32_t kLit2 = magic_of("LIT2");

FormatError bad_version(const FormatReader& r, uint32_t version) {
    // The version is printed as signed, so 0xFFFFFFFF reads as -1.
    return reader_error(r, fmt::format("unsupported version {}", static_cast<int32_t>(version)));
}

} // namespace

std::vector<uint32_t> bytes_to_u32_vec(std::span<const uint8_t> bytes) {
    // One to three bytes left over at the end are dropped: 10 bytes give 2 values. lit_read
    // refuses such sizes beforehand.
    std::vector<uint32_t> out(bytes.size() / 4);
    for (size_t i = 0; i < out.size(); ++i) out[i] = load_u32_le(bytes.data() + 4 * i);
    return out;
}

FormatResult<LitFile> lit_read(std::span<const uint8_t> bytes) {
    FormatReader r(bytes, "lit");
    ZCORE_TRY(uint32_t magic, reader_u32_le(r));
    ZCORE_TRY(uint32_t version, reader_u32_le(r));
    // Both header reads have succeeded by now, so at least 8 bytes exist and the subspan is valid,
    // if perhaps empty.
    const auto samples = bytes.subspan(8);
    if (magic == kZlit) {
        if (version == 1) return LitFile{LitRgb{{samples.begin(), samples.end()}}};
        if (version != 2 && version != 0x10001) return bad_version(r, version);
    } else if (magic == kLit2) {
        if (version != 1 && version != 2) return bad_version(r, version);
    } else {
        return reader_error(r, "bad magic");
    }
    // The header is 8 bytes, so testing the whole size is the same as testing the payload; the
    // message gives the payload size, 6 for a 14-byte file.
    if (bytes.size() % 4 != 0)
        return reader_error(r, fmt::format("HDR lit size {} not multiple of 4", samples.size()));
    return LitFile{LitHdr{bytes_to_u32_vec(samples)}};
}

FormatResult<DlitFile> dlit_read(std::span<const uint8_t> bytes) {
    FormatReader r(bytes, "dlit");
    ZCORE_TRY(uint32_t magic, reader_u32_le(r));
    if (magic != kZlit) return reader_error(r, "bad magic");
    ZCORE_TRY(uint32_t version, reader_u32_le(r));
    // lit_read also accepts this magic with version 1, so the contents alone do not tell the two
    // kinds apart and the caller must pick the right reader.
    if (version != 1) return bad_version(r, version);
    const auto directions = bytes.subspan(8);
    if (directions.size() % 3 != 0)
        return reader_error(r, fmt::format("dlit size {} not multiple of 3", directions.size()));
    return DlitFile{{directions.begin(), directions.end()}};
}

} // namespace zformats
