// ASCII-only case folding, as every name lookup of the game uses: 'A'..'Z' become 'a'..'z' and every
// other byte, the bytes of multi-byte UTF-8 characters included, stays as it is.
//
//   ascii_lower_char(c)     one byte folded
//   ascii_lower(text)       a folded copy
//   ascii_iequals(a, b)     same length and same folded bytes
//   ascii_lower8(w)         eight bytes folded at once (a little-endian load of them)
#pragma once

#include <cstddef>
#include <cstdint>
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

// A byte whose low seven bits lie in 0x41..0x5A and whose top bit is clear gains 0x20. The additions
// cannot carry out of a byte (0x7F + 0x3F < 0x100).
constexpr uint64_t ascii_lower8(uint64_t w) {
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t highs = 0x8080808080808080ull;
    const uint64_t low7 = w & ~highs;
    const uint64_t at_least_a = low7 + ones * (0x80 - 'A');
    const uint64_t past_z = low7 + ones * (0x80 - 'Z' - 1);
    const uint64_t upper = (at_least_a ^ past_z) & ~w & highs;
    return w | (upper >> 2);
}

} // namespace zcore
