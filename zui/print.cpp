/*
 * Turns printed text into what the console shows. console_print feeds the same text to two views:
 * rows of styled cells with the colour escapes applied, and plain lines of bytes with the escapes
 * cut out; a copy without control bytes other than LF goes to the error sink. The style and the
 * unfinished row and line stay in the Console between calls, so a print may stop mid-row and the
 * next one carries on there. An escape sequence does not carry over: when the text ends inside
 * one, the rest of that text is dropped. While a capture is set, it takes the text instead of the
 * views and the sink.
 */
#include "zui/console.h"

#include "zcore/game_text.h"
#include "zcore/lang.h"

#include <algorithm>
#include <cstdio>

namespace zui {
namespace {

// Entries 0 to 7 are the normal colours and 8 to 15 their bright forms in the same order; the SGR
// arithmetic below relies on that order.
constexpr std::array<Rgba, 16> kPalette{{
    {0.15f, 0.16f, 0.18f, 1.0f},
    {0.88f, 0.32f, 0.32f, 1.0f},
    {0.35f, 0.80f, 0.45f, 1.0f},
    {0.90f, 0.76f, 0.32f, 1.0f},
    {0.36f, 0.62f, 0.95f, 1.0f},
    {0.78f, 0.46f, 0.90f, 1.0f},
    {0.34f, 0.82f, 0.86f, 1.0f},
    {0.85f, 0.86f, 0.88f, 1.0f},
    {0.45f, 0.47f, 0.52f, 1.0f},
    {0.98f, 0.46f, 0.46f, 1.0f},
    {0.50f, 0.92f, 0.58f, 1.0f},
    {0.98f, 0.88f, 0.46f, 1.0f},
    {0.54f, 0.76f, 0.99f, 1.0f},
    {0.90f, 0.60f, 0.98f, 1.0f},
    {0.52f, 0.94f, 0.96f, 1.0f},
    {0.98f, 0.99f, 1.00f, 1.0f},
}};

class StderrSink final : public TextSink {
public:
    void write(std::string_view text) override {
        // A closed or full standard error must not stop printing; the result is ignored on purpose.
        if (!text.empty()) (void)std::fwrite(text.data(), 1, text.size(), stderr);
    }
};

// One ESC sequence starting at `at` (text[at] == ESC): where it ends, and the SGR parameters when it is
// one.
struct Escape {
    std::size_t end = 0;
    bool sgr = false;
    std::string_view params;
};

// The returned end is past `at`, so callers move forward. An unterminated sequence ends at the end
// of the text and swallows everything up to there. params points into the text and must not
// outlive it.
Escape scan_escape(std::string_view text, std::size_t at) {
    const std::size_t n = text.size();
    if (at + 1 >= n) return {n, false, {}};
    char kind = text[at + 1];
    if (kind == '[') {
        for (std::size_t i = at + 2; i < n; ++i) {
            auto c = static_cast<unsigned char>(text[i]);
            // The first byte from 0x40 to 0x7E closes the sequence, and only 'm' makes it SGR.
            // "ESC[1;31m" gives the params "1;31" and an end 7 bytes after the ESC.
            if (c >= 0x40 && c <= 0x7E) return {i + 1, c == 'm', text.substr(at + 2, i - at - 2)};
        }
        return {n, false, {}};
    }
    if (kind == ']') {
        // This form ends at BEL or at ESC and a backslash; a line feed inside it does not end it.
        for (std::size_t i = at + 2; i < n; ++i) {
            if (text[i] == 7) return {i + 1, false, {}};
            if (text[i] == 27 && i + 1 < n && text[i + 1] == '\\') return {i + 2, false, {}};
        }
        return {n, false, {}};
    }
    // ESC and one other character, a whole UTF-8 sequence when it is one.
    std::size_t pos = at + 1;
    zcore::utf8_next(text, pos);
    return {pos, false, {}};
}

// An SGR piece: an unsigned decimal with an optional '+', 0 when empty, malformed or above 65535.
unsigned sgr_number(std::string_view piece) {
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    if (piece.empty()) return 0;
    unsigned value = 0;
    for (char c : piece) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Testing after each digit keeps the value below 655360 at its highest, so the
        // multiplication cannot overflow however long the piece is.
        if (value > 65535) return 0;
    }
    return value;
}

Rgba colour_256(unsigned n) {
    // Larger numbers wrap: 300 is taken as 44.
    n &= 0xFF;
    if (n < 16) return kPalette[n];
    if (n < 232) {
        // A 6 by 6 by 6 colour cube. For 196, k is 180, which splits into levels 5, 0 and 0: pure
        // red. Level 1 is 95/255 and each further level adds 40/255.
        unsigned k = n - 16;
        auto level = [](unsigned l) { return l == 0 ? 0.0f : static_cast<float>(40 * l + 55) / 255.0f; };
        return {level(k / 36), level((k / 6) % 6), level(k % 6), 1.0f};
    }
    float grey = static_cast<float>((n - 232) * 10 + 8) / 255.0f;
    return {grey, grey, grey, 1.0f};
}

// Codes take effect from left to right on the style passed in, and codes without a branch are
// ignored. Order matters: "1;31" picks the bright red, while "31;1" keeps the normal red, because
// bold does not recolour a foreground that is already set.
void apply_sgr(CellStyle& style, std::string_view params) {
    while (!params.empty() && (params.front() == '?' || params.front() == '>' || params.front() == '!'))
        params.remove_prefix(1);
    // Sequences carry a handful of codes; only a long one needs the heap.
    std::array<unsigned, 16> small{};
    std::vector<unsigned> big;
    std::size_t count = 0;
    // The first 16 codes stay on the stack. The 17th copies those into the vector before it is
    // added, so whichever buffer is read afterwards holds the complete list.
    auto add = [&](unsigned code) {
        if (count < small.size()) {
            small[count] = code;
        } else {
            if (big.empty()) big.assign(small.begin(), small.end());
            big.push_back(code);
        }
        ++count;
    };
    // No parameters at all means a reset. An empty piece also counts as 0, so "1;" sets bold and
    // then resets it.
    if (params.empty()) {
        add(0);
    } else {
        std::size_t start = 0;
        for (;;) {
            std::size_t semi = params.find(';', start);
            add(sgr_number(params.substr(start, semi == std::string_view::npos ? semi : semi - start)));
            if (semi == std::string_view::npos) break;
            start = semi + 1;
        }
    }
    const unsigned* codes = big.empty() ? small.data() : big.data();
    for (std::size_t i = 0; i < count; ++i) {
        unsigned code = codes[i];
        if (code == 0) {
            style = CellStyle{};
        } else if (code == 1) {
            style.bold = 1;
            style.dim = 0;
        } else if (code == 2) {
            style.dim = 1;
            style.bold = 0;
        } else if (code == 22) {
            style.bold = 0;
            style.dim = 0;
        } else if (code == 7) {
            style.reverse = 1;
        } else if (code == 27) {
            style.reverse = 0;
        } else if (code >= 30 && code <= 37) {
            // Bold shifts the choice by 8 entries: 31 gives entry 1, or entry 9 when bold is on.
            style.foreground = kPalette[style.bold ? code - 22 : code - 30];
        } else if (code == 39) {
            style.foreground = kDefaultForeground;
        } else if (code >= 40 && code <= 47) {
            style.background_set = 1;
            style.background = kPalette[code - 40];
        } else if (code == 49) {
            style.background_set = 0;
        } else if (code >= 90 && code <= 97) {
            style.foreground = kPalette[code - 82];
        } else if (code >= 100 && code <= 107) {
            style.background_set = 1;
            style.background = kPalette[code - 92];
        } else if (code == 38 || code == 48) {
            // Reads "5;n" or "2;r;g;b" after the 38 or 48 and steps over those codes, so that they
            // are not taken as attributes. With too few codes left, no colour is set and only the
            // 38 or 48 itself is passed over.
            std::optional<Rgba> colour;
            if (i + 2 < count && codes[i + 1] == 5) {
                colour = colour_256(codes[i + 2]);
                i += 2;
            } else if (i + 4 < count && codes[i + 1] == 2) {
                // Components above 255 are clamped, so 300 counts as full intensity.
                auto c = [&](std::size_t k) { return static_cast<float>(std::min(codes[k], 255u)) / 255.0f; };
                colour = Rgba{c(i + 2), c(i + 3), c(i + 4), 1.0f};
                i += 4;
            }
            if (colour) {
                if (code == 38) {
                    style.foreground = *colour;
                } else {
                    style.background_set = 1;
                    style.background = *colour;
                }
            }
        }
    }
}

// Dropping all but the low 7 bits lets a plain byte, its high-bit form and its 0xE080 to 0xE0FF
// form share one result: 0xC1 and 0xE0C1 both show as 'A', and 0x92 as '0'. What has no
// counterpart becomes a middle dot.
char32_t game_char_shown(char32_t c) {
    c &= 0x7F;
    if (c == 16) return '[';
    if (c == 17) return ']';
    if (c >= 18 && c <= 27) return U'0' + (c - 18);
    if (c >= 29 && c <= 31) return '-';
    if (c >= 32 && c <= 126) return c;
    return 0xB7;
}

// The drawing code sets the width; a row reserves at most a screenful however wide that claims to be.
std::size_t row_reserve(std::size_t width) {
    return std::min<std::size_t>(width, 512);
}

// Rows and lines dropped off the full rings give their storage to the next one, so a console that
// prints steadily allocates nothing per line.
void push_row(Console& con, std::size_t width) {
    con.modern_lines.push_back(std::move(con.modern_current));
    con.modern_current = {};
    while (con.modern_lines.size() > kScrollbackLines) {
        con.modern_current = std::move(con.modern_lines.front());
        con.modern_lines.pop_front();
    }
    // A recycled row still holds its old cells. Clearing drops them but keeps the storage, and
    // doing it before the reserve avoids copying them.
    con.modern_current.clear();
    con.modern_current.reserve(row_reserve(width));
    // A recycled row was last written 4096 rows ago and is long out of the cache; asking for all its
    // lines at once overlaps the misses that a cell-by-cell fill would take one after another.
#if defined(__GNUC__)
    const char* p = reinterpret_cast<const char*>(con.modern_current.data());
    // The row is empty here, so the range comes from its capacity, not its size.
    const std::size_t bytes = con.modern_current.capacity() * sizeof(ConsoleCell);
    for (std::size_t off = 0; off < bytes; off += 64) __builtin_prefetch(p + off, 1, 3);
#endif
}

bool printable_ascii(unsigned char b) {
    return b >= 32 && b < 127;
}

void print_modern(Console& con, std::string_view text, bool glyph_form, bool& marked, std::size_t width) {
    auto& row = con.modern_current;
    if (row.capacity() < row_reserve(width)) row.reserve(row_reserve(width));
    auto append = [&](const CellStyle& style, char32_t cp) {
        row.push_back(ConsoleCell{style, static_cast<uint32_t>(cp)});
        if (row.size() >= width) push_row(con, width);
    };
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        auto b = static_cast<unsigned char>(text[i]);
        if (printable_ascii(b)) {
            // A run of plain characters fills the row in one go.
            std::size_t room = width - row.size();
            std::size_t end = i;
            while (end < n && end - i < room && printable_ascii(static_cast<unsigned char>(text[end]))) ++end;
            const CellStyle style = con.style;
            for (std::size_t k = i; k < end; ++k)
                row.push_back(ConsoleCell{style, static_cast<uint32_t>(static_cast<unsigned char>(text[k]))});
            i = end;
            if (row.size() >= width) push_row(con, width);
            continue;
        }
        if (b == 27) {
            // Only SGR has an effect; other sequences, such as cursor movement, are skipped.
            Escape e = scan_escape(text, i);
            if (e.sgr) apply_sgr(con.style, e.params);
            i = e.end;
            continue;
        }
        if (b < 32) {
            ++i;
            switch (b) {
            case 8:
                // Backspace stops at the start of the current row and does not reach back into a
                // finished one.
                if (!row.empty()) row.pop_back();
                break;
            case 9:
                // Pads to the next multiple of 4: from column 5 it adds 3 spaces. The count is
                // fixed before the first one, so when the row fills up midway, the remaining
                // spaces open the next row.
                for (std::size_t k = 4 - row.size() % 4; k > 0; --k) append(con.style, ' ');
                break;
            case 10:
                push_row(con, width);
                // The highlight of a marked print lasts until its first line feed. Clearing the
                // caller's flag stops console_print from resetting the foreground again and
                // undoing a colour set later in the text.
                if (marked) {
                    con.style.foreground = kDefaultForeground;
                    marked = false;
                }
                break;
            case 13:
                row.clear();
                break;
            default:
                // Bytes 16 to 31 are game characters, except 27, handled above as ESC, and 28. The
                // remaining control bytes vanish.
                if (b >= 16 && b != 28) append(con.style, game_char_shown(b));
                break;
            }
            continue;
        }
        char32_t cp = zcore::utf8_next(text, i);
        // Code points 0x80 to 0xFF count as game characters only in text that was not converted to
        // glyphs; in converted text they are ordinary letters.
        bool game = (cp >= 0xE080 && cp <= 0xE0FF) || (!glyph_form && cp >= 0x80 && cp <= 0xFF);
        if (game) {
            // The highlight goes on a copy, so the characters that follow keep the console's own
            // style.
            CellStyle s = con.style;
            s.foreground = kHighlight;
            append(s, game_char_shown(cp));
        } else {
            append(con.style, cp);
        }
    }
}

