/*
 * Builds one table of translations from text files and looks "$key" texts up in it. loc_load feeds
 * up to four files through loc_parse_text into the same map, English first, so a key the chosen
 * language lacks keeps its English text. loc_translate prepares a text and asks loc_get; on a miss
 * it returns the text as it came in.
 */
#include "zserver/loc.h"

#include "zcore/game_text.h"
#include "zcore/lang.h"

#include <fmt/format.h>

namespace zserver {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// Applies the escapes: \n, \t, any other character stands for itself, a lone backslash at the end drops.
std::string unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out.push_back(s[i]);
            continue;
        }
        if (++i >= s.size()) break;
        out.push_back(s[i] == 'n' ? '\n' : s[i] == 't' ? '\t' : s[i]);
    }
    return out;
}

// A quoted value ends at the first quote without a backslash before it, and what follows is
// dropped: "a\"b" rest gives a"b. With no closing quote the rest of the line is taken. An unquoted
// value is trimmed after unescaping, so a written \n at its end goes too.
std::string parse_value(std::string_view v) {
    if (!v.empty() && v.front() == '"') {
        v.remove_prefix(1);
        size_t end = v.size();
        for (size_t i = 0; i < v.size(); ++i) {
            if (v[i] == '"' && (i == 0 || v[i - 1] != '\\')) {
                end = i;
                break;
            }
        }
        return unescape(v.substr(0, end));
    }
    std::string out = unescape(v);
    while (!out.empty() && is_blank(out.back())) out.pop_back();
    return out;
}

} // namespace

void loc_parse_text(std::string_view bytes, bool transliterate,
                    std::unordered_map<std::string, std::string>& out) {
    // The views below point into this string, so it must outlive the loop.
    std::string text = zcore::utf8_lossy(bytes);
    std::string_view rest = text;
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    while (rest.substr(0, kBom.size()) == kBom) rest.remove_prefix(kBom.size());
    while (!rest.empty()) {
        size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
        if (line.substr(0, 2) == "//") continue;
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string key(trim(line.substr(0, eq)));
        std::string value = parse_value(trim(line.substr(eq + 1)));
        // Assignment, not insertion: a repeated key takes the later value, which is what lets mod
        // and language files override.
        out[std::move(key)] = transliterate ? zcore::transliterate_to_ascii(value) : std::move(value);
    }
}

LocTable loc_load(const zcore::SearchPath& fs, uint8_t language) {
    LocTable table;
    table.language = language;
    auto langs = zcore::lang_table();
    auto read = [&](uint8_t lang) {
        // An index past the language table reads nothing, which leaves the English entries alone.
        if (lang >= langs.size()) return;
        std::string_view key = langs[lang].key;
        for (const std::string& path :
             {fmt::format("localization/loc_{}.txt", key), fmt::format("localization/loc_{}_mod.txt", key)}) {
            auto bytes = zcore::fs_load_file(fs, path);
            if (!bytes) continue;
            std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
            loc_parse_text(text, lang == zcore::kLangEnglish, table.entries);
        }
    };
    read(zcore::kLangEnglish);
    if (language != zcore::kLangEnglish) read(language);
    return table;
}

std::optional<std::string_view> loc_get(const LocTable& table, std::string_view text) {
    if (text.empty() || text.front() != '$' || table.entries.empty()) return std::nullopt;
    std::string_view key = text.substr(1);
    if (!zcore::is_valid_utf8(key)) return std::nullopt;
    auto it = table.entries.find(std::string(key));
    if (it == table.entries.end()) return std::nullopt;
    // The view points into the table's own string, so it is good only while that entry stays
    // unchanged.
    return std::string_view(it->second);
}

std::string loc_translate(const LocTable& table, std::string_view text) {
    // With "$key\n\n" the lookup sees "$key" and both line feeds are put back behind the
    // translation; left on, they would be part of the key and miss.
    std::string_view body = text;
    while (!body.empty() && body.back() == '\n') body.remove_suffix(1);
    std::string_view feeds = text.substr(body.size());
    // Keys are compared as game text: the Latin-1 bytes of what the host holds as UTF-8.
    std::string game = zcore::utf8_to_latin1(body);
    auto hit = loc_get(table, game);
    if (!hit) return std::string(text);
    std::string out(*hit);
    out.append(feeds);
    return out;
}

} // namespace zserver
