// Backslash-separated info strings: \key\value\key\value...
//
//   info_value_for_key(info, key)            the value (a view into info), empty when absent
//   info_set_value(info, key, value)         replaces or adds the pair; an empty value removes the key
//
// Keys match byte for byte (case matters).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace znet {

inline constexpr size_t kInfoMaxLength = 512;

std::string_view info_value_for_key(std::string_view info, std::string_view key);

// Backslashes and double quotes are stripped from the key and the value, so a value such as a player
// name cannot add keys of its own. A change that would make the text longer than `max_length` is refused:
// the text is left as it was and the result is false.
bool info_set_value(std::string& info, std::string_view key, std::string_view value,
                    size_t max_length = kInfoMaxLength);

} // namespace znet
