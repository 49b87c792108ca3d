/*
 * Splits UTF-8 text into pieces between which a line may break, and counts its display columns.
 * Both jobs decode one code point at a time and ask the same range test, lang_is_cjk_break_char;
 * the splitter also asks two sorted punctuation tables. No state outlives a call, and the pieces
 * are views into the caller's text, which must outlive them.
 */
#include "zcore/linebreak.h"

#include "zcore/game_text.h"

#include <algorithm>
#include <array>

namespace zcore {
namespace {

bool in(char32_t c, char32_t lo, char32_t hi) {
    return c >= lo && c <= hi;
}

// Kept apart from lang_is_cjk_break_char: these characters fill two columns but give no break of
// their own, so a run of Hangul syllables wraps only at white space or U+200B.
bool is_hangul_or_fullwidth_sign(char32_t c) {
    return in(c, 0x1100, 0x115F) || in(c, 0x3130, 0x318F) || in(c, 0xAC00, 0xD7A3) || in(c, 0xFFE0, 0xFFE6);
}

constexpr auto kNoLineStart = [] {
    // The size must equal the number of initialisers: a larger one would leave zero entries and
    // put U+0000 in the set.
    std::array<char32_t, 57> a = {
        0x3001, 0x3002, 0xFF0C, 0xFF0E, 0xFF1A, 0xFF1B, 0xFF01, 0xFF1F, 0xFF09, 0x300D, 0x300F, 0x3011,
        0x3009, 0x300B, 0x3015, 0xFF3D, 0xFF5D, 0x3019, 0x3017, 0x30FC, 0x3005, 0x303B, 0x3041, 0x3043,
        0x3045, 0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308E, 0x30A1, 0x30A3, 0x30A5, 0x30A7,
        0x30A9, 0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30F5, 0x30F6, 0x2026, 0x2025, 0x30FB, ',',
        '.',    ':',    ';',    '!',    '?',    ')',    ']',    '}',    '%',
    };
    // lang_is_no_line_start searches by halves, so the table must be sorted; doing it here lets
    // the list above stay in any order.
    std::sort(a.begin(), a.end());
    return a;
}();

constexpr auto kNoLineEnd = [] {
    std::array<char32_t, 14> a = {
        0xFF08, 0x300C, 0x300E, 0x3010, 0x3008, 0x300A, 0x3014, 0xFF3B, 0xFF5B, 0x3018, 0x3016, '(', '[', '{',
    };
    std::sort(a.begin(), a.end());
    return a;
}();

} // namespace

bool lang_is_cjk_break_char(char32_t c) {
    return in(c, 0x2E80, 0x2FFF) || in(c, 0x3000, 0x303F) || in(c, 0x3040, 0x30FF) || in(c, 0x31F0, 0x31FF) ||
           in(c, 0x3400, 0x4DBF) || in(c, 0x4E00, 0x9FFF) || in(c, 0xF900, 0xFAFF) || in(c, 0xFF00, 0xFF60) ||
           in(c, 0x20000, 0x3FFFF);
}

bool lang_is_no_line_start(char32_t c) {
    return std::binary_search(kNoLineStart.begin(), kNoLineStart.end(), c);
}
bool lang_is_no_line_end(char32_t c) {
    return std::binary_search(kNoLineEnd.begin(), kNoLineEnd.end(), c);
}

std::vector<WrapUnit> lang_wrap_lines(std::string_view text) {
    std::vector<WrapUnit> out;
    bool in_word = false, pending = true, have_prev = false;
    char32_t prev = 0;
    std::size_t piece = 0;
    // An empty piece is skipped and leaves `pending` set, so a word that begins with U+200B still
    // marks its first real piece with space_before.
    auto emit = [&](std::size_t end) {
        if (end > piece) {
            out.push_back({pending, text.substr(piece, end - piece)});
            pending = false;
        }
    };
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t start = pos;
        char32_t c = utf8_next(text, pos);
        if (is_unicode_white_space(c)) {
            if (in_word) emit(start);
            in_word = false;
            continue;
        }
        if (!in_word) {
            in_word = true;
            pending = true;
            have_prev = false;
            piece = start;
        }
        // U+200B ends a piece and belongs to neither side. The word goes on, so the next piece
        // gets no space before it.
        if (c == 0x200B) {
            emit(start);
            piece = pos;
            have_prev = false;
            continue;
        }
        // One CJK neighbour is enough for a break. "ab 日本。" gives "ab" and "日" with space_before,
        // then "本。" without it, because "。" may not start a line.
        if (have_prev && (lang_is_cjk_break_char(prev) || lang_is_cjk_break_char(c)) &&
            !lang_is_no_line_start(c) && !lang_is_no_line_end(prev)) {
            emit(start);
            piece = start;
        }
        prev = c;
        have_prev = true;
    }
    if (in_word) emit(text.size());
    return out;
}

std::size_t text_display_width(std::string_view text) {
    std::size_t width = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t c = utf8_next(text, pos);
        // The conditional takes the whole || expression, then its 2 or 1 is added.
        width += lang_is_cjk_break_char(c) || is_hangul_or_fullwidth_sign(c) ? 2 : 1;
    }
    return width;
}

bool text_has_wide_chars(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t c = utf8_next(text, pos);
        // The extra range only makes the answer true; text_display_width still counts its
        // characters as one column, except 0x1100 to 0x115F.
        if (lang_is_cjk_break_char(c) || is_hangul_or_fullwidth_sign(c) || in(c, 0x0590, 0x19FF)) return true;
    }
    return false;
}

} // namespace zcore
