/*
 * Turns catalog texts into tables that give the translation of an English key. walk_catalog reads
 * the format and hands lines to callbacks, and two routes build on it. lang_catalog_parse and
 * lang_catalog_merge make entries with diagnostics, which lang_catalog_make can turn into a
 * LangCatalog; lang_catalog_compile fills a LangCatalog directly, and lang_lookup reads that one.
 * In both routes the base catalogs go before the language files, since the latter add translations
 * but no keys. A LangCatalog is filled through intern and offer, then trimmed by shrink.
 */
#include "zcore/catalog.h"

#include "zcore/game_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <unordered_map>

namespace zcore {
namespace {

// The escaped character is consumed together with its backslash, so two backslashes followed by n
// give one backslash and an n, not a line break. A lone backslash at the end of the text is kept.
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

// Used for diagnostics, where a number outside the table must still print as something.
std::string_view code_of(uint8_t language) {
    return language < kLangCount ? lang_table()[language].code : std::string_view("?");
}

// The language of a code line's code: accepted only when the locale rules give a language other than
// English whose table code is the code byte for byte, which is the same as the code being one of the
// table's codes other than "en" (each code maps to its own row). Looked up by first letter: a catalog's
// lines are mostly code lines, and the locale rules are the slow way to get there.
uint8_t catalog_language(std::string_view code) {
    // Built once, on the first call. The buckets hold language numbers that are used below as row
    // indexes, so a row's number must equal its place in lang_table(), and codes must not be empty
    // because front() is read.
    static const auto by_first = [] {
        std::array<std::vector<uint8_t>, 256> out;
        for (const Language& l : lang_table())
            if (l.number != kLangEnglish) out[static_cast<unsigned char>(l.code.front())].push_back(l.number);
        return out;
    }();
    // A line that starts with a space and has text after it arrives here with an empty code, for
    // which front() would be undefined.
    if (code.empty()) return kLangNone;
    for (const uint8_t n : by_first[static_cast<unsigned char>(code.front())])
        if (lang_table()[n].code == code) return n;
    return kLangNone;
}

bool has_translation(const CatalogEntry& entry, uint8_t language) {
    for (const auto& t : entry.translations)
        if (t.first == language) return true;
    return false;
}

// One catalog text line by line, as the format reads it: `key(raw, line)` for an "@ " line,
// `translation(language, raw, line)` for an accepted code line, `complaint(line, message)` otherwise.
// Raw texts are still escaped.
template <typename Key, typename Translation, typename Complaint>
void walk_catalog(std::string_view text, Key&& key, Translation&& translation, Complaint&& complaint) {
    // Counts skipped lines too, so diagnostics carry the line number an editor shows.
    uint32_t number = 0;
    bool any_key = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        // A last line without a line feed is still read, and a final line feed does not produce an
        // extra empty line.
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        ++number;
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        if (line.empty() || line.front() == '#') continue;
        // Only a line that starts with white space can be blank; most start with '@' or a code's letter.
        const auto first = static_cast<unsigned char>(line.front());
        // Bytes from 0x80 up are let through to the full check because non-ASCII white space, such
        // as the no-break space, starts with such a byte in UTF-8.
        if ((first <= ' ' || first >= 0x80) && trim_unicode_white_space(line).empty()) continue;
        // The space is required: "@Back" or a bare "@" falls through to the code test and is
        // reported as an unknown line.
        if (line.size() >= 2 && line[0] == '@' && line[1] == ' ') {
            any_key = true;
            key(line.substr(2), number);
            continue;
        }
        // Splits at the first space only, so further spaces belong to the text. A line holding
        // just "fr" has no space and gives French an empty translation.
        std::size_t blank = line.find(' ');
        std::string_view code = line.substr(0, blank);
        std::string_view raw = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
        const uint8_t language = catalog_language(code);
        if (language == kLangNone) {
            complaint(number, fmt::format("unknown line {}", line));
            continue;
        }
        // Callbacks rely on this: a translation is passed on only after a key, so
        // lang_catalog_parse may call entries.back().
        if (!any_key) {
            complaint(number, "translation before the first @ key");
            continue;
        }
        translation(language, raw, number);
    }
}

} // namespace

