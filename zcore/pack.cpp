/*
 * Builds a name index over an archive's directory and reads single entries back through it.
 * Openers fill a PackArchive with pack_index_insert, which normalises each name and keeps the map,
 * the two name lists and the hash filter in step. Lookups normalise the asked name the same way,
 * try the filter and then the map. Reads take the entry found, open the file again or use the
 * bytes held in memory, and check offsets and sizes before making a buffer for the stored data.
 */
#include "zcore/pack.h"

#include "zcore/inflate.h"
#include "zcore/le_bytes.h"
#include "zcore/path.h"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace zcore {

namespace {

// Directory numbers are read as signed, so values from 0x80000000 up come out negative and the
// opener refuses them.
int32_t le_i32(const uint8_t* p) {
    return static_cast<int32_t>(le_u32(p));
}

// A record is 56 bytes of name, then a 4-byte offset and a 4-byte length.
constexpr size_t kRecordSize = 64;
constexpr size_t kNameSize = 56;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint16_t kFlagDataDescriptor = 0x0008; // sizes and CRC follow the data, not in the header

std::string_view strip_leading_slashes(std::string_view name) {
    size_t start = 0;
    while (start < name.size() && (name[start] == '/' || name[start] == '\\')) ++start;
    return name.substr(start);
}

// Runs `f` on the pack key of a game path, built on the stack for ordinary lengths: lookups happen for
// every file the game asks for and should not allocate.
template <typename F> auto with_key(std::string_view game_path, F&& f) {
    const std::string_view name = strip_leading_slashes(game_path);
    std::array<char, 256> buf;
    // The key passed to `f` lives only for this call, in the buffer or in a temporary string, so
    // `f` must not return or keep a view of it.
    if (name.size() > buf.size()) return f(std::string_view(pack_key(name)));
    // Must give the same bytes as pack_key, or names stored under one form would not be found
    // under the other.
    for (size_t i = 0; i < name.size(); ++i) buf[i] = name[i] == '\\' ? '/' : ascii_lower_char(name[i]);
    return f(std::string_view(buf.data(), name.size()));
}

// The two filter bits of a hash: its low bits and its high bits, each picking one bit of the filter.
void filter_set(std::vector<uint64_t>& filter, size_t hash) {
    // Works as a mask only because filter_add makes the bit count a power of two. An empty filter
    // would give a mask of all ones, so callers must not pass one.
    const size_t mask = filter.size() * 64 - 1;
    // Widened to 64 bits because shifting a 32-bit size_t by 40 would be undefined.
    const uint64_t h = hash;
    const size_t a = static_cast<size_t>(h) & mask;
    const size_t b = static_cast<size_t>(h >> 40) & mask;
    filter[a / 64] |= uint64_t{1} << (a % 64);
    filter[b / 64] |= uint64_t{1} << (b % 64);
}

// False means the name is surely absent; true only means the map must be asked. The bit positions
// must be worked out exactly as in filter_set.
bool filter_may_hold(const std::vector<uint64_t>& filter, size_t hash) {
    const size_t mask = filter.size() * 64 - 1;
    const uint64_t h = hash;
    const size_t a = static_cast<size_t>(h) & mask;
    const size_t b = static_cast<size_t>(h >> 40) & mask;
    return ((filter[a / 64] >> (a % 64)) & (filter[b / 64] >> (b % 64)) & 1u) != 0;
}

// Sixteen filter bits per name keep false hits near one in seventy; the filter doubles as names come.
void filter_add(PackArchive& archive, std::string_view key) {
    // The new name is already in by_name, hence the minus one. If the counts differ in any other
    // way, names were added without the filter and it is rebuilt from the map.
    const bool covered = archive.filtered_names == archive.by_name.size() - 1;
    // 64 names need 1024 bits, the minimum; the 65th asks for 1040, which rounds up to 2048 and
    // forces a rebuild.
    const size_t want_bits = std::max<size_t>(1024, std::bit_ceil(archive.by_name.size() * 16));
    if (!covered || archive.name_filter.size() * 64 < want_bits) {
        archive.name_filter.assign(want_bits / 64, 0);
        for (const auto& [name, entry] : archive.by_name)
            filter_set(archive.name_filter, PackKeyHash{}(name));
    } else {
        filter_set(archive.name_filter, PackKeyHash{}(key));
    }
    archive.filtered_names = archive.by_name.size();
}

FileError damaged(std::string text) {
    return file_error(FileFailure::damaged, std::move(text));
}

FileError unreadable(std::string text) {
    return file_error(FileFailure::unreadable, std::move(text));
}

} // namespace

std::string pack_key(std::string_view game_path) {
    std::string key(strip_leading_slashes(game_path));
    for (char& c : key) c = c == '\\' ? '/' : ascii_lower_char(c);
    return key;
}

