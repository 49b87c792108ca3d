// Names of a map's inline brush models ("*N"), as model tables and entity updates carry them.
//
//   inline_model_number(name)   N for "*N" (a '+' may stand before the digits); none for any other name
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace zcore {

// Every byte after the star (and the optional '+') must be a digit, and the number must fit in 64 bits:
// a name from a downloaded map or a server is not trusted to be well formed.
inline std::optional<uint64_t> inline_model_number(std::string_view name) {
    if (name.size() < 2 || name[0] != '*') return std::nullopt;
    name.remove_prefix(1);
    if (name[0] == '+') name.remove_prefix(1);
    if (name.empty()) return std::nullopt;
    uint64_t n = 0;
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    for (char c : name) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto d = static_cast<uint64_t>(c - '0');
        if (n > (kMax - d) / 10) return std::nullopt;
        n = n * 10 + d;
    }
    return n;
}

} // namespace zcore