// Stores one byte per character. A leading 1 or 2 is not stored but sets the high bit on what
// follows, 'A' becoming 0xC1; unlike in the modern view, this lasts for the whole print, past line
// feeds.
void print_classic(Console& con, std::string_view text, std::size_t width) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    uint8_t high = 0;
    if (n > 0 && (text[0] == 1 || text[0] == 2)) {
        high = 0x80;
        i = 1;
    }
    std::string& cur = con.classic_current;
    while (i < n) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b >= 32 && b < 0x80 && !high) {
            // The line can already be longer than the width if that has shrunk since the last
            // print. The room is then 0, nothing is appended, and finishing the line below makes
            // space for the next round.
            std::size_t room = width - std::min(width, cur.size());
            std::size_t end = i;
            while (end < n && end - i < room) {
                auto c = static_cast<unsigned char>(text[end]);
                if (c < 32 || c >= 0x80) break;
                ++end;
            }
            cur.append(text.substr(i, end - i));
            i = end;
            if (cur.size() >= width) console_line_finish(con);
            continue;
        }
        char byte;
        if (b < 0x80) {
            byte = static_cast<char>(b);
            ++i;
        } else {
            char32_t cp = zcore::utf8_next(text, i);
            // Code points below 256 keep their value as a single byte, so U+00E9 is stored as
            // 0xE9; higher ones become '?'.
            byte = cp < 256 ? static_cast<char>(cp) : '?';
        }
        if (byte == '\n') {
            console_line_finish(con);
        } else if (byte == '\r') {
            cur.clear();
        } else {
            cur.push_back(static_cast<char>(static_cast<uint8_t>(byte) | high));
            if (cur.size() >= width) console_line_finish(con);
        }
    }
}

