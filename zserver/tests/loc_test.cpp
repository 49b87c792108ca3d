/*
 * Checks the parsing of localisation text, and then the loading and lookup of whole language
 * tables. Single lines go straight to the parser, while the load test writes files to a temporary
 * folder and reads them through a search path, so precedence between files shows in which value
 * survives.
 */
#include "zserver/loc.h"

#include "tests/support/temp_dir.h"
#include "zcore/lang.h"

#include <gtest/gtest.h>

using namespace zserver;

namespace {

std::unordered_map<std::string, std::string> parse(std::string_view text, bool english = false) {
    std::unordered_map<std::string, std::string> out;
    loc_parse_text(text, english, out);
    return out;
}

zcore::SearchPath folder_path(const std::filesystem::path& dir) {
    zcore::SearchPath sp{dir};
    sp.entries.push_back(zcore::SearchPathEntry{dir, 0, std::nullopt});
    return sp;
}

uint8_t language(std::string_view key) {
    for (const zcore::Language& l : zcore::lang_table())
        if (l.key == key) return l.number;
    return 0;
}

} // namespace

TEST(Localisation, FileRules) {
    struct Case {
        const char* text;
        const char* key;
        const char* value; // nullptr: no entry
    };
    // The first equals sign splits, so "a=b=c" gives "a" the value "b=c". Quotes keep their inner
    // spaces and drop what follows the closing quote; an unclosed quote loses its trailing spaces
    // like plain text.
    const Case cases[] = {
        {"  key = value  \n", "key", "value"},
        {"   // k = v\n", "k", nullptr},
        {"\xEF\xBB\xBF\xEF\xBB\xBFk=v\n", "k", "v"},
        {"k=v\r\n", "k", "v"},
        {"no equals here\n", "no equals here", nullptr},
        {"a=b=c", "a", "b=c"},
        {"=empty key", "", "empty key"},
        {"q = \"  spaced  \" trailing\n", "q", "  spaced  "},
        {"q = \"line\\nbreak\"", "q", "line\nbreak"},
        {"u = ends in break\\n", "u", "ends in break"},
        {"t = a\\tb\\\\c\\\"d", "t", "a\tb\\c\"d"},
        {"o = \"open quote to the end  ", "o", "open quote to the end"},
        {"e = \"esc \\\" quote\" rest", "e", "esc \" quote"},
        {"x = plain \"quote\" inside", "x", "plain \"quote\" inside"},
        {"z = trailing backslash\\", "z", "trailing backslash"},
    };
    for (const Case& c : cases) {
        auto m = parse(c.text);
        auto it = m.find(c.key);
        if (!c.value) {
            EXPECT_EQ(it, m.end()) << c.text;
        } else {
            ASSERT_NE(it, m.end()) << c.text;
            EXPECT_EQ(it->second, c.value) << c.text;
        }
    }
    // English text is folded to plain letters; otherwise a byte that is not valid UTF-8 becomes
    // the replacement character.
    EXPECT_EQ(parse("k = caf\xC3\xA9", true).at("k"), "cafe");
    EXPECT_EQ(parse("k = \xFF", false).at("k"), "\xEF\xBF\xBD");
}

TEST(Localisation, LoadOrderAndLookups) {
    zsupport::TempDir dir;
    dir.write("localization/loc_english.txt", "$a = english a\nb = english b\nacc = na\xC3\xAFve\n");
    dir.write("localization/loc_english_mod.txt", "b = mod b\n");
    dir.write("localization/loc_french.txt", "b = french b\nc = french c\n");
    zcore::SearchPath sp = folder_path(dir.path());

    LocTable en = loc_load(sp, zcore::kLangEnglish);
    // The key is in both English files, so this fixes which one wins.
    EXPECT_EQ(en.entries.at("b"), "mod b");
    EXPECT_EQ(en.entries.at("acc"), "naive");
    EXPECT_FALSE(en.entries.contains("c"));

    uint8_t fr_number = language("french");
    LocTable fr = loc_load(sp, fr_number);
    EXPECT_EQ(fr.language, fr_number);
    EXPECT_EQ(fr.entries.at("b"), "french b");
    // French is laid over English: a key the French file lacks keeps its English text.
    EXPECT_EQ(fr.entries.at("$a"), "english a");

    // The lookup needs the leading $ but also finds keys stored without it.
    EXPECT_EQ(loc_get(fr, "$b").value_or(""), "french b");
    EXPECT_FALSE(loc_get(fr, "b"));
    EXPECT_FALSE(loc_get(fr, "$missing"));
    // Trailing line feeds are set aside for the lookup and put back; a carriage return stays part
    // of the key, which then matches nothing and returns unchanged.
    EXPECT_EQ(loc_translate(fr, "$c\n\n"), "french c\n\n");
    EXPECT_EQ(loc_translate(fr, "$c\r\n"), "$c\r\n");
    EXPECT_EQ(loc_translate(fr, "c"), "c");
    EXPECT_EQ(loc_translate(LocTable{}, "$c"), "$c");
}
