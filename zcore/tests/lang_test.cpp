/*
 * Tests the language table and the path from a user's setting to a finished message. A name or
 * locale becomes a language number, the number and English text select a translation, and the
 * placeholders are then filled. The tr tests run these steps together, using a current language
 * that the whole process shares. Tests that change this shared state put it back, because others
 * expect English.
 */
#include "zcore/lang.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace zcore;

TEST(LangTable, RowsAreNumberedAndDistinct) {
    auto table = lang_table();
    ASSERT_EQ(table.size(), kLangCount);
    // Sets drop duplicates, so sizes equal to kLangCount at the end prove that keys and codes are
    // distinct.
    std::set<std::string_view> keys, codes;
    for (std::size_t i = 0; i < table.size(); ++i) {
        // A language number is also its row index, which the loop over rows below relies on.
        EXPECT_EQ(table[i].number, i);
        EXPECT_FALSE(table[i].native_name.empty());
        keys.insert(table[i].key);
        codes.insert(table[i].code);
        // Every key and code leads back to its own row.
        EXPECT_EQ(lang_parse(table[i].key), i) << table[i].key;
        // Regional codes must find their own row: pt-BR leads to 21, not to the 20 that plain pt
        // gives.
        EXPECT_EQ(lang_from_locale(table[i].code), i) << table[i].code;
    }
    EXPECT_EQ(keys.size(), kLangCount);
    EXPECT_EQ(codes.size(), kLangCount);
    // Fixes the numbers of selected languages, so inserting or reordering rows above them fails
    // here.
    struct Row {
        uint8_t number;
        std::string_view key, code, native;
    } rows[] = {
        {0, "english", "en", "English"},
        {1, "french", "fr",
         "Fran\xc3\xa7"
         "ais"},
        {5, "russian", "ru", "\xd0\xa0\xd1\x83\xd1\x81\xd1\x81\xd0\xba\xd0\xb8\xd0\xb9"},
        {21, "brazilian", "pt-BR", "Portugu\xc3\xaas (Brasil)"},
        {24, "schinese", "zh-CN", "\xe7\xae\x80\xe4\xbd\x93\xe4\xb8\xad\xe6\x96\x87"},
        {25, "tchinese", "zh-TW", "\xe7\xb9\x81\xe9\xab\x94\xe4\xb8\xad\xe6\x96\x87"},
        {27, "indonesian", "id", "Bahasa Indonesia"},
        {53, "persian", "fa", "\xd9\x81\xd8\xa7\xd8\xb1\xd8\xb3\xdb\x8c"},
        {65, "cantonese", "yue", "\xe5\xbb\xa3\xe6\x9d\xb1\xe8\xa9\xb1"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(table[r.number].key, r.key);
        EXPECT_EQ(table[r.number].code, r.code);
        EXPECT_EQ(table[r.number].native_name, r.native);
    }
}

TEST(LangParse, NamesNotCodes) {
    // Surrounding white space, including the no-break space C2 A0, and letter case are ignored,
    // and "farsi" is an alias of "persian". Codes are refused, and so is a name with extra
    // letters. No match gives kLangNone, since 0 already means English.
    struct Case {
        std::string text;
        uint8_t lang;
    } cases[] = {
        {"  French ", 1}, {"FRENCH", 1},           {"fr", kLangNone},       {"FARSI", 53},
        {"farsi", 53},    {"persian", 53},         {"\xc2\xa0german\t", 2}, {"", kLangNone},
        {"english", 0},   {"englishx", kLangNone}, {"cantonese", 65},
    };
    for (const auto& c : cases) EXPECT_EQ(lang_parse(c.text), c.lang) << c.text;
}

TEST(LangFromLocale, Cases) {
    // Encoding and modifier suffixes are dropped and case is ignored. For Chinese, the script
    // outranks the region: zh-Hant-CN gives 25 although CN alone would not call for it, while zh
    // without a region gives 24. An unknown or empty language part gives kLangNone.
    struct Case {
        std::string locale;
        uint8_t lang;
    } cases[] = {
        {"pt_BR.UTF-8", 21},
        {"pt_PT", 20},
        {"pt", 20},
        {"zh_TW", 25},
        {"zh-Hant-CN", 25},
        {"zh_HK", 25},
        {"zh_MO", 25},
        {"zh-yue", 65},
        {"zh_SG", 24},
        {"zh", 24},
        {"nn_NO", 15},
        {"no", 15},
        {"nb_NO", 15},
        {"iw_IL", 52},
        {"he", 52},
        {"in_ID", 27},
        {"tl_PH", 29},
        {"fil", 29},
        {"pes_IR", 53},
        {"prs", 53},
        {"yue", 65},
        {"en_US@euro", 0},
        {"DE_de.ISO-8859-1", 2},
        {" fr_CA ", 1},
        {"C", kLangNone},
        {"", kLangNone},
        {"POSIX", kLangNone},
        {"_US", kLangNone},
        {".UTF-8", kLangNone},
        {"xx_YY", kLangNone},
        {"pt-BR", 21},
    };
    for (const auto& c : cases) EXPECT_EQ(lang_from_locale(c.locale), c.lang) << c.locale;
}

TEST(LangTranslate, TrailingLineFeedsAndFallbacks) {
    // Trailing line feeds are set aside for the lookup and put back: "Back\n\n" is looked up as
    // "Back" and gives "Retour\n\n". When there is no entry the text itself comes back, so a
    // caller always has something to print.
    struct Case {
        uint8_t lang;
        std::string text, out;
    } cases[] = {
        {1, "Back", "Retour"},
        {1, "Back\n\n", "Retour\n\n"},
        {1, "Back\r\n", "Back\r\n"}, // the key still ends in CR: no entry
        {1, "No such text\n", "No such text\n"},
        {1, "", ""},
        {1, "\n", "\n"},
        {0, "Back", "Back"},
        {66, "Back", "Back"}, // past the table: no translation
        {kLangNone, "Back", "Back"},
        {200, "Back\n", "Back\n"},
        {6, "Back", "Wstecz"}, // from a language file
        {21, "Back", "Voltar"},
        {20, "Back", "Voltar"}, // Portugal's file of its own
        {1, "Back ", "Back "},  // a key is the exact text: no entry
    };
    for (const auto& c : cases)
        EXPECT_EQ(lang_translate(c.lang, c.text), c.out) << int(c.lang) << " " << c.text;
}

TEST(LangLookup, EnglishAndOutOfRangeHaveNothing) {
    EXPECT_EQ(lang_lookup(1, "Back"), std::optional<std::string_view>("Retour"));
    EXPECT_FALSE(lang_lookup(0, "Back"));
    EXPECT_FALSE(lang_lookup(66, "Back"));
    EXPECT_FALSE(lang_lookup(255, "Back"));
    // The bare lookup wants the exact key; setting line feeds aside is the work of lang_translate.
    EXPECT_FALSE(lang_lookup(1, "Back\n"));
}

TEST(LangFormat, Placeholders) {
    using A = std::vector<std::string_view>;
    // In "{0}{}{0}{}" with a and b, the two {} take a and then b, giving "aaab". In "{{{}}}" the
    // doubled braces become single ones around x. An index past the arguments, even one too large
    // for an integer, gives nothing, while malformed braces stay as written.
    struct Case {
        std::string tmpl;
        A args;
        std::string out;
    } cases[] = {
        {"Loading {}...", {"e1m1"}, "Loading e1m1..."},
        {"{1} {0}", {"a", "b"}, "b a"},
        {"{} {}", {"x"}, "x "},
        {"{{}}", {"x"}, "{}"},
        {"{a} { } {", {"x"}, "{a} { } {"},
        {"}", {}, "}"},
        {"a}b", {}, "a}b"},
        {"{2}", {"a", "b"}, ""},
        {"{0}{}{0}{}", {"a", "b"}, "aaab"}, // index placeholders do not advance the counter
        {"{99999999999999999999999}", {"a"}, ""},
        {"{1", {"a", "b"}, "{1"},
        {"{{{}}}", {"x"}, "{x}"},
        {"", {"x"}, ""},
        {"{01}", {"a", "b"}, "b"},
    };
    for (const auto& c : cases) EXPECT_EQ(lang_format(c.tmpl, c.args), c.out) << c.tmpl;
    // Translation must come before filling, because the key is the template with its braces; the
    // filled text would have no entry.
    EXPECT_EQ(lang_format(lang_translate(1, "Loading {}...\n"), {"e1m2"}), "Chargement de e1m2...\n");
}

TEST(LangTr, TranslatesIntoTheCurrentLanguageThenFills) {
    lang_set_current(1);
    struct Case {
        // The strings are stored while the table is built, so each tr call runs under French even
        // though the checks come after the reset. Passing an empty argument list still fills,
        // turning {{}} into {}, whereas passing no list leaves the template untouched.
        std::string got, want;
    } cases[] = {
        {tr("Back"), "Retour"},
        {tr("Back\n\n"), "Retour\n\n"},
        {tr("couldn't write {}: {}\n"),
         "impossible d'\u00e9crire {} : {}\n"}, // no arguments: the caller fills it
        {tr("Loading {}...\n", {"e1m2"}), "Chargement de e1m2...\n"},
        {tr("{} of {}", {"a", "b"}), "a of b"},             // no translation: the English
        {tr("{} and {} and {}", {"x"}), "x and  and "},     // more placeholders than arguments
        {tr("{{}} {}", {}), "{} "},                         // filled with nothing
        {tr(2, "Loading {}...", {"e1m1"}), "Lade e1m1..."}, // a language of its own
        {tr(kLangEnglish, "Back", {}), "Back"},
        {tr(kLangNone, "Loading {}...", {"x"}), "Loading x..."},
    };
    // Reset before the checks, so later tests don't inherit French.
    lang_set_current(kLangEnglish);
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
    EXPECT_EQ(tr("Back"), "Back");
}

TEST(LangCurrent, ProcessWideState) {
    // Holds only if earlier tests restored English.
    EXPECT_EQ(lang_current(), kLangEnglish);
    lang_set_current(5);
    EXPECT_EQ(lang_current(), 5);
    lang_set_current(kLangEnglish);
    // Flips whatever value is set and restores it afterwards, so no default is assumed. EXPECT
    // doesn't stop the test, so the restore runs even after a mismatch.
    bool before = lang_console_translate();
    lang_set_console_translate(!before);
    EXPECT_EQ(lang_console_translate(), !before);
    lang_set_console_translate(before);
}

} // namespace
