#include "zcore/platform.h"

#include "zcore/fs.h"
#include "zcore/path.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
// windows.h names its own SearchPath function through a macro.
#undef SearchPath
#endif

namespace {

TEST(Platform, BuildTarget) {
#if defined(_WIN32)
    EXPECT_EQ(zcore::platform_os(), "windows");
#elif defined(__linux__)
    EXPECT_EQ(zcore::platform_os(), "linux");
#endif
#if defined(__x86_64__) || defined(_M_X64)
    EXPECT_EQ(zcore::platform_arch(), "x86_64");
#endif
}

TEST(Platform, WideTextRoundTrips) {
    const std::string cases[] = {"", "plain", "Jörg", "\xE2\x82\xAC 5", "\xF0\x9F\x8E\xAE game", "日本語"};
    for (const std::string& text : cases) {
        const std::wstring wide = zcore::wide_from_utf8(text);
        EXPECT_EQ(zcore::utf8_from_wide(wide), text);
        EXPECT_EQ(zcore::path_text(zcore::path_from_text(text)), text);
    }
    // The character outside the basic plane is a surrogate pair where wide characters are 16 bits.
    EXPECT_EQ(zcore::wide_from_utf8("\xF0\x9F\x8E\xAE").size(), sizeof(wchar_t) == 2 ? 2u : 1u);
}

TEST(Platform, BrokenTextBecomesReplacementCharacters) {
    EXPECT_EQ(zcore::utf8_from_wide(zcore::wide_from_utf8("a\xFF"
                                                          "b")),
              "a\uFFFDb");
    EXPECT_EQ(zcore::utf8_from_wide(zcore::wide_from_utf8("\xC3")), "\uFFFD");
    // A lone surrogate (a name Windows allows) has no UTF-8 form.
    const std::wstring lone{L'x', static_cast<wchar_t>(0xD800), L'y'};
    EXPECT_EQ(zcore::utf8_from_wide(lone), "x\uFFFDy");
}

TEST(Platform, EnvironmentIsUtf8) {
#ifdef _WIN32
    ASSERT_EQ(_wputenv_s(L"ZORVA_TEST_ENV", zcore::wide_from_utf8("C:\\Users\\Jörg").c_str()), 0);
#else
    ASSERT_EQ(setenv("ZORVA_TEST_ENV", "C:\\Users\\Jörg", 1), 0);
#endif
    EXPECT_EQ(zcore::env_get("ZORVA_TEST_ENV"), "C:\\Users\\Jörg");
    EXPECT_FALSE(zcore::env_get("ZORVA_TEST_ENV_NEVER_SET"));
}

// Names beyond ASCII reach the disk as written, on Windows too, where a path made from narrow text takes
// every byte of UTF-8 for a character of its own.
TEST(Platform, PathsFromUtf8TextNameTheRightFiles) {
    zsupport::TempDir dir;
    dir.write("Zörva/kx1/maps/é1m1.bsp", "map");
    dir.mkdir("Zörva/Mörder");
    zcore::SearchPath sp(dir / "Zörva");
    ASSERT_TRUE(zcore::fs_add_game_dir(sp, "kx1"));
    ASSERT_TRUE(zcore::fs_add_game_dir(sp, "Mörder"));
    auto map = zcore::fs_load_file(sp, "maps/é1m1.bsp");
    ASSERT_TRUE(map) << map.error();
    EXPECT_EQ(std::string(map->begin(), map->end()), "map");

    auto joined = zcore::user_path_join(dir / "Zörva", "日本語/shot é.png");
    ASSERT_TRUE(joined) << joined.error();
    EXPECT_EQ(*joined, dir / "Zörva/日本語/shot é.png");
    const std::string png = "png";
    ASSERT_TRUE(
        zcore::write_file_mkdirs(*joined, std::span(reinterpret_cast<const uint8_t*>(png.data()), 3)));
    EXPECT_EQ(dir.read("Zörva/日本語/shot é.png"), "png");
    EXPECT_EQ(zcore::path_from_text(zcore::path_text(*joined)), *joined);
}

TEST(Platform, ProcessArgumentsAreUtf8) {
#ifdef _WIN32
    // The command line as Windows keeps it, in UTF-16, split by the C runtime's rules.
    struct Case {
        std::string line;
        std::vector<std::string> args;
    } cases[] = {
        {"zorva.exe", {}},
        {"zorva.exe -basedir \"C:\\Spiele\\Zörva\" -game mod",
         {"-basedir", "C:\\Spiele\\Zörva", "-game", "mod"}},
        {"\"C:\\Program Files\\Zorva\\zorva.exe\" -userdir D:\\日本語 +map start",
         {"-userdir", "D:\\日本語", "+map", "start"}},
        {"zorva.exe +say \"\xF0\x9F\x8E\xAE game\" \"a\\\\\" \"\"",
         {"+say", "\xF0\x9F\x8E\xAE game", "a\\", ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zcore::args_from_command_line(zcore::wide_from_utf8(c.line)), c.args) << c.line;
    EXPECT_TRUE(zcore::args_from_command_line(L"").empty());
    // The running program's own arguments come from its UTF-16 line, whatever argv holds.
    char name[] = "ignored";
    char* argv[] = {name, name, nullptr};
    EXPECT_EQ(zcore::process_args(2, argv), zcore::args_from_command_line(GetCommandLineW()));
#else
    // The bytes the system gave, program name dropped; a name that is not UTF-8 is still a name here.
    char prog[] = "zorva", a[] = "-basedir", b[] = "/games/Zörva", c[] = "/odd/\xFF";
    char* argv[] = {prog, a, b, c, nullptr};
    EXPECT_EQ(zcore::process_args(4, argv),
              (std::vector<std::string>{"-basedir", "/games/Zörva", "/odd/\xFF"}));
    EXPECT_TRUE(zcore::process_args(1, argv).empty());
#endif
}

} // namespace
