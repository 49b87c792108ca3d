/*
 * These tests unpack small ZIPs built in memory and look at the folder tree that results. Release
 * sets up a temporary base folder, a mods folder and an archive entry; its install() writes the
 * ZIP to disk and hands it to archive_install_zip, which returns the name of the folder used or an
 * error text. The cases show how the top folder inside a ZIP decides where files go, and which
 * releases are refused. The last test covers the text file that lists what is installed.
 */
#include "src/mods/vaultrix/install.h"

#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace zorva::vaultrix;
using zsupport::TempDir;

// A release with the given stem and install rules; its ZIP written to t/release.zip.
struct Release {
    TempDir t;
    ArchiveEntry entry;
    // An empty root and no root differ: the default is an install rule that unpacks at the top,
    // while nullopt means that the release has no rule at all and is refused.
    explicit Release(std::string stem, std::optional<std::string> root = std::string()) {
        entry.sha256 = "abc";
        entry.zip_stem = std::move(stem);
        entry.title = "My \"Map\"";
        entry.description = "A map";
        entry.extract_root = std::move(root);
        t.write("base/kx1/pak0.pak", "");
        std::filesystem::create_directories(t / "mods");
    }
    std::filesystem::path zip(zsupport::ZipWriter& z) const { return t.write("release.zip", z.build()); }
    // The ZIP is written anew on each call, over any release.zip already there.
    zcore::Result<std::string> install(zsupport::ZipWriter& z) const {
        return archive_install_zip(entry, zip(z), t / "mods", t / "base", 0);
    }
};

TEST(Install, LooseFilesGoIntoTheStemsFolderWithItsModinfo) {
    Release r("mymap");
    zsupport::ZipWriter z;
    // The map comes out lower-cased under maps/, while the text file stays at the top of the mod's
    // folder.
    z.stored("Start.BSP", std::string("map")).stored("readme.txt", std::string("hi"));
    auto folder = r.install(z);
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(*folder, "mymap");
    EXPECT_EQ(r.t.read("mods/mymap/maps/start.bsp"), "map");
    EXPECT_EQ(r.t.read("mods/mymap/readme.txt"), "hi");
    // The double quotes in the title become single ones, since a double quote would end the quoted
    // value early.
    EXPECT_EQ(r.t.read("mods/mymap/modinfo.txt"), "title \"My 'Map'\"\ndescription \"A map\"\n");
}

TEST(Install, PacksBaseGameFoldersAndOtherMods) {
    {
        // The base game's own folder name is dropped from the path, so kx1/maps/a.bsp lands in the
        // release's folder and the base game is not touched.
        Release r("onbase");
        zsupport::ZipWriter z;
        z.stored("kx1/maps/a.bsp", std::string("a"));
        ASSERT_TRUE(r.install(z));
        EXPECT_TRUE(r.t.exists("mods/onbase/maps/a.bsp"));
    }
    {
        // Maps alone under vorpalix/ are an add-on to that pack: they go into the stem's folder,
        // and modinfo.txt gains a "base vorpalix" line to name what they build on.
        Release r("packmap");
        zsupport::ZipWriter z;
        z.stored("vorpalix/maps/v.bsp", std::string("v"));
        ASSERT_TRUE(r.install(z));
        EXPECT_TRUE(r.t.exists("mods/packmap/maps/v.bsp"));
        EXPECT_EQ(r.t.read("mods/packmap/modinfo.txt"),
                  "title \"My 'Map'\"\nbase vorpalix\ndescription \"A map\"\n");
    }
    {
        // With a pak0.pak the same top folder is the pack itself and keeps its name. The returned
        // folder then differs from the stem, so callers must use the result and not assume the
        // stem.
        Release r("packgame");
        zsupport::ZipWriter z;
        z.stored("vorpalix/pak0.pak", std::string("p")).stored("vorpalix/maps/v.bsp", std::string("v"));
        auto folder = r.install(z);
        ASSERT_TRUE(folder);
        EXPECT_EQ(*folder, "vorpalix");
        EXPECT_TRUE(r.t.exists("mods/vorpalix/pak0.pak"));
    }
    {
        // A top folder that is neither a known game nor an installed mod is read as a missing
        // requirement, and the error names it.
        Release r("needsmod");
        zsupport::ZipWriter z;
        z.stored("othermod/maps/x.bsp", std::string("x"));
        auto folder = r.install(z);
        ASSERT_FALSE(folder);
        EXPECT_EQ(folder.error(), "needs othermod installed first");
        EXPECT_FALSE(r.t.exists("mods/othermod"));
    }
}

