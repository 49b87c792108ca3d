/*
 * Keeps console variables in a registry: a vector of cvars, plus a hash index from the case-folded
 * name to positions in that vector. Lookups by name go through cvar_find, and the setters end in
 * cvar_set_index or cvar_register, which store the text and the number parsed from it together.
 * Command text can create variables through cvar_set_or_create, which checks new names so that
 * archived lines read back as one name and one value. The rest converts between text and float.
 */
#include "zcore/cvar.h"

#include "zcore/ascii.h"
#include "zcore/cmd.h"
#include "zcore/game_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace zcore {
namespace {

// The fold as a table: the name hash runs on every lookup, and a load beats the compare and select.
constexpr std::array<uint8_t, 256> kFold = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(ascii_lower_char(static_cast<char>(i)));
    return t;
}();

// Compares names without regard to ASCII case. For 13 bytes the loop compares bytes 0 to 7 and the
// final word bytes 5 to 12.
bool folded_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    const std::size_t n = a.size();
    // Eight bytes at a time; the last word overlaps the one before it, and a name shorter than a word
    // is compared as one zero-padded word.
    auto word = [](std::string_view s, std::size_t at, std::size_t len) {
        uint64_t w = 0;
        std::memcpy(&w, s.data() + at, len);
        return ascii_lower8(w);
    };
    // Returns before any word is loaded, as an empty view may hold a null pointer.
    if (n == 0) return true;
    if (n < 8) return word(a, 0, n) == word(b, 0, n);
    for (std::size_t i = 0; i + 8 < n; i += 8)
        if (word(a, i, 8) != word(b, i, 8)) return false;
    return word(a, n - 8, 8) == word(b, n - 8, 8);
}

} // namespace

// Linear probing that ends at the key or at the first free slot. A slot is free when its list is
// empty, so a key of 0 is valid. add() keeps at least half the slots free, which is what makes the
// loop end. The pointer returned does not outlive a later grow().
const CvarIndexList* CvarHashIndex::find(uint64_t key) const {
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = static_cast<std::size_t>(key) & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.list.size() == 0) return nullptr;
        if (slot.key == key) return &slot.list;
    }
}

void CvarHashIndex::add(uint64_t key, uint32_t index) {
    // Grows before the table would be more than half full: 64 slots take 32 keys, and adding with
    // 32 present doubles them. count_ counts distinct keys, not indices.
    if ((count_ + 1) * 2 > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = static_cast<std::size_t>(key) & mask;; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (slot.list.size() == 0) {
            slot.key = key;
            ++count_;
        } else if (slot.key != key) {
            continue;
        }
        slot.list.push_back(index);
        return;
    }
}

void CvarHashIndex::grow() {
    std::vector<Slot> old = std::move(slots_);
    // The size stays a power of two, which the `& mask` probing relies on.
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    count_ = 0;
    const std::size_t mask = slots_.size() - 1;
    for (Slot& s : old) {
        if (s.list.size() == 0) continue;
        // Every key has to be placed anew, because its start slot depends on the mask. The old
        // keys are all different, so looking for a free slot is enough.
        std::size_t i = static_cast<std::size_t>(s.key) & mask;
        while (slots_[i].list.size() != 0) i = (i + 1) & mask;
        slots_[i] = std::move(s);
        ++count_;
    }
}

// 64-bit FNV-1a over the folded bytes, so names that differ only in ASCII case share a hash, as
// folded_equal requires.
uint64_t cvar_name_hash(std::string_view name) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (char c : name) {
        h ^= kFold[static_cast<uint8_t>(c)];
        h *= 0x100000001b3ull;
    }
    return h;
}

