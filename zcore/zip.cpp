/*
 * Builds the index of a zip archive from its central directory, without parsing the entries' local
 * headers or data. Opening from a path or from memory both end in zip_open_from, which finds the
 * end record near the end of the file, follows it to the directory, and walks the records there. A
 * malformed directory refuses the whole archive, while folders, oversized entries and unread
 * methods are skipped one by one, the last two with a note. Entry offsets are stored as given and
 * are not checked here.
 */
#include "zcore/zip.h"

#include "zcore/le_bytes.h"
#include "zcore/path.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <map>

namespace zcore {

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr size_t kZip64EndSize = 56;
constexpr size_t kZip64LocatorSize = 20;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr size_t kEndSize = 22;
constexpr size_t kCentralSize = 46;
constexpr uint32_t kZip64Marker = 0xFFFFFFFFu;
constexpr uint16_t kZip64Tag = 0x0001;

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
                // A field without the marker has no value in the record, so it is passed over
                // without using up 8 bytes. With size and stored marked, bytes 0 to 7 and 8 to 15
                // go to them and offset stays as it was.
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

struct DirectoryPlace {
    uint64_t count;
    uint64_t size;
    uint64_t offset;
};

// An archive of more than 65535 entries, or with a directory past 4 GiB, saturates the end record's
// fields and keeps the real values in the zip64 end record, found through the locator just before the
// end record. Without a locator the saturated values are taken as they stand.
std::optional<DirectoryPlace> zip64_place(ByteSource& source, uint64_t end_at, DirectoryPlace place) {
    if (end_at < kZip64LocatorSize) return place;
    std::array<uint8_t, kZip64LocatorSize> locator{};
    if (!source.read_exact(end_at - kZip64LocatorSize, locator)) return place;
    if (le_u32(locator.data()) != kZip64LocatorSignature) return place;
    const uint64_t record_at = le_u64(locator.data() + 8);
    std::array<uint8_t, kZip64EndSize> record{};
    // From here on there is a locator, so a bad target refuses the archive instead of falling back
    // to the saturated values.
    if (record_at > end_at || !source.read_exact(record_at, record)) return std::nullopt;
    if (le_u32(record.data()) != kZip64EndSignature) return std::nullopt;
    return DirectoryPlace{le_u64(record.data() + 32), le_u64(record.data() + 40), le_u64(record.data() + 48)};
}

std::string method_list(const std::map<uint16_t, size_t>& methods) {
    std::string out;
    for (const auto& [method, n] : methods) {
        if (!out.empty()) out += ", ";
        out += fmt::format("method {}: {}", method, n);
    }
    return out;
}

} // namespace

std::optional<PackArchive> zip_open_memory(std::vector<uint8_t> bytes, const std::filesystem::path& name) {
    MemorySource source(bytes);
    auto archive = zip_open_from(source, name);
    // The bytes move only after the index is built, and its entries hold offsets, not pointers, so
    // the move does not upset them.
    if (archive) archive->memory = std::move(bytes);
    return archive;
}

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
    // Searches backwards, so the last signature in the file wins, starting at the last place where
    // a whole record fits. Testing at before lowering it lets index 0 be tried, as when a 22-byte
    // file is nothing but an end record.
    for (size_t at = tail.size() - kEndSize + 1; at-- > 0;) {
        if (le_u32(tail.data() + at) == kEndSignature) {
            end = tail.data() + at;
            break;
        }
    }
    if (!end) return std::nullopt;
    DirectoryPlace place{le_u16(end + 10), le_u32(end + 12), le_u32(end + 16)};
    // One saturated field is enough to look for the zip64 record; a plain archive of exactly 65535
    // entries has no locator and keeps its values.
    if (place.count == 0xFFFF || place.size == kZip64Marker || place.offset == kZip64Marker) {
        const uint64_t end_at = *length - window + static_cast<uint64_t>(end - tail.data());
        auto wide = zip64_place(source, end_at, place);
        if (!wide) return std::nullopt;
        place = *wide;
    }
    // The directory must lie inside the file before memory is reserved for it.
    if (place.offset > *length || place.size > *length - place.offset) return std::nullopt;
    std::vector<uint8_t> dir(static_cast<size_t>(place.size));
    if (!source.read_exact(place.offset, dir)) return std::nullopt;

    PackArchive archive;
    archive.path = path;
    // A directory of 100 bytes has room for 2 records of 46, so a count of 3 is refused, and the
    // reserve below stays in proportion to the file.
    const size_t fits = dir.size() / kCentralSize;
    // Every record holds at least its fixed part: a count beyond that refuses the archive below.
    if (place.count > fits) return std::nullopt;
    archive.by_name.reserve(static_cast<size_t>(place.count));
    std::map<uint16_t, size_t> other_methods;
    size_t too_large = 0;
    size_t at = 0;
    for (uint64_t i = 0; i < place.count; ++i) {
        if (dir.size() - at < kCentralSize) return std::nullopt;
        const uint8_t* rec = dir.data() + at;
        if (le_u32(rec) != kCentralSignature) return std::nullopt;
        const size_t name_len = le_u16(rec + 28);
        const size_t extra_len = le_u16(rec + 30);
        const size_t comment_len = le_u16(rec + 32);
        const size_t total = kCentralSize + name_len + extra_len + comment_len;
        if (dir.size() - at < total) return std::nullopt;
        // Stepping on before the checks below lets each continue move to the next record.
        at += total;

        const uint16_t flags = le_u16(rec + 8);
        const uint16_t method = le_u16(rec + 10);
        const uint32_t crc = le_u32(rec + 16);
        uint64_t stored = le_u32(rec + 20);
        uint64_t size = le_u32(rec + 24);
        uint64_t offset = le_u32(rec + 42);
        // Must run before the size test: a marked field holds its real value only after this.
        apply_zip64(rec + kCentralSize + name_len, extra_len, size, stored, offset);
        const std::string_view raw_name(reinterpret_cast<const char*>(rec + kCentralSize), name_len);
        // Folders leave before any counting, so they never appear in the notes.
        if (!raw_name.empty() && raw_name.back() == '/') continue;
        // Only values above 0xFFFFFFFF are out, so a marker that got no zip64 value passes as a
        // size one byte short of 4 GiB.
        if (size > UINT32_MAX || stored > UINT32_MAX) {
            ++too_large;
            continue;
        }
        if (method != kPackMethodStored && method != kPackMethodDeflate) {
            ++other_methods[method];
            continue;
        }
        // The offset is that of the local header, not of the data. Encrypted entries are indexed
        // too, with their flag, so a later read can tell why it fails.
        PackEntry entry;
        entry.offset = offset;
        entry.size = static_cast<uint32_t>(size);
        entry.stored_size = static_cast<uint32_t>(stored);
        entry.method = static_cast<uint16_t>(method | kPackMethodZip);
        entry.has_crc = true;
        entry.crc32 = crc;
        entry.encrypted = (flags & 0x0001) != 0;
        pack_index_insert(archive, utf8_lossy(raw_name), entry);
    }
    size_t left_out = 0;
    for (const auto& [method, n] : other_methods) left_out += n;
    if (left_out > 0)
        archive.notes.push_back(fmt::format("{} {} left out: only stored and deflate entries are read ({})",
                                            left_out, left_out == 1 ? "entry" : "entries",
                                            method_list(other_methods)));
    if (too_large > 0)
        archive.notes.push_back(
            fmt::format("{} {} of 4 GiB or more left out", too_large, too_large == 1 ? "entry" : "entries"));
    // Directory bytes after the last counted record are ignored.
    return archive;
}

} // namespace zcore
