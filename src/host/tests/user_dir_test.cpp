/*
 * Tests where the user's data directory lies, how it is moved, and which paths below it may be
 * used. The environment comes from a table, and the overrides object carries the roots from the
 * command line and from the redirect file, so no test depends on the machine's real settings. The
 * copy tests prepare for the move, which resolves the old directory, copies it if asked, changes
 * the roots and writes or removes the redirect file in the default directory. A second startup
 * then shows that the file alone leads back to the new place.
 */
#include "src/host/user_dir.h"
#include "zcore/path.h"

#include "tests/support/temp_dir.h"
#include "tests/support/zorva_host/host_doubles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace zorva::host;
using zsupport::EnvTable;
using zsupport::TempDir;

// "$T" in a case stands for the test's temporary folder.
std::string expand(const std::string& text, const fs::path& t) {
    std::string out = text;
    // Each search begins again at the start of the text, so the loop ends only because the
    // temporary path holds no "$T" of its own.
    for (size_t at; (at = out.find("$T")) != std::string::npos;) out.replace(at, 2, t.string());
    return out;
}

// The order is -userdir, then the redirect file, then XDG_DATA_HOME, HOME and APPDATA, and last
// the current directory. Empty values count as unset. The program folder is added to the root that
// wins unless the root already ends in it, compared without regard to case, so
// "$T/data/Zorva-Source-Port" stays as it is.
TEST(UserDir, ResolvesFromEnvironmentOptionAndRedirectFile) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        std::optional<std::string> userdir;
        std::optional<std::string> redirect; // content of userdata.path in the default directory
        std::string expected;
    };
    const Case cases[] = {
        {"empty XDG_DATA_HOME falls through to HOME",
         {{"XDG_DATA_HOME", ""}, {"HOME", "$T/home"}},
         {},
         {},
         "$T/home/.local/share/zorva-source-port"},
        {"XDG_DATA_HOME gets the program folder",
         {{"XDG_DATA_HOME", "$T/data"}},
         {},
         {},
         "$T/data/zorva-source-port"},
        {"a folder already named for the program is kept",
         {{"XDG_DATA_HOME", "$T/data/Zorva-Source-Port"}},
         {},
         {},
         "$T/data/Zorva-Source-Port"},
        {"HOME before APPDATA",
         {{"HOME", "$T/h"}, {"APPDATA", "$T/a"}},
         {},
         {},
         "$T/h/.local/share/zorva-source-port"},
        {"APPDATA last", {{"HOME", ""}, {"APPDATA", "$T/a"}}, {}, {}, "$T/a/zorva-source-port"},
        {"nothing set", {}, {}, {}, "./zorva-source-port"},
        {"-userdir root", {{"XDG_DATA_HOME", "$T/x"}}, "/games", {}, "/games/zorva-source-port"},
        {"-userdir with the program folder",
         {{"XDG_DATA_HOME", "$T/x"}},
         "/games/zorva-source-port",
         {},
         "/games/zorva-source-port"},
        {"bare program folder stays as it is",
         {{"XDG_DATA_HOME", "$T/x"}},
         "zorva-source-port",
         {},
         "zorva-source-port"},
        {"empty -userdir is no override", {{"XDG_DATA_HOME", "$T/x"}}, "", {}, "$T/x/zorva-source-port"},
        {"first non-blank line of userdata.path",
         {{"XDG_DATA_HOME", "$T/x"}},
         {},
         "\n   \n  $T/redirect  \r\n/ignored\n",
         "$T/redirect/zorva-source-port"},
        {"blank userdata.path is ignored",
         {{"XDG_DATA_HOME", "$T/x"}},
         {},
         " \n\t\n",
         "$T/x/zorva-source-port"},
        {"-userdir wins over userdata.path",
         {{"XDG_DATA_HOME", "$T/x"}},
         "/games",
         "$T/redirect\n",
         "/games/zorva-source-port"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir t;
        std::map<std::string, std::string> env;
        for (const auto& [k, v] : c.env) env[k] = expand(v, t.path());
        const EnvTable table(env);
        if (c.redirect) {
            // The redirect file is looked for in the default directory, which comes from the
            // environment alone, so a -userdir in the same row does not move it.
            const fs::path file = user_dir_default(table.lookup()) / "userdata.path";
            fs::create_directories(file.parent_path());
            // The helper takes a path below the temporary folder, so the absolute path is made
            // relative first.
            t.write(fs::relative(file, t.path()).string(), expand(*c.redirect, t.path()));
        }
        UserDirOverrides ov;
        std::optional<std::string> userdir = c.userdir;
        // A missing option goes in as nullopt and an empty one as an empty text; the table expects
        // both to leave the default in force.
        user_dir_startup(ov, userdir ? std::optional<std::string_view>(*userdir) : std::nullopt,
                         table.lookup());
        EXPECT_EQ(user_dir(ov, table.lookup()), fs::path(expand(c.expected, t.path())));
        if (c.redirect && c.userdir && !c.userdir->empty()) {
            // The redirect file is still read while -userdir is in force.
            EXPECT_EQ(ov.file_root(), fs::path(expand("$T/redirect", t.path())));
        }
    }
}