std::optional<uint32_t> cvar_find(const CvarRegistry& reg, std::string_view name) {
    if (reg.by_hash.empty()) return std::nullopt;
    const CvarIndexList* found = reg.by_hash.find(cvar_name_hash(name));
    if (!found) return std::nullopt;
    const CvarIndexList& list = *found;
    // Different names can share a hash, so the name itself decides.
    for (std::size_t k = 0; k < list.size(); ++k)
        if (folded_equal(reg.cvars[list[k]].name, name)) return list[k];
    return std::nullopt;
}

const Cvar* cvar_get(const CvarRegistry& reg, std::string_view name) {
    auto index = cvar_find(reg, name);
    return index ? &reg.cvars[*index] : nullptr;
}

std::optional<float> cvar_value(const CvarRegistry& reg, std::string_view name) {
    auto index = cvar_find(reg, name);
    if (!index) return std::nullopt;
    return reg.cvars[*index].value;
}

// Registering a name that exists keeps its current text and value, and replaces only the default
// and the flags. A value the user set before the variable was registered therefore survives. The
// name is not checked here.
uint32_t cvar_register(CvarRegistry& reg, std::string_view name, std::string_view default_text,
                       uint32_t flags) {
    if (auto found = cvar_find(reg, name)) {
        Cvar& cvar = reg.cvars[*found];
        cvar.default_text.assign(default_text);
        // CVAR_USER marks a variable made by cvar_set_or_create; registration takes the mark off
        // unless `flags` brings it back. Other flags already set stay.
        cvar.flags = (cvar.flags & ~uint32_t{CVAR_USER}) | flags;
        return *found;
    }
    // The index is the position push_back is about to fill. The push may move all cvars, so
    // references and pointers to them do not survive it, while indices do.
    auto index = static_cast<uint32_t>(reg.cvars.size());
    Cvar cvar;
    cvar.name.assign(name);
    cvar.text.assign(default_text);
    cvar.default_text.assign(default_text);
    cvar.value = cvar_parse_value(default_text);
    cvar.flags = flags;
    reg.cvars.push_back(std::move(cvar));
    reg.by_hash.add(cvar_name_hash(name), index);
    return index;
}

CvarSetResult cvar_set_index(CvarRegistry& reg, uint32_t index, std::string_view text) {
    if (index >= reg.cvars.size()) return {index, 0, CVAR_SET_MISSING};
    Cvar& cvar = reg.cvars[index];
    // The text is compared, not the number: going from "1" to "1.0" counts as a change.
    if (cvar.text == text) return {index, cvar.flags, CVAR_SET_UNCHANGED};
    cvar.text.assign(text);
    cvar.value = cvar_parse_value(text);
    return {index, cvar.flags, CVAR_SET_CHANGED};
}

CvarSetResult cvar_set(CvarRegistry& reg, std::string_view name, std::string_view text) {
    auto index = cvar_find(reg, name);
    if (!index) return {};
    return cvar_set_index(reg, *index, text);
}

// The value makes a round trip through text, so what is stored is what the text parses to:
// 0.0000001 becomes "0" and then 0.
CvarSetResult cvar_set_float(CvarRegistry& reg, std::string_view name, float value) {
    auto index = cvar_find(reg, name);
    if (!index) return {};
    return cvar_set_index(reg, *index, cvar_format_value(value));
}

// Returns the reason a name can't be used, or nothing when it is fine. Names stand unquoted in
// command text, so whatever would split them, start a comment or turn the line into shell text is
// refused.
std::optional<std::string> cvar_name_refusal(std::string_view name) {
    if (name.empty()) return "the name is empty";
    if (name.front() == '!') return "a name may not begin with '!'";
    if (name.find("//") != std::string_view::npos || name.find("/*") != std::string_view::npos)
        return "a name may not hold a comment start (// or /*)";
    for (char c : name) {
        // Unsigned, or bytes above 127 could be negative and count as blanks; as it is, UTF-8
        // names pass.
        const auto u = static_cast<unsigned char>(c);
        if (u <= 32 || u == 0x7F) return "a name may not hold blanks or control characters";
        // The quote is tested separately because cmd_char_splits_text covers only characters that
        // split text outside quotes.
        if (c == '"' || cmd_char_splits_text(c)) return fmt::format("a name may not hold '{}'", c);
    }
    return std::nullopt;
}

