/*
 * Builds small game trees of mostly empty files in a temporary directory, runs the mod and map
 * listing calls on them, and compares the results with literal expectations. The tests share no
 * state: each makes its own TempDir, writes files, then calls the listing, which sees only what
 * was written before it ran. The helpers below supply minimal map bytes and look up entries in a
 * returned list. What a listing must leave out is checked as closely as what it must contain.
 */
#include "src/mods/map_list.h"
#include "src/mods/mods_list.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace zorva::mods;
using zsupport::TempDir;

// A map file of only what the list reads: a 12-byte header and the entity text after it.
std::vector<uint8_t> tiny_map(std::string_view entities) {
    // The three header words go out low byte first, so 29 becomes 1d 00 00 00. The second word,
    // 12, is where the entity text begins, right after the header, and the third is its length in
    // bytes.
    std::vector<uint8_t> out;
    out.reserve(12 + entities.size());
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    put32(29);
    put32(12);
    put32(static_cast<uint32_t>(entities.size()));
    for (char c : entities) out.push_back(static_cast<uint8_t>(c));
    return out;
}

// Worldspawn plus one player start; the nostart map below differs by lacking the second block and
// is expected to stay out of the list.
const char* kPlayable = "{\n\"classname\" \"worldspawn\"\n}\n{\n\"classname\" \"info_player_start\"\n}\n";

// Keeps list order, so one comparison checks the sorting and that no extra entry slipped in.
std::vector<std::string> names(const std::vector<ModEntry>& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e.name);
    return out;
}

// Compares case exactly, which lets a test tell which spelling of a folder name was kept. The
// pointer refers into the list, so the list must outlive it.
const ModEntry* find(const std::vector<ModEntry>& list, std::string_view name) {
    for (const auto& e : list)
        if (e.name == name) return &e;
    return nullptr;
}

TEST(ModsList, WhatMakesAGameDirectory) {
    TempDir t;
    // The file in maps is no map, so the folder alone is enough. The cases after it show that
    // letter case is ignored and that progs.dat must be the whole name: qwprogs.dat does not
    // count.
    t.write("a/maps/x.txt", "");
    t.write("b/qwprogs.dat", "");
    t.write("c/pak0.PAK", "");
    t.write("d/CSPROGS.DAT", "");
    t.write("e/readme.txt", "");
    t.write("f/maps", ""); // a file named maps is no maps folder
    for (auto [folder, want] : std::vector<std::pair<const char*, bool>>{{"a", true},
                                                                         {"b", false},
                                                                         {"c", true},
                                                                         {"d", true},
                                                                         {"e", false},
                                                                         {"f", false},
                                                                         {"missing", false}})
        EXPECT_EQ(is_game_dir(t / folder), want) << folder;
}

TEST(ModsList, OneEntryPerNameWithTitlesBasesAndDescriptions) {
    TempDir t;
    t.write("base/kx1/pak0.pak", "");
    t.write("base/VESKO/pak0.pak", "");
    t.write("base/talvik/pak0.pak", "");
    t.write("base/aardvark/maps/a.bsp", "");
    t.write("base/aardvark/modinfo.txt",
            "title \"Aardvark Quest\"\r\ndescription First line\ndescription  \"Second line\" \nbase kx1\n");
    // Differs from the first root's aardvark only in case, so both folders must merge into one
    // entry with two locations, and this folder's title must lose.
    t.write("user/mods/Aardvark/maps/b.bsp", "");
    t.write("user/mods/Aardvark/modinfo.txt", "title Other\n");
    t.write("user/mods/slashed/maps/x", "");
    t.write("user/mods/slashed/modinfo.txt", "base ../kx1\n");
    t.write("user/mods/ghost/maps/x", "");
    t.write("user/mods/ghost/modinfo.txt", "base notinstalled\n");
    t.write("user/mods/framed/maps/x", "");
    t.write("user/mods/framed/progs.dat", "");
    t.write("user/mods/framed/README.txt", "==========\n*** Framed Title ***\n\tby\tsomeone  here\nok\n"
                                           "line 4\nline 5\nline 6\nline 7\nline 8\n");
    t.write("user/mods/onbase/maps/x", "");
    t.write("user/mods/onbase/modinfo.txt", "base aardvark\n");
    t.write("user/mods/-evil/maps/x", "");
    t.write("user/mods/a;b/maps/x", "");
    const std::vector<std::filesystem::path> roots = {t / "base", t / "user/mods"};
    auto list = mods_list_build(roots);

    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front().name, "kx1"); // first, though "Aardvark Quest" sorts before "Zorva"
    EXPECT_EQ(list.front().title, "Zorva");
    EXPECT_EQ(find(list, "-evil"), nullptr);
    EXPECT_EQ(find(list, "a;b"), nullptr);

    const ModEntry* a = find(list, "aardvark");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(find(list, "Aardvark"), nullptr); // one entry, the first root's name and text
    EXPECT_EQ(a->locations.size(), 2u);
    EXPECT_EQ(a->title, "Aardvark Quest");
    EXPECT_EQ(a->description, (std::vector<std::string>{"First line", "Second line"}));
    EXPECT_EQ(a->base.kind, ModBase::Kind::none);

    const ModEntry* vesko = find(list, "VESKO");
    ASSERT_NE(vesko, nullptr);
    // A pack folder counts as its own base, under the lower-case pack name. Its arguments still
    // use the spelling on disk, and the pack is not asked for a second time.
    EXPECT_EQ(vesko->base, (ModBase{ModBase::Kind::pack, "vesko"}));
    EXPECT_EQ(mod_required_packs(*vesko), (std::vector<std::string>{"-game", "VESKO"}));
    EXPECT_TRUE(mod_required_packs(list.front()).empty());

    EXPECT_EQ(find(list, "slashed")->base.kind, ModBase::Kind::none);
    EXPECT_EQ(find(list, "ghost")->base.kind, ModBase::Kind::none); // names nothing installed

    const ModEntry* onbase = find(list, "onbase");
    EXPECT_EQ(onbase->base, (ModBase{ModBase::Kind::dir, "aardvark"}));
    // The base directory must precede the mod that builds on it.
    EXPECT_EQ(mod_required_packs(*onbase),
              (std::vector<std::string>{"-game", "aardvark", "-game", "onbase"}));

    const ModEntry* framed = find(list, "framed");
    EXPECT_EQ(framed->description, (std::vector<std::string>{"Framed Title", "by someone  here", "line 4",
                                                             "line 5", "line 6", "line 7"}));
}

