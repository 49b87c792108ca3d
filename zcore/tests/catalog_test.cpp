/*
 * Tests the path of translation texts from parsing through merging to lookup. Parsing turns one
 * text into keyed entries and diagnostics, merging adds the language files' lines to the base
 * entries, and the finished catalog answers by language number and key. Small texts written in the
 * tests pin down the rules, and the direct compile is held against the route by way of merged
 * entries. The last tests run on the built-in catalogs, including their first use from several
 * threads.
 */
#include "zcore/catalog.h"

#include <fmt/format.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using namespace zcore;

// Flattens each diagnostic to "catalog:line: message", so that a whole list can be compared at
// once and a failure prints readable text.
std::vector<std::string> messages(const CatalogParse& p) {
    std::vector<std::string> out;
    for (const auto& d : p.diagnostics)
        out.push_back(d.catalog + ":" + std::to_string(d.line) + ": " + d.message);
    return out;
}

TEST(CatalogParse, EntriesAndEscapes) {
    // The literal is broken after \xbc because a hexadecimal escape takes in every hex digit that
    // follows, and the c of "ck" is one.
    auto p = lang_catalog_parse("menu.txt", "# comment\r\n\r\n  \t\n@ Back\r\nfr Retour\r\nde Zur\xc3\xbc"
                                            "ck\r\r\n"
                                            "@ Line\\none \\{} \\\\ end\\\n"
                                            "ru \xd0\x9b\\n\\x\n"
                                            "pt-BR\n");
    // front() needs a non-empty list. The streamed part is evaluated only when the check fails,
    // and then there is at least one message.
    EXPECT_TRUE(p.diagnostics.empty()) << messages(p).front();
    ASSERT_EQ(p.entries.size(), 2u);
    EXPECT_EQ(p.entries[0].key, "Back");
    EXPECT_EQ(p.entries[0].line, 4u);
    using T = std::vector<std::pair<uint8_t, std::string>>;
    EXPECT_EQ(p.entries[0].translations, (T{{1, "Retour"},
                                            {2, "Zur\xc3\xbc"
                                                "ck"}}));
    // "\n" becomes a line break, a backslash before another character gives that character, and a
    // lone backslash at the end of the line stays.
    EXPECT_EQ(p.entries[1].key, "Line\none {} \\ end\\");
    // A code with nothing after it, as in "pt-BR", is stored as an empty translation, not dropped.
    EXPECT_EQ(p.entries[1].translations, (T{{5, "\xd0\x9b\nx"}, {21, ""}}));
}

