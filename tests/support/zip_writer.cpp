/*
 * Builds ZIP archives in memory for tests. The adders only append a ZipEntry or note a setting;
 * the bytes are laid out in build(), so an entry can still be changed through last() until then.
 * build() writes local headers with their payloads, then the central directory, then the end
 * record, because each later part holds offsets into the earlier ones. It leaves the writer
 * unchanged, so one writer can build again after further changes.
 */
#include "tests/support/zip_writer.h"

#include "tests/support/byte_writer.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <utility>

namespace zsupport {

std::vector<uint8_t> to_bytes(std::string_view text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Window bits of -15 make zlib emit bare DEFLATE without its header and checksum, which is the
// form ZIP method 8 stores.
std::vector<uint8_t> deflate_raw(const std::vector<uint8_t>& data, int level) {
    z_stream zs{};
    if (deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        ADD_FAILURE() << "deflateInit2 failed";
        return {};
    }
    // deflateBound gives the worst-case size, so a single Z_FINISH call has room to end the
    // stream; the buffer is then cut to the bytes written.
    std::vector<uint8_t> out(deflateBound(&zs, static_cast<uLong>(data.size())));
    zs.next_in = const_cast<Bytef*>(data.data());
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    const int ret = deflate(&zs, Z_FINISH);
    EXPECT_EQ(ret, Z_STREAM_END);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// The inner call with Z_NULL yields the start value of the checksum. Empty data gives 0.
uint32_t crc32_of(const std::vector<uint8_t>& data) {
    return static_cast<uint32_t>(
        ::crc32(::crc32(0L, Z_NULL, 0), data.data(), static_cast<uInt>(data.size())));
}

ZipWriter& ZipWriter::stored(std::string_view name, const std::vector<uint8_t>& data) {
    ZipEntry e;
    e.name = std::string(name);
    e.payload = data;
    // No CRC is set here: method stays 0, so build() computes it from the payload, which is the
    // file itself.
    e.size = static_cast<uint32_t>(data.size());
    return entry(std::move(e));
}

ZipWriter& ZipWriter::deflated(std::string_view name, const std::vector<uint8_t>& data, int level) {
    ZipEntry e;
    e.name = std::string(name);
    e.payload = deflate_raw(data, level);
    // The CRC covers the uncompressed bytes, so it must be taken here; build() sees just the
    // compressed payload and would write 0.
    e.crc = crc32_of(data);
    e.method = 8;
    e.size = static_cast<uint32_t>(data.size());
    return entry(std::move(e));
}

ZipWriter& ZipWriter::folder(std::string_view name) {
    return stored(name, std::vector<uint8_t>{});
}

ZipWriter& ZipWriter::entry(ZipEntry e) {
    entries_.push_back(std::move(e));
    return *this;
}

ZipWriter& ZipWriter::comment(std::string text) {
    comment_ = std::move(text);
    return *this;
}

ZipWriter& ZipWriter::trailer(size_t n, uint8_t value) {
    trailer_ = n;
    trailer_value_ = value;
    return *this;
}

ZipWriter& ZipWriter::total_count(uint16_t n) {
    total_count_ = n;
    return *this;
}

ZipWriter& ZipWriter::zip64_end() {
    zip64_end_ = true;
    return *this;
}

std::vector<uint8_t> ZipWriter::build() const {
    ByteWriter w;
    std::vector<uint32_t> local_at;
    auto crc_of = [](const ZipEntry& e) {
        if (e.crc) return *e.crc;
        return e.method == 0 ? crc32_of(e.payload) : 0u;
    };
    for (const ZipEntry& e : entries_) {
        // The override changes the size field alone. The payload is still written in full, so
        // later offsets stay true to the real bytes.
        const uint32_t stored = e.stored_size_override.value_or(static_cast<uint32_t>(e.payload.size()));
        local_at.push_back(static_cast<uint32_t>(w.size()));
        w.u32(kZipLocalSignature).u16(e.zip64 ? 45 : 20).u16(e.flags).u16(e.method).u16(0).u16(0);
        w.u32(crc_of(e));
        w.u32(e.zip64 ? 0xFFFFFFFFu : stored).u32(e.zip64 ? 0xFFFFFFFFu : e.size);
        // The 20 extra bytes are a 2-byte tag, a 2-byte length and two 8-byte sizes.
        w.u16(static_cast<uint16_t>(e.name.size())).u16(e.zip64 ? 20 : 0).str(e.name);
        if (e.zip64) w.u16(0x0001).u16(16).u64(e.size).u64(stored);
        w.bytes(e.payload);
    }
    const uint32_t central_at = static_cast<uint32_t>(w.size());
    for (size_t i = 0; i < entries_.size(); ++i) {
        const ZipEntry& e = entries_[i];
        const uint32_t stored = e.stored_size_override.value_or(static_cast<uint32_t>(e.payload.size()));
        ByteWriter extra;
        // The central record adds the header offset as a third value, hence 24 bytes of data
        // instead of 16. Readers rely on this order: uncompressed size, stored size, offset.
        if (e.zip64) extra.u16(0x0001).u16(24).u64(e.size).u64(stored).u64(local_at[i]);
        extra.bytes(e.extra);
        w.u32(kZipCentralSignature).u16(e.zip64 ? 45 : 20).u16(e.zip64 ? 45 : 20).u16(e.flags).u16(e.method);
        w.u16(0).u16(0).u32(crc_of(e));
        w.u32(e.zip64 ? 0xFFFFFFFFu : stored).u32(e.zip64 ? 0xFFFFFFFFu : e.size);
        w.u16(static_cast<uint16_t>(e.name.size())).u16(static_cast<uint16_t>(extra.size()));
        w.u16(static_cast<uint16_t>(e.comment.size())).u16(0).u16(0).u32(0);
        w.u32(e.zip64 ? 0xFFFFFFFFu : local_at[i]);
        w.str(e.name).bytes(extra.data()).str(e.comment);
    }
    const uint32_t central_size = static_cast<uint32_t>(w.size()) - central_at;
    if (zip64_end_) {
        const uint64_t record_at = w.size();
        // 44 counts the record's bytes after its signature and this length field: 2+2+4+4 and four
        // 8-byte values.
        w.u32(0x06064b50).u64(44).u16(45).u16(45).u32(0).u32(0);
        w.u64(entries_.size()).u64(entries_.size()).u64(central_size).u64(central_at);
        // The locator has a fixed size and sits right before the end record, so a reader can step
        // back to it and find the zip64 record through record_at.
        w.u32(0x07064b50).u32(0).u64(record_at).u32(1);
        w.u32(kZipEndSignature).u16(0).u16(0).u16(0xFFFF).u16(0xFFFF).u32(0xFFFFFFFFu).u32(0xFFFFFFFFu);
        w.u16(static_cast<uint16_t>(comment_.size())).str(comment_);
        w.fill(trailer_, trailer_value_);
        return w.take();
    }
    // The override goes into both count fields while the directory keeps its real entries. The
    // zip64 branch returns earlier and does not use it.
    const uint16_t count = total_count_.value_or(static_cast<uint16_t>(entries_.size()));
    w.u32(kZipEndSignature).u16(0).u16(0).u16(count).u16(count).u32(central_size).u32(central_at);
    w.u16(static_cast<uint16_t>(comment_.size())).str(comment_);
    w.fill(trailer_, trailer_value_);
    return w.take();
}

} // namespace zsupport