// Whether the text needs no stripping for standard error: no ESC and no control byte but LF.
bool plain_for_stderr(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 32 && c != '\n') return false;
    return true;
}

} // namespace

Rgba console_palette(unsigned index) {
    // The index wraps, so 17 gives entry 1.
    return kPalette[index & 15];
}

TextSink& stderr_sink() {
    static StderrSink sink; // stateless, shared by every console
    return sink;
}

std::string strip_escape_sequences(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t esc = text.find('\x1b', i);
        if (esc == std::string_view::npos) {
            if (i == 0) return std::string(text);
            out.append(text.substr(i));
            break;
        }
        if (out.capacity() == 0) out.reserve(text.size());
        out.append(text.substr(i, esc - i));
        i = scan_escape(text, esc).end;
    }
    return out;
}

// The notify line must take its copy first, because the unfinished line is then moved into the
// scrollback. Storage dropped from a full ring is reused, and the final clear removes the old text
// it still holds.
void console_line_finish(Console& con) {
    if (con.notify_lines.size() >= kNotifyLines) {
        NotifyLine reused = std::move(con.notify_lines.front());
        con.notify_lines.pop_front();
        reused.time = con.console_time;
        reused.line.assign(con.classic_current);
        con.notify_lines.push_back(std::move(reused));
    } else {
        con.notify_lines.push_back({con.console_time, con.classic_current});
    }
    con.classic_lines.push_back(std::move(con.classic_current));
    con.classic_current = {};
    while (con.classic_lines.size() > kScrollbackLines) {
        con.classic_current = std::move(con.classic_lines.front());
        con.classic_lines.pop_front();
    }
    con.classic_current.clear();
}

