/*
 * Breaks text into lines in two ways: byte_wrap counts game bytes, while join_tokens packs
 * language-aware tokens using a width function supplied by its caller. text_wrap_lines feeds
 * join_tokens one newline-separated paragraph at a time; text_wrap_paragraphs feeds it the whole
 * text after text_fit_width has removed control characters. console_centerprint chooses a way from
 * the width, the language and the bytes, then stores the split lines and their display times in
 * the Console.
 */
#include "zui/wrap.h"

#include "zcore/game_text.h"
#include "zcore/lang.h"
#include "zcore/linebreak.h"
#include "zui/unicode.h"

#include <algorithm>

namespace zui {
namespace {

// Compares fixed byte values, so the locale has no influence and bytes from 0x80 up do not count
// as space.
constexpr bool wrap_space(char c) {
    return c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}

// The first code point decides for the whole cluster, so combining marks after it add no width.
double cluster_width(std::string_view cluster) {
    std::size_t pos = 0;
    char32_t first = zcore::utf8_next(cluster, pos);
    return uni_is_wide(first) ? 1.125 : 1.0;
}

// Joins the tokens of one paragraph into lines no wider than the limit, cutting overlong lines between
// grapheme clusters; the first cluster of a line always stays so every cut makes progress.
template <typename Width>
std::vector<std::string> join_tokens(std::string_view paragraph, double limit, Width width) {
    // Starting with one empty line keeps back() valid and lets an empty paragraph come out as one
    // blank line.
    std::vector<std::string> lines{std::string()};
    for (const auto& token : zcore::lang_wrap_lines(paragraph)) {
        std::string& last = lines.back();
        // A token that opens a line is placed without its space_before.
        if (last.empty()) {
            last = std::string(token.text);
        } else {
            std::string candidate = last;
            if (token.space_before) candidate.push_back(' ');
            candidate += token.text;
            if (width(candidate) <= limit)
                last = std::move(candidate);
            else
                lines.emplace_back(token.text);
        }
        // Repeats because the remainder after a cut can itself be too wide. Cluster lengths are in
        // bytes, so keep is a byte offset that falls on a cluster boundary.
        while (width(lines.back()) > limit) {
            std::string whole = std::move(lines.back());
            auto clusters = grapheme_clusters(whole);
            std::size_t keep = clusters.empty() ? whole.size() : clusters[0];
            for (std::size_t k = 1; k < clusters.size(); ++k) {
                if (width(std::string_view(whole).substr(0, keep + clusters[k])) > limit) break;
                keep += clusters[k];
            }
            lines.back() = whole.substr(0, keep);
            // A single cluster wider than the limit stays whole; without this break an empty line
            // would be added after it.
            if (keep >= whole.size()) break;
            lines.push_back(whole.substr(keep));
        }
    }
    // The size test spares the lone blank line of an empty paragraph, through which
    // text_wrap_lines preserves blank lines.
    if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
    return lines;
}

} // namespace

// Each outer pass emits the bytes from start to end, while pos marks where the next line begins
// and may lie past end when whitespace is swallowed. At width 5, "ab cdef" gives "ab " and "cdef":
// the space before the break stays on its line.
std::string byte_wrap(std::string_view bytes, std::size_t width) {
    const std::size_t n = bytes.size();
    // Width 0 is raised to 1, since cutting a word at start + 0 would never advance.
    const std::size_t w = std::max<std::size_t>(width, 1);
    std::string out;
    std::size_t pos = 0;
    bool first = true;
    while (pos < n) {
        std::size_t start = pos, end = pos;
        for (;;) {
            if (pos == n) {
                end = pos;
                break;
            }
            char b = bytes[pos];
            if (b == '\n') {
                end = pos++;
                break;
            }
            if (wrap_space(b)) {
                ++pos;
                // The line is full with this space included; one more whitespace byte is swallowed
                // so the next line does not open with it.
                if (pos - start >= w) {
                    end = pos;
                    if (pos < n && wrap_space(bytes[pos])) ++pos;
                    break;
                }
                continue;
            }
            std::size_t word_end = pos;
            while (word_end < n && !wrap_space(bytes[word_end])) ++word_end;
            // A word longer than a full line is cut where the current line fills up instead of
            // moving down: at width 5, "a bcdefgh" gives "a bcd" and "efgh".
            if (word_end - pos > w) {
                pos = end = start + w;
                break;
            }
            // An exact fit also swallows the whitespace byte behind it, so a newline right after a
            // full line adds no blank line.
            if (word_end - start == w) {
                pos = end = word_end;
                if (pos < n && wrap_space(bytes[pos])) ++pos;
                break;
            }
            if (word_end - start > w) {
                end = pos;
                break;
            }
            pos = word_end;
        }
        if (!first) out.push_back('\n');
        first = false;
        out.append(bytes.substr(start, end - start));
    }
    return out;
}

double text_visual_width(std::string_view text) {
    double w = 0;
    std::size_t at = 0;
    for (std::size_t len : grapheme_clusters(text)) {
        w += cluster_width(text.substr(at, len));
        at += len;
    }
    return w;
}

std::vector<std::string> text_wrap_lines(std::string_view text, double width) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t nl = text.find('\n', start);
        std::string_view paragraph = text.substr(start, nl == std::string_view::npos ? nl : nl - start);
        auto lines = join_tokens(paragraph, width, [](std::string_view t) { return text_visual_width(t); });
        out.insert(out.end(), lines.begin(), lines.end());
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return out;
}

