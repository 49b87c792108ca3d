/*
 * Builds small game folders, packs and zips in temporary directories and checks the zcore search
 * path and disk helpers against them. A search path test sets up its files, adds game directories
 * to a SearchPath and then looks names up, because adding a directory is what scans its folder and
 * opens its packs. Entries run from lowest to highest priority, so a lookup takes the last match.
 * Files that appear later count through a rescan, a write through the file system, a newly added
 * directory or a recheck of the folder index, and the FolderIndex tests go through these ways one
 * by one.
 */
#include "zcore/fs.h"

#include "tests/support/pack_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"

#include "zcore/path.h"
#include "zcore/platform.h"
#include "zcore/platform_fs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using zsupport::pack_bytes;
using zsupport::TempDir;
using zsupport::ZipWriter;

// Turns any failure, whether missing, refused or unreadable, into the text "<absent>", so hits and
// misses compare as plain strings. A test that needs the reason calls fs_load_file itself.
std::string load(const zcore::SearchPath& sp, std::string_view path) {
    auto bytes = zcore::fs_load_file(sp, path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<absent>";
}

std::string zip_with(std::string_view name, std::string_view text) {
    auto b = ZipWriter().deflated(name, text).build();
    // Built from the iterator pair, so zero bytes inside the archive do not cut the string short.
    return std::string(b.begin(), b.end());
}

// Describes the entries as "dir:<name>" or the pack file's name, in search order.
std::vector<std::string> entry_names(const zcore::SearchPath& sp) {
    std::vector<std::string> out;
    for (const auto& e : sp.entries) {
        // An entry is a pack or a folder: pack() gives null for a folder, and folder() is read
        // only then.
        if (const auto* pack = e.pack())
            out.push_back(pack->path.filename().string());
        else
            out.push_back("dir:" + e.folder()->filename().string());
    }
    return out;
}

TEST(SearchPath, NumberedPacksStopAtTheFirstGapOrBrokenOne) {
    struct Case {
        // A name ending in "=broken" is written with contents that are no pack. The marker itself
        // never reaches the disk.
        std::vector<std::string> files; // in kx1
        std::vector<std::string> entries;
    };
    // With pak0 and pak2 present, the missing pak1 ends the run and pak2 is not used. A broken
    // pak1 ends it the same way, and without a readable pak0 no numbered pack counts at all. The
    // last row shows that pack names match in any letter case and keep their disk spelling in the
    // entry.
    const Case cases[] = {
        {{"pak0.pak", "pak2.pak"}, {"dir:kx1", "pak0.pak"}},
        {{"pak0.pak", "pak1.pak", "pak2.pak"}, {"dir:kx1", "pak0.pak", "pak1.pak", "pak2.pak"}},
        {{"pak0.pak", "pak1.pak=broken", "pak2.pak"}, {"dir:kx1", "pak0.pak"}},
        {{"pak0.pak=broken", "pak1.pak"}, {"dir:kx1"}},
        {{"pak0.pak=broken", "pak2.pak"}, {"dir:kx1"}},
        {{"pak1.pak"}, {"dir:kx1"}},
        {{"PAK0.PAK", "Pak1.pak"}, {"dir:kx1", "PAK0.PAK", "Pak1.pak"}},
    };
    for (const Case& c : cases) {
        // A fresh folder and SearchPath for each row keep the packs of one case from filling a gap
        // in the next.
        TempDir dir;
        dir.mkdir("kx1");
        for (const std::string& f : c.files) {
            // For "pak1.pak=broken" the sign is at 8, so substr(0, 8) gives back "pak1.pak".
            const auto eq = f.find('=');
            if (eq != std::string::npos)
                dir.write("kx1/" + f.substr(0, eq), "not a pack");
            else
                dir.write("kx1/" + f, pack_bytes({{"x.txt", f}}));
        }
        zcore::SearchPath sp{dir.path()};
        ASSERT_TRUE(zcore::fs_add_game_dir(sp, "kx1"));
        EXPECT_EQ(entry_names(sp), c.entries) << c.files.size();
    }
}

TEST(SearchPath, Pk3FilesInByteOrderOverrideNumberedPacks) {
    TempDir dir;
    dir.write("kx1/pak0.pak", pack_bytes({{"a.txt", "pak0"}, {"only_pak.txt", "p"}}));
    dir.write("kx1/b.pk3", zip_with("a.txt", "b"));
    dir.write("kx1/A.pk3", zip_with("a.txt", "A"));
    dir.write("kx1/C.pk3", zip_with("a.txt", "C"));
    // A broken pk3 drops out alone: b.pk3, C.pk3 and d.PK3 sort after it or before it and are all
    // still used, unlike numbered packs, where a broken one ends the run.
    dir.write("kx1/broken.pk3", "not a zip");
    // Three near misses follow the same idea: a name that is nothing but the extension, a file
    // that merely contains ".pk3", and a folder with a fitting name. None of them may become an
    // entry.
    dir.write("kx1/.pk3", zip_with("a.txt", "hidden"));
    dir.write("kx1/d.PK3", zip_with("d.txt", "d"));
    dir.write("kx1/e.pk3.txt", zip_with("a.txt", "no"));
    dir.mkdir("kx1/folder.pk3");
    zcore::SearchPath sp{dir.path()};
    ASSERT_TRUE(zcore::fs_add_game_dir(sp, "kx1"));
    // Byte order puts capitals first: 'A' is 0x41, 'C' 0x43, 'b' 0x62 and 'd' 0x64. Sorting
    // without regard to case would place b.pk3 before C.pk3, and the next check would then load
    // "C".
    EXPECT_EQ(entry_names(sp),
              (std::vector<std::string>{"dir:kx1", "pak0.pak", "A.pk3", "C.pk3", "b.pk3", "d.PK3"}));
    EXPECT_EQ(load(sp, "a.txt"), "b");
    EXPECT_EQ(load(sp, "D.TXT"), "d");
    EXPECT_EQ(load(sp, "only_pak.txt"), "p");
}

TEST(SearchPath, LaterSourcesOverrideEarlierOnes) {
    TempDir dir;
    dir.write("base/kx1/maps/e1m1.bsp", "loose");
    dir.write("base/kx1/pak0.pak", pack_bytes({{"maps/e1m1.bsp", "pak0"}, {"gfx/a.lmp", "pak0"}}));
    dir.write("base/kx1/pak1.pak", pack_bytes({{"maps/e1m1.bsp", "pak1"}}));
    dir.write("base/kx1/loose_only.cfg", "loose cfg");
    dir.write("mods/kx1/gfx/a.lmp", "mod root copy");
    dir.write("base/mymod/maps/e1m1.bsp", "later game dir");
    zcore::SearchPath sp{dir / "base"};
    // With the mod root set, adding kx1 takes in base/kx1 with its packs and then mods/kx1, all as
    // one game directory.
    zcore::fs_set_mod_list(sp, {dir / "mods"});
    ASSERT_TRUE(zcore::fs_add_game_dir(sp, "kx1"));
    // Three copies compete here: the loose file, pak0 and pak1. Packs rank above the loose files
    // of the folder that holds them, and a higher number ranks above a lower one.
    EXPECT_EQ(load(sp, "maps/e1m1.bsp"), "pak1");
    // The loose copy wins this time, because mods/kx1 comes after both packs of base/kx1. The
    // order of sources decides, not whether a file is loose or packed.
    EXPECT_EQ(load(sp, "gfx/a.lmp"), "mod root copy");
    EXPECT_EQ(load(sp, "loose_only.cfg"), "loose cfg");
    ASSERT_TRUE(zcore::fs_add_game_dir(sp, "mymod"));
    EXPECT_EQ(load(sp, "maps/e1m1.bsp"), "later game dir");
    EXPECT_EQ(sp.game_dirs, (std::vector<std::string>{"kx1", "mymod"}));

    auto hit = zcore::fs_find(sp.entries, "maps/e1m1.bsp");
    ASSERT_TRUE(hit && hit->disk_path);
    EXPECT_EQ(*hit->disk_path, dir / "base/mymod/maps/e1m1.bsp");
    // Backslashes and capitals are folded for the lookup, while the path handed back has the
    // spelling on disk.
    auto in_pack = zcore::fs_find(sp.entries, "GFX\\A.LMP");
    ASSERT_TRUE(in_pack);
    EXPECT_EQ(*in_pack->disk_path, dir / "mods/kx1/gfx/a.lmp");
}

TEST(SearchPath, FindRefusesPathsThatLeaveTheirEntry) {
    TempDir dir;
    dir.write("secret.txt", "outside");
    dir.write("kx1/maps/e1m1.bsp", "map");
    // This file really exists, so its "<absent>" row below proves that the name is refused and not
    // merely missing.
    dir.write("kx1/a..b", "dots");
    // The pack holds an entry under the climbing name itself, so the refusal has to cover packs as
    // well as folders.
    dir.write("kx1/pak0.pak", pack_bytes({{"../secret.txt", "in pack"}}));
    zcore::SearchPath sp{dir.path()};
    ASSERT_TRUE(zcore::fs_add_game_dir(sp, "kx1"));
    struct Case {
        std::string path;
        std::string expect;
    };
    // Backslashes and doubled slashes are evened out and still load. Two dots are refused wherever
    // they stand, even in "maps/../maps/e1m1.bsp", which would lead back to a real file. A leading
    // slash, a drive letter and a control character miss as well, and so do a folder name and the
    // empty path, since neither names a file.
    const Case cases[] = {
        {"maps/e1m1.bsp", "map"},
        {"maps\\e1m1.bsp", "map"},
        {"maps//e1m1.bsp", "map"},
        {"maps/../maps/e1m1.bsp", "<absent>"},
        {"../secret.txt", "<absent>"},
        {"..\\secret.txt", "<absent>"},
        {"a..b", "<absent>"},
        {"/maps/e1m1.bsp", "<absent>"},
        {(dir / "secret.txt").string(), "<absent>"},
        {"C:/secret.txt", "<absent>"},
        {"maps/e1m1.bsp\n", "<absent>"},
        {"maps", "<absent>"},
        {"", "<absent>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(load(sp, c.path), c.expect) << c.path;
        // fs_exists has to give the same answer as a load for each row, or callers that test first
        // would act on names they cannot open.
        EXPECT_EQ(zcore::fs_exists(sp, c.path), c.expect != "<absent>") << c.path;
    }
}

TEST(SearchPath, DiskLookupIgnoresLetterCase) {
    TempDir dir;
    dir.write("kx1/Maps/e1m1.bsp", "map");
    dir.write("kx1/Sound/Misc/MENU1.wav", "wav");
    zcore::SearchPath sp{dir.path()};
    // Either spelling may be the one accepted, depending on the disk. The right side runs only
    // when "KX1" was not taken.
    ASSERT_TRUE(zcore::fs_add_game_dir(sp, "KX1") || zcore::fs_add_game_dir(sp, "kx1"));
    const char* found[] = {"maps/E1M1.BSP", "MAPS/e1m1.bsp", "Maps/e1m1.bsp", "sound/misc/menu1.wav",
                           "sound\\MISC\\Menu1.WAV"};
    for (const char* p : found) EXPECT_NE(load(sp, p), "<absent>") << p;
    EXPECT_EQ(load(sp, "maps/e1m2.bsp"), "<absent>");
    // A file used as if it were a folder is a miss.
    EXPECT_EQ(load(sp, "maps/e1m1.bsp/x"), "<absent>");
    // The result carries the names as the disk spells them, not as the caller wrote them.
    EXPECT_EQ(zcore::dir_find_file(dir / "kx1", "MAPS/E1M1.BSP"), dir / "kx1/Maps/e1m1.bsp");
    EXPECT_FALSE(zcore::dir_find_file(dir / "kx1", "maps")); // a folder is not a file
    // The path would lead back into the same folder, yet ".." is refused before that matters.
    EXPECT_FALSE(zcore::dir_find_file(dir / "kx1", "../kx1/Maps/e1m1.bsp"));
}

TEST(SearchPath, BaseGameInTheBaseDirectoryItself) {
    TempDir dir;
    dir.write("pak0.pak", pack_bytes({{"gfx/palette.lmp", "pal"}}));
    zcore::SearchPath sp{dir.path()};
    EXPECT_FALSE(zcore::fs_add_game_dir(sp, "hipnotic")); // only the base game may live there
    ASSERT_TRUE(zcore::fs_add_game_dir(sp, "kx1"));
    // There is no kx1 folder here, so the base directory stands in for it and gives two entries:
    // the folder itself and pak0.pak.
    ASSERT_EQ(sp.entries.size(), 2u);
    EXPECT_EQ(*sp.entries[0].folder(), dir.path());
    EXPECT_EQ(load(sp, "gfx/palette.lmp"), "pal");
    // Adding a game directory again succeeds in any letter case but changes nothing: there are
    // still two entries and one name.
    EXPECT_TRUE(zcore::fs_add_game_dir(sp, "KX1"));
    EXPECT_TRUE(zcore::fs_add_game_dir(sp, "kx1"));
    EXPECT_EQ(sp.entries.size(), 2u);
    EXPECT_EQ(sp.game_dirs, std::vector<std::string>{"kx1"});
}

TEST(SearchPath, GameDirOnlyUnderAModRoot) {
    TempDir dir;
    dir.mkdir("base/kx1");
    dir.write("mods/arena/maps/dm1.bsp", "arena map");
    zcore::SearchPath sp{dir / "base"};
    // Four roots go in and two remain. The base directory and the second "mods" are dropped, since
    // they would be searched twice, while a root that does not exist is kept.
    zcore::fs_set_mod_list(sp, {dir / "mods", dir / "base", dir / "mods", dir / "missing"});
    EXPECT_EQ(sp.mod_roots, (std::vector<fs::path>{dir / "mods", dir / "missing"}));
    ASSERT_TRUE(zcore::fs_add_game_dir(sp, "kx1"));
    ASSERT_TRUE(zcore::fs_add_game_dir(sp, "arena"));
    // arena has no folder under base, so it adds a single entry, the one under the mod root. As
    // the second game directory it gets index 1.
    ASSERT_EQ(sp.entries.size(), 2u);
    EXPECT_EQ(*sp.entries[1].folder(), dir / "mods/arena");
    EXPECT_EQ(sp.entries[1].game_dir_index, 1u);
    EXPECT_EQ(load(sp, "maps/dm1.bsp"), "arena map");
    EXPECT_FALSE(zcore::fs_add_game_dir(sp, "nowhere"));
    // The failed add of "nowhere" must leave the list as it was.
    EXPECT_EQ(sp.game_dirs.size(), 2u);
}

TEST(SearchPath, AddGameDirRefusesNamesThatAreNotOneFolder) {
    TempDir dir;
    dir.mkdir("base/kx1");
    dir.mkdir("outside");
    dir.mkdir("base/a/b");
    zcore::SearchPath sp{dir / "base"};
    // outside and a/b exist on disk, so those rows fail because of the name and not because a
    // folder is lacking. A game directory has to be a single folder name below a root.
    for (const std::string& name : std::vector<std::string>{
             "../outside", "a/b", "a\\b", (dir / "outside").string(), "C:outside", "..", ".", ""})
        EXPECT_FALSE(zcore::fs_add_game_dir(sp, name)) << name;
    // Refused names leave no entry behind, and the path can still take a valid directory
    // afterwards.
    EXPECT_TRUE(sp.entries.empty());
    EXPECT_TRUE(zcore::fs_add_game_dir(sp, "kx1"));
}

// A companion counts when its game directory index is at least that of the main file.
// maps/base.bsp has index 0 and maps/base.lit index 1, so the lighting loads. maps/old.bsp has
// index 1 and maps/old.lit index 0, so it does not. Within one game directory the two are equal,
// whether packed or loose. If either file is missing, nothing is loaded.
TEST(SearchPath, CompanionFilesCountOnlyFromTheSameOrALaterGameDir) {
    TempDir dir;
    dir.write("kx1/pak0.pak", pack_bytes({{"maps/base.bsp", "m"}, {"maps/same.lit", "same lit"}}));
    dir.write("kx1/maps/same.bsp", "m");
    dir.write("kx1/maps/old.lit", "old lit");
    dir.write("kx1/maps/base.ent", "ent");
    dir.write("mod/maps/base.lit", "mod lit");
    dir.write("mod/maps/old.bsp", "m");
    dir.write("mod/maps/new.ent", "ent");
    zcore::SearchPath sp{dir.path()};
    ASSERT_TRUE(zcore::fs_add_game_dir(sp, "kx1"));
    ASSERT_TRUE(zcore::fs_add_game_dir(sp, "mod"));
    struct Case {
        const char* main;
        const char* companion;
        const char* expect;
    };
    const Case cases[] = {
        {"maps/base.bsp", "maps/base.lit", "mod lit"},  // map in the base game, lighting in a later mod
        {"maps/old.bsp", "maps/old.lit", "<absent>"},   // lighting older than the map
        {"maps/same.bsp", "maps/same.lit", "same lit"}, // one loose, one in a pack, same game dir
        {"maps/none.bsp", "maps/base.lit", "<absent>"}, {"maps/base.bsp", "maps/none.lit", "<absent>"},
    };
    for (const Case& c : cases) {
        // The main file comes first in this call. fs_find_not_older below takes the file to be
        // found first and the one it is measured against second, so the arguments must not be
        // copied from one to the other.
        auto bytes = zcore::fs_load_if_not_older(sp, c.main, c.companion);
        EXPECT_EQ(bytes ? std::string(bytes->begin(), bytes->end()) : "<absent>", c.expect) << c.main;
    }
    // The entity file counts only when the map comes from the same or an earlier game directory.
    auto ent = zcore::fs_find_not_older(sp, "maps/base.ent", std::string_view("maps/base.bsp"));
    ASSERT_TRUE(ent);
    EXPECT_EQ(ent->disk_path, dir / "kx1/maps/base.ent");
    // maps/old.bsp is found in mod, index 1, and the entity file in kx1, index 0, so the file is
    // too old for that map.
    EXPECT_FALSE(zcore::fs_find_not_older(sp, "maps/base.ent", std::string_view("maps/old.bsp")));
    EXPECT_TRUE(zcore::fs_find_not_older(sp, "maps/new.ent", std::string_view("maps/base.bsp")));
    // A reference file that is named but not found makes the search fail.
    EXPECT_FALSE(zcore::fs_find_not_older(sp, "maps/base.ent", std::string_view("maps/nowhere.bsp")));
    // std::nullopt sets no condition at all, so this is a plain search. It differs from naming a
    // file that does not exist.
    auto in_pack = zcore::fs_find_not_older(sp, "maps/base.bsp", std::nullopt);
    ASSERT_TRUE(in_pack);
    EXPECT_TRUE(in_pack->in_pack());

    auto gd = zcore::fs_file_game_dir(sp, "maps/base.bsp");
    ASSERT_TRUE(gd);
    EXPECT_EQ(gd->game_dir, "kx1");
    // pack_path is set only for a file that comes from a pack. For a loose file it stays empty, as
    // checked below.
    EXPECT_EQ(gd->pack_path, dir / "kx1/pak0.pak");
    auto loose = zcore::fs_file_game_dir(sp, "maps/base.lit");
    ASSERT_TRUE(loose);
    EXPECT_EQ(loose->game_dir, "mod");
    EXPECT_FALSE(loose->pack_path);
    // This is the index of the game directory, not of the entry. The entries are kx1, pak0.pak and
    // mod, so maps/base.lit sits in entry 2 but reports 1, and maps/base.bsp sits in entry 1 but
    // reports 0.
    EXPECT_EQ(zcore::fs_file_source_index(sp, "maps/base.lit"), 1u);
    EXPECT_EQ(zcore::fs_file_source_index(sp, "maps/base.bsp"), 0u);
    EXPECT_FALSE(zcore::fs_file_source_index(sp, "maps/none.bsp"));
}

TEST(SearchPath, EmptyPackNeverHits) {
    TempDir dir;
    dir.write("kx1/pak0.pak", zsupport::PackWriter().build());
    zcore::SearchPath sp{dir.path()};
    ASSERT_TRUE(zcore::fs_add_game_dir(sp, "kx1"));
    // A pack without files is still a valid pack and gets its entry; it just never matches.
    EXPECT_EQ(sp.entries.size(), 2u);
    // A pack is no folder in a path, so nothing can be reached through its file name. The pack
    // file itself is an ordinary loose file in kx1 and is found as one.
    EXPECT_FALSE(zcore::fs_exists(sp, "pak0.pak/x"));
    EXPECT_TRUE(zcore::fs_exists(sp, "pak0.pak"));
}

TEST(ListFiles, PacksAndDiskSortedOnceEach) {
    TempDir dir;
    dir.write("kx1/pak0.pak", pack_bytes({{"music/track02.ogg", "p"},
                                          {"music/track04.OGG", "p"},
                                          {"music/track05.wav", "p"},
                                          {"sound/x.ogg", "p"}}));
    dir.write("kx1/Music/Track02.ogg", "d");
    dir.write("kx1/Music/Track03.ogg", "d");
    dir.write("kx1/Music/sub/deep.ogg", "d");
    dir.write("kx1/Music/readme.txt", "d");
    dir.write("mod/music/TRACK03.ogg", "later copy");
    dir.write("mod/music/track06.ogg", "d");
    zcore::SearchPath sp{dir.path()};
    ASSERT_TRUE(zcore::fs_add_game_dir(sp, "kx1"));
    ASSERT_TRUE(zcore::fs_add_game_dir(sp, "mod"));
    // Names that differ only in letter case are listed once: track02 is in the pack and on disk,
    // track03 in both game directories. Subfolders are included. The order is by bytes, so "Track"
    // comes before "sub" and "sub" before "track".
    EXPECT_EQ(zcore::fs_list_files(sp, "music/", ".ogg"),
              (std::vector<std::string>{"music/Track02.ogg", "music/Track03.ogg", "music/sub/deep.ogg",
                                        "music/track04.OGG", "music/track06.ogg"}));
    // The prefix is text, not a folder, and may end inside a name: "track0" leaves out
    // music/sub/deep.ogg. Prefix and suffix ignore case, and a backslash counts as a slash.
    EXPECT_EQ(zcore::fs_list_files(sp, "MUSIC\\track0", ".OGG"),
              (std::vector<std::string>{"music/Track02.ogg", "music/Track03.ogg", "music/track04.OGG",
                                        "music/track06.ogg"}));
    // An empty suffix lets every ending through.
    EXPECT_EQ(zcore::fs_list_files(sp, "sound/", ""), std::vector<std::string>{"sound/x.ogg"});
    EXPECT_TRUE(zcore::fs_list_files(sp, "../kx1/", "").empty());
    EXPECT_EQ(zcore::fs_list_files(sp, "", ".txt"), std::vector<std::string>{"Music/readme.txt"});
}

TEST(ListFiles, FollowsFolderLinksButNotTheirCycles) {
    ZSUPPORT_SKIP_WITHOUT_LINKS();
    TempDir dir;
    dir.write("kx1/maps/a.bsp", "a");
    dir.write("kx1/maps/sub/b.bsp", "b");
    // Both links lead back to a folder above them: loop to maps, up to kx1. A walk that followed
    // them would go round without end.
    dir.symlink("kx1/maps", "kx1/maps/sub/loop");
    dir.symlink("kx1", "kx1/maps/up");
    // A second name for a folder that is no cycle: its files are listed under that name too.
    dir.symlink("kx1/maps/sub", "kx1/maps/shared");
    zcore::SearchPath sp{dir.path()};
    ASSERT_TRUE(zcore::fs_add_game_dir(sp, "kx1"));
    const auto files = zcore::fs_list_files(sp, "maps/", ".bsp");
    // b.bsp shows up under sub and under shared. Skipping each folder that was seen before would
    // lose one of the two names, so only links back to a folder on the way down may be cut.
    // Nothing appears under loop or up.
    EXPECT_EQ(files, (std::vector<std::string>{"maps/a.bsp", "maps/shared/b.bsp", "maps/sub/b.bsp"}));
}

TEST(DiskFiles, WriteAppendReadAndList) {
    TempDir dir;
    const std::string hello = "hello";
    const auto path = dir / "a/b/c.cfg";
    // The folders a and a/b do not exist yet; the write has to create them.
    ASSERT_TRUE(zcore::write_file_mkdirs(path, std::span(reinterpret_cast<const uint8_t*>(hello.data()), 5)));
    // The length of 3 leaves out the closing zero. 0xFF can never occur in UTF-8, so reading the
    // text back turns it into U+FFFD, the bytes EF BF BD.
    ASSERT_TRUE(zcore::append_file_mkdirs(path, std::span(reinterpret_cast<const uint8_t*>(" \xFF!"), 3)));
    // Appending nothing is a success too, even where the folder is not there yet.
    ASSERT_TRUE(zcore::append_file_mkdirs(dir / "new/log.txt", std::span<const uint8_t>()));
    auto text = zcore::read_text_file(path);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "hello \xEF\xBF\xBD!");
    // A write replaces the whole file: the longer text from before must be gone, not just its
    // first byte.
    ASSERT_TRUE(zcore::write_file_mkdirs(path, std::span(reinterpret_cast<const uint8_t*>("x"), 1)));
    EXPECT_EQ(dir.read("a/b/c.cfg"), "x");
    EXPECT_TRUE(zcore::disk_path_exists(dir / "a/b"));
    EXPECT_FALSE(zcore::disk_path_exists(dir / "a/none"));
    EXPECT_FALSE(zcore::read_text_file(dir / "none.txt"));
    // A folder that cannot be listed gives no value, which keeps it apart from a folder that is
    // empty.
    EXPECT_FALSE(zcore::list_dir(dir / "none"));
    // c.cfg is a file, so no folder can be made in its place and the write reports failure.
    EXPECT_FALSE(zcore::write_file_mkdirs(dir / "a/b/c.cfg/under_a_file", {}));

    if (TempDir::links_available()) dir.symlink("a/missing", "a/dangling");
    auto items = zcore::list_dir(dir / "a");
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1u); // the dangling link is skipped
    EXPECT_TRUE((*items)[0].is_dir);
    auto files = zcore::list_dir(dir / "a/b");
    ASSERT_TRUE(files && files->size() == 1);
    EXPECT_EQ((*files)[0].size, 1u);
    EXPECT_FALSE((*files)[0].is_dir);
}

