#include "zcore/pack.h"

#include "zcore/le_bytes.h"
#include "zcore/path.h"
#include "zcore/zip.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace zcore {

namespace {

int32_t le_i32(const uint8_t* p) {
    return static_cast<int32_t>(le_u32(p));
}

constexpr size_t kRecordSize = 64;
constexpr size_t kNameSize = 56;

} // namespace

std::string pack_key(std::string_view game_path) {
    size_t start = 0;
    while (start < game_path.size() && (game_path[start] == '/' || game_path[start] == '\\')) ++start;
    std::string key(game_path.substr(start));
    for (char& c : key) c = c == '\\' ? '/' : ascii_lower_char(c);
    return key;
}

std::optional<PackArchive> pack_open(const std::filesystem::path& path) {
    auto source = FileSource::open(path);
    if (!source) return std::nullopt;
    return pack_open_from(*source, path);
}

std::optional<PackArchive> pack_open_from(ByteSource& source, const std::filesystem::path& path) {
    std::array<uint8_t, 12> header{};
    if (!source.read_exact(0, header)) return std::nullopt;
    if (std::memcmp(header.data(), "PACK", 4) != 0) return std::nullopt;
    const int32_t dir_offset = le_i32(header.data() + 4);
    const int32_t dir_length = le_i32(header.data() + 8);
    if (dir_offset < 0 || dir_length < 0 || dir_length % kRecordSize != 0) return std::nullopt;
    // Check the directory against the file before reserving memory for it.
    const auto file_length = source.length();
    if (!file_length || static_cast<uint64_t>(dir_offset) + static_cast<uint64_t>(dir_length) > *file_length)
        return std::nullopt;
    std::vector<uint8_t> dir(static_cast<size_t>(dir_length));
    if (!source.read_exact(static_cast<uint64_t>(dir_offset), dir)) return std::nullopt;

    PackArchive archive;
    archive.path = path;
    const size_t count = dir.size() / kRecordSize;
    archive.names.reserve(count);
    archive.by_name.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* rec = dir.data() + i * kRecordSize;
        const auto* name_bytes = reinterpret_cast<const char*>(rec);
        const size_t name_len = static_cast<size_t>(std::find(rec, rec + kNameSize, uint8_t{0}) - rec);
        const int32_t offset = le_i32(rec + kNameSize);
        const int32_t length = le_i32(rec + kNameSize + 4);
        if (offset < 0 || length < 0) return std::nullopt;
        pack_index_insert(archive, utf8_lossy(std::string_view(name_bytes, name_len)),
                          PackEntry{static_cast<uint64_t>(offset), static_cast<uint32_t>(length),
                                    static_cast<uint32_t>(length), kPackMethodStored});
    }
    return archive;
}

void pack_index_insert(PackArchive& archive, std::string_view name, const PackEntry& entry) {
    std::string key = pack_key(name);
    auto it = archive.by_name.find(std::string_view(key));
    if (it != archive.by_name.end()) {
        it->second = entry;
        return;
    }
    archive.names.push_back(key);
    archive.by_name.emplace(std::move(key), entry);
}

const PackEntry* pack_find_key(const PackArchive& archive, std::string_view key) {
    auto it = archive.by_name.find(key);
    return it == archive.by_name.end() ? nullptr : &it->second;
}

bool pack_contains(const PackArchive& archive, std::string_view game_path) {
    return pack_find_key(archive, pack_key(game_path)) != nullptr;
}

std::optional<std::vector<uint8_t>> pack_read_entry(const PackArchive& archive, std::string_view game_path) {
    const PackEntry* entry = pack_find_key(archive, pack_key(game_path));
    if (!entry) return std::nullopt;
    auto source = FileSource::open(archive.path);
    if (!source) return std::nullopt;
    return pack_read_entry_from(*source, *entry);
}

std::optional<std::vector<uint8_t>> pack_read_entry_from(ByteSource& source, const PackEntry& entry) {
    uint64_t data_offset = entry.offset;
    if (entry.method & kPackMethodZip) {
        std::array<uint8_t, 30> local{};
        if (!source.read_exact(entry.offset, local)) return std::nullopt;
        if (le_u32(local.data()) != 0x04034b50u) return std::nullopt;
        data_offset = entry.offset + 30 + le_u16(local.data() + 26) + le_u16(local.data() + 28);
    }
    // The stored bytes must lie inside the file before a buffer of that size is made.
    const auto file_length = source.length();
    if (!file_length || data_offset > *file_length || entry.stored_size > *file_length - data_offset)
        return std::nullopt;
    std::vector<uint8_t> stored(entry.stored_size);
    if (!source.read_exact(data_offset, stored)) return std::nullopt;
    switch (entry.method & ~kPackMethodZip) {
    case kPackMethodStored:
        return stored;
    case kPackMethodDeflate:
        return inflate_raw(stored, entry.size);
    default:
        return std::nullopt;
    }
}

} // namespace zcore
