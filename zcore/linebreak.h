// Line-break units and display width of UTF-8 text, for the layout code of console, menus and HUD.
//
//   WrapUnit                 a piece between whose neighbours a line may break
//   lang_wrap_lines(text)    the pieces of a text: at white space, at U+200B and between CJK characters
//                            (except before closing and after opening punctuation)
//   text_display_width(t)    display columns; CJK, Hangul and fullwidth signs count two
//   text_has_wide_chars(t)   whether a text holds CJK, Hangul or complex-script characters
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace zcore {

struct WrapUnit {
    bool space_before;     // first piece of a word: the layout puts a space before it unless it starts a line
    std::string_view text; // view into the input, never empty
};

std::vector<WrapUnit> lang_wrap_lines(std::string_view text);
std::size_t text_display_width(std::string_view text);
bool text_has_wide_chars(std::string_view text);

// The character sets, exposed for the layout code and its tests.
bool lang_is_cjk_break_char(char32_t c);
bool lang_is_no_line_start(char32_t c);
bool lang_is_no_line_end(char32_t c);

} // namespace zcore