TEST(ListFiles, PackNamesKeepTheirSpellingAndPassTheNameCheck) {
    TempDir dir;
    // Pack names are arbitrary text and need not be valid on disk. The leading backslash is
    // dropped and the others become slashes, while a climbing path, the Windows device name con
    // and a name with a colon stay out of the listing.
    dir.write("kx1/pak0.pak", pack_bytes({{"Music/Track01.OGG", "p"},
                                          {"\\music\\Track07.ogg", "p"},
                                          {"music/../../escape.ogg", "p"},
                                          {"music/con.ogg", "p"},
                                          {"music/a:b.ogg", "p"},
                                          {"music/dot.ogg.", "p"}}));
    zcore::SearchPath sp{dir.path()};
    ASSERT_TRUE(zcore::fs_add_game_dir(sp, "kx1"));
    EXPECT_EQ(zcore::fs_list_files(sp, "music/", ".ogg"),
              (std::vector<std::string>{"Music/Track01.OGG", "music/Track07.ogg"}));
    // What a listing shows, a lookup finds.
    for (const std::string& name : zcore::fs_list_files(sp, "music/", ".ogg"))
        EXPECT_TRUE(zcore::fs_exists(sp, name)) << name;
}

TEST(SearchPath, LoadSaysWhyAFileCannotBeHad) {
    TempDir dir;
    auto bad_crc = ZipWriter().stored("maps/bad.bsp", "map bytes").build();
    // A ZIP local header has 30 bytes and "maps/bad.bsp" has 12, so the data starts at 42 and this
    // is its third byte, the 'p' of "map". Flipping the lowest bit makes it 'q'. The sizes still
    // fit, so only the checksum can tell.
    bad_crc[30 + 12 + 2] ^= 0x01; // one changed byte of the stored data
    dir.write("kx1/pak0.pak", pack_bytes({{"gfx/gone.lmp", "in a pack that vanishes"}}));
    dir.write("kx1/zz.pk3", std::string(bad_crc.begin(), bad_crc.end()));
    dir.write("kx1/maps/ok.bsp", "ok");
    zcore::SearchPath sp{dir.path()};
    ASSERT_TRUE(zcore::fs_add_game_dir(sp, "kx1"));
    // The pack's list of files was read when kx1 was added, so gfx/gone.lmp is still found.
    // Opening the pack again for its data fails, which must be reported as unreadable and not as
    // missing.
    std::filesystem::remove(dir / "kx1/pak0.pak");
    struct Case {
        const char* path;
        std::optional<zcore::FileFailure> reason; // absent: loads
        const char* names;                        // a text the error must hold
    } cases[] = {
        {"maps/ok.bsp", std::nullopt, ""},
        {"maps/none.bsp", zcore::FileFailure::missing, "maps/none.bsp: not found"},
        {"../secret.txt", zcore::FileFailure::refused_name, "../secret.txt"},
        {"maps/con.bsp", zcore::FileFailure::refused_name, "maps/con.bsp"},
        {"gfx/gone.lmp", zcore::FileFailure::unreadable, "pak0.pak: gfx/gone.lmp"},
        {"maps/bad.bsp", zcore::FileFailure::damaged, "zz.pk3: maps/bad.bsp: CRC-32 mismatch"},
    };
    for (const Case& c : cases) {
        auto r = zcore::fs_load_file(sp, c.path);
        ASSERT_EQ(r.has_value(), !c.reason) << c.path;
        if (!c.reason) continue;
        EXPECT_EQ(r.reason(), *c.reason) << c.path << ": " << r.error();
        // The names are searched for inside the message, so the temporary folder in front of the
        // pack name does not matter.
        EXPECT_NE(r.error().find(c.names), std::string::npos) << r.error();
    }
}

