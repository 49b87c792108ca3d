#include "zcore/game_text.h"

#include <algorithm>
#include <array>
#include <vector>

namespace zcore {

std::size_t utf8_decode(std::string_view bytes, char32_t& out) {
    if (bytes.empty()) return 0;
    auto b = [&](std::size_t i) { return static_cast<uint8_t>(bytes[i]); };
    uint8_t lead = b(0);
    if (lead < 0x80) {
        out = lead;
        return 1;
    }
    std::size_t len;
    char32_t cp;
    uint8_t lo = 0x80, hi = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        len = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        len = 3;
        cp = lead & 0x0F;
        if (lead == 0xE0) lo = 0xA0; // overlong
        if (lead == 0xED) hi = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        len = 4;
        cp = lead & 0x07;
        if (lead == 0xF0) lo = 0x90; // overlong
        if (lead == 0xF4) hi = 0x8F; // above U+10FFFF
    } else {
        return 0;
    }
    if (bytes.size() < len) return 0;
    if (b(1) < lo || b(1) > hi) return 0;
    cp = (cp << 6) | (b(1) & 0x3F);
    for (std::size_t i = 2; i < len; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i) & 0x3F);
    }
    out = cp;
    return len;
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

std::string_view trim_unicode_white_space(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t next = start;
        if (!is_unicode_white_space(utf8_next(text, next))) break;
        start = next;
    }
    std::size_t end = start;
    for (std::size_t pos = start; pos < text.size();) {
        if (!is_unicode_white_space(utf8_next(text, pos))) end = pos;
    }
    return text.substr(start, end - start);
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

bool run_is_valid_utf8(std::string_view run) {
    for (std::size_t pos = 0; pos < run.size();) {
        char32_t c;
        std::size_t len = utf8_decode(run.substr(pos), c);
        if (len == 0) return false;
        pos += len;
    }
    return true;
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
        if (run_is_valid_utf8(bytes.substr(scan.pos, end - scan.pos))) {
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
