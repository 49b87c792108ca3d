// Why a file could not be had: the failure side of file and archive reads.
//
//   FileFailure              missing, unreadable, refused name, damaged
//   FileError                the reason and a text for the console (names the file, and the archive)
//   FileResult<T>            a value or a FileError; tests like an optional (`if (!r)`, `*r`, `r->`)
//   file_failure_name(f)     "missing", "unreadable", ...
//
// "Missing" is the plain miss that lookups report without a word; the other reasons are worth a
// developer print, since the file is there and something is wrong with it or with its name.
#pragma once

#include "zcore/result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace zcore {

enum class FileFailure : uint8_t {
    missing,      // no entry of the search path (or archive) holds the name
    unreadable,   // found, but reading it failed (the disk, a vanished pack, a short read)
    refused_name, // the name could leave its folder or names something that is not a plain file
    damaged,      // found and read, but the bytes are wrong (checksum, sizes, a corrupt stream)
};

constexpr std::string_view file_failure_name(FileFailure failure) {
    switch (failure) {
    case FileFailure::missing:
        return "missing";
    case FileFailure::unreadable:
        return "unreadable";
    case FileFailure::refused_name:
        return "refused name";
    case FileFailure::damaged:
        return "damaged";
    }
    return "unknown";
}

struct FileError {
    FileFailure reason = FileFailure::missing;
    std::string text;
};

template <typename T> class [[nodiscard]] FileResult : public Expected<T, FileError> {
public:
    using Expected<T, FileError>::Expected;
    bool has_value() const { return this->ok(); }
    FileFailure reason() const { return this->error_record().reason; }
    const std::string& error() const { return this->error_record().text; }
};

inline FileError file_error(FileFailure reason, std::string text) {
    return FileError{reason, std::move(text)};
}

} // namespace zcore
