/*
 * Parsing is recursive descent over one JsonReader cursor: parse_value_into skips blanks and
 * counts the depth, parse_counted picks the form by the first byte and calls back for nested
 * values. Each value is built in place inside its parent. A refusal is a plain false handed up
 * through the calls, which the public functions turn into an empty optional, so a half-built value
 * never reaches their callers. Writing goes the other way, appending to a string the caller owns,
 * with objects indented and arrays kept on one line.
 */
#include "zcore/json.h"

#include "zcore/game_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace zcore {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// May stop at the end of the text, so callers test the position before they read a byte.
void skip_blanks(JsonReader& r) {
    while (r.pos < r.text.size() && is_blank(r.text[r.pos])) ++r.pos;
}

// Only finds where a number ends, not whether it is well formed: "1-2" is taken as one run, which
// number_from then refuses.
bool is_number_byte(char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A run of number bytes as a decimal: [sign] digits with at most one point and a digit on either side
// of it, then [e [sign] digits]. Anything else in the run fails.
std::optional<double> number_from(std::string_view run) {
    size_t i = 0;
    bool negative = false;
    if (i < run.size() && (run[i] == '+' || run[i] == '-')) negative = run[i++] == '-';
    // Where the digits start, past any sign. from_chars later reads from here.
    const size_t mantissa_at = i;
    size_t points = 0;
    int64_t before_point = 0, after_point = 0;
    // The first significant digit: its index among the digits before the point, or its place after it.
    int64_t lead_index = -1, lead_place = 0;
    for (; i < run.size() && (is_digit(run[i]) || run[i] == '.'); ++i) {
        if (run[i] == '.') {
            if (++points > 1) return std::nullopt;
            continue;
        }
        if (points == 0)
            ++before_point;
        else
            ++after_point;
        // Leading zeros are passed over. lead_index counts from 0 and lead_place from 1, so -1 and
        // 0 mean "not found yet". "1234" gives lead_index 0; "0.005" gives lead_place 3.
        if (lead_index < 0 && lead_place == 0 && run[i] != '0') {
            if (points == 0)
                lead_index = before_point - 1;
            else
                lead_place = after_point;
        }
    }
    // At least one digit is needed on one side of the point, so ".", "+" and "e5" fail here.
    if (before_point + after_point == 0) return std::nullopt;
    int64_t exponent = 0;
    if (i < run.size()) {
        if (run[i] != 'e' && run[i] != 'E') return std::nullopt;
        ++i;
        bool exp_negative = false;
        if (i < run.size() && (run[i] == '+' || run[i] == '-')) exp_negative = run[i++] == '-';
        // An exponent mark needs a digit after it: "1e" and "1e+" fail.
        if (i == run.size()) return std::nullopt;
        for (; i < run.size(); ++i) {
            if (!is_digit(run[i])) return std::nullopt;
            // Stops growing once it reaches 1000000000, so a long exponent cannot overflow; the
            // remaining digits are still checked. Such a size is far outside a double's range
            // already.
            if (exponent < 1000000000) exponent = exponent * 10 + (run[i] - '0');
        }
        if (exp_negative) exponent = -exponent;
    }
    // No significant digit means zero whatever the exponent, so "0e999" is zero and "-0" keeps its
    // sign. The power worked out below needs a significant digit to exist.
    if (lead_index < 0 && lead_place == 0) return negative ? -0.0 : 0.0;
    // The power of ten of the first significant digit decides an out-of-range value: above the largest
    // double or below the smallest.
    const int64_t lead_power = (lead_index >= 0 ? before_point - 1 - lead_index : -lead_place) + exponent;

    // from_chars reads no leading '+', so the sign is applied here.
    std::string_view body = run.substr(mantissa_at);
    double value = 0;
    auto [end, ec] =
        std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    // from_chars reports overflow and underflow with the same error and leaves the value
    // untouched, so the direction comes from lead_power. "1e400" has power 400 and becomes
    // infinity; "1e-400" has -400 and becomes zero. Neither is refused.
    if (ec == std::errc::result_out_of_range)
        value = lead_power > 0 ? HUGE_VAL : 0.0;
    else if (ec != std::errc() || end != body.data() + body.size())
        return std::nullopt;
    return negative ? -value : value;
}

// Near the end of the text substr gives a shorter piece, which compares unequal. What follows the
// word is not looked at: in "truex" the word matches, and the caller then trips over the "x".
bool literal(JsonReader& r, std::string_view word) {
    if (r.text.substr(r.pos, word.size()) != word) return false;
    r.pos += word.size();
    return true;
}

// The digit's value from 0 to 15, or -1 for any other byte.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Declared early because arrays and objects in parse_counted call it, while it calls parse_counted
// itself.
bool parse_value_into(JsonReader& r, JsonValue& out);

// A string literal's bytes into `out`; false when it is refused.
bool parse_string_into(JsonReader& r, std::string& out) {
    // The position must be on the opening quote; blanks are not skipped here. After a refusal
    // `out` may hold the part read so far, and callers drop it.
    if (r.pos >= r.text.size() || r.text[r.pos] != '"') return false;
    ++r.pos;
    unsigned char high = 0; // any byte above 0x7f: only then is the UTF-8 checked
    for (;;) {
        // Plain bytes in one go: strings are most of a document.
        size_t run = r.pos;
        while (run < r.text.size() && r.text[run] != '"' && r.text[run] != '\\') {
            high |= static_cast<unsigned char>(r.text[run]);
            ++run;
        }
        out.append(r.text.data() + r.pos, run - r.pos);
        r.pos = run;
        // The text ended before a closing quote.
        if (r.pos >= r.text.size()) return false;
        if (r.text[r.pos] == '"') {
            ++r.pos;
            // The check covers the whole of `out`, so callers pass in an empty string. Text that
            // is pure ASCII skips it.
            return (high & 0x80) == 0 || is_valid_utf8(out);
        }
        // A backslash.
        ++r.pos;
        if (r.pos >= r.text.size()) return false;
        const char e = r.text[r.pos++];
        switch (e) {
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            // The position is at most the text's size here, so the subtraction cannot wrap.
            if (r.text.size() - r.pos < 4) return false;
            uint32_t code = 0;
            for (int k = 0; k < 4; ++k) {
                int h = hex_value(r.text[r.pos + k]);
                if (h < 0) return false;
                // Four hex digits, highest first: "00e9" goes 0, 0, 14, then 14 * 16 + 9 = 233,
                // which is U+00E9.
                code = code * 16 + static_cast<uint32_t>(h);
            }
            r.pos += 4;
            // Pairs are not combined: each half of one is a replacement character.
            if (code >= 0xD800 && code <= 0xDFFF) code = 0xFFFD;
            utf8_append(out, static_cast<char32_t>(code));
            // An escape can also put non-ASCII bytes into `out` when the source held none, so it
            // turns on the check at the closing quote.
            if (code >= 0x80) high = 0x80;
            break;
        }
        // Covers the quote, backslash and slash escapes, and any other ASCII byte, which stands
        // for itself. A byte of 0x80 or more is only one piece of a multi-byte character, so it is
        // refused after a backslash.
        default:
            if (static_cast<unsigned char>(e) >= 0x80) return false;
            out += e;
            break;
        }
    }
}

