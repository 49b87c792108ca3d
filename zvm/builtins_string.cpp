// String builtins: number texts, conversions, measuring, cutting, searching, comparing, padding.
// Game strings are bytes: offsets and lengths count bytes and case changes touch only ASCII letters.
// Every builtin copies its string arguments before it stores a result, since storing one can reuse the
// temporary slot or grow the slot array an argument's view points into.
#include "zvm/builtins_text.h"

#include "zcore/game_text.h"

#include "zcore/cmd.h"
#include "zvm/builtin_ops.h"
#include "zvm/builtins_text_impl.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace zvm {

// NaN compares unequal to everything, so it is never integral, and 2.5 fails because no integer
// converts back to it. -0.0 equals 0 and counts as integral, so the integer form drops its sign.
bool vm_float_is_integral(float v) {
    return static_cast<float>(zcore::float_to_int(v)) == v;
}

std::string vm_integer_text(int32_t v) {
    return std::to_string(v);
}

std::string vm_one_decimal_text(float v) {
    char buf[64];
    // NaN and the infinities come first because to_chars would spell them "nan" and "inf" in lower
    // case. The longest finite float needs 42 characters here, so buf has room and res.ec is not
    // examined.
    if (std::isnan(v)) return "  NaN";
    if (std::isinf(v)) return v > 0 ? "  inf" : " -inf";
    // The exact binary value rounded half to even, which is the rule game programs expect; to_chars
    // gives it without the C locale's decimal point. Right-aligned in five places.
    auto res = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::fixed, 1);
    std::string text(buf, res.ptr);
    if (text.size() < 5) text.insert(0, 5 - text.size(), ' ');
    return text;
}

std::string vm_shortest_text(float v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    char buf[64];
    // v has to stay a float: widened to double, 0.1f would print as 0.10000000149011612. The
    // smallest values need about fifty characters in fixed notation, which buf holds.
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, res.ptr);
}

std::string vm_general_text(float v) {
    return vm_float_is_integral(v) ? vm_integer_text(zcore::float_to_int(v)) : vm_shortest_text(v);
}

namespace text_builtins_impl {

VmResult<std::string> parm_bytes(const Vm& vm, uint32_t k) {
    ZCORE_TRY(auto s, vm_global_string(vm, vm_parm_index(k)));
    return std::string(s);
}

// One invalid byte becomes the three bytes of U+FFFD, so lengths and offsets in this copy can
// differ from the game string. Builtins that count or cut bytes read through parm_bytes instead.
VmResult<std::string> parm_text(const Vm& vm, uint32_t k) {
    ZCORE_TRY(auto s, vm_global_string(vm, vm_parm_index(k)));
    return zcore::utf8_lossy(s);
}

std::string cut(std::string s, size_t n) {
    if (s.size() > n) s.resize(n);
    return s;
}

} // namespace text_builtins_impl

namespace {

using namespace text_builtins_impl;

uint8_t ascii_lower(uint8_t b) {
    return (b >= 'A' && b <= 'Z') ? static_cast<uint8_t>(b + 32) : b;
}
uint8_t ascii_upper(uint8_t b) {
    return (b >= 'a' && b <= 'z') ? static_cast<uint8_t>(b - 32) : b;
}

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
uint32_t hex_value(char c) {
    if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<uint32_t>(c - 'a' + 10);
    return static_cast<uint32_t>(c - 'A' + 10);
}

// An integral value prints bare, any other with one decimal: 3.0 gives "3", 3.14 gives "  3.1".
VmResult<void> pf_ftos(Vm& vm, VmHost&) {
    const float v = vm_parm_float(vm, 0);
    vm_return_temp_string(vm, vm_float_is_integral(v) ? vm_integer_text(zcore::float_to_int(v))
                                                      : vm_one_decimal_text(v));
    return vm_ok();
}

VmResult<void> pf_vtos(Vm& vm, VmHost&) {
    const zcore::Vec3 v = vm_parm_vector(vm, 0);
    std::string text = "'";
    for (float c : {v.x, v.y, v.z}) {
        // Only the opening quote precedes the first component, so a size above 1 means a separator
        // is due. (1, 2, 3) becomes '  1.0   2.0   3.0'.
        if (text.size() > 1) text += ' ';
        text += vm_one_decimal_text(c);
    }
    text += '\'';
    vm_return_temp_string(vm, text);
    return vm_ok();
}

VmResult<void> pf_etos(Vm& vm, VmHost&) {
    vm_return_temp_string(vm, "entity " + vm_integer_text(vm_parm_int(vm, 0)));
    return vm_ok();
}

VmResult<void> pf_itos(Vm& vm, VmHost&) {
    vm_return_temp_string(vm, vm_integer_text(vm_parm_int(vm, 0)));
    return vm_ok();
}

VmResult<void> pf_htos(Vm& vm, VmHost&) {
    char buf[16];
    // The slot is read as raw integer bits and printed unsigned: 255 gives "000000ff" and -1 gives
    // "ffffffff".
    std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(vm_gint(vm, vm_parm_index(0))));
    vm_return_temp_string(vm, buf);
    return vm_ok();
}

