/*
 * Answers questions about characters and walks UTF-8 text by character or grapheme cluster, on top
 * of utf8proc's tables. The trimming functions return views into the caller's text, so that text
 * must outlive them. Stepping backwards decodes forwards again to check each step, which keeps
 * both directions in agreement on broken bytes.
 */
#include "zui/unicode.h"

#include "zcore/game_text.h"

#include <utf8proc.h>

namespace zui {

bool uni_is_white_space(char32_t c) {
    // These are control characters by category, so the switch below would miss them.
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85) return true;
    if (c > 0x10FFFF) return false;
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
        return true;
    default:
        return false;
    }
}

std::string_view uni_trim_start(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Remembers where the character starts, since decoding moves pos past it and the first
        // visible character must stay in the result.
        std::size_t at = pos;
        char32_t c = zcore::utf8_next(text, pos);
        if (!uni_is_white_space(c)) return text.substr(at);
    }
    return text.substr(text.size());
}

std::string_view uni_trim_end(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        std::size_t start = utf8_prev(text, end);
        std::size_t pos = start;
        char32_t c = zcore::utf8_next(text, pos);
        // A broken sequence decodes shorter than it looks from behind; keep it.
        if (pos != end || !uni_is_white_space(c)) break;
        end = start;
    }
    return text.substr(0, end);
}

std::string_view uni_trim(std::string_view text) {
    return uni_trim_end(uni_trim_start(text));
}

bool uni_is_wide(char32_t c) {
    return c <= 0x10FFFF && utf8proc_charwidth(static_cast<utf8proc_int32_t>(c)) == 2;
}

std::vector<std::size_t> grapheme_clusters(std::string_view text) {
    std::vector<std::size_t> out;
    std::size_t pos = 0, start = 0;
    // Carried from pair to pair, because some breaks depend on more than two characters, such as
    // flags made of two regional indicators.
    utf8proc_int32_t state = 0;
    char32_t prev = 0;
    bool first = true;
    while (pos < text.size()) {
        std::size_t at = pos;
        char32_t c = zcore::utf8_next(text, pos);
        if (!first && utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(prev),
                                                       static_cast<utf8proc_int32_t>(c), &state)) {
            out.push_back(at - start);
            start = at;
        }
        first = false;
        prev = c;
    }
    // A break is noticed only at the next character, so the last cluster is added here; empty text
    // adds none.
    if (pos > start) out.push_back(pos - start);
    return out;
}

std::size_t utf8_prev(std::string_view text, std::size_t pos) {
    if (pos == 0) return 0;
    std::size_t p = pos - 1;
    // A UTF-8 sequence has at most four bytes, so the search goes no further back. For 0xC3 0xA9
    // with pos 2, p moves from 1 to 0, decoding from there ends at 2, and 0 is returned.
    std::size_t limit = pos >= 4 ? pos - 4 : 0;
    while (p > limit && (static_cast<unsigned char>(text[p]) & 0xC0) == 0x80) --p;
    // Only step back over a whole valid sequence; a stray continuation byte is a character of its own.
    std::size_t q = p;
    zcore::utf8_next(text, q);
    return q == pos ? p : pos - 1;
}

std::size_t utf8_next_boundary(std::string_view text, std::size_t pos) {
    // A position at or past the end gives the end, so callers can step without checking.
    if (pos >= text.size()) return text.size();
    zcore::utf8_next(text, pos);
    return pos;
}

std::string uni_lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t c = 0;
        const std::size_t len = zcore::utf8_decode(text.substr(pos), c);
        if (len == 0) {
            out += text[pos++];
            continue;
        }
        // The lower case may take a different number of bytes, so the text is built anew and pos
        // moves by the length that was read.
        zcore::utf8_append(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))));
        pos += len;
    }
    return out;
}

// Spacing marks do not count here, unlike in the similar test in text_layout.cpp.
bool uni_is_alphanumeric(char32_t c) {
    if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (c > 0x10FFFF) return false;
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
        return true;
    default:
        return false;
    }
}

} // namespace zui
