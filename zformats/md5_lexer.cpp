/*
 * Cuts MD5 text into tokens and turns them into keywords, numbers and vectors. Everything rests on
 * md5_next_token, which moves the lexer's position; the typed reads call it through
 * md5_expect_token or md5_expect_keyword and turn a missing or unfit token into an error. Only
 * md5_peek_token puts the position back, so after a failed read the offending token is already
 * consumed. Tokens are views into the input and last no longer than those bytes.
 */
#include "zformats/md5_lexer.h"

#include "zcore/ascii.h"
#include "zcore/game_text.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <string>

namespace zformats {

namespace {

bool is_space(uint8_t c) {
    return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}
// Each bracket is a token of its own even without spaces around it, so "(1" gives "(" and then
// "1".
bool is_bracket(uint8_t c) {
    return c == '(' || c == ')' || c == '{' || c == '}';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Decimal syntax: digits with an optional fraction (at least one digit overall), then an optional exponent.
bool decimal_syntax(std::string_view s) {
    // The text comes without its sign. "5.", ".5" and "1e+3" pass; ".", "1e" and a second sign as
    // in "-1" do not.
    size_t i = 0, digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t exp_digits = 0;
        while (i < s.size() && is_digit(s[i])) ++i, ++exp_digits;
        if (exp_digits == 0) return false;
    }
    return i == s.size();
}

// Whether a decimal text whose value lies outside the single range is too large rather than too small:
// the power of ten of its leading non-zero digit decides.
bool decimal_is_huge(std::string_view s) {
    int64_t int_digits = 0, digit_index = 0, first_nonzero = -1;
    bool seen_point = false;
    size_t i = 0;
    for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i) {
        if (s[i] == '.') {
            seen_point = true;
            continue;
        }
        // Digits are counted from the left across the point, so first_nonzero is the place of the
        // leading digit that carries the value.
        if (first_nonzero < 0 && s[i] != '0') first_nonzero = digit_index;
        ++digit_index;
        if (!seen_point) ++int_digits;
    }
    if (first_nonzero < 0) return false;
    int64_t exponent = 0;
    bool negative = false;
    if (i < s.size()) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
        // Stopping once the exponent reaches a million keeps a long run of digits from
        // overflowing, and its size is more than enough to decide.
        for (; i < s.size() && exponent < 1000000; ++i) exponent = exponent * 10 + (s[i] - '0');
    }
    if (negative) exponent = -exponent;
    // "1e39" gives 1 - 1 - 0 + 39 = 39, too large; "0.001e-50" gives 1 - 1 - 3 - 50 = -53, too
    // small. Comparing with zero is enough because the value is already known to lie outside the
    // range on one side.
    return int_digits - 1 - first_nonzero + exponent >= 0;
}

} // namespace

std::string md5_quoted(std::string_view text) {
    return fmt::format("\"{}\"", text);
}

std::optional<std::string_view> md5_next_token(Md5Lexer& lx) {
    const auto& in = lx.input;
    size_t& p = lx.position;
    for (;;) {
        while (p < in.size() && is_space(in[p])) ++p;
        // Comments are recognised only where a token could start, so "a//b" stays one token. The
        // loop repeats because more spaces or comments may follow.
        if (p + 1 < in.size() && in[p] == '/' && in[p + 1] == '/') {
            while (p < in.size() && in[p] != '\n') ++p;
            continue;
        }
        break;
    }
    if (p >= in.size()) return std::nullopt;
    size_t start, end;
    // Quotes are dropped, and the text between them may hold spaces and brackets. An empty pair
    // gives an empty token, which is not the same as none, and a missing closing quote takes the
    // rest of the input.
    if (in[p] == '"') {
        start = ++p;
        while (p < in.size() && in[p] != '"') ++p;
        end = p;
        if (p < in.size()) ++p;
    } else if (is_bracket(in[p])) {
        start = p;
        end = ++p;
    } else {
        // Spaces, quotes and brackets were dealt with above, so at least one byte is taken here
        // and the lexer moves on.
        start = p;
        while (p < in.size() && !is_space(in[p]) && in[p] != '"' && !is_bracket(in[p])) ++p;
        end = p;
    }
    auto bytes = in.subspan(start, end - start);
    const std::string_view token(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!zcore::is_valid_utf8(token)) return std::nullopt;
    return token;
}

std::optional<std::string_view> md5_peek_token(Md5Lexer& lx) {
    const size_t saved = lx.position;
    auto token = md5_next_token(lx);
    lx.position = saved;
    return token;
}