TEST(SearchPath, AddGameDirSaysWhyNot) {
    TempDir dir;
    dir.mkdir("kx1");
    dir.mkdir("mod");
    zcore::SearchPath sp{dir.path()};
    auto base = zcore::fs_add_game_dir(sp, "kx1");
    ASSERT_TRUE(base);
    // The result holds the index of the game directory. 0 is a valid index, so success has to be
    // tested on the result and not on the number inside it.
    EXPECT_EQ(*base, 0u);
    auto mod = zcore::fs_add_game_dir(sp, "mod");
    ASSERT_TRUE(mod);
    EXPECT_EQ(*mod, 1u);
    auto again = zcore::fs_add_game_dir(sp, "KX1");
    ASSERT_TRUE(again);
    // Adding a known directory again returns the index it already has.
    EXPECT_EQ(*again, 0u);
    auto missing = zcore::fs_add_game_dir(sp, "nowhere");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.reason(), zcore::FileFailure::missing);
    EXPECT_EQ(missing.error(), "game directory \"nowhere\" not found");
    auto refused = zcore::fs_add_game_dir(sp, "../mod");
    ASSERT_FALSE(refused);
    // The name is judged before the disk is looked at, so the reason is refused_name and not
    // missing.
    EXPECT_EQ(refused.reason(), zcore::FileFailure::refused_name);
}