std::string pack_spelling(std::string_view game_path) {
    std::string name(strip_leading_slashes(game_path));
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

std::optional<PackArchive> pack_open(const std::filesystem::path& path) {
    auto source = FileSource::open(path);
    if (!source) return std::nullopt;
    return pack_open_from(*source, path);
}

std::optional<PackArchive> pack_open_memory(std::vector<uint8_t> bytes, const std::filesystem::path& name) {
    MemorySource source(bytes);
    auto archive = pack_open_from(source, name);
    // Moved only after the index is built, since the source was made over these bytes. Entries
    // hold offsets and not pointers, so they stay right after the move.
    if (archive) archive->memory = std::move(bytes);
    return archive;
}

std::optional<PackArchive> pack_open_from(ByteSource& source, const std::filesystem::path& path) {
    std::array<uint8_t, 12> header{};
    if (!source.read_exact(0, header)) return std::nullopt;
    if (std::memcmp(header.data(), "PACK", 4) != 0) return std::nullopt;
    const int32_t dir_offset = le_i32(header.data() + 4);
    const int32_t dir_length = le_i32(header.data() + 8);
    // The sign is tested first because the remainder is taken in unsigned arithmetic. A length
    // such as 100 is no whole number of records and is refused.
    if (dir_offset < 0 || dir_length < 0 || dir_length % kRecordSize != 0) return std::nullopt;
    // Check the directory against the file before reserving memory for it.
    const auto file_length = source.length();
    // Both values are widened before the sum, so two large 32-bit numbers cannot wrap past the
    // check.
    if (!file_length || static_cast<uint64_t>(dir_offset) + static_cast<uint64_t>(dir_length) > *file_length)
        return std::nullopt;
    std::vector<uint8_t> dir(static_cast<size_t>(dir_length));
    if (!source.read_exact(static_cast<uint64_t>(dir_offset), dir)) return std::nullopt;

    PackArchive archive;
    archive.path = path;
    const size_t count = dir.size() / kRecordSize;
    archive.names.reserve(count);
    archive.spellings.reserve(count);
    archive.by_name.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* rec = dir.data() + i * kRecordSize;
        const auto* name_bytes = reinterpret_cast<const char*>(rec);
        // A name that fills all 56 bytes has no terminating zero; the search then stops at the end
        // of the field.
        const size_t name_len = static_cast<size_t>(std::find(rec, rec + kNameSize, uint8_t{0}) - rec);
        const int32_t offset = le_i32(rec + kNameSize);
        const int32_t length = le_i32(rec + kNameSize + 4);
        // One negative number refuses the whole archive. An entry that reaches past the end of the
        // file is still indexed and fails only when it is read.
        if (offset < 0 || length < 0) return std::nullopt;
        PackEntry entry;
        entry.offset = static_cast<uint64_t>(offset);
        entry.size = entry.stored_size = static_cast<uint32_t>(length);
        entry.method = kPackMethodStored;
        pack_index_insert(archive, utf8_lossy(std::string_view(name_bytes, name_len)), entry);
    }
    return archive;
}

void pack_index_insert(PackArchive& archive, std::string_view name, const PackEntry& entry) {
    std::string key = pack_key(name);
    auto it = archive.by_name.find(std::string_view(key));
    if (it != archive.by_name.end()) {
        // A repeated name replaces the entry but keeps its first place and spelling: after
        // "Maps\A.bsp" and "maps/a.bsp" there is one name, spelled "Maps/A.bsp", with the second
        // one's data.
        it->second = entry;
        return;
    }
    // Both lists grow together, since an index into one is used for the other.
    archive.names.push_back(key);
    archive.spellings.push_back(pack_spelling(name));
    archive.by_name.emplace(key, entry);
    // Must follow the emplace, because filter_add counts the new name as already in the map.
    filter_add(archive, key);
}

// Goes straight to the map; only the overload that takes a hashed key tries the filter.
const PackEntry* pack_find_key(const PackArchive& archive, std::string_view key) {
    auto it = archive.by_name.find(key);
    return it == archive.by_name.end() ? nullptr : &it->second;
}

const PackEntry* pack_find_key(const PackArchive& archive, const PackKeyView& key) {
    // The filter is trusted to say no only when it covers as many names as the map holds;
    // otherwise the map decides alone.
    if (archive.filtered_names == archive.by_name.size() && !archive.name_filter.empty() &&
        !filter_may_hold(archive.name_filter, key.hash))
        return nullptr;
    auto it = archive.by_name.find(key);
    return it == archive.by_name.end() ? nullptr : &it->second;
}

// The pointer leads into by_name and stays valid while the archive keeps that entry, even when
// other names are added. Inserting the same name again changes what it points to.
const PackEntry* pack_find(const PackArchive& archive, std::string_view game_path) {
    if (archive.by_name.empty()) return nullptr;
    return with_key(game_path,
                    [&](std::string_view key) { return pack_find_key(archive, pack_key_view(key)); });
}

bool pack_contains(const PackArchive& archive, std::string_view game_path) {
    return pack_find(archive, game_path) != nullptr;
}