// The notify lines and the current style are left as they are.
void console_clear(Console& con) {
    con.classic_lines.clear();
    con.modern_lines.clear();
    con.classic_current.clear();
    con.modern_current.clear();
    con.scroll = 0;
}

void console_print(Console& con, std::string_view text) {
    // Only escape sequences are removed here; a leading mark and other control bytes do reach the
    // capture.
    if (con.capture) {
        con.capture->append(strip_escape_sequences(text));
        return;
    }
    // The minimum also keeps 0 out: without any room in a row, the loops of both views would never
    // get past a plain character.
    const std::size_t width = static_cast<std::size_t>(std::max<uint64_t>(con.line_width, 10));

    bool marked = !text.empty() && (text[0] == 1 || text[0] == 2);
    std::string_view body = marked ? text.substr(1) : text;
    if (marked) con.style.foreground = kHighlight;

    std::optional<std::string> glyphs;
    // The converted string has to live until print_modern returns, since that reads it through a
    // view.
    if (zcore::lang_current() != zcore::kLangEnglish) glyphs = zcore::game_text_glyphs(body);
    print_modern(con, glyphs ? std::string_view(*glyphs) : body, glyphs.has_value(), marked, width);
    // Still set when no line feed came, so the highlight ends with this call at the latest.
    if (marked) con.style.foreground = kDefaultForeground;

    // A marked text holds a control byte and therefore takes the longer path below.
    if (plain_for_stderr(text)) {
        if (con.error_sink && !text.empty()) con.error_sink->write(text);
        print_classic(con, text, width);
        return;
    }
    // One pass makes both the escape-free text of the classic view and the standard-error copy.
    std::string plain, err;
    plain.reserve(text.size());
    err.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c == '\x1b') {
            i = scan_escape(text, i).end;
            continue;
        }
        // The classic copy keeps control bytes, including the leading mark that print_classic
        // looks for; the error copy keeps only LF of them.
        plain.push_back(c);
        if (static_cast<unsigned char>(c) >= 32 || c == '\n') err.push_back(c);
        ++i;
    }
    if (con.error_sink && !err.empty()) con.error_sink->write(err);
    print_classic(con, plain, width);
}

} // namespace zui