// The view needs no copy because nothing is stored before vm_atof has finished with it; strlen and
// str2chr rely on the same order.
VmResult<void> pf_stof(Vm& vm, VmHost&) {
    ZCORE_TRY(auto s, vm_global_string(vm, vm_parm_index(0)));
    vm_return_float(vm, vm_atof(s));
    return vm_ok();
}

// Text starting with 0x or 0X is read as strict hexadecimal; the rest goes through vm_atof. rest
// points into text, which must therefore stay alive to the end.
VmResult<void> pf_stoi(Vm& vm, VmHost&) {
    ZCORE_TRY(auto text, parm_text(vm, 0));
    std::string_view rest = zcore::skip_unicode_white_space(text);
    if (rest.size() < 2 || rest[0] != '0' || (rest[1] != 'x' && rest[1] != 'X')) {
        vm_return_int(vm, zcore::float_to_int(vm_atof(rest)));
        return vm_ok();
    }
    std::string_view digits = rest.substr(2);
    if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
    uint64_t value = 0;
    // A bare "0x", one foreign character or a value above 32 bits makes the whole result 0. "0x1F"
    // gives 31, "0x1G" gives 0, and "0xFFFFFFFF" passes and becomes -1.
    bool good = !digits.empty();
    for (char c : digits) {
        if (!is_hex(c)) {
            good = false;
            break;
        }
        value = value * 16 + hex_value(c);
        // Testing after each digit keeps value within 36 bits, so the accumulator cannot wrap on
        // long input.
        if (value > 0xFFFFFFFFu) {
            good = false;
            break;
        }
    }
    vm_return_int(vm, good ? static_cast<int32_t>(static_cast<uint32_t>(value)) : 0);
    return vm_ok();
}

// Unlike stoi, the 0x prefix is optional and reading stops at the first character that is not
// hexadecimal, so "1Fz" gives 31. No digits, or more than 32 bits, gives 0.
VmResult<void> pf_stoh(Vm& vm, VmHost&) {
    ZCORE_TRY(auto text, parm_text(vm, 0));
    std::string_view rest = zcore::skip_unicode_white_space(text);
    if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) rest.remove_prefix(2);
    uint64_t value = 0;
    size_t n = 0;
    bool overflow = false;
    while (n < rest.size() && is_hex(rest[n])) {
        value = value * 16 + hex_value(rest[n]);
        if (value > 0xFFFFFFFFu) overflow = true, value = 0xFFFFFFFFu + 1; // stays above, no wrap
        ++n;
    }
    vm_return_int(vm, (n == 0 || overflow) ? 0 : static_cast<int32_t>(static_cast<uint32_t>(value)));
    return vm_ok();
}

VmResult<void> pf_stov(Vm& vm, VmHost&) {
    ZCORE_TRY(auto text, parm_text(vm, 0));
    float parts[3] = {0, 0, 0};
    std::string_view rest = text;
    // Components without a token stay 0, and tokens after the third are ignored.
    for (float& part : parts) {
        auto tok = zcore::cmd_parse_token(rest);
        if (!tok) break;
        part = vm_atof(tok->token);
        rest = tok->rest;
    }
    vm_return_vector(vm, parts[0], parts[1], parts[2]);
    return vm_ok();
}

VmResult<void> pf_strlen(Vm& vm, VmHost&) {
    ZCORE_TRY(auto s, vm_global_string(vm, vm_parm_index(0)));
    vm_return_float(vm, static_cast<float>(s.size()));
    return vm_ok();
}