TEST(Install, RefusalsWriteNothing) {
    {
        Release r("evil");
        zsupport::ZipWriter z;
        // Both paths would leave the mod's folder, one through its parent and one through a drive
        // name. They are left out, and as no entry remains, the error is the same as for a release
        // with nothing usable.
        z.stored("../evil.txt", std::string("x")).stored("C:/x.txt", std::string("x"));
        auto folder = r.install(z);
        ASSERT_FALSE(folder);
        EXPECT_EQ(folder.error(), "nothing to install for this engine");
    }
    {
        Release r("norecord", std::nullopt); // no install record: no rule, no root
        zsupport::ZipWriter z;
        z.stored("maps/a.bsp", std::string("a"));
        EXPECT_EQ(r.install(z).error(), "nothing to install for this engine");
    }
    // Stems that may not become a folder: game names, whatever their case ("VESKO"), and names
    // with a leading dash or a semicolon. The ZIP itself is a good one, so the stem alone causes
    // the refusal.
    for (const char* stem : {"kx1", "VESKO", "talvik", "-game", "a;b"}) {
        Release r(stem);
        zsupport::ZipWriter z;
        z.stored("maps/a.bsp", std::string("a"));
        EXPECT_FALSE(r.install(z)) << stem;
        EXPECT_FALSE(r.t.exists("mods/" + std::string(stem))) << stem;
    }
    {
        Release r("docs");
        // A mapping without a target leaves out everything under that prefix; the map outside it
        // is still installed. In the paths below, the first "docs" is the stem and the second
        // would be the folder from the ZIP.
        r.entry.extract_mapping = {{"/docs/", std::nullopt}};
        zsupport::ZipWriter z;
        z.stored("docs/manual.txt", std::string("m")).stored("maps/a.bsp", std::string("a"));
        ASSERT_TRUE(r.install(z));
        EXPECT_FALSE(r.t.exists("mods/docs/docs"));
        EXPECT_TRUE(r.t.exists("mods/docs/maps/a.bsp"));
    }
    {
        // A folder name no system can look up is a missing mod, never an error thrown on the install thread.
        Release r("longname");
        // 300 characters exceed the 255 that common file systems allow for one name, so even
        // asking whether the folder exists gives an error.
        const std::string top(300, 'a');
        zsupport::ZipWriter z;
        z.stored(top + "/maps/x.bsp", std::string("x"));
        auto folder = r.install(z);
        ASSERT_FALSE(folder);
        EXPECT_EQ(folder.error(), "needs " + top + " installed first");
        EXPECT_FALSE(r.t.exists("mods/longname"));
    }
    {
        Release r("broken");
        // Written by hand and passed on directly, because Release::install would replace it with a
        // valid ZIP.
        r.t.write("release.zip", "not a zip");
        EXPECT_EQ(archive_install_zip(r.entry, r.t / "release.zip", r.t / "mods", r.t / "base", 0).error(),
                  "the download is not a valid zip");
    }
#ifndef _WIN32
    {
        Release r("linked");
        std::filesystem::create_directories(r.t / "elsewhere");
        // The mod's folder already exists as a link to a place outside mods/. Following it would
        // write the map there, so the install has to fail.
        std::filesystem::create_directory_symlink(r.t / "elsewhere", r.t / "mods/linked");
        zsupport::ZipWriter z;
        z.stored("maps/a.bsp", std::string("a"));
        EXPECT_FALSE(r.install(z));
        EXPECT_FALSE(r.t.exists("elsewhere/maps/a.bsp"));
    }
#endif
}

TEST(Install, TheInstalledListIsWrittenSorted) {
    TempDir t;
    // The entries are given in reverse order and the folder does not exist yet. Each line is the
    // key, a space and the value; "a1 first one" reads back whole, so just the first space divides
    // them.
    ASSERT_TRUE(installed_list_write(t / "vaultrix/installed.txt", {{"b2", "second"}, {"a1", "first one"}}));
    EXPECT_EQ(t.read("vaultrix/installed.txt"), "a1 first one\nb2 second\n");
    EXPECT_EQ(installed_list_read(t / "vaultrix/installed.txt"),
              (std::map<std::string, std::string>{{"a1", "first one"}, {"b2", "second"}}));
}

} // namespace
