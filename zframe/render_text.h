// Small pure conversions that the renderer and the code building its frames share, so that the builders
// need not link the renderer.
//
//   tex_filter_mode_parse(text)     a gl_texturemode value to its filter-mode index 0..5, or nothing
//   palette_to_rgba(palette, indices, transparency, transparent_index)   palette indices to RGBA8
//   float_tokens_next(text, pos)    the next blank-separated token that reads whole as a number
//   fog_parse(text)                 a worldspawn "fog" value as density, red, green, blue
#pragma once

#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zframe {

// The six filter modes by name (any case) or by their number 1..6; surrounding blanks are ignored.
inline std::optional<uint32_t> tex_filter_mode_parse(std::string_view text) {
    auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    static constexpr std::string_view kNames[6] = {
        "GL_NEAREST", "GL_NEAREST_MIPMAP_NEAREST", "GL_NEAREST_MIPMAP_LINEAR",
        "GL_LINEAR",  "GL_LINEAR_MIPMAP_NEAREST",  "GL_LINEAR_MIPMAP_LINEAR"};
    for (uint32_t i = 0; i < 6; ++i) {
        if (kNames[i].size() != text.size()) continue;
        bool same = true;
        for (size_t k = 0; k < text.size() && same; ++k)
            same = std::toupper(static_cast<unsigned char>(text[k])) == kNames[i][k];
        if (same) return i;
    }
    if (text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<uint64_t>(c - '0');
        if (n > 6) return std::nullopt; // also ends an overflowing number
    }
    if (n < 1) return std::nullopt;
    return static_cast<uint32_t>(n - 1);
}

// palette: 768 bytes of red, green and blue. A transparent index becomes (0, 0, 0, 0).
inline std::vector<uint8_t> palette_to_rgba(std::span<const uint8_t, 768> palette,
                                            std::span<const uint8_t> indices, bool transparency,
                                            uint8_t transparent_index) {
    std::vector<uint8_t> out(indices.size() * 4);
    for (size_t i = 0; i < indices.size(); ++i) {
        uint8_t m = indices[i];
        uint8_t* p = &out[i * 4];
        if (transparency && m == transparent_index) continue;
        p[0] = palette[m * 3];
        p[1] = palette[m * 3 + 1];
        p[2] = palette[m * 3 + 2];
        p[3] = 255;
    }
    return out;
}

// The tokens are blank-separated; ones that are not numbers are skipped.
inline std::optional<float> float_tokens_next(std::string_view text, size_t& pos) {
    auto space = [](unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); };
    while (pos < text.size()) {
        while (pos < text.size() && space(static_cast<unsigned char>(text[pos]))) ++pos;
        size_t start = pos;
        while (pos < text.size() && !space(static_cast<unsigned char>(text[pos]))) ++pos;
        if (start == pos) break;
        std::string_view token = text.substr(start, pos - start);
        if (token.front() == '+') token.remove_prefix(1);
        float v = 0;
        auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
        if (ec == std::errc() && end == token.data() + token.size() && !token.empty()) return v;
    }
    return std::nullopt;
}

inline std::array<float, 4> fog_parse(std::string_view text) {
    std::vector<float> numbers;
    size_t pos = 0;
    while (auto v = float_tokens_next(text, pos)) {
        numbers.push_back(*v);
        if (numbers.size() == 4) break;
    }
    if (numbers.size() == 1) return {numbers[0], 0.3f, 0.3f, 0.3f};
    if (numbers.size() >= 4) return {numbers[0], numbers[1], numbers[2], numbers[3]};
    return {0, 0, 0, 0};
}

} // namespace zframe
