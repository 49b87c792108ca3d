/*
 * Checks which file names are accepted, both those that game data asks for and those that are
 * created for the user. The checks build on shared ideas: no way out of the base folder, no
 * control bytes, and no name that Windows would take for a device or silently change. They differ
 * in strictness: game paths may have folders, a game folder or file name is a single part, and a
 * joined user path must also avoid characters Windows cannot create. Most tests are tables of a
 * name and its expected result, so a new rule usually needs one row for a refusal and one for the
 * nearest name that stays allowed.
 */
#include "zcore/path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

using zcore::game_path_check;

// An accepted path comes back with forward slashes and its case and "./" unchanged. ".." is
// refused anywhere, even inside "a..b". Device names are matched without case on the part up to
// its first dot, with blanks before that dot ignored, so "nul.tar.gz" and "con .txt" are refused.
// Only the digits 1 to 9 make a device of com and lpt, so "com0" and "com10" pass. A part may
// start with a blank or a dot but not end with one.
TEST(GamePathCheck, AcceptsAndNormalisesOrRefuses) {
    struct Case {
        // A std::string with an explicit length, because a C string would end at the zero byte
        // that one case contains.
        std::string in;
        std::optional<std::string> out;
    };
    const Case cases[] = {
        {"maps/e1m1.bsp", "maps/e1m1.bsp"},
        {"maps\\e1m1.bsp", "maps/e1m1.bsp"},
        {"Sound/Misc/menu1.wav", "Sound/Misc/menu1.wav"},
        {"./maps/x.bsp", "./maps/x.bsp"},
        {"maps/../x.bsp", std::nullopt},
        {"a..b", std::nullopt},
        {"..", std::nullopt},
        {"/maps/e1m1.bsp", std::nullopt},
        {"\\maps\\e1m1.bsp", std::nullopt},
        {"\\\\server\\share\\x", std::nullopt},
        {"C:/Windows/win.ini", std::nullopt},
        {"c:maps", std::nullopt},
        {"maps/e1m1\n.bsp", std::nullopt},
        {std::string("maps/\x01x", 7), std::nullopt},
        {std::string("maps/x\0y", 8), std::nullopt},
        {"maps/x\x7f", std::nullopt},
        {"", std::nullopt},
        // What Windows would not open as the plain file it names.
        {"maps/e1m1.bsp:stream", std::nullopt},
        {"maps:x/e1m1.bsp", std::nullopt},
        {"sound/con", std::nullopt},
        {"sound/CON.wav", std::nullopt},
        {"nul.tar.gz", std::nullopt},
        {"Aux/x.txt", std::nullopt},
        {"prn", std::nullopt},
        {"gfx/com1.lmp", std::nullopt},
        {"gfx/LPT9", std::nullopt},
        {"gfx/con .txt", std::nullopt},
        {"maps/e1m1.bsp.", std::nullopt},
        {"maps./e1m1.bsp", std::nullopt},
        {"maps/e1m1.bsp ", std::nullopt},
        {"maps /e1m1.bsp", std::nullopt},
        {"gfx/console.lmp", "gfx/console.lmp"},
        {"gfx/com0.lmp", "gfx/com0.lmp"},
        {"gfx/com10.lmp", "gfx/com10.lmp"},
        {"gfx/lpt.lmp", "gfx/lpt.lmp"},
        {"sound/nul_1.wav", "sound/nul_1.wav"},
        {"maps/ e1m1.bsp", "maps/ e1m1.bsp"},
        {"maps/.hidden", "maps/.hidden"},
    };
    for (const Case& c : cases) EXPECT_EQ(game_path_check(c.in), c.out) << c.in;
}

// Looser than a game path in one point: ".." is refused as the whole name, but "..mod" is an
// ordinary folder name. Separators, colons, control bytes, device names and a trailing dot or
// blank are refused.
TEST(GameDirName, OnlyOnePlainFolderName) {
    struct Case {
        const char* name;
        bool ok;
    };
    const Case cases[] = {
        {"kx1", true},    {"hipnotic", true}, {"my mod", true}, {"a.b", true},    {"", false},
        {".", false},     {"..", false},      {"a/b", false},   {"a\\b", false},  {"/abs", false},
        {"C:", false},    {"C:mod", false},   {"..mod", true},  {"mod\t", false}, {"mod:x", false},
        {"con", false},   {"NUL.mod", false}, {"com7", false},  {"mod.", false},  {"mod ", false},
        {"conmod", true}, {"lpt0", true},
    };
    for (const Case& c : cases) EXPECT_EQ(zcore::game_dir_name_ok(c.name), c.ok) << c.name;
}