VmResult<void> pf_strcat(Vm& vm, VmHost&) {
    ZCORE_TRY(auto s, vm_var_string(vm, 0));
    vm_return_temp_string(vm, cut(std::move(s), kTempStringMax));
    return vm_ok();
}

VmResult<void> pf_substring(Vm& vm, VmHost& host) {
    ZCORE_TRY(auto s, parm_bytes(vm, 0));
    const int64_t len = static_cast<int64_t>(s.size());
    int64_t st = zcore::float_to_int(vm_parm_float(vm, 1));
    // A negative start counts from the end: with 5 bytes, -2 becomes 3. One that reaches before
    // the beginning leaves st negative while p is held at 0.
    if (st < 0) st += len;
    const int64_t p = st > 0 ? st : 0;
    int64_t n = zcore::float_to_int(vm_parm_float(vm, 2));
    // A negative length marks the end from the back, -1 meaning through the last byte. For "hello"
    // with start 1, -1 gives 5 - 1 - 1 + 1 = 4, "ello", and -2 gives 3, "ell".
    if (n < 0) n = len - st + n + 1;
    if (p >= len || n <= 0) {
        vm_return_int(vm, vm_intern_string(vm.strings, ""));
        return vm_ok();
    }
    int64_t c = std::min(n, len - p);
    if (c > static_cast<int64_t>(kTempStringMax)) {
        host.print("PF_substring: truncation\n");
        c = static_cast<int64_t>(kTempStringMax);
    }
    vm_return_temp_string(vm, std::string_view(s).substr(static_cast<size_t>(p), static_cast<size_t>(c)));
    return vm_ok();
}

VmResult<void> pf_strzone(Vm& vm, VmHost&) {
    ZCORE_TRY(auto s, vm_var_string(vm, 0));
    if (s.size() > kMaxZonedString) return vm_error_traced(vm, "strzone: string too long");
    // The slot limit applies only when the free list is empty, so a released slot still lets a
    // string be zoned at the limit.
    if (vm.strings.free_list.empty() && vm.strings.slots.size() >= kMaxEngineStringSlots)
        return vm_error_traced(vm, "strzone: too many strings");
    vm_return_int(vm, strings_zone(vm.strings, s));
    return vm_ok();
}

// Handle 0 is accepted silently. A handle that strings_release_zoned refuses prints a message but
// still returns success, so the program keeps running.
VmResult<void> pf_strunzone(Vm& vm, VmHost& host) {
    const int32_t h = vm_parm_int(vm, 0);
    if (h == 0) return vm_ok();
    if (!strings_release_zoned(vm.strings, h)) host.print("PF_strunzone: string wasn't strzoned\n");
    return vm_ok();
}

template <uint8_t (*Map)(uint8_t)> VmResult<void> pf_map_case(Vm& vm, VmHost&) {
    ZCORE_TRY(auto s, parm_bytes(vm, 0));
    std::string out = cut(std::move(s), kTempStringMax);
    for (char& c : out) c = static_cast<char>(Map(static_cast<uint8_t>(c)));
    vm_return_temp_string(vm, out);
    return vm_ok();
}

// The four rows a digit can live in, and the four letter rows.
int digit_row_base(uint8_t b) {
    // The rows do not overlap, so at most one base fits. 55 lies in the row at 48 and 183 in the
    // row at 176; both stand for the digit 7.
    for (int base : {48, 18, 146, 176})
        if (b >= base && b < base + 10) return base;
    return -1;
}