TEST(ModsList, ARequirementInTheReadmeNamesTheBase) {
    for (bool talvik_installed : {true, false}) {
        // Created inside the loop so that the talvik folder of the first pass is absent in the
        // second, where the same readme line must yield no base.
        TempDir t;
        t.write("base/kx1/pak0.pak", "");
        if (talvik_installed) t.write("base/talvik/pak0.pak", "");
        t.write("base/needy/maps/x.bsp", "");
        // The first line names no pack and must not end the search; the second has to match
        // despite its capital letter and the words after the name.
        t.write("base/needy/readme.txt", "Needs: none\nRequires: Talvik 1.2 (the second pack)\n");
        auto list = mods_list_build(std::vector<std::filesystem::path>{t / "base"});
        const ModEntry* needy = find(list, "needy");
        ASSERT_NE(needy, nullptr);
        if (talvik_installed) {
            EXPECT_EQ(needy->base, (ModBase{ModBase::Kind::pack, "talvik"}));
            // A pack base becomes a switch of its own, where a directory base would add another
            // -game pair.
            EXPECT_EQ(mod_required_packs(*needy), (std::vector<std::string>{"-talvik", "-game", "needy"}));
        } else {
            EXPECT_EQ(needy->base.kind, ModBase::Kind::none);
        }
    }
    // A mod with a game program of its own needs nothing.
    TempDir t;
    t.write("base/talvik/pak0.pak", "");
    t.write("base/own/progs.dat", "x");
    t.write("base/own/readme.txt", "requires: talvik\n");
    auto list = mods_list_build(std::vector<std::filesystem::path>{t / "base"});
    EXPECT_EQ(find(list, "own")->base.kind, ModBase::Kind::none);
    EXPECT_EQ(names(list), (std::vector<std::string>{"own", "talvik"}));
}

TEST(MapList, PlayableMapsStartFirstWithCleanTitles) {
    TempDir t;
    // The message holds a backslash followed by n, a real tab and trailing blanks. The expected
    // title has single blanks in their place and none at the end.
    t.write("base/kx1/maps/e1m1.bsp",
            tiny_map("{\n\"classname\" \"worldspawn\"\n\"message\" \"the\\nSlipgate\tComplex  \"\n}\n"
                     "{\n\"classname\" \"info_player_start\"\n}\n"));
    t.write("base/kx1/maps/start.bsp", tiny_map(kPlayable));
    t.write("base/kx1/maps/dm3.bsp", tiny_map(kPlayable));
    // Has a player start like the maps above, yet is expected to be left out, as is the map in the
    // subfolder.
    t.write("base/kx1/maps/b_batt0.bsp", tiny_map(kPlayable));
    t.write("base/kx1/maps/sub/deep.bsp", tiny_map(kPlayable));
    t.write("base/kx1/maps/nostart.bsp", tiny_map("{\n\"classname\" \"worldspawn\"\n}\n"));
    // One byte less than the 12-byte header.
    t.write("base/kx1/maps/short.bsp", std::vector<uint8_t>(11));
    auto bad = tiny_map(kPlayable);
    // Byte 8 is the low byte of the length word: 65 (0x41) becomes 255 while only 65 bytes of text
    // follow.
    bad[8] = 0xff; // a lump running past the end
    t.write("base/kx1/maps/bad.bsp", bad);
    const std::vector<std::filesystem::path> roots = {t / "base"};
    auto maps = map_list_build(roots, "kx1");
    EXPECT_EQ(maps,
              (std::vector<MapListEntry>{{"start", ""}, {"dm3", ""}, {"e1m1", "the Slipgate Complex"}}));
    EXPECT_TRUE(map_list_build(roots, "missing").empty());
    EXPECT_TRUE(map_list_build({}, "kx1").empty());
}

} // namespace