// True only when text from someone other than the user aims at a CVAR_USER_ONLY variable. An
// unknown index or name is not refused. The setters here take no origin, so a caller running
// command text has to ask this first.
bool cvar_refuses_origin(const CvarRegistry& reg, uint32_t index, CmdOrigin origin) {
    if (index >= reg.cvars.size() || cmd_origin_is_user(origin)) return false;
    return (reg.cvars[index].flags & CVAR_USER_ONLY) != 0;
}

bool cvar_refuses_origin(const CvarRegistry& reg, std::string_view name, CmdOrigin origin) {
    if (cmd_origin_is_user(origin)) return false; // the common case needs no lookup
    auto index = cvar_find(reg, name);
    return index && cvar_refuses_origin(reg, *index, origin);
}

CvarSetResult cvar_set_or_create(CvarRegistry& reg, std::string_view name, std::string_view text,
                                 uint32_t extra_flags) {
    if (auto index = cvar_find(reg, name)) {
        // Flags are only added, and even when the text turns out to be unchanged.
        reg.cvars[*index].flags |= extra_flags;
        return cvar_set_index(reg, *index, text);
    }
    // Only a new name is checked; on refusal nothing is created.
    if (cvar_name_refusal(name)) return {0, 0, CVAR_SET_REFUSED};
    uint32_t index = cvar_register(reg, name, text, extra_flags | CVAR_USER);
    return {index, reg.cvars[index].flags, CVAR_SET_CHANGED};
}

Result<CvarSetResult> cvar_set_or_create_checked(CvarRegistry& reg, std::string_view name,
                                                 std::string_view text, uint32_t extra_flags) {
    CvarSetResult result = cvar_set_or_create(reg, name, text, extra_flags);
    if (result.status != CVAR_SET_REFUSED) return result;
    // The status carries no reason, so the check runs again to get it. It has one here, since a
    // refused name is the only source of this status.
    return Error{fmt::format("Can't create cvar \"{}\": {}", name, *cvar_name_refusal(name))};
}

// The match ignores case but the order does not: "Z" sorts before "a". An empty prefix matches
// every name. The views point into the registry and may dangle once another cvar is registered.
std::vector<std::string_view> cvar_complete(const CvarRegistry& reg, std::string_view prefix) {
    std::vector<std::string_view> out;
    for (const Cvar& cvar : reg.cvars) {
        if (cvar.name.size() < prefix.size()) continue;
        if (folded_equal(std::string_view(cvar.name).substr(0, prefix.size()), prefix))
            out.emplace_back(cvar.name);
    }
    // string_view compares as unsigned bytes (char_traits<char>::compare is memcmp-like).
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> cvar_archive_lines(const CvarRegistry& reg) {
    std::vector<std::string> lines;
    for (const Cvar& cvar : reg.cvars) {
        // The name is checked again because cvar_register accepts any name, and a bad one would
        // read back as something else.
        if (!(cvar.flags & CVAR_ARCHIVE) || cvar_name_refusal(cvar.name)) continue;
        std::string line = cvar.name;
        line += " \"";
        for (char c : cvar.text)
            if (c != '"' && c != '\n' && c != '\r') line.push_back(c);
        line += '"';
        lines.push_back(std::move(line));
    }
    return lines;
}

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads the hex digits after "0x" up to the first other character: "1fz" gives 31. Leading zeros
// don't count towards the limit of 16 digits, which is what fits in v; a longer number gives 0.
double parse_hex(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == '0') ++i;
    std::size_t zeros = i;
    while (i < s.size() && hex_digit(s[i]) >= 0) ++i;
    if (i == 0) return 0; // no digit at all
    if (i - zeros > 16) return 0;
    uint64_t v = 0;
    for (std::size_t k = zeros; k < i; ++k) v = v << 4 | static_cast<uint64_t>(hex_digit(s[k]));
    return static_cast<double>(v);
}