// Maps one byte for strconv: c picks the letter case, h the high bit, d the digit row, and i is
// the byte's index in the text. Values not tested here leave that property unchanged.
uint8_t strconv_byte(uint8_t b, size_t i, int c, int h, int d) {
    const int digit_base = digit_row_base(b);
    // Digits leave here, so c and h do not affect them: with d = 2, 55 becomes 176 + 7 = 183.
    // Handled after the high bit, 183 would turn into 55 under h = 1 even with d = 0.
    if (digit_base >= 0) {
        const int v = b - digit_base;
        switch (d) {
        case 1:
            return static_cast<uint8_t>(48 + v);
        case 2:
            return static_cast<uint8_t>(176 + v);
        case 3:
            return static_cast<uint8_t>(18 + v);
        case 4:
            return static_cast<uint8_t>(146 + v);
        default:
            return b;
        }
    }
    const uint8_t low = b & 0x7F;
    const bool high = (b & 0x80) != 0;
    const bool lower = low >= 'a' && low <= 'z';
    const bool upper = low >= 'A' && low <= 'Z';
    // Letters: the plain rows and the high-bit rows 225..250 and 193..218.
    if (lower || upper) {
        uint8_t letter = low;
        if (c == 1)
            letter = ascii_lower(letter);
        else if (c == 2)
            letter = ascii_upper(letter);
        // i counts every byte, digits and spaces included, so the alternation of h = 5 and h = 6
        // follows position, not letters. With c = 2 and h = 2, 97 becomes 65 | 128 = 193.
        bool set = high;
        if (h == 1)
            set = false;
        else if (h == 2)
            set = true;
        else if (h == 5)
            set = (i % 2) == 0;
        else if (h == 6)
            set = (i % 2) == 1;
        return static_cast<uint8_t>(letter | (set ? 0x80 : 0));
    }
    // Bytes whose low seven bits are under 16, line feed among them, stay as they are, so line
    // breaks survive. The others follow h only for 1 and 2.
    if (low < 16) return b;
    if (h == 1) return low;
    if (h == 2) return static_cast<uint8_t>(low | 0x80);
    return b;
}

VmResult<void> pf_strconv(Vm& vm, VmHost&) {
    const int c = zcore::float_to_int(vm_parm_float(vm, 0));
    const int h = zcore::float_to_int(vm_parm_float(vm, 1));
    const int d = zcore::float_to_int(vm_parm_float(vm, 2));
    ZCORE_TRY(auto s, vm_var_string(vm, 3));
    std::string out = cut(std::move(s), kTempStringMax);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>(strconv_byte(static_cast<uint8_t>(out[i]), i, c, h, d));
    vm_return_temp_string(vm, out);
    return vm_ok();
}

// A width of zero or more pads on the right, a negative one on the left: "ab" gives "ab   " with 5
// and "   ab" with -5. Text longer than the width is not shortened to it.
VmResult<void> pf_strpad(Vm& vm, VmHost&) {
    const int64_t w = zcore::float_to_int(vm_parm_float(vm, 0));
    ZCORE_TRY(auto t, vm_var_string(vm, 1));
    const int64_t max = static_cast<int64_t>(kTempStringMax);
    std::string out;
    if (w >= 0) {
        out = cut(std::move(t), kTempStringMax);
        const int64_t target = std::min(w, max);
        if (static_cast<int64_t>(out.size()) < target)
            out.append(static_cast<size_t>(target) - out.size(), ' ');
    } else {
        const int64_t len = static_cast<int64_t>(t.size());
        const int64_t spaces = len < -w ? std::min(-w - len, max) : 0;
        out.assign(static_cast<size_t>(spaces), ' ');
        // The spaces have first claim on the kTempStringMax bytes and the text gets what is left,
        // so the sum stays within the limit.
        out += cut(std::move(t), static_cast<size_t>(max - spaces));
    }
    vm_return_temp_string(vm, out);
    return vm_ok();
}

VmResult<void> pf_strtrim(Vm& vm, VmHost&) {
    ZCORE_TRY(auto s, parm_bytes(vm, 0));
    // Tab, line feed, carriage return and space; other control bytes are kept.
    auto blank = [](char ch) { return ch == 9 || ch == 10 || ch == 13 || ch == 32; };
    std::string_view v = s;
    while (!v.empty() && blank(v.front())) v.remove_prefix(1);
    while (!v.empty() && blank(v.back())) v.remove_suffix(1);
    vm_return_temp_string(vm, v.substr(0, kTempStringMax));
    return vm_ok();
}

VmResult<void> pf_strstrofs(Vm& vm, VmHost&) {
    ZCORE_TRY(auto s, parm_bytes(vm, 0));
    ZCORE_TRY(auto t, parm_bytes(vm, 1));
    const int64_t o = vm.argc > 2 ? zcore::float_to_int(vm_parm_float(vm, 2)) : 0;
    float result;
    // An offset equal to the length is allowed: an empty search text is found there, any other
    // gives -1. Negative offsets do not count from the end, as they do in str2chr.
    if (o != 0 && (o < 0 || o > static_cast<int64_t>(s.size()))) {
        result = -1;
    } else if (t.empty()) {
        result = static_cast<float>(o);
    } else {
        const size_t at = s.find(t, static_cast<size_t>(o));
        result = at == std::string::npos ? -1.0f : static_cast<float>(at);
    }
    vm_return_float(vm, result);
    return vm_ok();
}

