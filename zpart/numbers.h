// Lenient numbers and small text helpers of particle scripts: nothing in a script fails on a number.
//
//   part_parse_float(text)              longest decimal prefix as f32, 0 when there is none
//   part_parse_int(text)                decimal with sign, saturating at 2^32 - 1, then taken as i32
//   part_parse_int_prefix(text, radix)  the strtol rules with a 32-bit result, and the rest of the text
//   part_split_key_value(text)          key and value at the first '='
//   part_is_blank(text)                 only spaces and tabs, or empty
//   part_skip_space(text)               the text after leading Unicode white space
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace zpart {

std::string_view part_skip_space(std::string_view text);
float part_parse_float(std::string_view text);
int32_t part_parse_int(std::string_view text);

struct IntPrefix {
    int32_t value = 0;
    std::string_view rest;
};
IntPrefix part_parse_int_prefix(std::string_view text, uint32_t radix);

std::optional<std::pair<std::string_view, std::string_view>> part_split_key_value(std::string_view text);
bool part_is_blank(std::string_view text);

} // namespace zpart
