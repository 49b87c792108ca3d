// Whole-word number readers for entity values and command words: a word reads only when all of it is the
// number, so "12abc", "", "+" and "-" do not read.
//
//   read_unsigned_decimal          digits with an optional leading "+", at most `limit`
//   read_u32_decimal               the same up to 0xFFFFFFFF
//   read_f32                       a decimal floating-point word (optional sign, "inf" and "nan" too)
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zrender {

inline std::optional<uint64_t> read_unsigned_decimal(std::string_view word, uint64_t limit) {
    if (!word.empty() && word.front() == '+') word.remove_prefix(1);
    if (word.empty()) return std::nullopt;
    uint64_t v = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return std::nullopt;
        uint64_t digit = static_cast<uint64_t>(c - '0');
        if (v > (limit - digit) / 10) return std::nullopt;
        v = v * 10 + digit;
    }
    return v;
}

inline std::optional<uint32_t> read_u32_decimal(std::string_view word) {
    auto v = read_unsigned_decimal(word, 0xFFFFFFFFu);
    if (!v) return std::nullopt;
    return static_cast<uint32_t>(*v);
}

inline std::optional<float> read_f32(std::string_view word) {
    if (!word.empty() && word.front() == '+') {
        word.remove_prefix(1);
        if (!word.empty() && word.front() == '-') return std::nullopt;
    }
    if (word.empty()) return std::nullopt;
    float v = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    if (ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
    return v;
}

} // namespace zrender
