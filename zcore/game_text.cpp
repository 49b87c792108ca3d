#include "zcore/game_text.h"

#include <algorithm>
#include <array>
#include <vector>

namespace zcore {

namespace {

// What a lead byte allows: the sequence length, its payload bits, and the range of the second byte
// (narrower after E0, ED, F0 and F4, which rules out overlong forms, surrogates and values past U+10FFFF).
struct LeadRule {
    std::size_t len = 0; // 0: not a lead byte
    char32_t bits = 0;
    uint8_t lo = 0x80, hi = 0xBF;
};

LeadRule lead_rule(uint8_t lead) {
    LeadRule r;
    if (lead >= 0xC2 && lead <= 0xDF) {
        r.len = 2;
        r.bits = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        r.len = 3;
        r.bits = lead & 0x0F;
        if (lead == 0xE0) r.lo = 0xA0;
        if (lead == 0xED) r.hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        r.len = 4;
        r.bits = lead & 0x07;
        if (lead == 0xF0) r.lo = 0x90;
        if (lead == 0xF4) r.hi = 0x8F;
    }
    return r;
}

// The bytes of `bytes` (at least one) that one U+FFFD stands for when no valid sequence starts there:
// the longest start of a sequence that could still have been valid.
std::size_t utf8_invalid_length(std::string_view bytes) {
    const LeadRule r = lead_rule(static_cast<uint8_t>(bytes[0]));
    std::size_t take = 1;
    while (take < r.len && take < bytes.size()) {
        const auto next = static_cast<uint8_t>(bytes[take]);
        const uint8_t lo = take == 1 ? r.lo : 0x80, hi = take == 1 ? r.hi : 0xBF;
        if (next < lo || next > hi) break;
        ++take;
    }
    return take;
}

} // namespace

std::size_t utf8_decode(std::string_view bytes, char32_t& out) {
    if (bytes.empty()) return 0;
    auto b = [&](std::size_t i) { return static_cast<uint8_t>(bytes[i]); };
    if (b(0) < 0x80) {
        out = b(0);
        return 1;
    }
    const LeadRule r = lead_rule(b(0));
    if (r.len == 0 || bytes.size() < r.len) return 0;
    if (b(1) < r.lo || b(1) > r.hi) return 0;
    char32_t cp = (r.bits << 6) | (b(1) & 0x3F);
    for (std::size_t i = 2; i < r.len; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i) & 0x3F);
    }
    out = cp;
    return r.len;
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        if (static_cast<uint8_t>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t c;
        const std::size_t n = utf8_decode(bytes.substr(i), c);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        if (static_cast<uint8_t>(bytes[i]) < 0x80) {
            out.push_back(bytes[i++]);
            continue;
        }
        char32_t c;
        if (const std::size_t n = utf8_decode(bytes.substr(i), c)) {
            out.append(bytes.substr(i, n));
            i += n;
            continue;
        }
        utf8_append(out, kReplacementChar);
        i += utf8_invalid_length(bytes.substr(i));
    }
    return out;
}

char32_t utf8_next(std::string_view text, std::size_t& pos) {
    char32_t c;
    std::size_t len = utf8_decode(text.substr(pos), c);
    if (len == 0) {
        ++pos;
        return kReplacementChar;
    }
    pos += len;
    return c;
}

void utf8_append(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacementChar;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string_view skip_unicode_white_space(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t next = start;
        if (!is_unicode_white_space(utf8_next(text, next))) break;
        start = next;
    }
    return text.substr(start);
}

std::string_view trim_unicode_white_space(std::string_view text) {
    text = skip_unicode_white_space(text);
    std::size_t end = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        if (!is_unicode_white_space(utf8_next(text, pos))) end = pos;
    }
    return text.substr(0, end);
}

namespace {

bool all_ascii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
}

std::string latin1_encode(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        uint8_t b = static_cast<uint8_t>(ch);
        if (b < 0x80) {
            out.push_back(ch);
        } else {
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

} // namespace

ConvertedText latin1_to_utf8(std::string_view game_bytes) {
    if (all_ascii(game_bytes)) return ConvertedText::borrowed(game_bytes);
    return ConvertedText::owned(latin1_encode(game_bytes));
}

std::string latin1_to_utf8_string(std::string_view game_bytes) {
    return latin1_encode(game_bytes);
}

std::string utf8_to_latin1(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t c = utf8_next(text, pos);
        out.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
    }
    return out;
}

namespace {

// The sequence length the lead byte announces, as game text decoding counts it.
std::size_t announced_length(uint8_t lead) {
    if (lead >= 0xC0 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    return 4;
}

GameTextItem decode_at(GameTextScan& scan) {
    std::size_t len = announced_length(static_cast<uint8_t>(scan.bytes[scan.pos]));
    std::string_view seq = scan.bytes.substr(scan.pos, len);
    scan.pos += seq.size();
    char32_t c;
    if (seq.size() != len || utf8_decode(seq, c) != len) c = '?';
    return {GameTextItem::Kind::decoded, c};
}

} // namespace

std::optional<GameTextItem> game_text_next(GameTextScan& scan) {
    const std::string_view bytes = scan.bytes;
    if (scan.pos >= bytes.size()) return std::nullopt;
    uint8_t b = static_cast<uint8_t>(bytes[scan.pos]);
    if (b < 0x80) {
        ++scan.pos;
        return GameTextItem{GameTextItem::Kind::raw_byte, b};
    }
    if (scan.pos < scan.valid_end) return decode_at(scan);
    bool starts_run = scan.pos == 0 || static_cast<uint8_t>(bytes[scan.pos - 1]) < 0x80;
    if (starts_run) {
        std::size_t end = scan.pos;
        while (end < bytes.size() && static_cast<uint8_t>(bytes[end]) >= 0x80) ++end;
        if (is_valid_utf8(bytes.substr(scan.pos, end - scan.pos))) {
            scan.valid_end = end;
            return decode_at(scan);
        }
    }
    ++scan.pos;
    return GameTextItem{GameTextItem::Kind::raw_byte, b};
}

std::optional<std::string> game_text_glyphs(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t c = utf8_next(text, pos);
        if (c > 0xFF) return std::nullopt;
        bytes.push_back(static_cast<char>(c));
    }
    GameTextScan scan{bytes};
    std::string out;
    bool decoded = false;
    while (auto item = game_text_next(scan)) {
        if (item->kind == GameTextItem::Kind::decoded) {
            decoded = true;
            utf8_append(out, item->value);
        } else if (item->value < 0x80) {
            out.push_back(static_cast<char>(item->value));
        } else {
            utf8_append(out, kGameGlyphBase + item->value);
        }
    }
    if (!decoded) return std::nullopt;
    return out;
}