// Short plain numbers, most of a document, need no general conversion: up to 15 digits with up to 22
// after the point are a whole number and a power of ten, both exact, and one division rounds correctly.
bool fast_number(std::string_view run, double& out) {
    // False here means "not a simple form", not "not a number": the caller then tries number_from.
    // Exponents, a leading '+', a second point and more than 15 digits all go that way.
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    size_t i = 0;
    bool negative = false;
    if (i < run.size() && run[i] == '-') {
        negative = true;
        ++i;
    }
    uint64_t mantissa = 0;
    int digits = 0, after = 0;
    bool point = false;
    for (; i < run.size(); ++i) {
        const char c = run[i];
        if (c == '.') {
            if (point) return false;
            point = true;
            continue;
        }
        // Leading zeros count towards the 15 too. With at most 15 digits the mantissa stays below
        // 2^53, so its conversion to double is exact.
        if (!is_digit(c) || ++digits > 15) return false;
        mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
        if (point) ++after;
    }
    if (digits == 0 || after > 22) return false;
    // For "-12.50" the mantissa is 1250 with 2 digits after the point: 1250 / 100 = 12.5, then the
    // sign is applied. "-0" comes out as negative zero, as it does in number_from.
    double v = static_cast<double>(mantissa) / kPowers[after];
    out = negative ? -v : v;
    return true;
}