VmResult<void> pf_str2chr(Vm& vm, VmHost&) {
    ZCORE_TRY(auto s, vm_global_string(vm, vm_parm_index(0)));
    const int64_t len = static_cast<int64_t>(s.size());
    int64_t k = vm.argc >= 2 ? zcore::float_to_int(vm_parm_float(vm, 1)) : 0;
    // "abc" with -1 gives index 2 and the result 99. An index still outside the text gives 0.
    if (k < 0) k += len;
    float result = 0;
    if (!(k != 0 && (k < 0 || k > len)) && k < len)
        result = static_cast<float>(static_cast<uint8_t>(s[static_cast<size_t>(k)]));
    vm_return_float(vm, result);
    return vm_ok();
}

VmResult<void> pf_chr2str(Vm& vm, VmHost&) {
    std::string out;
    const uint32_t n = std::min<uint32_t>(vm.argc, 8);
    for (uint32_t k = 0; k < n; ++k) {
        const float f = vm_parm_float(vm, k);
        // Converting a float outside the range of uint32_t is undefined in C++, so NaN, negatives
        // and values from 2^32 up are sorted out before the cast. Fractions are dropped: 65.9
        // gives 65.
        uint32_t u;
        if (!(f > 0))
            u = 0; // negative and NaN
        else if (f >= 4294967296.0f)
            u = 0xFFFFFFFFu;
        else
            u = static_cast<uint32_t>(f);
        // Codes 0xE000 to 0xE0FF stand for their low eight bits, so 0xE041 and 65 both append "A".
        // Every argument yields exactly one byte.
        if (u < 256)
            out.push_back(static_cast<char>(u));
        else if (u >= 0xE000 && u <= 0xE0FF)
            out.push_back(static_cast<char>(u & 0xFF));
        else
            out.push_back('?');
    }
    vm_return_temp_string(vm, out);
    return vm_ok();
}

// The argument count decides whether a limit (third) and start offsets (fourth and fifth) apply.
// The result is the difference of the first unequal bytes: "ab" against "abc" gives -99, the
// negated "c".
template <bool IgnoreCase> VmResult<void> pf_compare(Vm& vm, VmHost&) {
    ZCORE_TRY(auto a, parm_bytes(vm, 0));
    ZCORE_TRY(auto b, parm_bytes(vm, 1));
    std::string_view s1 = a, s2 = b;
    int64_t limit = -1; // no limit
    if (vm.argc > 2) {
        limit = zcore::float_to_int(vm_parm_float(vm, 2));
        if (vm.argc >= 4) {
            int64_t o1 = zcore::float_to_int(vm_parm_float(vm, 3));
            // An offset outside the string, negative ones included, moves to the end, so that side
            // compares as empty.
            if (o1 < 0 || o1 > static_cast<int64_t>(s1.size())) o1 = static_cast<int64_t>(s1.size());
            s1.remove_prefix(static_cast<size_t>(o1));
        }
        if (vm.argc >= 5) {
            int64_t o2 = zcore::float_to_int(vm_parm_float(vm, 4));
            if (o2 < 0 || o2 > static_cast<int64_t>(s2.size())) o2 = static_cast<int64_t>(s2.size());
            s2.remove_prefix(static_cast<size_t>(o2));
        }
        // An explicit limit of 0 or less reports equality. Without this exit a negative one would
        // reach the loop, where it means no limit.
        if (limit <= 0) {
            vm_return_float(vm, 0);
            return vm_ok();
        }
    }
    auto fold = [](char ch) {
        const auto u = static_cast<uint8_t>(ch);
        // Bytes are compared unsigned, so 200 sorts after "z"; a signed char would reverse that.
        return static_cast<int>(IgnoreCase ? ascii_lower(u) : u);
    };
    int result = 0;
    for (size_t i = 0;; ++i) {
        if (limit >= 0 && static_cast<int64_t>(i) >= limit) break;
        const bool end1 = i >= s1.size(), end2 = i >= s2.size();
        if (end1 && end2) break;
        if (end1) {
            result = -fold(s2[i]);
            break;
        }
        if (end2) {
            result = fold(s1[i]);
            break;
        }
        if (fold(s1[i]) != fold(s2[i])) {
            result = fold(s1[i]) - fold(s2[i]);
            break;
        }
    }
    vm_return_float(vm, static_cast<float>(result));
    return vm_ok();
}