namespace {

struct Replacement {
    char32_t c;
    std::string_view ascii;
};

// Characters grouped by their ASCII replacement, as written; decoded into a sorted table once.
constexpr std::pair<std::string_view, std::string_view> kGroups[] = {
    {"\u00A0\u2009\u202F", " "},
    {"¡", "!"},
    {"©", "(C)"},
    {"®", "(R)"},
    {"™", "(TM)"},
    {"ª", "a"},
    {"°º", "o"},
    {"«»“”„″", "\""},
    {"´‘’‚′", "'"},
    {"·•", "*"},
    {"×", "x"},
    {"‹", "<"},
    {"›", ">"},
    {"…", "..."},
    {"\u2010–—\u2212", "-"},
    {"ÀÁÂÃÄÅĀĂĄ", "A"},
    {"àáâãäåāăą", "a"},
    {"Æ", "AE"},
    {"æ", "ae"},
    {"ÇĆĈĊČ", "C"},
    {"çćĉċč", "c"},
    {"ÐĎĐ", "D"},
    {"ðďđ", "d"},
    {"ÈÉÊËĒĔĖĘĚ", "E"},
    {"èéêëēĕėęě", "e"},
    {"ĜĞĠĢ", "G"},
    {"ĝğġģ", "g"},
    {"ÌÍÎÏĨĪĬĮİ", "I"},
    {"ìíîïĩīĭįı", "i"},
    {"ĹĻĽŁ", "L"},
    {"ĺļľł", "l"},
    {"ÑŃŅŇ", "N"},
    {"ñńņň", "n"},
    {"ÒÓÔÕÖØŌŎŐ", "O"},
    {"òóôõöøōŏő", "o"},
    {"Œ", "OE"},
    {"œ", "oe"},
    {"ŔŘ", "R"},
    {"ŕř", "r"},
    {"ŚŞŠ", "S"},
    {"śşš", "s"},
    {"ß", "ss"},
    {"ŢŤ", "T"},
    {"ţť", "t"},
    {"ÙÚÛÜŨŪŬŮŰŲ", "U"},
    {"ùúûüũūŭůűų", "u"},
    {"ÝŸ", "Y"},
    {"ýÿ", "y"},
    {"ŹŻŽ", "Z"},
    {"źżž", "z"},
    {"Þ", "Th"},
    {"þ", "th"},
};

const std::vector<Replacement>& replacement_table() {
    static const std::vector<Replacement> table = [] {
        std::vector<Replacement> t;
        for (const auto& [chars, ascii] : kGroups)
            for (std::size_t pos = 0; pos < chars.size();) t.push_back({utf8_next(chars, pos), ascii});
        std::sort(t.begin(), t.end(), [](const Replacement& a, const Replacement& b) { return a.c < b.c; });
        return t;
    }();
    return table;
}

constexpr std::string_view kCyrillicUpper[32] = {
    "A", "B", "V", "G", "D", "E",  "Zh", "Z",  "I",  "Y",    "K", "L", "M", "N", "O",  "P",
    "R", "S", "T", "U", "F", "Kh", "Ts", "Ch", "Sh", "Shch", "",  "Y", "",  "E", "Yu", "Ya",
};
constexpr std::string_view kCyrillicLower[32] = {
    "a", "b", "v", "g", "d", "e",  "zh", "z",  "i",  "y",    "k", "l", "m", "n", "o",  "p",
    "r", "s", "t", "u", "f", "kh", "ts", "ch", "sh", "shch", "",  "y", "",  "e", "yu", "ya",
};

} // namespace

std::string_view cyrillic_to_latin(char32_t c) {
    if (c >= 0x410 && c <= 0x42F) return kCyrillicUpper[c - 0x410];
    if (c >= 0x430 && c <= 0x44F) return kCyrillicLower[c - 0x430];
    if (c == 0x401) return "Yo";
    if (c == 0x451) return "yo";
    return "?";
}

std::string transliterate_to_ascii(std::string_view text) {
    const auto& table = replacement_table();
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t c = utf8_next(text, pos);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c >= 0x400 && c <= 0x4FF) {
            out.append(cyrillic_to_latin(c));
        } else {
            auto it = std::lower_bound(table.begin(), table.end(), c,
                                       [](const Replacement& r, char32_t v) { return r.c < v; });
            out.append(it != table.end() && it->c == c ? it->ascii : std::string_view("?"));
        }
    }
    return out;
}

} // namespace zcore
