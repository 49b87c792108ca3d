/*
 * Cuts map entity text into tokens and gathers them into entities, each a list of key and value
 * strings. entities_parse keeps one byte position and passes it by reference to entity_token_next,
 * which skips blanks and comments, cuts one token and moves the position past it. The first
 * malformed block ends the parse with an error, and the entities read before it are not returned.
 * Lookups work on the parsed records, while entity_text_line needs the text itself again.
 */
#include "zformats/entity_text.h"

#include "zcore/game_text.h"

#include <fmt/format.h>

#include <algorithm>

namespace zformats {

namespace {

constexpr const char* kFormat = "entities";

// Zero and the other control bytes count as blank; bytes from 0x80 up do not, so UTF-8 sequences
// stay whole inside words.
bool is_space(uint8_t b) {
    return b <= 0x20;
}

// Covers white space, the double quote and every byte of is_single. A word is begun only on a byte
// outside this set, so it holds at least one byte and the position moves on. A byte added to
// is_single alone would still be swallowed in the middle of words.
bool ends_word(uint8_t b) {
    return is_space(b) || b == '"' || b == '\'' || b == '(' || b == ')' || b == ':' || b == '{' || b == '}';
}

bool is_single(uint8_t b) {
    return b == '{' || b == '}' || b == '(' || b == ')' || b == '\'' || b == ':';
}

// Skips white space and comments; returns the position of the next token start (or the end).
uint64_t skip_blank(std::span<const uint8_t> t, uint64_t p) {
    const uint64_t n = t.size();
    for (;;) {
        while (p < n && is_space(t[p])) ++p;
        // A slash that is the last byte cannot open a comment, so it is left to start a word.
        if (p + 1 >= n || t[p] != '/') return p;
        if (t[p + 1] == '/') {
            while (p < n && t[p] != '\n') ++p;
        } else if (t[p + 1] == '*') {
            uint64_t q = p + 2;
            while (q + 1 < n && !(t[q] == '*' && t[q + 1] == '/')) ++q;
            // An unclosed block comment takes the rest of the text.
            p = q + 1 < n ? q + 2 : n;
        } else {
            return p;
        }
    }
}

// Code points that leave no visible mark: controls, and the invisible format characters.
bool prints(char32_t cp) {
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return false;
    if (cp == 0xAD || cp == 0x034F || cp == 0x061C || cp == 0x180E || cp == 0xFEFF) return false;
    if ((cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F))
        return false;
    if (cp >= 0xFFF9 && cp <= 0xFFFB) return false;
    return true;
}

// The token as it appears in a message: between double quotes, with quotes, backslashes and characters
// that would not show escaped.
std::string quoted(std::string_view s) {
    std::string out = "\"";
    size_t i = 0;
    while (i < s.size()) {
        const size_t start = i;
        // utf8_next moves i past the character, so start to i are its source bytes, copied
        // unchanged when it prints.
        const char32_t cp = zcore::utf8_next(s, i);
        switch (cp) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case 0:
            out += "\\0";
            break;
        default:
            if (prints(cp))
                out.append(s.substr(start, i - start));
            else
                out += fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(cp));
        }
    }
    out += '"';
    return out;
}

FormatError positioned(uint64_t position, std::string_view text) {
    return format_error(kFormat, fmt::format("{} (at offset {})", text, position));
}

} // namespace

std::optional<std::string> entity_token_next(std::span<const uint8_t> t, uint64_t& position) {
    const uint64_t n = t.size();
    uint64_t p = skip_blank(t, position < n ? position : n);
    if (p >= n) {
        position = n;
        return std::nullopt;
    }
    uint64_t start = p, end;
    // Quoted text has no escapes: a backslash is a plain byte and line breaks are kept. An
    // unclosed quote runs to the end of the text. The quotes are cut off, so "" gives an empty
    // token yet moves the position by two.
    if (t[p] == '"') {
        start = p + 1;
        end = start;
        while (end < n && t[end] != '"') ++end;
        position = end < n ? end + 1 : n;
    } else if (is_single(t[p])) {
        end = p + 1;
        position = end;
    } else {
        // Comments are looked for only between tokens, so a//b is one word.
        end = p;
        while (end < n && !ends_word(t[end])) ++end;
        position = end;
    }
    return utf8_lossy(t.subspan(start, end - start));
}

FormatResult<EntityLump> entities_parse(std::span<const uint8_t> text) {
    EntityLump lump;
    uint64_t pos = 0;
    std::optional<std::string> token = entity_token_next(text, pos);
    // A brace is one byte and the read stops right after it.
    uint64_t token_start = pos > 0 ? pos - 1 : 0;
    while (token) {
        // The offset in the message is where reading stopped, after the offending token: the text
        // abc fails at offset 3.
        if (*token != "{") return positioned(pos, "expected '{', got " + quoted(*token));
        EntityKeys entity;
        entity.offset = token_start;
        for (;;) {
            std::optional<std::string> key = entity_token_next(text, pos);
            if (!key) return positioned(pos, "EOF without closing brace");
            if (*key == "}") break;
            std::optional<std::string> value = entity_token_next(text, pos);
            if (!value) return positioned(pos, "EOF without closing brace");
            // A key needs its value before the block closes, so { "a" } fails here while { } is a
            // valid entity without pairs.
            if (*value == "}") return positioned(pos, "closing brace without data");
            entity.pairs.emplace_back(std::move(*key), std::move(*value));
        }
        lump.entities.push_back(std::move(entity));
        token = entity_token_next(text, pos);
        token_start = pos > 0 ? pos - 1 : 0;
    }
    return lump;
}

FormatResult<EntityLump> entities_parse(std::string_view text) {
    return entities_parse(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

uint64_t entity_text_line(std::span<const uint8_t> text, uint64_t offset) {
    const auto end = text.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(offset, text.size()));
    return 1 + static_cast<uint64_t>(std::count(text.begin(), end, uint8_t{'\n'}));
}

uint64_t entity_text_line(std::string_view text, uint64_t offset) {
    return entity_text_line(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), offset);
}

// The view points into the entity's own string, so it must not outlive the entity or a change to
// its pairs. An empty value gives an empty view, a missing key gives nothing.
std::optional<std::string_view> entity_get(const EntityKeys& entity, std::string_view key) {
    for (const auto& [k, v] : entity.pairs)
        if (k == key) return std::string_view(v);
    return std::nullopt;
}

std::optional<std::string_view> entity_classname(const EntityKeys& entity) {
    return entity_get(entity, "classname");
}

} // namespace zformats