// Scanning resumes after each match, so matches do not overlap and inserted text is not searched
// again: replacing "aa" by "b" in "aaa" gives "ba".
template <bool IgnoreCase> VmResult<void> pf_replace(Vm& vm, VmHost&) {
    ZCORE_TRY(auto search, parm_bytes(vm, 0));
    ZCORE_TRY(auto replacement, parm_bytes(vm, 1));
    ZCORE_TRY(auto subject, parm_bytes(vm, 2));
    const std::string& sr = search;
    const std::string& s = subject;
    // An empty search text would match without advancing pos, and with an empty replacement the
    // loop would not end.
    if (sr.empty()) {
        vm_return_temp_string(vm, std::string_view(s).substr(0, kTempStringMax));
        return vm_ok();
    }
    auto eq = [](char x, char y) {
        return IgnoreCase ? ascii_lower(static_cast<uint8_t>(x)) == ascii_lower(static_cast<uint8_t>(y))
                          : x == y;
    };
    std::string out;
    size_t pos = 0;
    while (pos < s.size() && out.size() < kTempStringMax) {
        bool match = pos + sr.size() <= s.size();
        for (size_t j = 0; match && j < sr.size(); ++j) match = eq(s[pos + j], sr[j]);
        if (match) {
            // The loop condition keeps out below the limit, so the subtraction cannot wrap; a
            // replacement that does not fit is cut.
            out += std::string_view(replacement).substr(0, kTempStringMax - out.size());
            pos += sr.size();
        } else {
            out.push_back(s[pos++]);
        }
    }
    vm_return_temp_string(vm, out);
    return vm_ok();
}

} // namespace

namespace ops {
// The pf_ functions are local to this file, and these wrappers give them external names in
// zvm::ops. An impl containing a comma, such as a template with two arguments, would be split by
// the preprocessor.
#define ZVM_FORWARD(name, impl)                                                                              \
    VmResult<void> name(Vm& vm, VmHost& host) {                                                              \
        return impl(vm, host);                                                                               \
    }
ZVM_FORWARD(ftos, pf_ftos)
ZVM_FORWARD(vtos, pf_vtos)
ZVM_FORWARD(etos, pf_etos)
ZVM_FORWARD(itos, pf_itos)
ZVM_FORWARD(htos, pf_htos)
ZVM_FORWARD(stof, pf_stof)
ZVM_FORWARD(stoi, pf_stoi)
ZVM_FORWARD(stoh, pf_stoh)
ZVM_FORWARD(stov, pf_stov)
ZVM_FORWARD(strlen, pf_strlen)
ZVM_FORWARD(strcat, pf_strcat)
ZVM_FORWARD(substring, pf_substring)
ZVM_FORWARD(strzone, pf_strzone)
ZVM_FORWARD(strunzone, pf_strunzone)
ZVM_FORWARD(strtolower, pf_map_case<ascii_lower>)
ZVM_FORWARD(strtoupper, pf_map_case<ascii_upper>)
ZVM_FORWARD(strconv, pf_strconv)
ZVM_FORWARD(strpad, pf_strpad)
ZVM_FORWARD(strtrim, pf_strtrim)
ZVM_FORWARD(strstrofs, pf_strstrofs)
ZVM_FORWARD(str2chr, pf_str2chr)
ZVM_FORWARD(chr2str, pf_chr2str)
ZVM_FORWARD(strcmp, pf_compare<false>)
ZVM_FORWARD(strncmp, pf_compare<false>)
ZVM_FORWARD(strcasecmp, pf_compare<true>)
ZVM_FORWARD(strncasecmp, pf_compare<true>)
ZVM_FORWARD(strreplace, pf_replace<false>)
ZVM_FORWARD(strireplace, pf_replace<true>)
#undef ZVM_FORWARD
} // namespace ops

} // namespace zvm