// Longest decimal prefix: digits with at most one '.', then an exponent only when digits follow it.
double parse_decimal(std::string_view s) {
    std::size_t i = 0, mantissa_digits = 0;
    bool point = false;
    for (; i < s.size(); ++i) {
        if (is_digit(s[i])) {
            ++mantissa_digits;
        } else if (s[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    // Also catches words such as "inf" and "nan" and a leading '+', so from_chars only ever sees
    // digits and a point.
    if (mantissa_digits == 0) return 0; // empty, a lone point, or e5
    std::size_t mantissa_end = i;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        std::size_t digits = j;
        while (j < s.size() && is_digit(s[j])) ++j;
        // The exponent counts only if it has digits: "1e+" leaves i at 1 and reads as 1.
        if (j > digits) i = j;
    }
    double value = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + i, value, std::chars_format::general);
    // from_chars leaves value untouched here and does not say which way the number went out of
    // range.
    if (ec == std::errc::result_out_of_range) {
        // Overflow or underflow: tell them apart by the decimal exponent of the first significant digit.
        long long exp10 = 0;
        if (i > mantissa_end) {
            std::size_t j = mantissa_end + 1;
            bool neg = s[j] == '-';
            if (s[j] == '+' || s[j] == '-') ++j;
            // The cap keeps a very long exponent from overflowing exp10.
            for (; j < i; ++j) exp10 = std::min(exp10 * 10 + (s[j] - '0'), 1000000000LL);
            if (neg) exp10 = -exp10;
        }
        // Decimal exponent of the first non-zero mantissa digit (there is one: zero does not overflow).
        long long pos = 0, int_digits = 0;
        std::size_t k = 0;
        for (; k < mantissa_end && s[k] != '.'; ++k)
            if (int_digits > 0 || s[k] != '0') ++int_digits;
        if (int_digits > 0) {
            pos = int_digits - 1;
        } else {
            // Steps over the point, then counts down to the first non-zero digit. "0.001e400"
            // gives pos -3, and -3 + 400 is above 0: infinity. "1e-400" gives 0 - 400, so zero.
            for (++k; k < mantissa_end; ++k) {
                --pos;
                if (s[k] != '0') break;
            }
        }
        return pos + exp10 > 0 ? HUGE_VAL : 0.0;
    }
    if (ec != std::errc()) return 0;
    return value;
}

} // namespace

// Reads the number at the start of the text and ignores what follows: "12abc" gives 12, "-0x10"
// gives -16. Text without a number gives 0, never an error.
float cvar_parse_value(std::string_view text) {
    std::string_view s = skip_unicode_white_space(text);
    if (s.empty()) return 0;
    bool negative = false;
    if (s.front() == '-') {
        negative = true;
        s.remove_prefix(1);
    }
    double v;
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        v = parse_hex(s.substr(2));
    else
        v = parse_decimal(s);
    if (negative) v = -v;
    return static_cast<float>(v);
}

std::string cvar_format_value(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Whole numbers print without a point. The limit keeps the cast within long long; larger ones
    // take the path below and end up without a point as well.
    if (value == std::trunc(value) && std::fabs(value) < 1e9f) {
        return std::to_string(static_cast<long long>(value));
    }
    // Room enough: the largest float has 39 digits before the point, and sign, point and six
    // decimals bring it to 47.
    char buf[64];
    auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, static_cast<double>(value), std::chars_format::fixed, 6);
    if (ec != std::errc()) return "0";
    std::string out(buf, end);
    while (!out.empty() && out.back() == '0') out.pop_back();
    while (!out.empty() && out.back() == '.') out.pop_back();
    return out;
}

} // namespace zcore
