/*
 * Settings read from console variables are applied to a span of records, and each call answers one
 * hit. The caller keeps a cursor and hands it back to bbox_filter_next, which splits the filter
 * text anew and walks on until a record passes or the span ends. A record has to get through the
 * mark, think and health tests, then match at least one word unless there are none. The words are
 * views into the filter's own string, which must stay alive and unchanged while they are in use.
 */
#include "src/bboxes/bbox_filter.h"

#include "zcore/mathlib.h"

#include <cmath>

namespace zorva::bboxes {

namespace {

// The length of the Unicode White_Space character at the start of `s`, or 0.
std::size_t white_space_at(std::string_view s) {
    // Plain char may be signed, and a byte such as 0xC2 would then be negative and never equal the
    // constants below.
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    if (s.empty()) return 0;
    const unsigned char c = b(0);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    if (c == 0xC2 && s.size() >= 2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
    if (s.size() < 3) return 0;
    const uint32_t cp = (uint32_t{c} << 16) | (uint32_t{b(1)} << 8) | b(2);
    if (cp == 0xE19A80) return 3;                                                       // U+1680
    if (cp >= 0xE28080 && cp <= 0xE2808A) return 3;                                     // U+2000..U+200A
    if (cp == 0xE280A8 || cp == 0xE280A9 || cp == 0xE280AF || cp == 0xE2819F) return 3; // 2028 2029 202F 205F
    if (cp == 0xE38080) return 3;                                                       // U+3000
    return 0;
}

bool number_matches(std::string_view digits, uint32_t entity) {
    if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
    if (digits.empty()) return false;
    uint64_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<uint64_t>(c - '0');
        // Testing after each digit keeps n within 32 bits before the next step, so the 64-bit
        // product cannot wrap. "#4294967303" is refused here instead of wrapping round to entity
        // 7.
        if (n > UINT32_MAX) return false;
    }
    return n == entity;
}

bool passes(const BboxRecord& r, const BboxFilter& f, const std::vector<std::string_view>& words) {
    // Modes of 2 and up or -2 and down need the mark; -1, 0 and 1 skip this test.
    if (!(f.mode < 2 && f.mode > -2) && !r.marked) return false;
    if (f.think != 0 && (f.think > 0) != (r.next_think > 0)) return false;
    if (f.health != 0 && (f.health > 0) != (r.health > 0)) return false;
    if (words.empty()) return true;
    for (std::string_view w : words)
        if (bbox_filter_word_match(r, w)) return true;
    return false;
}

} // namespace

BboxFilter bbox_filter_read(const zcore::CvarRegistry& cvars) {
    BboxFilter f;
    f.mode = zcore::float_to_int(zcore::cvar_value(cvars, "r_showbboxes").value_or(0));
    f.think = zcore::cvar_value(cvars, "r_showbboxes_think").value_or(0);
    f.health = zcore::cvar_value(cvars, "r_showbboxes_health").value_or(0);
    // NaN differs from 0 and is not above 0, so it would act as a negative setting in passes; 0
    // turns the test off.
    if (std::isnan(f.think)) f.think = 0;
    if (std::isnan(f.health)) f.health = 0;
    if (const zcore::Cvar* c = zcore::cvar_get(cvars, "r_showbboxes_filter")) f.filter = c->text;
    return f;
}

bool bbox_filter_word_match(const BboxRecord& r, std::string_view word) {
    // Tested before the class name, so a record with an empty name can still be picked by its
    // number.
    if (word.starts_with('#')) return number_matches(word.substr(1), r.entity);
    if (r.classname.empty()) return false;
    if (word.starts_with('=')) return word.substr(1) == r.classname;
    return r.classname.find(word) != std::string_view::npos;
}

std::vector<std::string_view> bbox_filter_words(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0, start = std::string_view::npos;
    while (i < text.size()) {
        const std::size_t ws = white_space_at(text.substr(i));
        if (ws) {
            if (start != std::string_view::npos) out.push_back(text.substr(start, i - start));
            start = std::string_view::npos;
            i += ws;
            continue;
        }
        if (start == std::string_view::npos) start = i;
        // Going byte by byte is enough: a continuation byte of UTF-8 never equals a first byte
        // that white_space_at looks for.
        ++i;
    }
    if (start != std::string_view::npos) out.push_back(text.substr(start));
    return out;
}

const BboxRecord* bbox_filter_next(std::span<const BboxRecord> records, std::size_t& next,
                                   const BboxFilter& filter) {
    const std::vector<std::string_view> words = bbox_filter_words(filter.filter);
    while (next < records.size()) {
        const BboxRecord& r = records[next++];
        if (passes(r, filter, words)) return &r;
    }
    return nullptr;
}

} // namespace zorva::bboxes
