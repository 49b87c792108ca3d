// Translation catalogs: the text format, the merge of the base catalogs with the language files, and
// the process-wide lookup tables built from them once.
//
//   CatalogEntry, CatalogDiagnostic    one English key with its translations; a complaint about a line
//   lang_catalog_parse(name, text)     one catalog text into entries and diagnostics
//   CatalogSource                      a catalog text with its name (and its own language, for language
//   files) lang_catalog_merge(base, files)    the base catalogs merged with the language files
//   lang_catalog_build()               the same over the catalogs carried in the program
//   lang_builtin_*_catalogs()          the catalogs carried in the program
//   LangCatalog                        the lookup tables: each key once, and per language its translations
//   lang_catalog_make(entries)         the tables of merged entries (owning copies of their texts)
//   lang_catalog_compile(base, files)  the same tables straight from catalog texts, viewing them
//   lang_catalogs_init()               the process-wide LangCatalog, built on first use
//
// Format, line by line: blank lines and lines starting with "#" are skipped; "@ Key" opens an entry;
// "code translation" adds a translation. In keys and translations "\n" is a line break and a backslash
// before any other character stands for that character.
#pragma once

#include "zcore/lang.h"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zcore {

struct CatalogEntry {
    std::string key;
    std::vector<std::pair<uint8_t, std::string>> translations; // (language number, text) in file order
    uint32_t line = 0;                                         // of the "@" line
};

struct CatalogDiagnostic {
    std::string catalog;
    uint32_t line = 0;
    std::string message;
};

struct CatalogParse {
    std::vector<CatalogEntry> entries;
    std::vector<CatalogDiagnostic> diagnostics;
};

CatalogParse lang_catalog_parse(std::string_view name, std::string_view text);

struct CatalogSource {
    std::string_view name;
    std::string_view text;
    uint8_t language = kLangNone; // a language file's own language; kLangNone for a base catalog
};

CatalogParse lang_catalog_merge(std::span<const CatalogSource> base,
                                std::span<const CatalogSource> language_files);

// The five base catalogs, in the order "menu.txt", "tooltips.txt", "ui.txt", "hud.txt", "console.txt".
std::span<const CatalogSource> lang_builtin_base_catalogs();
// One file per language numbered 6 to 65, in order, named "languages/<code>.txt".
std::span<const CatalogSource> lang_builtin_language_catalogs();

CatalogParse lang_catalog_build();

// The lookup tables. The keys are held once, in one open-addressing index; each language has a table of
// translations by key number. Texts are views: into the catalog texts for lang_catalog_compile (which
// must outlive the tables, as the embedded catalogs do), into the tables' own copies otherwise, and into
// unescaped copies where a text held escapes. A language's translation is the first one met.
class LangCatalog {
public:
    std::optional<std::string_view> find(uint8_t language, std::string_view key) const;
    std::size_t key_count() const { return keys_.size(); }
    std::size_t translation_count(uint8_t language) const;
    // The bytes the tables allocate (the index, the per-language tables and the copies), not counting
    // the catalog texts they view.
    std::size_t memory_bytes() const;

    // Building: the number of a key, added when new; a translation, kept unless the key already has one.
    uint32_t intern(std::string_view key);
    std::optional<uint32_t> key_number(std::string_view key) const;
    void offer(uint8_t language, uint32_t key, std::string_view text);
    std::string_view keep(std::string text);
    void shrink(); // once built: gives back what growing left over

private:
    void grow();
    std::vector<std::string_view> keys_;
    std::vector<uint32_t> slots_; // key number + 1; 0 is an empty slot
    std::vector<std::string_view> translations_;
    // Per language, by key number: 0 for none, else the translation's place in translations_ plus one
    // (four bytes a key, so that a language with few translations costs little).
    std::array<std::vector<uint32_t>, kLangCount> texts_;
    std::array<std::size_t, kLangCount> counts_{};
    std::deque<std::string> owned_; // a deque keeps the copies where they are as it grows
};

// Builds the tables from merged entries; the first translation met for a key wins.
LangCatalog lang_catalog_make(const std::vector<CatalogEntry>& entries);

// The tables lang_catalog_make(lang_catalog_merge(base, files).entries) gives, built without the entries
// (the one-time construction of the carried catalogs, about 6 MB of text). Diagnostics are not made.
LangCatalog lang_catalog_compile(std::span<const CatalogSource> base, std::span<const CatalogSource> files);

// The process-wide catalog: built once from lang_catalog_build() by the first caller (concurrent first
// callers wait for that one construction), then read without locks. Diagnostics are dropped.
const LangCatalog& lang_catalogs_init();

} // namespace zcore
