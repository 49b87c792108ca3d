#include "zcore/catalog.h"

#include "zcore/game_text.h"

#include <fmt/format.h>

namespace zcore {
namespace {

std::string unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            ++i;
            out.push_back(s[i] == 'n' ? '\n' : s[i]);
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

std::string_view code_of(uint8_t language) {
    return language < kLangCount ? lang_table()[language].code : std::string_view("?");
}

bool has_translation(const CatalogEntry& entry, uint8_t language) {
    for (const auto& t : entry.translations)
        if (t.first == language) return true;
    return false;
}

} // namespace

CatalogParse lang_catalog_parse(std::string_view name, std::string_view text) {
    CatalogParse out;
    auto diag = [&](uint32_t line, std::string message) {
        out.diagnostics.push_back({std::string(name), line, std::move(message)});
    };
    uint32_t number = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        ++number;
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        if (trim_unicode_white_space(line).empty() || line.front() == '#') continue;
        if (line.size() >= 2 && line[0] == '@' && line[1] == ' ') {
            out.entries.push_back({unescape(line.substr(2)), {}, number});
            continue;
        }
        std::size_t blank = line.find(' ');
        std::string_view code = line.substr(0, blank);
        std::string_view translation =
            blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
        uint8_t language = lang_from_locale(code);
        if (language == kLangEnglish || language == kLangNone || code_of(language) != code) {
            diag(number, fmt::format("unknown line {}", line));
            continue;
        }
        if (out.entries.empty()) {
            diag(number, "translation before the first @ key");
            continue;
        }
        CatalogEntry& entry = out.entries.back();
        if (has_translation(entry, language)) {
            diag(number, fmt::format("second {} line for {}", code, entry.key));
            continue;
        }
        entry.translations.emplace_back(language, unescape(translation));
    }
    return out;
}

CatalogParse lang_catalog_merge(std::span<const CatalogSource> base,
                                std::span<const CatalogSource> language_files) {
    CatalogParse out;
    for (const CatalogSource& src : base) {
        CatalogParse p = lang_catalog_parse(src.name, src.text);
        for (auto& e : p.entries) out.entries.push_back(std::move(e));
        for (auto& d : p.diagnostics) out.diagnostics.push_back(std::move(d));
    }
    std::unordered_map<std::string_view, std::size_t> index;
    for (std::size_t i = 0; i < out.entries.size(); ++i) index[out.entries[i].key] = i;

    for (const CatalogSource& src : language_files) {
        CatalogParse p = lang_catalog_parse(src.name, src.text);
        for (auto& d : p.diagnostics) out.diagnostics.push_back(std::move(d));
        for (auto& entry : p.entries) {
            auto it = index.find(entry.key);
            if (it == index.end()) {
                out.diagnostics.push_back(
                    {std::string(src.name), entry.line, fmt::format("stale key {}", entry.key)});
                continue;
            }
            // The index holds views of keys in out.entries, which no longer grows here.
            CatalogEntry& target = out.entries[it->second];
            for (auto& [language, text] : entry.translations) {
                if (language != src.language || language < 6) {
                    out.diagnostics.push_back(
                        {std::string(src.name), entry.line,
                         fmt::format("{} line in the {} file", code_of(language), code_of(src.language))});
                    continue;
                }
                if (has_translation(target, language)) continue;
                target.translations.emplace_back(language, std::move(text));
            }
        }
    }
    return out;
}

CatalogParse lang_catalog_build() {
    return lang_catalog_merge(lang_builtin_base_catalogs(), lang_builtin_language_catalogs());
}

LangCatalog lang_catalog_make(const std::vector<CatalogEntry>& entries) {
    LangCatalog catalog;
    for (const CatalogEntry& entry : entries)
        for (const auto& [language, text] : entry.translations)
            if (language != kLangEnglish && language < kLangCount)
                catalog.maps[language].try_emplace(entry.key, text);
    return catalog;
}

const LangCatalog& lang_catalogs_init() {
    static const LangCatalog catalog = lang_catalog_make(lang_catalog_build().entries);
    return catalog;
}

std::optional<std::string_view> lang_lookup(uint8_t language, std::string_view key) {
    if (language == kLangEnglish || language >= kLangCount) return std::nullopt;
    const auto& map = lang_catalogs_init().maps[language];
    auto it = map.find(key);
    if (it == map.end()) return std::nullopt;
    return std::string_view(it->second);
}

} // namespace zcore
