// Thin wrapper over the operating system's file calls, so the file system code above stays portable.
//
//   ByteSource, FileSource, MemorySource   random-access reads with exact lengths (archives read through it)
//   read_whole_file(path)                  every byte of a file, or the operating system's error text
//   write_whole_file(path, bytes, append)  create/truncate or append; parents are not made here
//   rename_replace(from, to)               move a file over whatever file `to` names, in one step
//
// Files are always opened in binary mode: text keeps the line endings it was given on every platform.
#pragma once

#include "zcore/result.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace zcore {

// A readable byte range: a file on disk, or bytes in memory for tests and fuzzing.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The total length in bytes, or absent when it cannot be taken.
    virtual std::optional<uint64_t> length() = 0;
    // Fills `out` from `offset`; false when that range is not wholly inside the source.
    virtual bool read_exact(uint64_t offset, std::span<uint8_t> out) = 0;
};

class FileSource final : public ByteSource {
public:
    // Absent when the file cannot be opened for reading.
    static std::unique_ptr<FileSource> open(const std::filesystem::path& path);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::optional<uint64_t> length() override;
    bool read_exact(uint64_t offset, std::span<uint8_t> out) override;

private:
    explicit FileSource(std::FILE* f) : file_(f) {}
    std::FILE* file_;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    std::optional<uint64_t> length() override { return bytes_.size(); }
    bool read_exact(uint64_t offset, std::span<uint8_t> out) override;

private:
    std::span<const uint8_t> bytes_;
};

Result<std::vector<uint8_t>> read_whole_file(const std::filesystem::path& path);
Result<void> write_whole_file(const std::filesystem::path& path, std::span<const uint8_t> bytes, bool append);

// True when moved, false when `from` is not there, else the operating system's error text (a missing
// destination folder among them). An existing file at `to` is replaced on every platform, which the
// standard library does not promise on Windows, and a missing source is told from other failures,
// which it reports as an input/output error there.
Result<bool> rename_replace(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace zcore