// Unlike the game path check, this drops a leading "./" from the result. "saves/../../x" is
// refused for its ".." and not resolved first, and "." is refused because it names no file. A base
// with or without a trailing slash gives the same path.
TEST(UserPathJoin, StaysUnderItsBase) {
    struct Case {
        const char* base;
        const char* name;
        const char* joined; // nullptr: refused
    };
    const Case cases[] = {
        {"/home/p/.zorva", "config.cfg", "/home/p/.zorva/config.cfg"},
        {"/home/p/.zorva", "saves/s0.sav", "/home/p/.zorva/saves/s0.sav"},
        {"/home/p/.zorva", "saves\\s1.sav", "/home/p/.zorva/saves/s1.sav"},
        {"/home/p/.zorva/", "demo.dem", "/home/p/.zorva/demo.dem"},
        {"/home/p/.zorva", "./shots/a.png", "/home/p/.zorva/shots/a.png"},
        {"rel/dir", "x.cfg", "rel/dir/x.cfg"},
        {"/home/p/.zorva", "../.bashrc", nullptr},
        {"/home/p/.zorva", "saves/../../x", nullptr},
        {"/home/p/.zorva", "..", nullptr},
        {"/home/p/.zorva", "/etc/passwd", nullptr},
        {"/home/p/.zorva", "\\etc\\passwd", nullptr},
        {"/home/p/.zorva", "C:/x.cfg", nullptr},
        {"/home/p/.zorva", "", nullptr},
        {"/home/p/.zorva", ".", nullptr},
        {"/home/p/.zorva", "a\nb", nullptr},
        {"/home/p/.zorva", "shot.png:hidden", nullptr},
        {"/home/p/.zorva", "saves/a:b/s0.sav", nullptr},
        {"/home/p/.zorva", "con", nullptr},
        {"/home/p/.zorva", "saves/Nul.sav", nullptr},
        {"/home/p/.zorva", "aux/x.cfg", nullptr},
        {"/home/p/.zorva", "prn.txt", nullptr},
        {"/home/p/.zorva", "COM3.dem", nullptr},
        {"/home/p/.zorva", "lpt1", nullptr},
        {"/home/p/.zorva", "config.cfg.", nullptr},
        {"/home/p/.zorva", "config.cfg ", nullptr},
        {"/home/p/.zorva", "saves. /s0.sav", nullptr},
        {"/home/p/.zorva", "console.cfg", "/home/p/.zorva/console.cfg"},
        {"/home/p/.zorva", "saves/my save.sav", "/home/p/.zorva/saves/my save.sav"},
        // What Windows refuses in any name is refused here too, so a name behaves the same on both.
        {"/home/p/.zorva", "shot?.png", nullptr},
        {"/home/p/.zorva", "saves/a*b.sav", nullptr},
        {"/home/p/.zorva", "a<b", nullptr},
        {"/home/p/.zorva", "a>b", nullptr},
        {"/home/p/.zorva", "say \"hi\".dem", nullptr},
        {"/home/p/.zorva", "x|y", nullptr},
        {"/home/p/.zorva", "tab\there", nullptr},
        {"/home/p/.zorva", "a/b", "/home/p/.zorva/a/b"},
        // No base: the name stays relative, for the current directory, under the same rules.
        {"", "prof.json", "prof.json"},
        {"", "out/prof.json", "out/prof.json"},
        {"", "../prof.json", nullptr},
        {"", "nul", nullptr},
    };
    for (const Case& c : cases) {
        auto r = zcore::user_path_join(c.base, c.name);
        if (c.joined) {
            ASSERT_TRUE(r) << c.name << ": " << r.error();
            // The generic form has forward slashes on Windows too, so one table serves both
            // systems.
            EXPECT_EQ(r->generic_string(), c.joined) << c.name;
        } else {
            ASSERT_FALSE(r) << c.name << " gave " << r->string();
            // The caller needs a text to show, so a refusal without a reason counts as a failure.
            EXPECT_FALSE(r.error().empty());
        }
    }
}

