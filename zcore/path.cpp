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

char fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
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

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = fold(c);
    return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

bool is_valid_utf8(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t c;
        const size_t n = utf8_decode(bytes.substr(i), c);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out.push_back(bytes[i++]);
            continue;
        }
        char32_t c;
        const size_t n = utf8_decode(bytes.substr(i), c);
        if (n > 0) {
            out.append(bytes.substr(i, n));
            i += n;
            continue;
        }
        // One U+FFFD for the longest start of a valid sequence found here (at least one byte).
        size_t take = 1;
        size_t need = lead >= 0xF0 && lead <= 0xF4  ? 4
                      : lead >= 0xE0                ? 3
                      : lead >= 0xC2 && lead < 0xE0 ? 2
                                                    : 1;
        while (take < need && i + take < bytes.size()) {
            const auto next = static_cast<unsigned char>(bytes[i + take]);
            unsigned lo = 0x80, hi = 0xBF;
            if (take == 1) {
                if (lead == 0xE0) lo = 0xA0;
                if (lead == 0xED) hi = 0x9F;
                if (lead == 0xF0) lo = 0x90;
                if (lead == 0xF4) hi = 0x8F;
            }
            if (next < lo || next > hi) break;
            ++take;
        }
        utf8_append(out, kReplacementChar);
        i += take;
    }
    return out;
}

} // namespace zcore
