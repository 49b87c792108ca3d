#include "zcore/basedir.h"

#include "tests/support/pack_writer.h"
#include "tests/support/temp_dir.h"

#include "zcore/path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using zsupport::TempDir;

const std::vector<uint8_t>& game_pak() {
    static const auto pak = zsupport::pack_bytes({{"gfx/palette.lmp", "palette"}});
    return pak;
}

// A fake machine inside a temporary folder: a home folder, a current folder and nothing else.
struct FakeMachine {
    TempDir dir;
    zcore::DiscoveryEnv env;
    FakeMachine() {
        dir.mkdir("home");
        dir.mkdir("cwd");
        env.vars["HOME"] = (dir / "home").string();
        env.current_dir = dir / "cwd";
    }
    void install(const std::string& where) { dir.write(where + "/kx1/pak0.pak", game_pak()); }
};

TEST(BaseDir, EnvironmentVariableWinsWithoutAnyTest) {
    FakeMachine m;
    m.install("cwd");
    m.env.vars["ZORVA_BASEDIR"] = "/no/such/folder";
    EXPECT_EQ(*zcore::fs_find_base_dir(m.env), fs::path("/no/such/folder"));
}

TEST(BaseDir, CurrentFolderAndTheFoldersBelowIt) {
    struct Case {
        std::vector<std::string> pak0s; // below cwd; "=" suffix: pak0.pak with no palette
        std::optional<std::string> accepted;
    };
    const Case cases[] = {
        {{"kx1/pak0.pak"}, "."},
        {{"pak0.pak"}, "."},           // run from inside the base game folder
        {{"pak0.pak="}, std::nullopt}, // a pak0.pak that is not the game's
        {{"zorva/kx1/pak0.pak"}, "./zorva"},
        {{"games/zorva/kx1/pak0.pak"}, std::nullopt},
        {{"a/b/rerelease/kx1/pak0.pak"}, "./a/b/rerelease"},
        {{"a/b/pak0.pak"}, "./a/b"}, // depth 2 still accepts a folder that is the base game itself
        {{"b/kx1/pak0.pak", "a/kx1/pak0.pak"}, "./a"},
        {{"z/kx1/pak0.pak", "a/b/rerelease/kx1/pak0.pak"}, "./z"}, // breadth first: shallower wins
        {{"kx1/pak0.pak", "rerelease/kx1/pak0.pak"}, "./rerelease"},
        // The folder names are taken as spelled, on a disk that folds case too: these are found only
        // one level further down, as folders that hold the game themselves.
        {{"KX1/pak0.pak"}, "./KX1"},
        {{"ReRelease/kx1/pak0.pak"}, "./ReRelease"},
        {{"x/Kx1/pak0.pak", "y/kx1/pak0.pak"}, "./y"},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        FakeMachine m;
        for (const std::string& p : c.pak0s) {
            if (p.back() == '=')
                m.dir.write("cwd/" + p.substr(0, p.size() - 1), zsupport::pack_bytes({{"x", "y"}}));
            else
                m.dir.write("cwd/" + p, game_pak());
        }
        auto got = zcore::base_dir_accept(m.env, ".");
        ASSERT_EQ(got.has_value(), c.accepted.has_value()) << (c.pak0s.empty() ? "" : c.pak0s[0]);
        if (got) {
            EXPECT_EQ(fs::path(*c.accepted).lexically_normal(), got->lexically_normal()) << c.pak0s[0];
        }
    }
}

TEST(BaseDir, LinksBetweenFoldersAreSearchedOnce) {
    ZSUPPORT_SKIP_WITHOUT_LINKS();
    FakeMachine m;
    m.dir.mkdir("cwd/a/b");
    m.dir.symlink("cwd", "cwd/a/back");
    m.dir.symlink("cwd/a", "cwd/a/b/again");
    EXPECT_FALSE(zcore::base_dir_accept(m.env, "."));
    m.install("cwd/a/b/again/deep");
    EXPECT_FALSE(zcore::base_dir_accept(m.env, "."));
    m.install("cwd/c");
    EXPECT_EQ(zcore::base_dir_accept(m.env, ".")->lexically_normal(), fs::path("c"));
}

TEST(BaseDir, SteamLibraryFromTheLibraryList) {
    FakeMachine m;
    // A library folder whose name holds a backslash, as a Windows path does in the list.
    const fs::path lib = m.dir / "lib\\B";
    const fs::path other = m.dir / "libA";
    std::string vdf = "\"libraryfolders\"\r\n{\r\n\t\"0\"\r\n\t{\r\n";
    std::string doubled = lib.string();
    doubled.replace(doubled.find('\\'), 1, "\\\\");
    vdf += "\t\t\"label\"\t\t\"" + other.string() + "\"\r\n";
    vdf += "\t\t\"path\"\t\t\"" + doubled + "\"\r\n\t}\r\n}\r\n";
    m.dir.write("home/.steam/steam/steamapps/libraryfolders.vdf", vdf);
    m.dir.write("libA/steamapps/common/Zorva/kx1/pak0.pak", game_pak());
    m.dir.write("lib\\B/steamapps/common/Zorva/rerelease/kx1/pak0.pak", game_pak());

    std::vector<fs::path> candidates;
    zcore::steam_library_dirs(m.dir / "home/.steam/steam", candidates);
    EXPECT_EQ(candidates, (std::vector<fs::path>{m.dir / "home/.steam/steam/steamapps/common/Zorva/rerelease",
                                                 m.dir / "home/.steam/steam/steamapps/common/Zorva",
                                                 lib / "steamapps/common/Zorva/rerelease",
                                                 lib / "steamapps/common/Zorva"}));
    EXPECT_EQ(*zcore::fs_find_base_dir(m.env), lib / "steamapps/common/Zorva/rerelease");
}

