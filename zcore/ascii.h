// ASCII-only case folding, as every name lookup of the game uses: 'A'..'Z' become 'a'..'z' and every
// other byte, the bytes of multi-byte UTF-8 characters included, stays as it is.
//
//   ascii_lower_char(c)     one byte folded
//   ascii_lower(text)       a folded copy
//   ascii_iequals(a, b)     same length and same folded bytes
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zcore {

constexpr char ascii_lower_char(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

inline std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower_char(c);
    return out;
}

constexpr bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower_char(a[i]) != ascii_lower_char(b[i])) return false;
    return true;
}

} // namespace zcore