std::string text_fit_width(std::string_view text, uint64_t columns) {
    std::string clean;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t at = pos;
        char32_t c = zcore::utf8_next(text, pos);
        // Drops control characters, newlines and tabs among them, and puts nothing in their place.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) continue;
        clean.append(text.substr(at, pos - at));
    }
    // Zero columns means clean without cutting; returning here also keeps columns - 1 below from
    // wrapping around.
    if (columns == 0 || zcore::text_display_width(clean) <= columns) return clean;
    std::string out;
    std::size_t used = 0;
    pos = 0;
    while (pos < clean.size()) {
        std::size_t at = pos;
        zcore::utf8_next(clean, pos);
        std::size_t w = zcore::text_display_width(std::string_view(clean).substr(at, pos - at));
        // One column is held back for the mark: at 5 columns, "abcdefg" gives "abcd~".
        if (used + w > columns - 1) break;
        used += w;
        out.append(clean, at, pos - at);
    }
    out.push_back('~');
    return out;
}

std::vector<std::string> text_wrap_paragraphs(std::string_view text) {
    std::string clean = text_fit_width(text, 0);
    auto lines = join_tokens(clean, static_cast<double>(kParagraphColumns), [](std::string_view t) {
        return static_cast<double>(zcore::text_display_width(t));
    });
    // Blank lines are removed here, unlike in text_wrap_lines, so empty text gives an empty
    // vector.
    lines.erase(std::remove_if(lines.begin(), lines.end(), [](const std::string& l) { return l.empty(); }),
                lines.end());
    return lines;
}

void console_centerprint(Console& con, std::string_view text, double seconds, uint64_t width) {
    std::string wrapped;
    if (width == 0) {
        wrapped = std::string(text);
    } else {
        // Wrapping works on the one-byte game form, so width counts bytes; both branches convert
        // back to UTF-8 afterwards.
        std::string bytes = zcore::utf8_to_latin1(text);
        bool high = std::any_of(bytes.begin(), bytes.end(),
                                [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
        // These bytes can themselves spell UTF-8, which a byte wrap could cut in mid-character.
        // Valid sequences with wide characters, under a language other than English, therefore go
        // to the visual wrap.
        if (zcore::lang_current() != zcore::kLangEnglish && high && zcore::is_valid_utf8(bytes) &&
            zcore::text_has_wide_chars(bytes)) {
            auto lines = text_wrap_lines(bytes, static_cast<double>(width));
            std::string joined;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                if (i) joined.push_back('\n');
                joined += lines[i];
            }
            wrapped = zcore::latin1_to_utf8_string(joined);
        } else {
            wrapped = zcore::latin1_to_utf8_string(byte_wrap(bytes, static_cast<std::size_t>(width)));
        }
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t nl = wrapped.find('\n', start);
        lines.push_back(wrapped.substr(start, nl == std::string::npos ? nl : nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    // Replaces the previous message outright; text that is empty or only newlines leaves no lines
    // at all.
    con.centre_lines = std::move(lines);
    con.centre_start = con.console_time;
    con.centre_end = con.console_time + seconds;
}

} // namespace zui