TEST(SearchPath, BrokenPacksAndLeftOutEntriesAreReportedOnce) {
    TempDir dir;
    dir.write("kx1/pak0.pak", pack_bytes({{"a.txt", "a"}}));
    dir.write("kx1/pak1.pak", "not a pack");
    dir.write("kx1/pak2.pak", pack_bytes({{"b.txt", "b"}}));
    dir.write("kx1/broken.pk3", "not a zip");
    ZipWriter z;
    z.stored("ok.txt", "ok");
    zsupport::ZipEntry lzma;
    lzma.name = "big.lzma";
    lzma.payload = {1, 2, 3};
    // Method 14 is neither stored nor deflate, so this entry is left out and counted in a note,
    // while ok.txt in the same archive stays usable.
    lzma.method = 14;
    lzma.size = 3;
    z.entry(lzma);
    auto zip = z.build();
    dir.write("kx1/textures.pk3", std::string(zip.begin(), zip.end()));
    dir.mkdir("mod");
    zcore::SearchPath sp{dir.path()};
    ASSERT_TRUE(zcore::fs_add_game_dir(sp, "kx1"));
    auto in_kx1 = [&](const char* name) { return zcore::path_text(dir.path() / "kx1" / name); };
    // Notes come in the order of reading: numbered packs first, then the pk3 files in byte order.
    // pak2.pak gets no note of its own, as the one for pak1.pak covers it.
    EXPECT_EQ(sp.notes,
              (std::vector<std::string>{
                  in_kx1("pak1.pak") +
                      ": not a readable PACK archive; it and the numbered packs after it are not used",
                  in_kx1("broken.pk3") + ": not a readable ZIP archive; it is not used",
                  in_kx1("textures.pk3") +
                      ": 1 entry left out: only stored and deflate entries are read (method 14: 1)",
              }));
    // Adding more game directories says nothing again about those already added.
    sp.notes.clear();
    ASSERT_TRUE(zcore::fs_add_game_dir(sp, "mod"));
    EXPECT_TRUE(sp.notes.empty());
    EXPECT_EQ(load(sp, "ok.txt"), "ok");
    EXPECT_EQ(load(sp, "a.txt"), "a");
    // A broken numbered pack ends the numbers: the one after it is not read, while a broken pk3 leaves
    // out itself alone.
    EXPECT_EQ(load(sp, "b.txt"), "<absent>");
}

