// Paths and UTF-8 text. The narrow string() of a path goes through the ANSI code page on Windows, where
// it loses characters or throws; the host's messages, name comparisons and files use UTF-8 instead.
//
//   path_text(p)          the path as UTF-8 (bytes as they are on systems whose paths are bytes)
//   path_from_text(s)     a path from UTF-8 text
#pragma once

#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

namespace zorva::host {

inline std::string path_text(const std::filesystem::path& path) {
    try {
        const std::u8string text = path.u8string();
        return std::string(text.begin(), text.end());
    } catch (const std::exception&) {
        return "?"; // a name with no UTF-8 form (an unpaired surrogate on Windows)
    }
}

inline std::filesystem::path path_from_text(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

} // namespace zorva::host
