#include "zcore/path.h"

#include "zcore/game_text.h"
#include "zcore/platform.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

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
    // Lookups run this on every part of every name: most parts are settled by their first letter.
    if (part.size() < 3) return false;
    const char first = ascii_lower_char(part[0]);
    if (first != 'c' && first != 'n' && first != 'a' && first != 'p' && first != 'l') return false;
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

// What no name the program creates may hold, on any system; nullptr when nothing. Control bytes are named
// without the text, which would carry them into the message.
const char* created_chars_problem(std::string_view s) {
    if (has_control(s)) return "control characters are not allowed in file names";
    if (s.find_first_of("<>\"|?*") != std::string_view::npos)
        return "< > \" | ? * are not allowed in file names";
    return nullptr;
}

Error name_error(const char* problem, std::string_view name) {
    if (has_control(name)) return Error{problem};
    return Error{fmt::format("{}: {}", problem, name)};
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

// One part of a game path, [start, end) of `path`, with the bytes already checked: "." is fine, a
// trailing dot or blank and a device name are not. What component_problem refuses, without its scans.
bool part_ok(std::string_view path, std::size_t start, std::size_t end) {
    const std::size_t len = end - start;
    if (len == 0 || (len == 1 && path[start] == '.')) return true;
    const char last = path[end - 1];
    if (last == '.' || last == ' ') return false;
    if (len < 3) return true;
    const char first = ascii_lower_char(path[start]);
    if (first != 'c' && first != 'n' && first != 'a' && first != 'p' && first != 'l') return true;
    return !is_reserved_device(path.substr(start, len));
}

// Bit i of each mask stands for byte i of a block of at most 16 bytes.
struct PathMasks {
    uint32_t refused = 0; // control bytes, DEL, ':'
    uint32_t dots = 0;
    uint32_t separators = 0; // '/' and '\\'
};

// `back` bytes before p are part of the text too (0 when p is its start).
PathMasks path_masks(const char* p, std::size_t len, std::size_t back) {
    PathMasks m;
#if defined(__SSE2__) || defined(_M_X64)
    {
        // A short last block loads the text's final sixteen bytes and shifts out what came before it;
        // a text shorter than that is copied out first, and the copy's zero padding is masked off.
        alignas(16) char padded[16] = {};
        unsigned shift = 0;
        if (len < 16 && back + len >= 16) {
            shift = static_cast<unsigned>(16 - len);
            p -= shift;
        } else if (len < 16) {
            std::memcpy(padded, p, len);
            p = padded;
        }
        const uint32_t valid = len == 16 ? 0xFFFFu : (1u << len) - 1;
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v); // v <= 0x1F
        const __m128i refused = _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)),
                                                                   _mm_cmpeq_epi8(v, _mm_set1_epi8(':'))));
        m.refused = static_cast<uint32_t>(_mm_movemask_epi8(refused));
        m.dots = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('.'))));
        m.separators = static_cast<uint32_t>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('/')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')))));
        m.refused = (m.refused >> shift) & valid;
        m.dots = (m.dots >> shift) & valid;
        m.separators = (m.separators >> shift) & valid;
        return m;
    }
#else
    (void)back;
    for (std::size_t i = 0; i < len; ++i) {
        const auto u = static_cast<unsigned char>(p[i]);
        if (u < 0x20 || u == 0x7F || u == ':') m.refused |= 1u << i;
        if (u == '.') m.dots |= 1u << i;
        if (u == '/' || u == '\\') m.separators |= 1u << i;
    }
    return m;
#endif
}

} // namespace

bool game_path_ok(std::string_view path) {
    return game_path_scan(path).ok;
}

GamePathScan game_path_scan(std::string_view path) {
    GamePathScan refused;
    if (path.empty() || path[0] == '/' || path[0] == '\\' || has_drive_prefix(path)) return refused;
    // Every file the game asks for passes here: the bytes are classed sixteen at a time, and only the
    // separators lead to the per-part checks.
    const std::size_t n = path.size();
    std::size_t start = 0;
    uint32_t prev_dot = 0;
    bool plain = true;
    auto part = [&](std::size_t end) {
        const std::size_t len = end - start;
        if (len == 0 || (len == 1 && path[start] == '.')) plain = false;
        return part_ok(path, start, end);
    };
    for (std::size_t base = 0; base < n; base += 16) {
        const std::size_t len = std::min<std::size_t>(16, n - base);
        const PathMasks m = path_masks(path.data() + base, len, base);
        if (m.refused) return refused;
        if (m.dots & ((m.dots << 1) | prev_dot)) return refused; // ".." anywhere
        prev_dot = (m.dots >> (len - 1)) & 1u;
        for (uint32_t seps = m.separators; seps; seps &= seps - 1) {
            const std::size_t at = base + static_cast<std::size_t>(std::countr_zero(seps));
            if (!part(at)) return refused;
            start = at + 1;
        }
    }
    if (!part(n)) return refused;
    return GamePathScan{true, plain};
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
    if (const char* problem = created_chars_problem(rel)) return name_error(problem, rel);
    if (rel.front() == '/' || has_drive_prefix(rel) || std::filesystem::path(rel).is_absolute())
        return Error{"absolute file names are not allowed: " + rel};
    if (const char* problem = components_problem(rel)) return Error{fmt::format("{}: {}", problem, rel)};
    const std::filesystem::path relative = path_from_text(rel);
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

bool created_name_chars_ok(std::string_view name) {
    return created_chars_problem(name) == nullptr;
}

Result<void> file_name_check(std::string_view name) {
    if (name.empty()) return Error{"empty file name"};
    if (const char* problem = created_chars_problem(name)) return name_error(problem, name);
    if (name == "." || name == "..") return Error{fmt::format("\"{}\" is not a file name", name)};
    if (name.find_first_of("/\\") != std::string_view::npos)
        return Error{fmt::format("folders are not allowed in this file name: {}", name)};
    if (const char* problem = component_problem(name)) return Error{fmt::format("{}: {}", problem, name)};
    return ok();
}

Result<std::filesystem::path> command_file_path(const std::filesystem::path& base, std::string_view name,
                                                bool users_own) {
    const std::filesystem::path given = path_from_text(name);
    if (!users_own || !given.is_absolute()) return user_path_join(base, name);
    // The user may write anywhere, but still only names every system can create. A root such as \\?\ on
    // Windows holds a '?' of its own, so only the parts after the root are read for the characters.
    if (has_control(name)) return Error{"control characters are not allowed in file names"};
    for (const auto& part : given.relative_path()) {
        const std::string text = path_text(part);
        if (const char* problem = created_chars_problem(text)) return name_error(problem, name);
    }
    if (!given.has_filename()) return Error{fmt::format("file name names a folder: {}", name)};
    return given;
}

std::string path_text(const std::filesystem::path& path) {
#ifdef _WIN32
    return utf8_from_wide(path.native());
#else
    return path.native();
#endif
}

std::filesystem::path path_from_text(std::string_view text) {
#ifdef _WIN32
    return std::filesystem::path(wide_from_utf8(text));
#else
    return std::filesystem::path(std::string(text));
#endif
}

} // namespace zcore