TEST(FolderIndex, LookupsFollowTheIndexAndItsRefreshes) {
    TempDir dir;
    dir.write("kx1/Maps/E1M1.bsp", "map");
    // On a case-sensitive disk these are two folders, and a lookup has to see them as one:
    // E1M1.bsp lies in Maps and lower.bsp in maps, and both are found whatever case is asked for.
    dir.write("kx1/maps/lower.bsp", "lower"); // a second folder that folds like Maps
    dir.write("kx1/Sound/a.wav", "a");
    zcore::SearchPath sp{dir.path()};
    ASSERT_TRUE(zcore::fs_add_game_dir(sp, "kx1"));
    ASSERT_TRUE(sp.entries[0].index);
    EXPECT_TRUE(sp.entries[0].index->complete);
    EXPECT_EQ(load(sp, "MAPS/e1m1.BSP"), "map");
    EXPECT_EQ(load(sp, "maps/lower.bsp"), "lower");
    // Empty parts and "." are dropped before the lookup, so the key is the same as for
    // "sound/a.wav".
    EXPECT_EQ(load(sp, "sound//./A.WAV"), "a");
    EXPECT_EQ(load(sp, "sound"), "<absent>");
    auto hit = zcore::fs_find(sp.entries, "maps/e1m1.bsp");
    ASSERT_TRUE(hit && hit->disk_path);
    EXPECT_EQ(*hit->disk_path, dir / "kx1/Maps/E1M1.bsp");

    // A file put there behind the file system's back counts after a rescan...
    dir.write("kx1/late.cfg", "late");
    zcore::fs_rescan(sp);
    EXPECT_EQ(load(sp, "LATE.cfg"), "late");
    // ... and one written through it at once.
    const std::string text = "saved";
    // The saves folder is new as well. The write has to enter both in the index, because no rescan
    // comes before the lookup.
    ASSERT_TRUE(zcore::fs_write_file(sp, dir / "kx1/saves/s0.sav",
                                     std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
    EXPECT_EQ(load(sp, "Saves/S0.sav"), "saved");
    // Adding a game directory indexes every folder afresh.
    dir.write("kx1/later.txt", "later");
    dir.mkdir("mod");
    // later.txt lies in kx1, not in the directory being added, so finding it shows that the older
    // entries were indexed again.
    ASSERT_TRUE(zcore::fs_add_game_dir(sp, "mod"));
    EXPECT_EQ(load(sp, "later.txt"), "later");
}

// Files copied into a game folder while the program runs: a lookup that misses a while after the last
// look at the disk finds the folders' times moved and reads the folder again.
TEST(FolderIndex, AMissSeesWhatTheDiskGainedSinceTheWalk) {
    TempDir dir;
    dir.write("kx1/maps/start.bsp", "start");
    // Times well before the walk: only a change made after it can move them. A folder's time cannot be set
    // everywhere (Windows opens no folder for it under Wine); a folder left at its own time has changed just
    // before the walk, which the index reads again anyway.
    const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(1);
    // With an error code the call reports failure instead of throwing, and the result decides
    // further down whether the part that needs a set time can run.
    std::error_code set_failed;
    for (const char* folder : {"kx1", "kx1/maps"}) fs::last_write_time(dir / folder, old_time, set_failed);
    zcore::SearchPath sp{dir.path()};
    ASSERT_TRUE(zcore::fs_add_game_dir(sp, "kx1"));
    // Moves the time of the last check back by the full waiting time, so the next lookup may look
    // at the disk at once and the test need not sleep. It reads nothing itself.
    auto look_again = [&] { sp.entries[0].index->checked -= zcore::kFolderRecheck; };

    dir.write("kx1/maps/newroom.bsp", "new");
    dir.write("kx1/progs/new.mdl", "mdl"); // in a folder the walk never saw
    dir.write("kx1/new.cfg", "cfg");
    look_again();
    EXPECT_EQ(load(sp, "maps/NEWROOM.bsp"), "new");
    // The new folder is noticed through its parent: creating progs changed the time of kx1, so kx1
    // is read again and progs with it.
    EXPECT_EQ(load(sp, "progs/new.mdl"), "mdl");
    EXPECT_EQ(load(sp, "new.cfg"), "cfg");
    EXPECT_EQ(load(sp, "maps/start.bsp"), "start");

    // A folder changed just before the walk may change again within the same step of its time: it is
    // read again at the next look even when its time did not move.
    if (!set_failed) {
        // Saving the time and putting it back after the write hides the change, just as a disk
        // with coarse times would. Comparing times alone would miss same_tick.bsp.
        const auto maps_time = fs::last_write_time(dir / "kx1/maps");
        dir.write("kx1/maps/same_tick.bsp", "tick");
        fs::last_write_time(dir / "kx1/maps", maps_time);
        look_again();
        EXPECT_EQ(load(sp, "maps/same_tick.bsp"), "tick");
    }

    // A file taken away is gone from the index at the next look too.
    fs::remove(dir / "kx1/new.cfg");
    look_again();
    EXPECT_EQ(load(sp, "other.cfg"), "<absent>"); // the miss that looks
    // The lookup above has refreshed the index, so the removed file must no longer be found in it.
    EXPECT_FALSE(zcore::fs_find(sp.entries, "new.cfg"));
}

// A mod's copy of a file deleted while the program runs: the next lookup a while later finds the copy
// of the game directory below it, as a fresh look at the disk would.
TEST(FolderIndex, AHitOnAFileTakenAwayFallsThroughToTheEarlierCopy) {
    TempDir dir;
    dir.write("kx1/maps/start.bsp", "base");
    dir.write("mod/maps/start.bsp", "mod");
    const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(1);
    std::error_code set_failed;
    for (const char* folder : {"kx1", "kx1/maps", "mod", "mod/maps"})
        fs::last_write_time(dir / folder, old_time, set_failed);
    zcore::SearchPath sp{dir.path()};
    ASSERT_TRUE(zcore::fs_add_game_dir(sp, "kx1"));
    ASSERT_TRUE(zcore::fs_add_game_dir(sp, "mod"));
    // The later copy wins at first. This also makes sure that the index holds the mod's file
    // before it is deleted.
    EXPECT_EQ(load(sp, "maps/start.bsp"), "mod");

    fs::remove(dir / "mod/maps/start.bsp");
    // Every folder entry has its own index and its own check time, so all of them are set back.
    // Entries without an index are passed over.
    for (zcore::SearchPathEntry& e : sp.entries)
        if (e.index) e.index->checked -= zcore::kFolderRecheck;
    // The index still names the deleted file. The lookup has to notice that, drop it and go on to
    // the entry below instead of failing.
    EXPECT_EQ(load(sp, "maps/start.bsp"), "base");
    auto hit = zcore::fs_find(sp.entries, "maps/start.bsp");
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->entry->game_dir_index, 0u);
}

TEST(FolderIndex, NamesThatFoldAlikePreferTheExactSpelling) {
    // On a disk that folds case the second write would replace the first, leaving one file and
    // nothing to choose between.
    if (zcore::kCaseFoldingDisk)
        GTEST_SKIP() << "needs a disk that keeps x.bsp and X.bsp apart (not Windows)";
    TempDir dir;
    dir.write("kx1/maps/x.bsp", "lower");
    dir.write("kx1/maps/X.bsp", "upper");
    // A link without a target has a name in the folder but no file behind it, so it must count as
    // absent.
    if (TempDir::links_available()) dir.symlink("kx1/maps/nowhere", "kx1/maps/dangling.bsp");
    zcore::SearchPath sp{dir.path()};
    ASSERT_TRUE(zcore::fs_add_game_dir(sp, "kx1"));
    // Both files have the same folded key. The spelling asked for breaks the tie, so each one can
    // still be reached.
    EXPECT_EQ(load(sp, "maps/x.bsp"), "lower");
    EXPECT_EQ(load(sp, "maps/X.bsp"), "upper");
    EXPECT_EQ(load(sp, "maps/dangling.bsp"), "<absent>");
}

TEST(FolderIndex, LongNamesTakeTheSlowKeysAndAreStillFound) {
#ifdef _WIN32
    GTEST_SKIP()
        << "needs disk paths beyond 260 characters, which Windows gives only to programs that opt in";
#endif
    TempDir dir;
    std::string deep;
    // Six folders of 50 letters and a slash make 306 characters. Each name alone is short enough
    // for a disk, but the whole key is long.
    for (int i = 0; i < 6; ++i) deep += std::string(50, static_cast<char>('a' + i)) + "/";
    dir.write("kx1/" + deep + "File.txt", "deep");
    // One part of 280 characters is longer than common disks allow for a single name, so it is
    // tested inside a zip.
    const std::string zipped = std::string(280, 'z') + "/Entry.txt";
    auto zip = ZipWriter().stored(zipped, "zipped").build();
    dir.write("kx1/long.pk3", std::string(zip.begin(), zip.end()));
    zcore::SearchPath sp{dir.path()};
    ASSERT_TRUE(zcore::fs_add_game_dir(sp, "kx1"));
    std::string upper = deep + "FILE.TXT";
    // ASCII capitals lie 32 below the small letters: 'a' is 97 and 'A' is 65. Slashes and dots
    // stay as they are.
    for (char& c : upper) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    EXPECT_EQ(load(sp, upper), "deep");
    // deep already ends in a slash, so this path has a leading "./" and a doubled slash to drop on
    // top of its length.
    EXPECT_EQ(load(sp, "./" + deep + "/file.txt"), "deep");
    EXPECT_EQ(load(sp, std::string(280, 'Z') + "\\entry.TXT"), "zipped");
    // The first 281 characters match the stored entry and only the end differs, so a long key must
    // be compared to its last character.
    EXPECT_EQ(load(sp, std::string(280, 'z') + "/other.txt"), "<absent>");
}

} // namespace

