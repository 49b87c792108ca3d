/*
 * Turns script text into numbers by reading the longest usable prefix, with zero as the answer
 * when there is none. The number parsers first strip leading white space and take one optional
 * sign. Integers then gather an unsigned magnitude that sticks at its maximum and get their sign
 * last, while floats are delimited by hand before the standard library converts them. Results that
 * are text are views into the caller's buffer, so that buffer must outlive them.
 */
#include "zpart/numbers.h"

#include <charconv>
#include <string>

namespace zpart {

namespace {

// Length of the Unicode white space at the front of the text, 0 when there is none.
std::size_t space_length(std::string_view t) {
    if (t.empty()) return 0;
    // Reading past the end gives 0, which matches no continuation byte below, so a sequence cut
    // short by the end of the text counts as no space.
    auto b = [&](std::size_t i) { return i < t.size() ? static_cast<uint8_t>(t[i]) : 0; };
    uint8_t c = b(0);
    if ((c >= 9 && c <= 13) || c == 32) return 1;
    if (c == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
    if (c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;
    if (c == 0xE2 && b(1) == 0x80 &&
        ((b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF))
        return 3;
    if (c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;
    if (c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;
    return 0;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    // 99 is above the largest radix of 36, so a character that is neither digit nor letter ends a
    // digit loop without a separate test.
    return 99;
}

uint32_t saturating_step(uint32_t value, uint32_t radix, uint32_t digit) {
    // The product is formed in 64 bits and cannot overflow there. For "4294967296" the last step
    // gives 429496729 * 10 + 6, one too many, and returns 4294967295; further digits leave it
    // there.
    uint64_t next = uint64_t{value} * radix + digit;
    return next > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(next);
}

// Negation in 32 bits that wraps, so a saturated magnitude reads as -1 (or 1 when negated) and
// 2147483648 negated is the smallest i32, without signed overflow.
int32_t signed_result(uint32_t magnitude, bool negative) {
    return static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
}

} // namespace

std::string_view part_skip_space(std::string_view text) {
    for (;;) {
        std::size_t n = space_length(text);
        if (n == 0) return text;
        text.remove_prefix(n);
    }
}

// The number's extent is found here and not left to from_chars, which would also accept "inf" and
// "nan" and would refuse a leading plus sign.
float part_parse_float(std::string_view text) {
    text = part_skip_space(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::size_t mantissa_start = i;
    // Digits on both sides of the point share one count, so ".5" and "5." are numbers while "."
    // alone gives 0.
    std::size_t digits = 0;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_digit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return 0.0f;
    std::size_t end = i;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        // The exponent is scanned with its own index, and end moves only if a digit follows: "2e+"
        // reads as 2, "2e+1" as 20.
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        std::size_t exp_start = j;
        while (j < text.size() && is_digit(text[j])) ++j;
        if (j > exp_start) end = j;
    }
    std::string_view number = text.substr(mantissa_start, end - mantissa_start);
    float value = 0.0f;
    auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    // A value out of float range also gives 0, so "1e99" is 0 and not infinity.
    if (ec != std::errc() || ptr != number.data() + number.size()) return 0.0f;
    return negative ? -value : value;
}

int32_t part_parse_int(std::string_view text) {
    text = part_skip_space(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    uint32_t value = 0;
    while (i < text.size() && is_digit(text[i])) value = saturating_step(value, 10, text[i++] - '0');
    return signed_result(value, negative);
}

// When no number is found, rest is the text as passed in, leading space included. That tells a
// caller a failed parse from a parsed zero, whose rest is shorter.
IntPrefix part_parse_int_prefix(std::string_view text, uint32_t radix) {
    std::string_view t = part_skip_space(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    auto hex_prefix = [&] {
        // A hex digit must follow the x. With radix 0, "0xg" therefore falls to octal, yielding 0
        // and the rest "xg".
        return i + 2 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X') &&
               digit_value(t[i + 2]) < 16;
    };
    if (radix == 0) {
        if (hex_prefix()) {
            radix = 16;
            i += 2;
        } else if (i < t.size() && t[i] == '0') {
            // The leading zero is not skipped, so it still counts as a digit: "0" parses, and "08"
            // gives 0 with the rest "8".
            radix = 8;
        } else {
            radix = 10;
        }
    } else if (radix == 16 && hex_prefix()) {
        i += 2;
    }
    // Tested after radix 0 has been replaced by a real one, so 0 is accepted as input while 1 and
    // 37 are not.
    if (radix < 2 || radix > 36) return {0, text};
    std::size_t start = i;
    uint32_t value = 0;
    while (i < t.size() && static_cast<uint32_t>(digit_value(t[i])) < radix)
        value = saturating_step(value, radix, static_cast<uint32_t>(digit_value(t[i++])));
    if (i == start) return {0, text};
    return {signed_result(value, negative), t.substr(i)};
}

std::optional<std::pair<std::string_view, std::string_view>> part_split_key_value(std::string_view text) {
    // Only the first '=' splits, so "a=b=c" gives "a" and "b=c". Neither half is trimmed, and
    // either may be empty.
    std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return std::pair{text.substr(0, eq), text.substr(eq + 1)};
}

bool part_is_blank(std::string_view text) {
    for (char c : text)
        if (c != ' ' && c != '\t') return false;
    return true;
}

} // namespace zpart
