/*
 * Reads a WAD by checking the header, jumping to the directory and copying out the bytes of each
 * entry in turn. The first failed read or check ends the call with an error, so no partial archive
 * is returned.
 */
#include "zformats/wad.h"

#include "zcore/ascii.h"

#include <fmt/format.h>

#include <cstring>

namespace zformats {

FormatResult<Wad> wad_read(std::span<const uint8_t> bytes) {
    FormatReader r(bytes, "wad");
    ZCORE_TRY(auto magic, reader_take(r, 4));
    if (std::memcmp(magic.data(), "WAD2", 4) != 0 && std::memcmp(magic.data(), "WAD3", 4) != 0)
        return reader_error(r, "bad magic");
    // An entry takes 32 bytes; a count the data cannot hold is refused here, before it sizes the
    // reserve below.
    ZCORE_TRY(uint32_t count, reader_count(r, "lump", 32));
    ZCORE_TRY(int32_t table, reader_i32_le(r));
    if (table < 0) return reader_error(r, "negative info table offset");
    ZCORE_TRY(bool at_table, reader_seek(r, static_cast<uint64_t>(table)));
    (void)at_table;

    Wad wad;
    wad.lumps.reserve(count);
    // Directory entries may point at the same bytes; the copies together may not outgrow the file, so a
    // small file cannot make the reader allocate its size many times over.
    uint64_t copied = 0;
    for (uint32_t i = 0; i < count; ++i) {
        WadLump lump;
        ZCORE_TRY(uint32_t file_pos, reader_u32_le(r));
        ZCORE_TRY(uint32_t disk_size, reader_u32_le(r));
        ZCORE_TRY(uint32_t size, reader_u32_le(r));
        (void)size;
        ZCORE_TRY(lump.lump_type, reader_u8(r));
        ZCORE_TRY(lump.compression, reader_u8(r));
        ZCORE_TRY(auto pad, reader_take(r, 2));
        (void)pad;
        ZCORE_TRY(const std::string name, reader_name16(r));
        // Lowered before the range check, so error messages show this form too.
        lump.name = zcore::ascii_lower(name);
        // The sum is made in 64 bits, since two 32-bit values could wrap and pass.
        if (static_cast<uint64_t>(file_pos) + disk_size > bytes.size())
            return format_error("wad", fmt::format("lump {} out of bounds", lump.name));
        copied += disk_size;
        // Must come before the assign, so the refused copy is never made.
        if (copied > bytes.size()) return format_error("wad", "lump data larger than the file");
        lump.data.assign(bytes.begin() + file_pos, bytes.begin() + file_pos + disk_size);
        wad.lumps.push_back(std::move(lump));
    }
    return wad;
}

} // namespace zformats