TEST(BaseDir, StoreAndInstallFolders) {
    struct Case {
        std::string install;    // below the fake machine
        std::string var, value; // an extra variable to set
        std::string expect;     // below the fake machine, or "."
    };
    const Case cases[] = {
        {"home/GOG Games/Zorva The Harvest", "", "", "home/GOG Games/Zorva The Harvest"},
        {"home/.local/share/Steam/steamapps/common/Zorva", "", "",
         "home/.local/share/Steam/steamapps/common/Zorva"},
        {"home/.var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/common/Zorva/rerelease", "", "",
         "home/.var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/common/Zorva/rerelease"},
        {"pf/GOG Galaxy/Games/Zorva", "ProgramFiles", "pf", "pf/GOG Galaxy/Games/Zorva"},
        {"pf86/Steam/steamapps/common/Zorva", "ProgramFiles(x86)", "pf86",
         "pf86/Steam/steamapps/common/Zorva"},
        {"elsewhere/Zorva", "", "", "."},
    };
    for (const Case& c : cases) {
        FakeMachine m;
        m.install(c.install);
        if (!c.var.empty()) m.env.vars[c.var] = (m.dir / c.value).string();
        auto found = zcore::fs_find_base_dir(m.env);
        if (c.expect == ".") {
            // Nothing found is said as such, not passed off as the current folder.
            ASSERT_FALSE(found) << c.install;
            EXPECT_EQ(found.reason(), zcore::FileFailure::missing);
            EXPECT_NE(found.error().find("not found"), std::string::npos);
        } else {
            ASSERT_TRUE(found) << c.install << ": " << found.error();
            EXPECT_EQ(*found, m.dir / c.expect) << c.install;
        }
    }
}

TEST(BaseDir, UserProfileStandsInForAMissingHome) {
    FakeMachine m;
    m.env.vars.erase("HOME");
    m.env.vars["USERPROFILE"] = (m.dir / "profile").string();
    m.install("profile/Games/Zorva");
    EXPECT_EQ(*zcore::fs_find_base_dir(m.env), m.dir / "profile/Games/Zorva");
}

TEST(BaseDir, FoldersWithNonAsciiNamesAreFound) {
    // A user folder such as C:\Users\Jörg and a Steam library on a folder with such a name: the
    // environment and the library list are UTF-8 text, and the list doubles each backslash.
    FakeMachine m;
    m.env.vars.erase("HOME");
    m.env.vars["USERPROFILE"] = zcore::path_text(m.dir / "Jörg");
    m.install("Jörg/Games/Zorva");
    auto found = zcore::fs_find_base_dir(m.env);
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(*found, m.dir / "Jörg/Games/Zorva");

    FakeMachine s;
    s.env.vars["ProgramFiles(x86)"] = zcore::path_text(s.dir / "Prögramme");
    std::string library;
    for (char c : zcore::path_text(s.dir / "Spiele Bibliothek")) {
        library.push_back(c);
        if (c == '\\') library.push_back(c);
    }
    s.dir.write("Prögramme/Steam/steamapps/libraryfolders.vdf", "\t\"path\"\t\"" + library + "\"\n");
    s.install("Spiele Bibliothek/steamapps/common/Zorva");
    found = zcore::fs_find_base_dir(s.env);
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(*found, s.dir / "Spiele Bibliothek/steamapps/common/Zorva");
}

TEST(RereleaseSaves, SkippedWhileTheMakerFolderIsUnknown) {
    FakeMachine m;
    m.env.vars["USERPROFILE"] = (m.dir / "profile").string();
    m.dir.mkdir("profile/Saved Games/Maker/Zorva");
    EXPECT_TRUE(zcore::kRereleaseMakerFolder.empty());
    EXPECT_TRUE(zcore::rerelease_save_dirs(m.env).empty());
    EXPECT_TRUE(zcore::rerelease_save_dirs_for_maker(m.env, "").empty());
}

TEST(RereleaseSaves, ProtonPrefixListedOnceFromTwoSteamRoots) {
    FakeMachine m;
    m.env.vars["USERPROFILE"] = (m.dir / "profile").string();
    m.dir.mkdir("profile/Saved Games/Maker/Zorva");
    const std::string vdf = "\t\"path\"\t\"" + (m.dir / "lib").string() + "\"\n";
    m.dir.write("home/.steam/steam/steamapps/libraryfolders.vdf", vdf);
    m.dir.write("home/.local/share/Steam/steamapps/libraryfolders.vdf", vdf);
    const std::string prefix =
        "steamapps/compatdata/2310/pfx/drive_c/users/steamuser/Saved Games/Maker/Zorva";
    m.dir.mkdir("lib/" + prefix);
    m.dir.mkdir("home/.local/share/Steam/" + prefix);
    // The library of the macOS root is not searched for saves.
    m.dir.write("home/Library/Application Support/Steam/steamapps/libraryfolders.vdf",
                "\"path\" \"" + (m.dir / "maclib").string() + "\"\n");
    m.dir.mkdir("maclib/" + prefix);
    const auto dirs = zcore::rerelease_save_dirs_for_maker(m.env, "Maker");
    EXPECT_EQ(dirs,
              (std::vector<fs::path>{m.dir / "profile/Saved Games/Maker/Zorva",
                                     m.dir / "home/.local/share/Steam" / prefix, m.dir / "lib" / prefix}));
}

} // namespace