// Environment values are UTF-8; a profile folder beyond ASCII names the same folder on Windows too.
TEST(UserDir, ProfileFoldersBeyondAsciiKeepTheirNames) {
    for (const char* var : {"XDG_DATA_HOME", "APPDATA"}) {
        const EnvTable table{{var, "C:/Users/Jörg/日本語"}};
        EXPECT_EQ(platform_data_dir(table.lookup()), zcore::path_from_text("C:/Users/Jörg/日本語")) << var;
    }
    // Only HOME gets ".local/share" added; the other two variables name the data folder directly.
    const EnvTable home{{"HOME", "/home/Jörg"}};
    EXPECT_EQ(platform_data_dir(home.lookup()), zcore::path_from_text("/home/Jörg/.local/share"));
}

// The roots are set from weakest to strongest on one object: the file root beats the environment,
// and the command line root beats both without the file root being cleared.
TEST(UserDir, RootShownByTheBrowserHasNoProgramFolder) {
    const EnvTable env({{"XDG_DATA_HOME", "/xdg"}});
    UserDirOverrides ov;
    EXPECT_EQ(user_data_root(ov, env.lookup()), fs::path("/xdg"));
    ov.set_file_root(fs::path("/file"));
    EXPECT_EQ(user_data_root(ov, env.lookup()), fs::path("/file"));
    ov.set_command_line_root(fs::path("/cli"));
    EXPECT_EQ(user_data_root(ov, env.lookup()), fs::path("/cli"));
}

// Gives the root above the program folder, so that adding the folder again does not double it. A
// trailing slash does not hide the match, and the bare folder name stays because there is nothing
// above it. A longer name such as "zorva-source-port2" is a different folder.
TEST(UserDir, NormaliseAndProgramFolderMatch) {
    EXPECT_EQ(user_dir_normalise("/games/ZORVA-SOURCE-PORT"), fs::path("/games"));
    EXPECT_EQ(user_dir_normalise("/games/zorva-source-port/"), fs::path("/games"));
    EXPECT_EQ(user_dir_normalise("zorva-source-port"), fs::path("zorva-source-port"));
    EXPECT_EQ(user_dir_normalise("/games/zorva-source-port2"), fs::path("/games/zorva-source-port2"));
    // As long as the real name but ending in a byte that is not UTF-8; the comparison has to
    // answer false and not fail on it.
    EXPECT_FALSE(ends_in_program_folder(fs::path("/x/zorva-source-por\xff")));
}

TEST(UserDir, FilePathsAreLowerCaseAndStayInside) {
    auto p = user_file_path("/u/zorva-source-port", "Vorpalix");
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, fs::path("/u/zorva-source-port/vorpalix"));
    EXPECT_FALSE(user_file_path("/u/zorva-source-port", "../escape"));
    // Joining an absolute path in std::filesystem replaces the left side, so without a refusal
    // this would become "/etc" itself.
    EXPECT_FALSE(user_file_path("/u/zorva-source-port", "/etc"));
}

// Whatever a server calls its game, its downloads lie in a folder of their own below "downloads": never
// the user's game folder of that name, the root of mods or the directory itself.
TEST(UserDir, AServersDownloadFolderNeverIsOneOfTheUsersOwn) {
    const fs::path dir = "/u/zorva-source-port";
    const struct {
        const char* server_game_dir;
        const char* folder; // below dir/downloads; null: refused
    } cases[] = {
        {"kx1", "kx1"},
        {"KX1", "kx1"},
        {"mymod", "mymod"},
        {"mods", "mods"},
        {"downloads", "downloads"},
        {"..", nullptr},
        {"", nullptr},
        {".", nullptr},
        {"../kx1", nullptr},
        {"kx1/..", nullptr},
        {"/etc", nullptr},
        {"con", nullptr},
        {"kx1.", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server_game_dir);
        auto p = download_folder_path(dir, c.server_game_dir);
        if (!c.folder) {
            EXPECT_FALSE(p);
            continue;
        }
        ASSERT_TRUE(p) << p.error();
        EXPECT_EQ(*p, dir / "downloads" / c.folder);
        // The parent must be the downloads folder; a path directly below the user directory would
        // be one of the user's own.
        EXPECT_NE(p->parent_path(), dir);
    }
}