FormatResult<std::string_view> md5_expect_token(Md5Lexer& lx) {
    auto token = md5_next_token(lx);
    // A token that is not valid UTF-8 also arrives as none and gets this same message.
    if (!token) return md5_error("unexpected end of file");
    return *token;
}

FormatResult<bool> md5_expect_keyword(Md5Lexer& lx, std::string_view keyword) {
    auto token = md5_next_token(lx);
    if (!token || *token != keyword)
        return md5_error(
            fmt::format("expected {}, found {}", md5_quoted(keyword), md5_quoted(token ? *token : "EOF")));
    return true;
}

FormatResult<int64_t> md5_parse_int(Md5Lexer& lx) {
    ZCORE_TRY(std::string_view token, md5_expect_token(lx));
    std::string_view digits = token;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    bool ok = !digits.empty();
    for (char c : digits) ok = ok && is_digit(c);
    if (ok) {
        // Accumulate negatively so that the most negative value fits.
        int64_t value = 0;
        for (char c : digits) {
            const int d = c - '0';
            // Tests for overflow before it can happen. The division rounds towards zero: at
            // -922337203685477580 a next digit of 8 still fits and gives exactly INT64_MIN, while
            // a 9 is refused.
            if (value < (INT64_MIN + d) / 10) {
                ok = false;
                break;
            }
            value = value * 10 - d;
        }
        // 9223372036854775808 without a minus reaches INT64_MIN, which has no positive
        // counterpart, so negating it would overflow.
        if (ok && !negative && value == INT64_MIN) ok = false;
        if (ok) return negative ? value : -value;
    }
    return md5_error(fmt::format("bad integer {}", md5_quoted(token)));
}

FormatResult<int64_t> md5_parse_count(Md5Lexer& lx, int64_t max) {
    ZCORE_TRY(int64_t value, md5_parse_int(lx));
    if (value < 0 || value > max) return md5_error(fmt::format("count {} out of range", value));
    return value;
}

FormatResult<float> md5_parse_float(Md5Lexer& lx) {
    ZCORE_TRY(std::string_view token, md5_expect_token(lx));
    std::string_view body = token;
    bool negative = false;
    // The sign is taken off here because from_chars does not accept a leading plus.
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    float value = 0;
    // Infinity and NaN are accepted in any letter case, so callers can receive values that are not
    // finite.
    if (zcore::ascii_iequals(body, "inf") || zcore::ascii_iequals(body, "infinity")) {
        value = INFINITY;
    } else if (zcore::ascii_iequals(body, "nan")) {
        value = NAN;
    } else if (decimal_syntax(body)) {
        const char* first = body.data();
        const char* last = body.data() + body.size();
        auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
        // from_chars leaves value untouched in this case, so the result is chosen here: "1e39"
        // becomes infinity and "1e-60" becomes zero.
        if (ec == std::errc::result_out_of_range) {
            value = decimal_is_huge(body) ? INFINITY : 0.0f;
        } else if (ec != std::errc() || ptr != last) {
            return md5_error(fmt::format("bad number {}", md5_quoted(token)));
        }
    } else {
        return md5_error(fmt::format("bad number {}", md5_quoted(token)));
    }
    // Applied last so that it also covers infinity and zero; "-1e-60" yields negative zero.
    return negative ? -value : value;
}

FormatResult<zcore::Vec3> md5_parse_vec3(Md5Lexer& lx) {
    zcore::Vec3 v;
    ZCORE_TRY(bool open, md5_expect_keyword(lx, "("));
    (void)open;
    ZCORE_TRY(v.x, md5_parse_float(lx));
    ZCORE_TRY(v.y, md5_parse_float(lx));
    ZCORE_TRY(v.z, md5_parse_float(lx));
    ZCORE_TRY(bool close, md5_expect_keyword(lx, ")"));
    (void)close;
    return v;
}

FormatResult<bool> md5_read_header(Md5Lexer& lx) {
    ZCORE_TRY(bool magic, md5_expect_keyword(lx, "MD5Version"));
    // Compared as text, so "10.0" does not count as version 10.
    ZCORE_TRY(bool version, md5_expect_keyword(lx, "10"));
    (void)magic;
    (void)version;
    auto next = md5_peek_token(lx);
    // The line is optional. The first call drops the keyword and the second its value, which is a
    // single token when quoted.
    if (next && *next == "commandline") {
        md5_next_token(lx);
        md5_next_token(lx);
    }
    return true;
}

} // namespace zformats
