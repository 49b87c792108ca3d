/*
 * Writes and reads a counted block of text lines that precedes a save's classic text, and restores
 * settings from it. The writer builds the body first, because the header line states how many
 * lines follow; the reader trusts that count alone to find where the classic text begins. Lines it
 * does not interpret are gathered in other_text, which the writer can emit again and
 * addon_settings_restore searches for "setting" lines. The line and word splitters return views,
 * so the text they were given must outlive the results.
 */
#include "zserver/addon_block.h"

#include "zcore/game_text.h"

#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <limits>

namespace zserver {

namespace {

// A decimal unsigned number with an optional '+', as the header's version and line count are written.
std::optional<uint64_t> parse_header_number(std::string_view word) {
    // Accepts "+12" as 12, but refuses "+", "-1", "12x" and numbers too large for 64 bits.
    if (!word.empty() && word[0] == '+') word.remove_prefix(1);
    if (word.empty()) return std::nullopt;
    uint64_t v = 0;
    auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    if (ec != std::errc{} || ptr != word.data() + word.size()) return std::nullopt;
    return v;
}

template <typename T> std::optional<T> parse_whole(std::string_view word) {
    // One leading '+' is accepted as the number readers of other tools write it; from_chars takes none.
    if (word.size() > 1 && word[0] == '+' && word[1] != '-' && word[1] != '+') word.remove_prefix(1);
    if (word.empty()) return std::nullopt;
    T v{};
    auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    // Checked before the range error, because from_chars moves ptr past an out-of-range number
    // too: "1e999" goes on to the saturation below, while "1e999x" is refused here.
    if (ptr != word.data() + word.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Out of range still reads: too large saturates to infinity, too small underflows to zero.
        bool negative = word[0] == '-';
        size_t e = word.find_first_of("eE");
        bool tiny = e != std::string_view::npos && e + 1 < word.size() && word[e + 1] == '-';
        if (tiny) return negative ? -T{0} : T{0};
        return negative ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
    }
    if (ec != std::errc{}) return std::nullopt;
    return v;
}

void append_line(std::string& out, std::string_view line) {
    out += line;
    out += '\n';
}

} // namespace

std::optional<float> save_parse_f32(std::string_view word) {
    return parse_whole<float>(word);
}

std::optional<double> save_parse_f64(std::string_view word) {
    return parse_whole<double>(word);
}

// A final line feed adds no empty line, but empty lines inside the text are kept: "a\n\nb\n" gives
// "a", "" and "b". An empty text gives no lines.
std::vector<std::string_view> save_text_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (lf == std::string_view::npos) break;
        text.remove_prefix(lf + 1);
    }
    return lines;
}

std::vector<std::string_view> save_split_words(std::string_view text) {
    std::vector<std::string_view> words;
    while (true) {
        text = zcore::skip_unicode_white_space(text);
        if (text.empty()) break;
        size_t n = 0;
        while (n < text.size()) {
            size_t at = n;
            // Decodes whole characters on a copy of the position, so n stays in front of the white
            // space and a multi-byte character is not cut.
            if (zcore::is_unicode_white_space(zcore::utf8_next(text, at))) break;
            n = at;
        }
        words.push_back(text.substr(0, n));
        text.remove_prefix(n);
    }
    return words;
}

std::optional<uint8_t> addon_index_by_name(std::string_view name) {
    for (size_t i = 0; i < kAddonNames.size(); ++i)
        if (kAddonNames[i] == name) return static_cast<uint8_t>(i);
    return std::nullopt;
}

std::string addon_block_write(std::span<const uint8_t> toys, std::optional<std::string_view> portal_text,
                              std::string_view other_text, std::string_view classic) {
    // count must grow with each line appended, or the reader would stop at the wrong place. Toys
    // {0, 9} with the portal text "a\nb" and no other text give "toy portalgun", "portal a" and
    // "portal b", so count is 3; index 9 has no name and is left out.
    std::string body;
    uint64_t count = 0;
    for (uint8_t toy : toys) {
        if (toy >= kAddonNames.size()) continue;
        append_line(body, fmt::format("toy {}", kAddonNames[toy]));
        ++count;
    }
    if (portal_text)
        for (std::string_view line : save_text_lines(*portal_text)) {
            append_line(body, fmt::format("portal {}", line));
            ++count;
        }
    for (std::string_view line : save_text_lines(other_text)) {
        append_line(body, line);
        ++count;
    }
    std::string out = fmt::format("{} {} {}\n", kAddonBlockMagic, kAddonBlockVersion, count);
    out.reserve(out.size() + body.size() + classic.size());
    out += body;
    out += classic;
    return out;
}