// One value at the reader's position, the depth already counted.
bool parse_counted(JsonReader& r, JsonValue& out) {
    // The position must be inside the text; parse_value_into has checked that.
    const char c = r.text[r.pos];
    if (c == '"') {
        std::string s;
        if (!parse_string_into(r, s)) return false;
        out.v = std::move(s);
        return true;
    }
    if (c == '[') {
        ++r.pos;
        skip_blanks(r);
        // The array is placed in `out` first and filled there, which avoids moving finished
        // elements into it afterwards.
        JsonArray& elements = out.v.emplace<JsonArray>();
        // An empty array is accepted only here. After a comma the loop demands a value, so "[1,]"
        // is refused.
        if (r.pos < r.text.size() && r.text[r.pos] == ']') {
            ++r.pos;
            return true;
        }
        for (;;) {
            // The reference to the new element is used only for this call; the next emplace_back
            // may move the elements.
            if (!parse_value_into(r, elements.emplace_back())) return false;
            skip_blanks(r);
            if (r.pos >= r.text.size()) return false;
            if (r.text[r.pos] == ']') {
                ++r.pos;
                return true;
            }
            if (r.text[r.pos] != ',') return false;
            ++r.pos;
        }
    }
    if (c == '{') {
        ++r.pos;
        skip_blanks(r);
        JsonPairs& pairs = out.v.emplace<JsonPairs>();
        if (r.pos < r.text.size() && r.text[r.pos] == '}') {
            ++r.pos;
            return true;
        }
        for (;;) {
            skip_blanks(r);
            auto& pair = pairs.emplace_back();
            // A key must be a string literal. This also refuses a trailing comma, since '}' is not
            // a quote.
            if (!parse_string_into(r, pair.first)) return false;
            skip_blanks(r);
            if (r.pos >= r.text.size() || r.text[r.pos] != ':') return false;
            ++r.pos;
            if (!parse_value_into(r, pair.second)) return false;
            skip_blanks(r);
            if (r.pos >= r.text.size()) return false;
            if (r.text[r.pos] == '}') {
                ++r.pos;
                return true;
            }
            if (r.text[r.pos] != ',') return false;
            ++r.pos;
        }
    }
    if (c == 't') {
        if (!literal(r, "true")) return false;
        out.v = true;
        return true;
    }
    if (c == 'f') {
        if (!literal(r, "false")) return false;
        out.v = false;
        return true;
    }
    if (c == 'n') {
        if (!literal(r, "null")) return false;
        out.v = std::monostate{};
        return true;
    }
    // Whatever is left must be a number. An empty run means a stray byte, such as a letter or a
    // closing bracket where a value was due.
    size_t end = r.pos;
    while (end < r.text.size() && is_number_byte(r.text[end])) ++end;
    if (end == r.pos) return false;
    const std::string_view run = r.text.substr(r.pos, end - r.pos);
    double d = 0;
    if (!fast_number(run, d)) {
        auto n = number_from(run);
        if (!n) return false;
        d = *n;
    }
    out.v = d;
    // Moves past the run only once all of it has been accepted.
    r.pos = end;
    return true;
}

bool parse_value_into(JsonReader& r, JsonValue& out) {
    skip_blanks(r);
    if (r.pos >= r.text.size()) return false;
    // Bounds the recursion and so the stack. Every value counts, scalars too: 63 nested arrays
    // around a number are 64 levels and pass, 64 arrays around a number are refused.
    if (r.depth >= kJsonDepthLimit) return false;
    ++r.depth;
    const bool parsed = parse_counted(r, out);
    // Undone on failure as well, so the reader's depth is again what the caller had. The position
    // is not put back.
    --r.depth;
    return parsed;
}

void write_number(std::string& out, double d) {
    // JSON has no text for infinity or NaN. A number read as "1e400" is therefore written back as
    // null.
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    // The shortest text that reads back to the same value, in plain notation. The largest finite
    // double has 309 digits before the point; the smallest subnormal about 330 after it.
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::fixed);
    if (ec != std::errc()) {
        out += "null";
        return;
    }
    // to_chars writes no terminating zero, so the end pointer marks the length.
    out.append(buffer, end);
}

} // namespace