CatalogParse lang_catalog_parse(std::string_view name, std::string_view text) {
    CatalogParse out;
    walk_catalog(
        text,
        [&](std::string_view raw, uint32_t line) {
            out.entries.push_back({unescape(raw), {}, line});
        },
        [&](uint8_t language, std::string_view raw, uint32_t line) {
            CatalogEntry& entry = out.entries.back();
            // Duplicates are checked within one entry only. The same key opened twice in a text
            // gives two entries, each with its own translations.
            if (has_translation(entry, language)) {
                out.diagnostics.push_back(
                    {std::string(name), line,
                     fmt::format("second {} line for {}", code_of(language), entry.key)});
                return;
            }
            entry.translations.emplace_back(language, unescape(raw));
        },
        [&](uint32_t line, std::string message) {
            out.diagnostics.push_back({std::string(name), line, std::move(message)});
        });
    return out;
}

// Base entries are all kept in order, even when a key repeats, and language files can only add
// translations to them. Diagnostics of the base texts come first, then those of each language
// file, its parse complaints ahead of its merge complaints.
CatalogParse lang_catalog_merge(std::span<const CatalogSource> base,
                                std::span<const CatalogSource> language_files) {
    CatalogParse out;
    for (const CatalogSource& src : base) {
        CatalogParse p = lang_catalog_parse(src.name, src.text);
        for (auto& e : p.entries) out.entries.push_back(std::move(e));
        for (auto& d : p.diagnostics) out.diagnostics.push_back(std::move(d));
    }
    std::unordered_map<std::string_view, std::size_t> index;
    // For a key that occurs several times the last entry stays in the index, so language files add
    // to that one. lang_catalog_make later joins the entries under one key number, where the
    // earliest translation wins.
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
                // Languages numbered below 6 are taken from base catalogs alone, so such a line is
                // refused even when it matches the file's own language. The diagnostic gives the
                // line of the "@" key, as translations carry no line of their own.
                if (language != src.language || language < 6) {
                    out.diagnostics.push_back(
                        {std::string(src.name), entry.line,
                         fmt::format("{} line in the {} file", code_of(language), code_of(src.language))});
                    continue;
                }
                // A translation already in the base entry wins, and no diagnostic is made for the
                // one dropped.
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

// Stores the view, not a copy, so the characters of a new key must outlive the tables; a temporary
// string has to go through keep() first.
uint32_t LangCatalog::intern(std::string_view key) {
    if (auto n = key_number(key)) return *n;
    // Keeps the index at most half full, so a probe always meets an empty slot and ends. With 64
    // slots the 32nd key still fits (2 * 32 = 64), and the 33rd (66) makes the index grow to 128.
    if (2 * (keys_.size() + 1) > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = std::hash<std::string_view>{}(key)&mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    keys_.push_back(key);
    slots_[at] = static_cast<uint32_t>(keys_.size());
    return static_cast<uint32_t>(keys_.size() - 1);
}

// Sizes start at 64 and double, so they stay powers of two, which the masks depend on. Keys are
// placed again without comparing, since keys_ holds no duplicates.
void LangCatalog::grow() {
    std::vector<uint32_t> slots(std::max<std::size_t>(64, 2 * slots_.size()), 0);
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        std::size_t at = std::hash<std::string_view>{}(keys_[i]) & mask;
        while (slots[at] != 0) at = (at + 1) & mask;
        slots[at] = static_cast<uint32_t>(i + 1);
    }
    slots_ = std::move(slots);
}

std::optional<uint32_t> LangCatalog::key_number(std::string_view key) const {
    // Before the first key there are no slots, and the mask computed from a size of 0 would index
    // outside the vector.
    if (slots_.empty()) return std::nullopt;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = std::hash<std::string_view>{}(key)&mask; slots_[at] != 0; at = (at + 1) & mask)
        if (keys_[slots_[at] - 1] == key) return slots_[at] - 1;
    return std::nullopt;
}

// Ignores English, numbers out of range and a key that already has a text in this language, so the
// order of calls decides which translation stays.
void LangCatalog::offer(uint8_t language, uint32_t key, std::string_view text) {
    if (language == kLangEnglish || language >= kLangCount || key >= keys_.size()) return;
    auto& table = texts_[language];
    // A language's table is allocated on its first translation and sized to the keys known by
    // then. It may therefore be shorter than keys_ later, which find() allows for.
    if (table.size() <= key) table.resize(keys_.size(), 0);
    if (table[key] != 0) return;
    translations_.push_back(text);
    // The size after the push is the place plus one: the third text stored gets 3 and is read back
    // from translations_[2].
    table[key] = static_cast<uint32_t>(translations_.size());
    ++counts_[language];
}

void LangCatalog::shrink() {
    keys_.shrink_to_fit();
    translations_.shrink_to_fit();
    for (auto& t : texts_) {
        // Brings the tables in use up to the final key count, while a language without
        // translations keeps an empty one.
        if (!t.empty()) t.resize(keys_.size(), 0);
        t.shrink_to_fit();
    }
}