zcore::Result<AddonBlockRead> addon_block_read(std::string_view text) {
    size_t header_end = text.find('\n');
    std::string_view header = text.substr(0, header_end);
    if (!header.empty() && header.back() == '\r') header.remove_suffix(1);
    std::vector<std::string_view> words = save_split_words(header);
    // Without the magic as its first word the text is not an error: all of it, first line
    // included, is returned as classic text.
    if (words.empty() || words[0] != kAddonBlockMagic) return AddonBlockRead{std::nullopt, text};

    auto version = words.size() > 1 ? parse_header_number(words[1]) : std::nullopt;
    // A version beyond 32 bits is reported as a bad header, not as a version mismatch.
    if (!version || *version > std::numeric_limits<uint32_t>::max())
        return zcore::Error{"bad add-on save header"};
    if (*version != kAddonBlockVersion)
        return zcore::Error{
            fmt::format("add-on savegame header is version {}, not {}", *version, kAddonBlockVersion)};
    auto count = words.size() > 2 ? parse_header_number(words[2]) : std::nullopt;
    if (!count) return zcore::Error{"bad add-on save header"};

    // Walk the announced lines one at a time: a huge count in a short text fails at the text's end and
    // never sizes anything by itself.
    if (header_end == std::string_view::npos) return zcore::Error{"truncated add-on save header"};
    std::string_view rest = text.substr(header_end + 1);
    AddonBlockData data;
    for (uint64_t i = 0; i < *count; ++i) {
        size_t lf = rest.find('\n');
        // Each counted line must end in a line feed, even the last, so that rest begins exactly at
        // the classic text.
        if (lf == std::string_view::npos) return zcore::Error{"truncated add-on save header"};
        std::string_view line = rest.substr(0, lf);
        rest.remove_prefix(lf + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        // Tested before the search for a space, since a line without one is dropped just below.
        // Dropped lines still use up the count.
        if (zcore::trim_unicode_white_space(line) == "vanilla") {
            data.vanilla = true;
            continue;
        }
        size_t space = line.find(' ');
        if (space == std::string_view::npos) continue;
        std::string_view word = line.substr(0, space);
        std::string_view after = line.substr(space + 1);
        if (word == "toy") {
            // An unknown name is skipped without failing the load.
            if (auto index = addon_index_by_name(zcore::trim_unicode_white_space(after)))
                data.toys.push_back(*index);
        } else if (word == "portal") {
            // Only the first space is a separator, so further spaces at the start of the portal
            // text survive.
            append_line(data.portal_text, after);
        } else if (word == "players") {
            data.players = players_line_parse(after);
        } else {
            // Stored whole, first word included, because addon_settings_restore looks for
            // "setting" in it.
            append_line(data.other_text, line);
        }
    }
    return AddonBlockRead{std::move(data), rest};
}

void addon_settings_restore(zcore::CvarRegistry& cvars, std::string_view other_text) {
    // Defaults come first, so a setting that the save does not mention does not keep its value
    // from the running game. If a setting occurs twice, the later line wins.
    for (const AddonSetting& s : kAddonSettings) zcore::cvar_set(cvars, s.name, s.default_text);
    for (std::string_view line : save_text_lines(other_text)) {
        std::vector<std::string_view> words = save_split_words(line);
        if (words.size() < 3 || words[0] != "setting") continue;
        bool known = false;
        for (const AddonSetting& s : kAddonSettings) known = known || s.name == words[1];
        // Only names in kAddonSettings may be set, so a save cannot change other cvars through
        // these lines.
        if (!known) continue;
        auto value = save_parse_f32(words[2]);
        // The number is parsed only as a check that it is finite; the cvar receives the original
        // word. "inf" and "nan" parse but are skipped, which leaves the value as it was.
        if (!value || !std::isfinite(*value)) continue;
        if (auto index = zcore::cvar_find(cvars, words[1])) zcore::cvar_set_index(cvars, *index, words[2]);
    }
}

} // namespace zserver