TEST(DiskFiles, NonAsciiFolderNamesStayUtf8) {
    // A user folder such as C:\Users\Jörg: written, listed, found and read back under its UTF-8 name.
    TempDir dir;
    // path_from_text takes UTF-8 on each platform. Building a path straight from a narrow string
    // would go through the local code page on Windows and garble the umlauts.
    const fs::path folder = dir.path() / zcore::path_from_text("Jörg Ünal/kx1");
    const std::string text = "bind x \"echo ü\"";
    ASSERT_TRUE(
        zcore::write_file_mkdirs(folder / zcore::path_from_text("Größe.cfg"),
                                 std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
    auto items = zcore::list_dir(dir.path() / zcore::path_from_text("Jörg Ünal"));
    ASSERT_TRUE(items && items->size() == 1u);
    EXPECT_EQ(zcore::path_text((*items)[0].path.filename()), "kx1");
    EXPECT_EQ(zcore::path_text((*items)[0].path.parent_path().filename()), "Jörg Ünal");
    auto found = zcore::dir_find_file(folder, "Größe.cfg");
    ASSERT_TRUE(found);
    EXPECT_EQ(zcore::path_text(found->filename()), "Größe.cfg");
    EXPECT_EQ(zcore::read_text_file(*found).value(), text);
    // Only ASCII letters fold, here as on a disk that would match the others too.
    EXPECT_TRUE(zcore::dir_find_file(folder, "GRößE.CFG"));
    EXPECT_FALSE(zcore::dir_find_file(folder, "GRÖSSE.cfg"));
    // In UTF-8 the small ö is C3 B6 and the capital C3 96. Neither is an ASCII letter, so they
    // stay different and the name misses, while G, R and E fold as usual.
    EXPECT_FALSE(zcore::dir_find_file(folder, "GRÖßE.cfg"));

    zcore::SearchPath sp{dir.path() / zcore::path_from_text("Jörg Ünal")};
    ASSERT_TRUE(zcore::fs_add_game_dir(sp, "kx1"));
    EXPECT_EQ(load(sp, "GRößE.cfg"), text);
    // The search path follows the same folding rule as dir_find_file.
    auto hit = zcore::fs_find(sp.entries, "grÖße.cfg");
    EXPECT_FALSE(hit);
}

TEST(DiskFiles, TextIsWrittenWithTheLineEndingsGiven) {
    TempDir dir;
    const std::string text = "a\nb\r\nc\n";
    ASSERT_TRUE(zcore::write_file_mkdirs(
        dir / "t.cfg", std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
    ASSERT_TRUE(
        zcore::append_file_mkdirs(dir / "t.cfg", std::span(reinterpret_cast<const uint8_t*>("d\n"), 2)));
    // The 7 bytes written and the 2 appended must come back as 9. A stream in text mode on Windows
    // would add a carriage return before each newline and break this.
    EXPECT_EQ(dir.read("t.cfg"), text + "d\n");
    EXPECT_EQ(zcore::read_text_file(dir / "t.cfg").value(), text + "d\n");
}

TEST(SearchPath, GameDirectoriesAreFoundAsSpelledOnEveryDisk) {
    // A disk that folds case would open "mod" as "Mod"; the search path still takes only "Mod", as a
    // case-sensitive disk does, so a setup that works on one platform works on the other.
    TempDir dir;
    dir.write("kx1/a.txt", "a");
    dir.write("Mod/b.txt", "b");
    zcore::SearchPath sp{dir.path()};
    ASSERT_TRUE(zcore::fs_add_game_dir(sp, "kx1"));
    const auto refused = zcore::fs_add_game_dir(sp, "mod");
    ASSERT_FALSE(refused);
    // Nothing is wrong with the name itself, so the reason is missing and not refused_name.
    EXPECT_EQ(refused.reason(), zcore::FileFailure::missing);
    EXPECT_TRUE(zcore::fs_add_game_dir(sp, "Mod"));
    // Only the name of the game directory has to match exactly. Files inside it are still found in
    // any letter case.
    EXPECT_EQ(load(sp, "B.TXT"), "b");
    EXPECT_TRUE(zcore::subfolder_exists(dir.path(), "Mod"));
    EXPECT_FALSE(zcore::subfolder_exists(dir.path(), "MOD"));
    // A file is not a subfolder, even though the path exists.
    EXPECT_FALSE(zcore::subfolder_exists(dir.path(), "kx1/a.txt"));
}

TEST(DiskFiles, RenameReplacesAndTellsAMissingSource) {
    TempDir dir;
    dir.write("a.sav", "new");
    dir.write("b.sav", "old");
    // The result has two levels: whether the call worked, and inside it whether there was a source
    // to move. Testing only the outer one would take a missing source for a finished move.
    auto moved = zcore::rename_replace(dir / "a.sav", dir / "b.sav");
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_TRUE(*moved);
    EXPECT_EQ(dir.read("b.sav"), "new");
    EXPECT_FALSE(dir.exists("a.sav"));

    // a.sav was moved away above, so this call succeeds with false inside, and no empty c.sav may
    // appear.
    auto missing = zcore::rename_replace(dir / "a.sav", dir / "c.sav");
    ASSERT_TRUE(missing) << missing.error();
    EXPECT_FALSE(*missing);
    EXPECT_FALSE(dir.exists("c.sav"));

    // A destination folder that is not there is a failure, and the file stays where it was.
    auto no_folder = zcore::rename_replace(dir / "b.sav", dir / "none/b.sav");
    ASSERT_FALSE(no_folder);
    EXPECT_FALSE(no_folder.error().empty());
    EXPECT_EQ(dir.read("b.sav"), "new");
}
