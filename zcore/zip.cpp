#include "zcore/zip.h"

#include "zcore/le_bytes.h"
#include "zcore/path.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace zcore {

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr size_t kEndSize = 22;
constexpr size_t kCentralSize = 46;
constexpr uint32_t kZip64Marker = 0xFFFFFFFFu;
constexpr uint16_t kZip64Tag = 0x0001;
// DEFLATE codes at best 258 bytes in two bits; no stream expands further than this per stored byte.
constexpr uint64_t kDeflateMaxRatio = 1032;

// Takes the zip64 values for the fields that hold the marker, in the order the format gives them.
void apply_zip64(const uint8_t* extra, size_t extra_len, uint64_t& size, uint64_t& stored, uint64_t& offset) {
    size_t at = 0;
    while (extra_len - at >= 4) {
        const uint16_t tag = le_u16(extra + at);
        const size_t len = le_u16(extra + at + 2);
        at += 4;
        if (len > extra_len - at) return;
        if (tag == kZip64Tag) {
            const uint8_t* data = extra + at;
            size_t used = 0;
            for (uint64_t* field : {&size, &stored, &offset}) {
                if (*field != kZip64Marker) continue;
                if (len - used < 8) break;
                *field = le_u64(data + used);
                used += 8;
            }
            return;
        }
        at += len;
    }
}

} // namespace

std::optional<PackArchive> zip_open(const std::filesystem::path& path) {
    auto source = FileSource::open(path);
    if (!source) return std::nullopt;
    return zip_open_from(*source, path);
}

std::optional<PackArchive> zip_open_from(ByteSource& source, const std::filesystem::path& path) {
    const auto length = source.length();
    if (!length || *length < kEndSize) return std::nullopt;
    const uint64_t window = std::min<uint64_t>(*length, kEndSize + kZipMaxComment);
    std::vector<uint8_t> tail(static_cast<size_t>(window));
    if (!source.read_exact(*length - window, tail)) return std::nullopt;

    const uint8_t* end = nullptr;
    for (size_t at = tail.size() - kEndSize + 1; at-- > 0;) {
        if (le_u32(tail.data() + at) == kEndSignature) {
            end = tail.data() + at;
            break;
        }
    }
    if (!end) return std::nullopt;
    const uint16_t count = le_u16(end + 10);
    const uint32_t dir_size = le_u32(end + 12);
    const uint32_t dir_offset = le_u32(end + 16);
    // The directory must lie inside the file before memory is reserved for it.
    if (static_cast<uint64_t>(dir_offset) + dir_size > *length) return std::nullopt;
    std::vector<uint8_t> dir(dir_size);
    if (!source.read_exact(dir_offset, dir)) return std::nullopt;

    PackArchive archive;
    archive.path = path;
    const size_t fits = dir.size() / kCentralSize;
    archive.by_name.reserve(std::min<size_t>(count, fits));
    size_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (dir.size() - at < kCentralSize) return std::nullopt;
        const uint8_t* rec = dir.data() + at;
        if (le_u32(rec) != kCentralSignature) return std::nullopt;
        const size_t name_len = le_u16(rec + 28);
        const size_t extra_len = le_u16(rec + 30);
        const size_t comment_len = le_u16(rec + 32);
        const size_t total = kCentralSize + name_len + extra_len + comment_len;
        if (dir.size() - at < total) return std::nullopt;
        at += total;

        const uint16_t method = le_u16(rec + 10);
        uint64_t stored = le_u32(rec + 20);
        uint64_t size = le_u32(rec + 24);
        uint64_t offset = le_u32(rec + 42);
        apply_zip64(rec + kCentralSize + name_len, extra_len, size, stored, offset);
        const std::string_view raw_name(reinterpret_cast<const char*>(rec + kCentralSize), name_len);
        if (size > UINT32_MAX || stored > UINT32_MAX) continue;
        if (!raw_name.empty() && raw_name.back() == '/') continue;
        if (method != kPackMethodStored && method != kPackMethodDeflate) continue;
        pack_index_insert(archive, utf8_lossy(raw_name),
                          PackEntry{offset, static_cast<uint32_t>(size), static_cast<uint32_t>(stored),
                                    static_cast<uint16_t>(method | kPackMethodZip)});
    }
    return archive;
}

std::optional<std::vector<uint8_t>> inflate_raw(std::span<const uint8_t> stored, uint32_t size) {
    // One byte past the declared size lets a stream that runs long be caught.
    const uint64_t limit = static_cast<uint64_t>(size) + 1;
    const uint64_t bound = static_cast<uint64_t>(stored.size()) * kDeflateMaxRatio + 1024;
    std::vector<uint8_t> out(static_cast<size_t>(std::min(limit, bound)));

    z_stream zs{};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return std::nullopt;
    const uint8_t* in = stored.data();
    size_t in_left = stored.size();
    size_t produced = 0;
    bool ok = false;
    for (;;) {
        if (zs.avail_in == 0 && in_left > 0) {
            const size_t n = std::min<size_t>(in_left, UINT_MAX);
            zs.next_in = const_cast<Bytef*>(in);
            zs.avail_in = static_cast<uInt>(n);
            in += n;
            in_left -= n;
        }
        if (produced == out.size()) {
            if (out.size() >= limit) break; // more output than declared
            out.resize(static_cast<size_t>(std::min<uint64_t>(limit, out.size() * 2 + 4096)));
        }
        const size_t room = std::min<size_t>(out.size() - produced, UINT_MAX);
        zs.next_out = out.data() + produced;
        zs.avail_out = static_cast<uInt>(room);
        const int ret = inflate(&zs, Z_FINISH);
        const size_t wrote = room - zs.avail_out;
        produced += wrote;
        if (ret == Z_STREAM_END) {
            ok = produced == size;
            break;
        }
        if (ret == Z_BUF_ERROR && zs.avail_in == 0 && in_left == 0) break; // stream cut short
        if (ret != Z_OK && ret != Z_BUF_ERROR) break;                      // corrupt stream
        if (ret == Z_BUF_ERROR && wrote == 0 && produced < out.size()) break;
    }
    inflateEnd(&zs);
    if (!ok) return std::nullopt;
    out.resize(produced);
    return out;
}

} // namespace zcore
