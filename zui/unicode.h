// Unicode properties the console's text code needs, from utf8proc.
//
//   uni_is_white_space(c)          the White_Space property
//   uni_trim(text)                 text without White_Space at either end
//   uni_is_wide(c)                 East Asian wide or fullwidth
//   grapheme_clusters(text)        byte lengths of the extended grapheme clusters, in order
//   utf8_prev(text, pos)           the start of the character before pos (pos > 0)
//   uni_lower(text)                every character to its simple lower case (not only ASCII)
//   uni_is_alphanumeric(c)         a letter or a number of any script
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zui {

bool uni_is_white_space(char32_t c);
std::string_view uni_trim_start(std::string_view text);
std::string_view uni_trim_end(std::string_view text);
std::string_view uni_trim(std::string_view text);
bool uni_is_wide(char32_t c);

std::vector<std::size_t> grapheme_clusters(std::string_view text);

std::size_t utf8_prev(std::string_view text, std::size_t pos);
std::size_t utf8_next_boundary(std::string_view text, std::size_t pos);

// Bytes that do not decode stay as they are.
std::string uni_lower(std::string_view text);
bool uni_is_alphanumeric(char32_t c);

} // namespace zui
