// Files that must never be seen half-written: written beside their final name, synced, then renamed
// over it, so a crash or a full disk leaves either the old file or the new one.
//
//   make_dirs(dir)                          the folder with all missing parents
//   write_file_synced(path, bytes)          create or truncate, write every byte, flush to the device
//   write_file_replace(path, bytes)         the above into "<name>.tmp" beside it, then rename over path
//   write_file_replace_via(path, temp, bytes)   the same with a temporary name of the caller's
//   write_file_new(path, bytes)             the same, but only where no file of that name exists: one that
//                                           is there, or appears meanwhile, stays as it is
//   write_file_new_via(path, temp, bytes)  the same with a temporary name of the caller's
//   sync_parent_dir(path)                   makes a rename in that folder durable (a no-op where unneeded)
//   create_file_new(path, bytes)            a new file made at that name in one step: never over a file
//                                           or through a link that is there; the error is the system's text
//   process_id()                            this process's number
//
// Errors read "{path}: {operating system text}".
#pragma once

#include "zcore/result.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace zorva::host {

zcore::Result<void> make_dirs(const std::filesystem::path& dir);
zcore::Result<void> write_file_synced(const std::filesystem::path& path, std::span<const uint8_t> bytes);
zcore::Result<void> write_file_replace(const std::filesystem::path& path, std::span<const uint8_t> bytes);
zcore::Result<void> write_file_replace_via(const std::filesystem::path& path,
                                           const std::filesystem::path& temp, std::span<const uint8_t> bytes);
// Fails with "{path}: {text}" and the system's "file exists" text when the name is taken.
zcore::Result<void> write_file_new(const std::filesystem::path& path, std::span<const uint8_t> bytes);
zcore::Result<void> write_file_new_via(const std::filesystem::path& path, const std::filesystem::path& temp,
                                       std::span<const uint8_t> bytes);
void sync_parent_dir(const std::filesystem::path& path);
zcore::Result<void> create_file_new(const std::filesystem::path& path, std::span<const uint8_t> bytes);
uint64_t process_id();

inline std::span<const uint8_t> text_bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

} // namespace zorva::host