std::string_view LangCatalog::keep(std::string text) {
    return owned_.emplace_back(std::move(text));
}

std::optional<std::string_view> LangCatalog::find(uint8_t language, std::string_view key) const {
    // The count test answers for a language without translations before the key is hashed. An
    // empty translation is still a result, distinct from nullopt.
    if (language == kLangEnglish || language >= kLangCount || counts_[language] == 0) return std::nullopt;
    const auto n = key_number(key);
    const auto& table = texts_[language];
    if (!n || *n >= table.size() || table[*n] == 0) return std::nullopt;
    return translations_[table[*n] - 1];
}

std::size_t LangCatalog::translation_count(uint8_t language) const {
    return language < kLangCount ? counts_[language] : 0;
}

std::size_t LangCatalog::memory_bytes() const {
    std::size_t bytes = keys_.capacity() * sizeof(std::string_view) + slots_.capacity() * sizeof(uint32_t) +
                        translations_.capacity() * sizeof(std::string_view);
    for (const auto& t : texts_) bytes += t.capacity() * sizeof(uint32_t);
    // A copy with a capacity of up to 15 is counted as stored inside the string object; a longer
    // one adds its heap block with the terminator, so a capacity of 30 adds 31 bytes.
    for (const auto& s : owned_) bytes += sizeof(std::string) + (s.capacity() > 15 ? s.capacity() + 1 : 0);
    return bytes;
}

LangCatalog lang_catalog_make(const std::vector<CatalogEntry>& entries) {
    LangCatalog catalog;
    for (const CatalogEntry& entry : entries) {
        const auto known = catalog.key_number(entry.key);
        const uint32_t key = known ? *known : catalog.intern(catalog.keep(entry.key));
        // offer() would refuse a duplicate by itself, but by then keep() would have stored a copy
        // that nothing uses.
        for (const auto& [language, text] : entry.translations)
            if (language != kLangEnglish && language < kLangCount && !catalog.find(language, entry.key))
                catalog.offer(language, key, catalog.keep(text));
    }
    catalog.shrink();
    return catalog;
}

namespace {

// The text of a raw key or translation: the raw view itself unless it holds an escape.
std::string_view unescaped_view(LangCatalog& catalog, std::string_view raw) {
    return raw.find('\\') == std::string_view::npos ? raw : catalog.keep(unescape(raw));
}

} // namespace

LangCatalog lang_catalog_compile(std::span<const CatalogSource> base, std::span<const CatalogSource> files) {
    // The merge's rules without its entries: the base catalogs add their keys and translations in order,
    // the first translation of a key into a language winning; a language file adds translations into its
    // own language (6 and up) of keys the base catalogs have, where none is there yet.
    LangCatalog catalog;
    const auto ignore = [](uint32_t, const std::string&) {};
    for (const CatalogSource& src : base) {
        // The starting 0 is not used as a key, because walk_catalog passes on no translation
        // before the first "@" line has set it.
        uint32_t key = 0;
        walk_catalog(
            src.text,
            [&](std::string_view raw, uint32_t) { key = catalog.intern(unescaped_view(catalog, raw)); },
            [&](uint8_t language, std::string_view raw, uint32_t) {
                catalog.offer(language, key, unescaped_view(catalog, raw));
            },
            ignore);
    }
    for (const CatalogSource& src : files) {
        // Empty after a key the base catalogs lack, so the translations under it are dropped until
        // the next "@" line.
        std::optional<uint32_t> key;
        walk_catalog(
            src.text,
            [&](std::string_view raw, uint32_t) {
                // The unescaped key is needed for this comparison alone, so it may be a temporary
                // and is not put in the catalog's copies.
                key = raw.find('\\') == std::string_view::npos ? catalog.key_number(raw)
                                                               : catalog.key_number(unescape(raw));
            },
            [&](uint8_t language, std::string_view raw, uint32_t) {
                if (key && language == src.language && language >= 6)
                    catalog.offer(language, *key, unescaped_view(catalog, raw));
            },
            ignore);
    }
    catalog.shrink();
    return catalog;
}

const LangCatalog& lang_catalogs_init() {
    // The embedded texts are string literals that last as long as the program, so the tables can
    // view them, and only texts with escapes are copied.
    static const LangCatalog catalog =
        lang_catalog_compile(lang_builtin_base_catalogs(), lang_builtin_language_catalogs());
    return catalog;
}

// The view returned points into the static catalog or the embedded texts, so callers may hold it
// without copying.
std::optional<std::string_view> lang_lookup(uint8_t language, std::string_view key) {
    return lang_catalogs_init().find(language, key);
}

} // namespace zcore
