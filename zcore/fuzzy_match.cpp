#include "zcore/fuzzy_match.h"

#include "zcore/game_text.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace zcore {
namespace {

// Into a buffer kept by the caller's thread: a list filters thousands of texts per keystroke.
void folded(std::string_view text, std::vector<char32_t>& out) {
    out.clear();
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t c = utf8_next(text, pos);
        if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
        out.push_back(c);
    }
}

struct AsciiFolded {
    std::string_view s;
    std::size_t size() const { return s.size(); }
    char32_t operator[](std::size_t i) const {
        const char c = s[i];
        return static_cast<char32_t>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
};

struct Decoded {
    const std::vector<char32_t>& v;
    std::size_t size() const { return v.size(); }
    char32_t operator[](std::size_t i) const { return v[i]; }
};

bool ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool word_break(char32_t c) {
    return c == ' ' || c == '-' || c == '.' || c == '/' || c == '_';
}

template <typename F, typename T> bool contains(const T& text, const F& piece) {
    if (piece.size() > text.size()) return false;
    for (std::size_t at = 0; at + piece.size() <= text.size(); ++at) {
        std::size_t i = 0;
        while (i < piece.size() && text[at + i] == piece[i]) ++i;
        if (i == piece.size()) return true;
    }
    return false;
}

template <typename F, typename T> FuzzyMatch score(const F& filter, const T& text) {
    if (text.size() == 0) return {};
    std::size_t want = 0;
    int64_t score = 0;
    bool previous_matched = false;
    if (text[0] == filter[0]) {
        score = 30;
        want = 1;
        previous_matched = true;
    }
    for (std::size_t i = 1; i < text.size() && want < filter.size(); ++i) {
        if (text[i] == filter[want]) {
            score += previous_matched ? 25 : 10;
            if (word_break(text[i - 1])) score += 20;
            ++want;
            previous_matched = true;
        } else {
            previous_matched = false;
        }
    }
    if (want < filter.size()) return {};
    if (contains(text, filter)) score += 50;
    score -= static_cast<int64_t>(text.size());
    return {true, static_cast<int32_t>(std::max<int64_t>(score, INT32_MIN))};
}

} // namespace

FuzzyMatch fuzzy_match(std::string_view filter_text, std::string_view text_text) {
    if (filter_text.empty()) return {true, 0};
    if (text_text.empty()) return {};
    // Most names and titles are ASCII: those are scored on their bytes, without decoding.
    if (ascii(filter_text) && ascii(text_text))
        return score(AsciiFolded{filter_text}, AsciiFolded{text_text});
    thread_local std::vector<char32_t> filter, text;
    folded(filter_text, filter);
    folded(text_text, text);
    return score(Decoded{filter}, Decoded{text});
}

} // namespace zcore
