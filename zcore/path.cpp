#include "zcore/path.h"

#include "zcore/game_text.h"

#include <fmt/format.h>

#include <algorithm>

namespace zcore {

namespace {

bool ascii_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool has_drive_prefix(std::string_view s) {
    return s.size() >= 2 && ascii_alpha(s[0]) && s[1] == ':';
}

bool has_control(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

bool is_reserved_device(std::string_view part) {
    // Windows opens the device whatever extension follows ("nul.txt") and whatever blanks end the stem.
    std::string_view stem = part.substr(0, part.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    if (stem.size() == 3)
        return ascii_iequals(stem, "con") || ascii_iequals(stem, "nul") || ascii_iequals(stem, "aux") ||
               ascii_iequals(stem, "prn");
    if (stem.size() == 4 && stem[3] >= '1' && stem[3] <= '9')
        return ascii_iequals(stem.substr(0, 3), "com") || ascii_iequals(stem.substr(0, 3), "lpt");
    return false;
}

// What keeps one path component from naming a plain file or folder on Windows; nullptr when nothing.
// "." and ".." are left to the callers, which treat them on their own.
const char* component_problem(std::string_view part) {
    if (part.empty() || part == "." || part == "..") return nullptr;
    if (part.find(':') != std::string_view::npos) return "':' is not allowed in file names";
    if (part.back() == '.' || part.back() == ' ') return "file names may not end in a dot or a blank";
    if (is_reserved_device(part)) return "file names may not name a device";
    return nullptr;
}

// The first problem of any component of `path` ('/' or '\\' separated), or nullptr.
const char* components_problem(std::string_view path) {
    for (std::size_t at = 0; at <= path.size();) {
        std::size_t slash = path.find_first_of("/\\", at);
        if (slash == std::string_view::npos) slash = path.size();
        if (const char* problem = component_problem(path.substr(at, slash - at))) return problem;
        at = slash + 1;
    }
    return nullptr;
}

} // namespace

bool game_path_ok(std::string_view path) {
    if (path.empty() || path[0] == '/' || path[0] == '\\' || has_drive_prefix(path)) return false;
    char prev = 0;
    for (char c : path) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == ':' || (c == '.' && prev == '.')) return false;
        prev = c;
    }
    return components_problem(path) == nullptr;
}

std::optional<std::string> game_path_check(std::string_view path) {
    if (!game_path_ok(path)) return std::nullopt;
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

bool game_dir_name_ok(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find_first_of("/\\") != std::string_view::npos) return false;
    if (has_drive_prefix(name) || has_control(name) || component_problem(name)) return false;
    return !std::filesystem::path(name).is_absolute();
}

Result<std::filesystem::path> user_path_join(const std::filesystem::path& base, std::string_view name) {
    std::string rel(name);
    std::replace(rel.begin(), rel.end(), '\\', '/');
    if (rel.empty()) return Error{"empty file name"};
    if (rel.front() == '/' || has_drive_prefix(rel) || std::filesystem::path(rel).is_absolute())
        return Error{"absolute file names are not allowed: " + rel};
    if (has_control(rel)) return Error{"control characters in file name"};
    if (const char* problem = components_problem(rel)) return Error{fmt::format("{}: {}", problem, rel)};
    const std::filesystem::path relative(rel);
    for (const auto& part : relative) {
        if (part == "..") return Error{"\"..\" is not allowed in file names: " + rel};
    }
    const std::filesystem::path base_norm = base.lexically_normal();
    const std::filesystem::path joined = (base / relative).lexically_normal();
    // Whatever the name held, the result must still start with every part of the base.
    auto b = base_norm.begin();
    auto j = joined.begin();
    for (; b != base_norm.end(); ++b, ++j) {
        if (b->empty() && std::next(b) == base_norm.end()) break; // trailing separator of the base
        if (j == joined.end() || *b != *j) return Error{"file name leaves its folder: " + rel};
    }
    if (joined == base_norm || !joined.has_filename()) return Error{"file name names a folder: " + rel};
    return joined;
}

std::string path_text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace zcore
