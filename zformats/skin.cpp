#include "zformats/skin.h"

#include "zcore/game_text.h"

#include <cstdint>
#include <set>

namespace zformats {

namespace {

bool is_unicode_space(uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Length of the UTF-8 sequence starting at s[i] and its code point; a byte that starts no valid sequence
// counts as one byte that is not white space.
size_t decode_at(std::string_view s, size_t i, uint32_t& cp) {
    char32_t c;
    const size_t len = zcore::utf8_decode(s.substr(i), c);
    if (len == 0) {
        cp = 0xFFFD;
        return 1;
    }
    cp = static_cast<uint32_t>(c);
    return len;
}

std::string_view trim(std::string_view s) {
    size_t begin = 0;
    while (begin < s.size()) {
        uint32_t cp;
        size_t len = decode_at(s, begin, cp);
        if (!is_unicode_space(cp)) break;
        begin += len;
    }
    size_t end = s.size();
    while (end > begin) {
        // Step back to the start of the last sequence.
        size_t start = end - 1;
        while (start > begin && (static_cast<uint8_t>(s[start]) & 0xC0) == 0x80 && end - start < 4) --start;
        uint32_t cp;
        size_t len = decode_at(s, start, cp);
        if (start + len != end) {
            // Not one whole sequence: the last byte on its own is no white space.
            break;
        }
        if (!is_unicode_space(cp)) break;
        end = start;
    }
    return s.substr(begin, end - begin);
}

} // namespace

std::optional<std::vector<SkinAssignment>> skin_file_parse(std::string_view text,
                                                           std::span<const std::string> surface_names) {
    const std::set<std::string_view> wanted(surface_names.begin(), surface_names.end());
    std::set<std::string_view> seen;
    std::vector<SkinAssignment> out;

    size_t pos = 0;
    while (pos <= text.size()) {
        size_t lf = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
        if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos = lf == std::string_view::npos ? text.size() + 1 : lf + 1;

        line = trim(line);
        const size_t comma = line.find(',');
        if (line.empty() || comma == std::string_view::npos) continue;
        const std::string_view surface = trim(line.substr(0, comma));
        const std::string_view texture = trim(line.substr(comma + 1));
        auto it = wanted.find(surface);
        if (it == wanted.end()) return std::nullopt;
        seen.insert(*it);
        out.push_back({std::string(surface), std::string(texture)});
    }
    if (seen.size() != wanted.size()) return std::nullopt;
    return out;
}

} // namespace zformats