std::optional<JsonValue> json_parse(std::string_view text) {
    JsonReader r{text, 0, 0};
    JsonValue v;
    if (!parse_value_into(r, v)) return std::nullopt;
    skip_blanks(r);
    // Only blanks may follow the value: "1 2" is refused.
    if (r.pos != text.size()) return std::nullopt;
    return v;
}

// On success the position is just past the value, with any blanks after it unread. On failure it
// stays where parsing stopped, so a caller that wants to try something else must save it first.
// Depth is counted on from the reader's own.
std::optional<JsonValue> json_parse_value(JsonReader& r) {
    JsonValue v;
    if (!parse_value_into(r, v)) return std::nullopt;
    return v;
}

// Unlike json_parse_value this skips no leading blanks: the reader must already be on the opening
// quote.
std::optional<std::string> json_parse_string(JsonReader& r) {
    std::string s;
    if (!parse_string_into(r, s)) return std::nullopt;
    return s;
}

void json_write_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (char ch : text) {
        // Unsigned, so that bytes of 0x80 and up do not turn negative where char is signed and
        // fall under the control character test below.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

// `depth` counts enclosing objects and sets only the indentation. The opening brace gets none,
// because it follows a key or whatever the caller wrote. No line feed is added at the end.
void json_write_value(const JsonValue& value, std::string& out, uint32_t depth) {
    // kind() is the variant's index, so in each case the matching accessor returns a non-null
    // pointer.
    switch (value.kind()) {
    case JsonKind::null:
        out += "null";
        return;
    case JsonKind::boolean:
        out += *value.as_bool() ? "true" : "false";
        return;
    case JsonKind::number:
        write_number(out, *value.as_number());
        return;
    case JsonKind::string:
        json_write_string(out, *value.as_string());
        return;
    case JsonKind::array: {
        const JsonArray& a = *value.as_array();
        out += '[';
        for (size_t i = 0; i < a.size(); ++i) {
            if (i) out += ", ";
            // Arrays add no indentation, so an object inside one is indented as if it stood in the
            // array's place.
            json_write_value(a[i], out, depth);
        }
        out += ']';
        return;
    }
    case JsonKind::object: {
        const JsonPairs& p = *value.as_object();
        if (p.empty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        for (size_t i = 0; i < p.size(); ++i) {
            // Two spaces per level: at depth 0 the pairs start at column 2 and the closing brace
            // at column 0.
            out.append(2 * (size_t{depth} + 1), ' ');
            json_write_string(out, p[i].first);
            out += ": ";
            json_write_value(p[i].second, out, depth + 1);
            out += i + 1 < p.size() ? ",\n" : "\n";
        }
        out.append(2 * size_t{depth}, ' ');
        out += '}';
        return;
    }
    }
}

// Null when the value is not an object or lacks the key; a key holding JSON null gives a pointer
// to a null value instead. The pointer leads into `value` and lasts only while that object is
// unchanged. The search is linear.
const JsonValue* json_object_get(const JsonValue& value, std::string_view key) {
    const JsonPairs* pairs = value.as_object();
    if (!pairs) return nullptr;
    for (const auto& [k, v] : *pairs)
        if (k == key) return &v;
    return nullptr;
}

// Works with json_pairs_clone: each calls the other for nested containers and copies scalars and
// strings directly. The result shares nothing with its source.
JsonArray json_array_clone(const JsonArray& elements) {
    JsonArray out;
    out.reserve(elements.size());
    for (const JsonValue& e : elements) {
        if (const JsonPairs* p = e.as_object())
            out.emplace_back(json_pairs_clone(*p));
        else if (const JsonArray* a = e.as_array())
            out.emplace_back(json_array_clone(*a));
        else
            out.push_back(e);
    }
    return out;
}

JsonPairs json_pairs_clone(const JsonPairs& pairs) {
    JsonPairs out;
    out.reserve(pairs.size());
    for (const auto& [k, v] : pairs) {
        if (const JsonPairs* p = v.as_object())
            out.emplace_back(k, JsonValue(json_pairs_clone(*p)));
        else if (const JsonArray* a = v.as_array())
            out.emplace_back(k, JsonValue(json_array_clone(*a)));
        else
            out.emplace_back(k, v);
    }
    return out;
}

} // namespace zcore