TEST(CatalogParse, Diagnostics) {
    // Codes must be spelled exactly as the table has them, so "FR" and "pt_BR" are unknown lines.
    // So is "en", since the keys themselves are the English text, and "@Back", which lacks the
    // blank after the '@'.
    struct Case {
        std::string text;
        std::vector<std::string> diags;
    } cases[] = {
        {"@ Back\nFR Retour\n", {"t:2: unknown line FR Retour"}},
        {"fr Retour\n@ Back\n", {"t:1: translation before the first @ key"}},
        {"# c\nxx Retour\n", {"t:2: unknown line xx Retour"}},
        {"@ Back\nen Back\nno Tilbake\npt_BR Voltar\n",
         {"t:2: unknown line en Back", "t:3: unknown line no Tilbake", "t:4: unknown line pt_BR Voltar"}},
        {"@ Back\nfr Retour\nfr Arriere\n", {"t:3: second fr line for Back"}},
        {"@Back\n", {"t:1: unknown line @Back"}},
        {"@ Back\r\nfr Retour\r\n", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(messages(lang_catalog_parse("t", c.text)), c.diags) << c.text;
    // The first translation wins.
    auto p = lang_catalog_parse("t", "@ Back\nfr Retour\nfr Arriere\n");
    ASSERT_EQ(p.entries.size(), 1u);
    EXPECT_EQ(p.entries[0].translations.size(), 1u);
    EXPECT_EQ(p.entries[0].translations[0].second, "Retour");
}

TEST(CatalogMerge, LanguageFilesFillTheBaseEntries) {
    CatalogSource base[] = {
        {"menu.txt", "@ Back\nfr Retour\n@ Quit\nfr Quitter\n"},
        {"ui.txt", "@ Quit\nde Beenden\n"}, // a repeated key: the index points at this later entry
    };
    // The number at the end is the file's language, the only one whose lines it may hold.
    CatalogSource files[] = {
        {"languages/pl.txt", "@ Back\npl Wstecz\n@ Gone\npl Nic\n@ Quit\npl Wyjdz\nfr Partir\n", 6},
        {"languages/ja.txt", "@ Back\nja \xe6\x88\xbb\xe3\x82\x8b\npl Inny\n", 22},
    };
    auto merged = lang_catalog_merge(base, files);
    EXPECT_EQ(messages(merged), (std::vector<std::string>{
                                    "languages/pl.txt:3: stale key Gone",
                                    "languages/pl.txt:5: fr line in the pl file",
                                    "languages/ja.txt:1: pl line in the ja file",
                                }));
    // Merging does not join repeated keys: Back, Quit from menu.txt and Quit from ui.txt remain
    // three entries.
    ASSERT_EQ(merged.entries.size(), 3u);
    using T = std::vector<std::pair<uint8_t, std::string>>;
    EXPECT_EQ(merged.entries[0].translations,
              (T{{1, "Retour"}, {6, "Wstecz"}, {22, "\xe6\x88\xbb\xe3\x82\x8b"}}));
    // The Polish text went to the later Quit entry, so this one still has French alone.
    EXPECT_EQ(merged.entries[1].translations, (T{{1, "Quitter"}}));
    EXPECT_EQ(merged.entries[2].translations, (T{{2, "Beenden"}, {6, "Wyjdz"}}));

    // First translation met for a key wins in the maps, so the earlier menu.txt entry's French stays.
    auto catalog = lang_catalog_make(merged.entries);
    EXPECT_EQ(catalog.translation_count(0), 0u);
    EXPECT_EQ(catalog.find(1, "Quit"), "Quitter");
    // German and Polish come from the second Quit entry while French comes from the first: the
    // lookup gathers all entries of a key.
    EXPECT_EQ(catalog.find(2, "Quit"), "Beenden");
    EXPECT_EQ(catalog.find(6, "Quit"), "Wyjdz");
    EXPECT_FALSE(catalog.find(6, "Gone"));
    EXPECT_FALSE(catalog.find(22, "Quit"));

    // Built straight from the texts, the tables are the same.
    auto compiled = lang_catalog_compile(base, files);
    // Keys are counted once here, so the three merged entries make two keys.
    EXPECT_EQ(compiled.key_count(), 2u);
    for (const auto& e : merged.entries)
        for (uint8_t lang = 0; lang < kLangCount; ++lang)
            EXPECT_EQ(compiled.find(lang, e.key), catalog.find(lang, e.key));
}

TEST(CatalogParse, EveryTableCodeButEnglishIsAcceptedAsItself) {
    // The parser takes a code line's code as a table code; the locale rules must agree for every row.
    for (const Language& l : lang_table()) {
        EXPECT_EQ(lang_from_locale(l.code), l.number) << l.code;
        const auto p = lang_catalog_parse("t", fmt::format("@ Back\n{} x\n", l.code));
        // Exactly one outcome is right for each row: English must bring a diagnostic, and every
        // other code must bring none.
        EXPECT_EQ(p.diagnostics.empty(), l.number != kLangEnglish) << l.code;
    }
}

TEST(CatalogCompile, EscapesEmptyTranslationsAndRepeatedLines) {
    // The first "Two" entry has no translations at all, so the lookups below must reach the second
    // one. The repeated fr lines check that the earlier text wins in both ways of building.
    CatalogSource base[] = {{"menu.txt", "@ Two\\nlines\n@ Two\\nlines\nfr Deux\\nlignes\nde\nfr Autre\n"
                                         "@ Back\nfr Retour\nfr Encore\n"}};
    CatalogSource files[] = {
        {"languages/pl.txt", "@ Back\npl Wstecz\npl Znowu\n@ Two\\nlines\npl Dwie\n", 6}};
    const auto compiled = lang_catalog_compile(base, files);
    const auto made = lang_catalog_make(lang_catalog_merge(base, files).entries);
    // The same checks run on the catalog compiled directly and on the one made from merged
    // entries, so the two cannot drift apart here.
    for (const auto* c : {&compiled, &made}) {
        EXPECT_EQ(c->find(1, "Two\nlines"), "Deux\nlignes");
        EXPECT_EQ(c->find(2, "Two\nlines"), ""); // a code without a text is an empty translation
        EXPECT_EQ(c->find(1, "Back"), "Retour");
        EXPECT_EQ(c->find(6, "Back"), "Wstecz");
        EXPECT_EQ(c->find(6, "Two\nlines"), "Dwie");
        // No line was given for this language, so nothing is found, unlike the empty text found
        // for language 2 above.
        EXPECT_FALSE(c->find(3, "Back"));
        // The built-in language files are numbered 6 to 65, so 66 lies just past the last one. The
        // lookup must answer with nothing.
        EXPECT_FALSE(c->find(66, "Back"));
    }
}

TEST(CatalogMerge, LanguageFileCannotOverrideABaseLanguage) {
    CatalogSource base[] = {{"menu.txt", "@ Back\nfr Retour\n"}};
    // The file carries number 1, the same as the fr lines of the base text. Its fr line is refused
    // even though the code matches the file's own language.
    CatalogSource files[] = {{"languages/fr.txt", "@ Back\nfr Autre\n", 1}};
    auto merged = lang_catalog_merge(base, files);
    EXPECT_EQ(messages(merged), (std::vector<std::string>{"languages/fr.txt:1: fr line in the fr file"}));
    EXPECT_EQ(merged.entries[0].translations.size(), 1u);
}

TEST(BuiltinCatalogs, ParseCleanlyAndCoverTheLanguages) {
    auto base = lang_builtin_base_catalogs();
    ASSERT_EQ(base.size(), 5u);
    const char* names[] = {"menu.txt", "tooltips.txt", "ui.txt", "hud.txt", "console.txt"};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(base[i].name, names[i]);
    auto files = lang_builtin_language_catalogs();
    ASSERT_EQ(files.size(), 60u);
    EXPECT_EQ(files.front().name, "languages/pl.txt");
    // Language files start at number 6, so the file for language n sits at index n - 6; pt-BR is
    // 21.
    EXPECT_EQ(files[21 - 6].name, "languages/pt-BR.txt");
    EXPECT_EQ(files.back().name, "languages/yue.txt");
    for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(files[i].language, i + 6);

    auto built = lang_catalog_build();
    EXPECT_TRUE(built.diagnostics.empty()) << messages(built).front();
    // A base entry that is translated at all is translated into each of the five base languages (the
    // translators deliver the five together; a key still waiting for them shows English).
    for (const auto& e : built.entries) {
        bool base_translated = false;
        for (const auto& t : e.translations) base_translated |= t.first >= 1 && t.first <= 5;
        // Entries with no text in languages 1 to 5 are passed over, even if a language file
        // translates them.
        if (!base_translated) continue;
        for (uint8_t lang = 1; lang <= 5; ++lang) {
            bool found = false;
            for (const auto& t : e.translations) found |= t.first == lang;
            EXPECT_TRUE(found) << e.key << " " << int(lang);
        }
    }
}

TEST(BuiltinCatalogs, ConcurrentFirstUseBuildsOnce) {
    std::vector<std::thread> threads;
    // Sized before the threads start, so each thread writes only its own slot and the vector never
    // moves.
    std::vector<const LangCatalog*> seen(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            // The lambda holds `i` by copy, since the loop goes on changing the original while
            // threads run.
            seen[i] = &lang_catalogs_init();
            EXPECT_EQ(lang_translate(5, "Back"), "\xd0\x9d\xd0\xb0\xd0\xb7\xd0\xb0\xd0\xb4");
        });
    // All threads must have ended before `seen` is read. Equal addresses then show that every
    // caller got the same catalog.
    for (auto& t : threads) t.join();
    for (auto* p : seen) EXPECT_EQ(p, seen[0]);
}

} // namespace