TEST(CopyDirRecursive, SkipsLinksTopRedirectAndADestinationInsideTheSource) {
    ZSUPPORT_SKIP_WITHOUT_LINKS();
    TempDir t;
    t.write("old/userdata.path", "/somewhere\n");
    t.write("old/kx1/config.cfg", "bind x y\n");
    t.write("old/kx1/userdata.path", "kept below the top\n");
    t.write("old/global.cfg", "g\n");
    t.symlink("old/global.cfg", "old/link.cfg");
    t.symlink("old/kx1", "old/kx1link");
    // The destination lies inside the source, so a copy that did not leave it out would go on
    // copying its own output.
    const fs::path dest = t.mkdir("old/inside/zorva-source-port");
    // The third argument is the folder to leave out, in canonical form, and the last one leaves
    // out userdata.path at the top level. The file of the same name in kx1 is ordinary data and
    // has to arrive.
    ASSERT_TRUE(copy_dir_recursive(t / "old", dest, fs::canonical(dest), true));

    EXPECT_EQ(t.read("old/inside/zorva-source-port/kx1/config.cfg"), "bind x y\n");
    EXPECT_EQ(t.read("old/inside/zorva-source-port/kx1/userdata.path"), "kept below the top\n");
    EXPECT_EQ(t.read("old/inside/zorva-source-port/global.cfg"), "g\n");
    EXPECT_FALSE(t.exists("old/inside/zorva-source-port/userdata.path"));
    // symlink_status looks at the link itself. A plain exists would follow it, and a copied link
    // with no target would pass for a missing one.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dest / "link.cfg")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dest / "kx1link")));
    // The folder holding the destination is copied, but not the destination inside it.
    EXPECT_TRUE(t.exists("old/inside/zorva-source-port/inside"));
    EXPECT_FALSE(t.exists("old/inside/zorva-source-port/inside/zorva-source-port"));
}

// A file the new folder already holds is kept: the copy adds what is missing and replaces nothing.
TEST(CopyDirRecursive, KeepsEveryFileTheDestinationHolds) {
    TempDir t;
    t.write("old/kx1/config.cfg", "old settings\n");
    t.write("old/kx1/s0.sav", "old save\n");
    t.write("new/kx1/config.cfg", "the new folder's own\n");
    // Both trees have a kx1 folder, so the copy has to merge into it: the save is added and the
    // config stays.
    ASSERT_TRUE(copy_dir_recursive(t / "old", t / "new", t / "new", true));
    EXPECT_EQ(t.read("new/kx1/config.cfg"), "the new folder's own\n");
    EXPECT_EQ(t.read("new/kx1/s0.sav"), "old save\n");
}

// The comparison goes by path components after links and ".." are resolved, so "ab" is not inside
// "a" although the text begins the same. Equal paths do not count as nested. Parts that do not
// exist are allowed, because a destination may still have to be created.
TEST(PathsNested, OneInsideTheOther) {
    ZSUPPORT_SKIP_WITHOUT_LINKS();
    TempDir t;
    t.mkdir("a/b/c");
    t.mkdir("ab");
    t.symlink("a/b", "link");
    EXPECT_TRUE(paths_nested(t / "a", t / "a/b/c"));
    EXPECT_TRUE(paths_nested(t / "a/b/c/", t / "a"));
    EXPECT_TRUE(paths_nested(t / "link/c", t / "a")); // through a link
    EXPECT_TRUE(paths_nested(t / "a/x/../b", t / "a"));
    EXPECT_FALSE(paths_nested(t / "a", t / "ab"));
    EXPECT_FALSE(paths_nested(t / "a", t / "a"));
    EXPECT_TRUE(paths_nested(t / "a/missing/zorva-source-port", t / "a"));
}

