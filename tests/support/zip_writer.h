// ZipWriter: builds ZIP archives (pk3 files) in memory for tests, sound or deliberately broken.
//
//   ZipWriter z; z.stored("maps/e1m1.bsp", bytes).deflated("gfx/conback.lmp", text).folder("maps/");
//   std::vector<uint8_t> pk3 = z.build();    local headers and data, central directory, end record
//   z.comment(text)                          the archive comment after the end record (at most 65535)
//   z.trailer(n)                             n more bytes after the comment (push the end record back)
//   z.total_count(n)                         write this entry count instead of the real one
//   z.entry(ZipEntry{...})                   full control over one entry (method, sizes, zip64, ...)
//   z.zip64_end()                            write the zip64 end record and its locator, and saturate
//                                            the end record's counts, size and offset (0xFFFF...)
//   deflate_raw(bytes, level)                raw DEFLATE (no zlib or gzip wrapper) through zlib
//
// Per entry, ZipEntry.zip64 writes 0xFFFFFFFF into the 32-bit sizes and the local header offset of the
// central record and puts the real values into a zip64 extra record (tag 0x0001). Every entry carries
// the CRC-32 of its file bytes: stored() and deflated() compute it, a raw entry() gets the CRC of its
// payload for method 0 and 0 otherwise unless ZipEntry.crc says what to write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zsupport {

inline constexpr uint32_t kZipLocalSignature = 0x04034b50;
inline constexpr uint32_t kZipCentralSignature = 0x02014b50;
inline constexpr uint32_t kZipEndSignature = 0x06054b50;
inline constexpr size_t kZipEndSize = 22;

std::vector<uint8_t> deflate_raw(const std::vector<uint8_t>& data, int level = 6);
std::vector<uint8_t> to_bytes(std::string_view text);

struct ZipEntry {
    std::string name;
    std::vector<uint8_t> payload;                 // the bytes as stored (already deflated for method 8)
    uint16_t method = 0;                          // 0 stored, 8 DEFLATE, anything else as written
    uint32_t size = 0;                            // uncompressed size written into the records
    uint16_t flags = 0;                           // general-purpose flags (bit 0: encrypted)
    bool zip64 = false;                           // sizes and offset through the zip64 extra record
    std::vector<uint8_t> extra;                   // further extra-field bytes after the zip64 record
    std::string comment;                          // the entry's own comment in the central record
    std::optional<uint32_t> stored_size_override; // compressed size written instead of payload.size()
    std::optional<uint32_t> crc;                  // CRC-32 written instead of the computed one
};

uint32_t crc32_of(const std::vector<uint8_t>& data);

class ZipWriter {
public:
    ZipWriter& stored(std::string_view name, const std::vector<uint8_t>& data);
    ZipWriter& stored(std::string_view name, std::string_view text) { return stored(name, to_bytes(text)); }
    ZipWriter& deflated(std::string_view name, const std::vector<uint8_t>& data, int level = 6);
    ZipWriter& deflated(std::string_view name, std::string_view text) {
        return deflated(name, to_bytes(text));
    }
    ZipWriter& folder(std::string_view name); // a stored empty entry; the name should end in '/'
    ZipWriter& entry(ZipEntry e);
    ZipEntry& last() { return entries_.back(); } // adjust the entry just added

    ZipWriter& comment(std::string text);
    ZipWriter& trailer(size_t n, uint8_t value = 0);
    ZipWriter& total_count(uint16_t n);
    ZipWriter& zip64_end();

    std::vector<uint8_t> build() const;

private:
    std::vector<ZipEntry> entries_;
    std::string comment_;
    size_t trailer_ = 0;
    uint8_t trailer_value_ = 0;
    std::optional<uint16_t> total_count_;
    bool zip64_end_ = false;
};

} // namespace zsupport
