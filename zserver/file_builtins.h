// The game program's own data files: the "data" folder of the current game directory, read falling back
// to the search path (packs included), held in memory while open and written back in one piece at close.
//
//   OpenFile, FileTable          at most 64 slots; a handle is a slot index
//   kMaxOpenFileBytes            cap on one open file: larger files do not open, writes past it are dropped
//   file_normalise_name(name)    '\' to '/', "." and empty parts dropped; none for "..", ':' or a leading '/'
//   file_data_path(fs, name)     base / game dir / data / name, refused unless it stays under that folder
//   file_open / file_read_line / file_write / file_seek / file_close / file_flush / file_close_all
//
// The table closes (and so writes back) every open file when it is destroyed or replaced, which is how a
// map change writes the files of the level before.
#pragma once

#include "zcore/fs.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zserver {

inline constexpr size_t kMaxOpenFiles = 64;
inline constexpr uint64_t kMaxOpenFileBytes = 16u * 1024u * 1024u;

struct OpenFile {
    std::vector<uint8_t> data;
    std::optional<std::filesystem::path> disk_path;
    std::filesystem::path data_folder; // the folder the disk path must stay in, for the link check
    uint64_t position = 0;
    uint8_t writable = 0;
    uint8_t changed = 0;
};

class FileTable {
public:
    FileTable() = default;
    FileTable(const FileTable&) = delete;
    FileTable& operator=(const FileTable&) = delete;
    FileTable(FileTable&& other) noexcept;
    FileTable& operator=(FileTable&& other) noexcept;
    ~FileTable();

    std::vector<std::optional<OpenFile>> slots;
};

std::optional<std::string> file_normalise_name(std::string_view name);
std::optional<std::filesystem::path> file_data_path(const zcore::SearchPath& fs, std::string_view normalised);

int32_t file_open(FileTable& table, const zcore::SearchPath& fs, std::string_view name, int32_t mode);
std::optional<std::string> file_read_line(FileTable& table, int64_t handle);
void file_write(FileTable& table, int64_t handle, std::string_view bytes);
// The old position (low 32 bits) or -1 for a handle that names no open file.
int32_t file_seek(FileTable& table, int64_t handle, std::optional<int32_t> position);
void file_close(FileTable& table, int64_t handle);
void file_flush(const OpenFile& file);
void file_close_all(FileTable& table);

} // namespace zserver