FileResult<std::vector<uint8_t>> pack_read_entry(const PackArchive& archive, std::string_view game_path) {
    const PackEntry* entry = pack_find(archive, game_path);
    if (!entry)
        return file_error(FileFailure::missing,
                          fmt::format("{}: {}: not found", path_text(archive.path), game_path));
    // Puts the archive and the asked name in front of an error's text and keeps the rest of the
    // error; a success passes through untouched.
    auto named = [&](FileResult<std::vector<uint8_t>> r) -> FileResult<std::vector<uint8_t>> {
        if (r) return r;
        FileError e = std::move(r).take_error();
        e.text = fmt::format("{}: {}: {}", path_text(archive.path), game_path, e.text);
        return e;
    };
    if (archive.memory) {
        MemorySource source(*archive.memory);
        return named(pack_read_entry_from(source, *entry));
    }
    auto source = FileSource::open(archive.path);
    if (!source) return named(unreadable("the archive cannot be opened"));
    return named(pack_read_entry_from(*source, *entry));
}

FileResult<std::vector<uint8_t>> pack_read_entry_from(ByteSource& source, const PackEntry& entry) {
    if (entry.encrypted) return unreadable("encrypted entries are not supported");
    // The ZIP flag shares the field with the method number: 0x8008 is a ZIP entry with method 8.
    const uint16_t method = entry.method & ~kPackMethodZip;
    uint64_t data_offset = entry.offset;
    if (entry.method & kPackMethodZip) {
        std::array<uint8_t, 30> local{};
        if (!source.read_exact(entry.offset, local)) return unreadable("its local header cannot be read");
        if (le_u32(local.data()) != kLocalSignature) return damaged("its local header is not a ZIP header");
        // The data begins after the 30 fixed bytes, the name and the extra field, with both
        // lengths taken from the local header. An entry at 100 with a 10-byte name and 4 extra
        // bytes has its data at 144.
        data_offset = entry.offset + 30 + le_u16(local.data() + 26) + le_u16(local.data() + 28);
        // A stored entry is its own size: the directory and the local header must agree on it, unless
        // the local header leaves its sizes to a data descriptor or to a zip64 record.
        if (method == kPackMethodStored) {
            const uint16_t flags = le_u16(local.data() + 6);
            const uint32_t local_stored = le_u32(local.data() + 18);
            const uint32_t local_size = le_u32(local.data() + 22);
            const bool deferred = (flags & kFlagDataDescriptor) != 0;
            // A size field of all ones says that the real value is in a zip64 record, so there is
            // nothing here to compare.
            const bool zip64 = local_stored == 0xFFFFFFFFu || local_size == 0xFFFFFFFFu;
            if (!deferred && !zip64 && (local_stored != entry.stored_size || local_size != entry.size))
                return damaged("its local header and the central directory give different sizes");
        }
    }
    // Without a decompressor the two sizes must be equal, since the stored bytes are returned as
    // they are.
    if (method == kPackMethodStored && entry.size != entry.stored_size)
        return damaged("a stored entry whose stored and file sizes differ");
    if (method != kPackMethodStored && method != kPackMethodDeflate)
        return unreadable(fmt::format("compression method {} is not supported", method));
    // The stored bytes must lie inside the file before a buffer of that size is made.
    const auto file_length = source.length();
    // The offset is compared first, so the subtraction cannot go below zero; adding offset and
    // size instead could wrap.
    if (!file_length || data_offset > *file_length || entry.stored_size > *file_length - data_offset)
        return unreadable("its data lies past the end of the archive");
    std::vector<uint8_t> stored(entry.stored_size);
    if (!source.read_exact(data_offset, stored)) return unreadable("its data cannot be read");
    std::vector<uint8_t> bytes;
    if (method == kPackMethodStored) {
        bytes = std::move(stored);
    } else {
        // The declared size goes in with the data, so a stream that unpacks to another length is
        // an error and not a short or long result.
        auto inflated = inflate_raw(stored, entry.size);
        if (!inflated) return damaged("its DEFLATE data is corrupt or not of the declared size");
        bytes = std::move(*inflated);
    }
    // Entries from a PACK directory leave has_crc false and are returned without this check.
    if (entry.has_crc) {
        // zlib's call with a null buffer returns the starting value; each later call carries the
        // running checksum on.
        uLong crc = ::crc32(0L, Z_NULL, 0);
        // zlib takes lengths as uInt; feed large files in pieces.
        for (size_t at = 0; at < bytes.size();) {
            const size_t n = std::min<size_t>(bytes.size() - at, 1u << 30);
            crc = ::crc32(crc, bytes.data() + at, static_cast<uInt>(n));
            at += n;
        }
        if (static_cast<uint32_t>(crc) != entry.crc32)
            return damaged(fmt::format("CRC-32 mismatch (the archive says {:08x}, the data gives {:08x})",
                                       entry.crc32, static_cast<uint32_t>(crc)));
    }
    return bytes;
}

} // namespace zcore