TEST(CopyDirRecursive, ReportsTheFailingPaths) {
    TempDir t;
    auto missing = copy_dir_recursive(t / "nope", t / "dest", t / "dest", true);
    ASSERT_FALSE(missing);
    // rfind with position 0 can only match at the start, so this demands that the message begins
    // with the failing path.
    EXPECT_EQ(missing.error().rfind(zcore::path_text(t / "nope") + ": ", 0), 0u) << missing.error();

    t.write("src/a.txt", "a");
    // Turns dest/a.txt into a folder, which makes copying the file onto it fail. The message then
    // has to name both sides, source first.
    t.write("dest/a.txt/blocker", "a folder where the file should go");
    auto blocked = copy_dir_recursive(t / "src", t / "dest", t / "dest", true);
    ASSERT_FALSE(blocked);
    EXPECT_NE(blocked.error().find(zcore::path_text(t / "src" / "a.txt") + " -> " +
                                   zcore::path_text(t / "dest" / "a.txt") + ": "),
              std::string::npos)
        << blocked.error();
}

// Follows one directory from a command line root to a new place and back to the default. The flag
// beside the path asks for the old data to be copied, and the last argument is for a headless run.
TEST(ApplyUserDataDir, MovesCopiesAndWritesTheRedirect) {
    TempDir t;
    const EnvTable env({{"XDG_DATA_HOME", (t / "xdg").string()}});
    UserDirOverrides ov;
    ov.set_command_line_root(t / "cli");
    t.write("cli/zorva-source-port/kx1/config.cfg", "old config\n");
    t.write("cli/zorva-source-port/userdata.path", "never travels\n");

    auto moved = apply_user_data_dir(ov, env.lookup(), {t / "games", true}, false);
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(*moved, t / "games/zorva-source-port");
    EXPECT_EQ(t.read("games/zorva-source-port/kx1/config.cfg"), "old config\n");
    EXPECT_FALSE(t.exists("games/zorva-source-port/userdata.path"));
    // The command line root beats the file root, so it has to be cleared or the move would have no
    // effect in this run.
    EXPECT_FALSE(ov.command_line_root());
    EXPECT_EQ(ov.file_root(), t / "games");
    EXPECT_EQ(user_dir(ov, env.lookup()), t / "games/zorva-source-port");
    // Written to the default directory and not to the new one, because the next start knows only
    // the environment.
    EXPECT_EQ(t.read("xdg/zorva-source-port/userdata.path"), (t / "games").string() + "\n");
    // The next start finds the directory again through the file it wrote.
    UserDirOverrides next_start;
    user_dir_startup(next_start, std::nullopt, env.lookup());
    EXPECT_EQ(user_dir(next_start, env.lookup()), t / "games/zorva-source-port");

    // Back to the default: the redirect goes away.
    auto back = apply_user_data_dir(ov, env.lookup(), {t / "xdg/zorva-source-port", false}, false);
    ASSERT_TRUE(back) << back.error();
    EXPECT_FALSE(ov.file_root());
    EXPECT_FALSE(t.exists("xdg/zorva-source-port/userdata.path"));
}

TEST(ApplyUserDataDir, HeadlessWritesNoRedirectAndFailuresKeepTheRoots) {
    TempDir t;
    const EnvTable env({{"XDG_DATA_HOME", (t / "xdg").string()}});
    UserDirOverrides ov;
    // A headless run uses the new root for itself but leaves no redirect that later starts would
    // follow.
    auto moved = apply_user_data_dir(ov, env.lookup(), {t / "games", false}, true);
    ASSERT_TRUE(moved);
    EXPECT_EQ(ov.file_root(), t / "games");
    EXPECT_FALSE(t.exists("xdg/zorva-source-port/userdata.path"));

    // A plain file cannot have a folder below it, so the directory cannot be made. The roots may
    // change only after that step has worked, and so the earlier one is still in force.
    t.write("plainfile", "x");
    auto refused = apply_user_data_dir(ov, env.lookup(), {t / "plainfile/below", false}, false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(ov.file_root(), t / "games");
}

// The option is matched without regard to case and takes the argument after it along. The second
// one is the last argument and has no value, so the removal must not reach past the end of the
// list.
TEST(RemoveUserdirOption, DropsTheOptionAndItsValue) {
    std::vector<std::string> args{"zorva", "-USERDIR", "/x", "-game", "mod", "-userdir"};
    remove_userdir_option(args);
    EXPECT_EQ(args, (std::vector<std::string>{"zorva", "-game", "mod"}));
}

} // namespace
