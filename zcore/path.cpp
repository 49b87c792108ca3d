#include "zcore/path.h"

#include "zcore/game_text.h"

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

} // namespace

std::optional<std::string> game_path_check(std::string_view path) {
    if (path.empty() || path[0] == '/' || path[0] == '\\' || has_drive_prefix(path)) return std::nullopt;
    std::string out(path);
    char prev = 0;
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || (c == '.' && prev == '.')) return std::nullopt;
        if (c == '\\') c = '/';
        prev = c;
    }
    return out;
}

bool game_dir_name_ok(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find_first_of("/\\") != std::string_view::npos) return false;
    if (has_drive_prefix(name) || has_control(name)) return false;
    return !std::filesystem::path(name).is_absolute();
}

Result<std::filesystem::path> user_path_join(const std::filesystem::path& base, std::string_view name) {
    std::string rel(name);
    std::replace(rel.begin(), rel.end(), '\\', '/');
    if (rel.empty()) return Error{"empty file name"};
    if (rel.front() == '/' || has_drive_prefix(rel) || std::filesystem::path(rel).is_absolute())
        return Error{"absolute file names are not allowed: " + rel};
    if (has_control(rel)) return Error{"control characters in file name"};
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

} // namespace zcore
