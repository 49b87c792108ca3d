// Translation catalogs: the text format, the merge of the base catalogs with the language files, and
// the process-wide lookup tables built from them once.
//
//   CatalogEntry, CatalogDiagnostic    one English key with its translations; a complaint about a line
//   lang_catalog_parse(name, text)     one catalog text into entries and diagnostics
//   CatalogSource                      a catalog text with its name (and its own language, for language
//   files) lang_catalog_merge(base, files)    the base catalogs merged with the language files
//   lang_catalog_build()               the same over the catalogs carried in the program
//   lang_builtin_*_catalogs()          the catalogs carried in the program
//   LangCatalog, lang_catalog_make     one key-to-translation map per language
//   lang_catalogs_init()               the process-wide LangCatalog, built on first use
//
// Format, line by line: blank lines and lines starting with "#" are skipped; "@ Key" opens an entry;
// "code translation" adds a translation. In keys and translations "\n" is a line break and a backslash
// before any other character stands for that character.
#pragma once

#include "zcore/lang.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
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

struct CatalogKeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct LangCatalog {
    using Map = std::unordered_map<std::string, std::string, CatalogKeyHash, std::equal_to<>>;
    std::array<Map, kLangCount> maps; // maps[0] (English) stays empty
};

// Builds the maps from merged entries; the first translation met for a key wins.
LangCatalog lang_catalog_make(const std::vector<CatalogEntry>& entries);

// The process-wide catalog: built once from lang_catalog_build() by the first caller (concurrent first
// callers wait for that one construction), then read without locks. Diagnostics are dropped.
const LangCatalog& lang_catalogs_init();

} // namespace zcore
