// Centre print and the line-breaking text helpers that share its rules.
//
//   console_centerprint(con, text, seconds, width)   wraps and times the centre print of a console
//   byte_wrap(bytes, width)                          the classic word wrap of game bytes
//   text_visual_width(text)                          grapheme clusters, East Asian wide ones 1.125
//   text_wrap_lines(text, width)                     Unicode-aware wrap by visual width
//   text_fit_width(text, columns)                    cleaned text cut to columns with '~' at the cut
//   text_wrap_paragraphs(text)                       lines of at most 45 display columns
#pragma once

#include "zui/console.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zui {

inline constexpr std::size_t kParagraphColumns = 45;

void console_centerprint(Console& con, std::string_view text, double seconds, uint64_t width);
std::string byte_wrap(std::string_view bytes, std::size_t width);
double text_visual_width(std::string_view text);
std::vector<std::string> text_wrap_lines(std::string_view text, double width);
std::string text_fit_width(std::string_view text, uint64_t columns);
std::vector<std::string> text_wrap_paragraphs(std::string_view text);

} // namespace zui