// Takes a single name, so both separators are refused even where the path would stay inside its
// folder. A drive or stream colon, a device name and a trailing dot or blank are refused on every
// system, so that a file made on one can be copied to another.
TEST(FileNameCheck, OneNameThatEverySystemCreatesAsItReads) {
    struct Case {
        std::string name;
        bool ok;
    } cases[] = {
        {"shot", true},
        {"shot.png", true},
        {"config.cfg", true}, // a plain name; what a caller lets it replace is the caller's rule
        {"my shot 2.png", true},
        {".hidden", true},
        {"caf\xc3\xa9.png", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../x", false},
        {"a/b", false},
        {"a\\b", false},
        {"/abs", false},
        {"C:x", false},
        {"c:", false},
        {"x:stream", false},
        {"con", false},
        {"CON.png", false},
        {"nul.tar.gz", false},
        {"aux", false},
        {"prn.txt", false},
        {"com1", false},
        {"lpt9.png", false},
        {"com0", true},
        {"console", true},
        {"shot.", false},
        {"shot ", false},
        {"a<b", false},
        {"a>b", false},
        {"a\"b", false},
        {"a|b", false},
        {"a?b", false},
        {"a*b", false},
        {"a\nb", false},
        {"a\x1f", false},
        {"a\x7f", false},
        {std::string("a\0b", 3), false},
    };
    for (const Case& c : cases) {
        auto r = zcore::file_name_check(c.name);
        EXPECT_EQ(r.ok(), c.ok) << c.name;
        if (!r) {
            // The message may quote the refused name, including its control bytes. The bytes are
            // compared as unsigned, since a plain char could make UTF-8 bytes negative and fail
            // them wrongly.
            EXPECT_FALSE(r.error().empty()) << c.name;
            // A refusal never carries control bytes into the console.
            for (char ch : r.error()) EXPECT_GE(static_cast<unsigned char>(ch), 0x20u) << c.name;
        }
    }
}

// Looks at characters alone. Colons, separators, device names and outer blanks pass here, so a
// caller that must refuse those needs another check as well.
TEST(CreatedNameChars, RefusesWhatNoSystemTakes) {
    for (const char* bad : {"<", ">", "\"", "|", "?", "*", "\x01", "\x1f", "\x7f", "a\tb"})
        EXPECT_FALSE(zcore::created_name_chars_ok(bad)) << bad;
    for (const char* good : {"shot.png", "a:b", "a/b\\c", "con", "caf\xc3\xa9", " x "})
        EXPECT_TRUE(zcore::created_name_chars_ok(good)) << good;
}

// The flag matters for absolute paths: with it they are returned as typed, even with ".." inside,
// and without it they are refused. Relative names go under the base either way and may not climb
// out. "C:x.png" is refused in both cases, since it is relative to a drive's current folder. An
// absolute path is still refused for characters that cannot be created, in its folders too, and
// for a trailing slash, which leaves no file name.
TEST(CommandFilePath, TheUsersOwnAbsolutePathsStayTheRestStayUnderTheBase) {
    const std::filesystem::path base = "/tmp/zorva_user/kx1";
#ifdef _WIN32
    const std::string abs = "C:/tmp"; // "/tmp" alone is not absolute there
#else
    const std::string abs = "/tmp";
#endif
    struct Case {
        std::string name;
        bool users_own;
        std::optional<std::string> path; // absent: refused
    } cases[] = {
        {"demos/run1.dem", false, "/tmp/zorva_user/kx1/demos/run1.dem"},
        {"demos/run1.dem", true, "/tmp/zorva_user/kx1/demos/run1.dem"},
        {"a\\b.dem", false, "/tmp/zorva_user/kx1/a/b.dem"},
        {abs + "/prof.json", true, abs + "/prof.json"},
        {abs + "/../tmp/prof.json", true, abs + "/../tmp/prof.json"},
        {abs + "/prof.json", false, std::nullopt},
        {"/etc/passwd", false, std::nullopt},
        {"../x.dem", false, std::nullopt},
        {"../x.dem", true, std::nullopt},
        {"a/../../x", true, std::nullopt},
        {"dir/..", false, std::nullopt},
        {"C:x.png", false, std::nullopt},
        {"C:x.png", true, std::nullopt},
        {"con", true, std::nullopt},
        {abs + "/shot?.png", true, std::nullopt},
        {abs + "/a|b/x.png", true, std::nullopt},
        {abs + "/a\nb.png", true, std::nullopt},
        {abs + "/", true, std::nullopt},
    };
    for (const Case& c : cases) {
        auto r = zcore::command_file_path(base, c.name, c.users_own);
        if (c.path) {
            ASSERT_TRUE(r) << c.name << ": " << r.error();
            EXPECT_EQ(r->generic_string(), *c.path) << c.name;
        } else {
            // The path is read here only when the expectation has failed, that is, when there is
            // one to print.
            EXPECT_FALSE(r) << c.name << " gave " << r->string();
        }
    }
}

// Folding must leave bytes above 0x7F alone: changing single bytes of a UTF-8 character would give
// another character or broken text.
TEST(AsciiCase, FoldsOnlyAsciiLetters) {
    EXPECT_EQ(zcore::ascii_lower("MAPS/E1M1.BSP\xC3\x89"), "maps/e1m1.bsp\xC3\x89");
    EXPECT_TRUE(zcore::ascii_iequals("Maps/E1M1.bsp", "maps/e1m1.BSP"));
    EXPECT_FALSE(zcore::ascii_iequals("maps", "map"));
    EXPECT_FALSE(zcore::ascii_iequals("\xC3\x89", "\xC3\xA9"));
}

// The path is scanned in blocks, so a rule that looks at two neighbouring characters has to carry
// its state from one block to the next. The cases put the deciding characters on either side of a
// boundary, in a later block, or at the very end.
TEST(GamePathCheck, LongNamesAreCheckedAcrossEveryBlock) {
    // Fifteen letters put the next character at index 15, the last of a 16-byte block. In the
    // "..b" case the dots are at 15 and 16, so neither block holds the pair by itself.
    const std::string a15(15, 'a');
    const std::string x40(40, 'x');
    struct Case {
        std::string in;
        bool ok;
    } cases[] = {
        {a15 + "..b", false},              // ".." across the first block's end
        {a15 + "./b", false},              // a part ending in a dot, its separator in the next block
        {a15 + "a/" + a15 + "b:c", false}, // ':' in the second block
        {x40 + "/con.txt", false},         // a device name in the third block
        {x40 + "/CON", false},             // ... at the very end
        {std::string(20, 'a') + "\x01" + "b", false}, // a control byte past the first block
        {x40 + "/" + x40 + "/file.bsp", true},
        {a15 + "a", true},
        {a15 + "a/", true},
        {std::string(16, '.').replace(1, 1, "x"), false},
    };
    for (const Case& c : cases) {
        // The yes-or-no form and the normalising form must agree on every name.
        EXPECT_EQ(zcore::game_path_ok(c.in), c.ok) << c.in;
        EXPECT_EQ(game_path_check(c.in).has_value(), c.ok) << c.in;
    }
}

// A path can be allowed and still not be plain: empty parts, "." parts and a trailing separator
// clear plain_parts. A name that merely starts with a dot is a plain part.
TEST(GamePathScan, SaysWhetherEveryPartIsAName) {
    struct Case {
        const char* in;
        bool ok, plain;
    } cases[] = {
        {"maps/e1m1.bsp", true, true}, {"a//b", true, false},  {"./a", true, false},
        {"a/./b", true, false},        {"a/", true, false},    {"a\\.", true, false},
        {"a/.hidden", true, true},     {"../a", false, false},
    };
    for (const Case& c : cases) {
        const zcore::GamePathScan scan = zcore::game_path_scan(c.in);
        EXPECT_EQ(scan.ok, c.ok) << c.in;
        // For a refused path plain_parts is left unchecked, so callers should look at ok first.
        if (c.ok) {
            EXPECT_EQ(scan.plain_parts, c.plain) << c.in;
        }
    }
}

} // namespace
