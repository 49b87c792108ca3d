/*
 * Tests the naming of saves, the files written for them, the rotation of autosave slots and the
 * checks made before a load, using real files in temporary directories. Two helpers carry the
 * autosave tests: fill_slots writes numbered old files and slots reads the folder back into a map,
 * so a whole rotation is judged by one comparison of maps. The failure tests take that map before
 * the call and demand the same map after it. The last test joins the parts: a server rig writes
 * its state, the text goes through a file and the load check, and the loaded game must write the
 * same text again.
 */
#include "src/host/saves.h"

#include "tests/support/temp_dir.h"
#include "tests/support/zorva_host/host_doubles.h"
#include "tests/support/zserver/save_rig.h"
#include "tests/support/zserver/server_probe.h"
#include "zserver/local_game.h"
#include "zserver/save_game.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace zorva::host;
using zsupport::TempDir;

// The check works on code points, not on single bytes. U+0085 and U+009F are control characters
// and are refused, while U+00A0, which starts with the same byte 0xC2, is accepted. The byte 0xFF
// cannot occur in UTF-8, so a name holding it is refused too.
TEST(SaveNames, ValidityTable) {
    struct Case {
        std::string name;
        bool valid;
    };
    // The literal with \x85 is split in two because a hex escape takes every hex digit that
    // follows it, and the "b" after it would be read as one.
    const Case cases[] = {
        {"", false},
        {".", false},
        {"..", false},
        {"...", true},
        {"my save", true},
        {"a/b", false},
        {"a:b", false},
        {"a;b", false},
        {"a\"b", false},
        {"a\\b", false},
        {"a\tb", false},
        {"a\xc2\x85"
         "b",
         false},
        {"a\x7f", false},
        {"s0", true},
        {"quick.sav", true},
        {"Спасение", true},
        {"(1) #2 &x!", true},
        {"bad\xff", false},
        {"\xc2\x9f", false},
        {"\xc2\xa0", true},
    };
    for (const Case& c : cases) EXPECT_EQ(save_name_valid(c.name), c.valid) << c.name;
}

// Unlike the table above, nothing is refused here: every input has to come out as a usable name.
// Bad characters turn into underscores, trailing dots and spaces are cut ("name. . " gives
// "name"), and a text with nothing left becomes "_". Names that Windows reserves for devices get
// an underscore in front even with an extension, so "lpt1.x" becomes "_lpt1.x"; "com0" is not
// treated as one of them.
TEST(SaveNames, OutsideTextBecomesAValidStem) {
    const std::map<std::string, std::string> cases = {
        {"e1m1", "e1m1"},        {"maps/e1m1", "maps_e1m1"}, {"..", "_"},     {"", "_"},
        {"a:b;c\"d", "a_b_c_d"}, {"name. . ", "name"},       {"CON", "_CON"}, {"lpt1.x", "_lpt1.x"},
        {"bad\xff", "bad_"},     {"com0", "com0"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(save_name_from_text(in), out) << in;
        // Run against the validity rule as well, so an expected value in the table that broke the
        // rule would fail here.
        EXPECT_TRUE(save_name_valid(save_name_from_text(in))) << in;
    }
}

// A typed ".sav" or ".zsa" is dropped first and the extension of the kind is put on afterwards, so
// "quick.sav" saved as a custom game ends up as "quick.zsa". Only the lower-case spelling counts
// as typed: "quick.ZSA" keeps its ending and becomes "quick.ZSA.sav". A bare "sav" has no dot and
// is an ordinary name.
TEST(SaveFilePath, DropsATypedExtensionAndPicksTheKind) {
    struct Case {
        const char* name;
        // Holds the custom game flag and the slot count. Either a set flag or more than one slot
        // leads to "zsa"; {false, 1} leads to "sav".
        SaveKind kind;
        const char* file;
    };
    const Case cases[] = {
        {"quick.sav", {false, 1}, "quick.sav"}, {"quick.ZSA", {false, 1}, "quick.ZSA.sav"},
        {"quick.sav", {true, 1}, "quick.zsa"},  {"quick", {false, 2}, "quick.zsa"},
        {"quick.zsa", {false, 1}, "quick.sav"}, {"sav", {false, 1}, "sav.sav"},
    };
    for (const Case& c : cases) {
        auto p = save_file_path("/u/kx1", c.name, save_extension(c.kind));
        ASSERT_TRUE(p) << c.name;
        EXPECT_EQ(*p, fs::path("/u/kx1") / c.file) << c.name;
    }
    // The last of the two game directories names the folder, in lower case. With no directory
    // given the folder is kx1.
    auto folder = save_folder("/u", {"kx1", "MyMod"});
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, fs::path("/u/mymod"));
    EXPECT_EQ(*save_folder("/u", {}), fs::path("/u/kx1"));
}

// The third argument is the extension to keep. With "zsa" only a.sav goes, and the thumbnail stays
// because it belongs to the save whichever kind it is.
TEST(SaveFilesRemove, RemovesTheOtherKindOnly) {
    TempDir t;
    t.write("s/a.sav", "1");
    t.write("s/a.zsa", "2");
    t.write("s/a.thumb", "3");
    ASSERT_TRUE(save_files_remove(t / "s", "a", "zsa"));
    EXPECT_FALSE(t.exists("s/a.sav"));
    EXPECT_TRUE(t.exists("s/a.zsa"));
    EXPECT_TRUE(t.exists("s/a.thumb"));
    // No extension is kept here, and having nothing to remove still counts as success.
    ASSERT_TRUE(save_files_remove(t / "s", "missing", std::nullopt));
    // Makes b.sav a folder with something in it. Removing it as a single file fails for any user,
    // which a test based on file permissions could not promise.
    t.write("s/b.sav/inside", "a folder that cannot be removed as a file");
    EXPECT_FALSE(save_files_remove(t / "s", "b", std::nullopt));
}

// The text goes in as UTF-8 and lands in the file with one byte per character: C3 A9 becomes E9,
// and the euro sign, which Latin-1 lacks, becomes a question mark. Once the new kind is written,
// the standard save of the same name must be gone, or two files would claim the name "quick".
TEST(ManualSave, WritesGameTextAndReplacesTheOtherKind) {
    TempDir t;
    t.write("kx1/quick.sav", "standard\n");
    auto written = save_game_file_write(t / "kx1", "quick", "zsa", "5\ncaf\xc3\xa9 \xe2\x82\xac\n");
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(*written, t / "kx1/quick.zsa");
    EXPECT_EQ(t.read_bytes("kx1/quick.zsa"),
              (std::vector<uint8_t>{'5', '\n', 'c', 'a', 'f', 0xE9, ' ', '?', '\n'}));
    EXPECT_FALSE(t.exists("kx1/quick.sav"));
    EXPECT_FALSE(t.exists("kx1/quick.zsa.tmp"));
    EXPECT_FALSE(save_game_file_write(t / "kx1", "../escape", "sav", "5\n"));
    // This is where "kx1/../escape.sav" would have landed, so the refusal must also have left
    // nothing behind.
    EXPECT_FALSE(t.exists("escape.sav"));
}

// Reading has three outcomes: hurt, unhurt, and nullopt for a text that says nothing about damage.
// A false second argument with an unhurt level writes no marker, which is why that text reads back
// as nullopt and not as unhurt.
TEST(LevelDamage, MarkerRoundTrip) {
    EXPECT_EQ(level_damage_marker(true, true), "// vem_level_damage 1\n");
    EXPECT_EQ(level_damage_marker(false, true), "// vem_level_damage 0\n");
    EXPECT_EQ(level_damage_marker(false, false), "");
    for (bool hurt : {false, true}) {
        const std::string text = save_text_build("5\ncomment\n}\n", hurt, true);
        EXPECT_EQ(level_damage_read(text), hurt ? LevelDamage::hurt : LevelDamage::unhurt);
    }
    EXPECT_EQ(level_damage_read(save_text_build("5\n", false, false)), std::nullopt);
    // The marker has to be the last line and match exactly. A missing final newline is accepted,
    // but a line after it or one trailing space makes it unreadable as a marker.
    EXPECT_EQ(level_damage_read("5\n// vem_level_damage 1"), LevelDamage::hurt);
    EXPECT_EQ(level_damage_read("5\n// vem_level_damage 1\nmore"), std::nullopt);
    EXPECT_EQ(level_damage_read("5\n// vem_level_damage 1 \n"), std::nullopt);
    EXPECT_EQ(level_damage_read(""), std::nullopt);
    EXPECT_EQ(autosave_comment("All enemies killed"), "AUTOSAVE_All_enemies_killed");
}

// What each autosave slot holds: the file's text per extension, "" when missing.
std::map<std::string, std::string> slots(const TempDir& t) {
    // A missing file gets no key at all, so comparing with an expected map also catches files that
    // should have been deleted.
    std::map<std::string, std::string> out;
    // Looks at all ten slots whatever number is kept, so that files beyond the limit show up.
    for (int i = 0; i < 10; ++i) {
        for (const char* ext : {"sav", "zsa", "thumb"}) {
            const std::string rel = fmt::format("kx1/autosave{}.{}", i, ext);
            if (t.exists(rel)) out[fmt::format("{}.{}", i, ext)] = t.read(rel);
        }
    }
    return out;
}

// Each file holds its old slot number, which shows where it moved. Slot 2 alone is a "zsa", so a
// rotation that lost track of the extension would be noticed: after one step "old2" must be found
// in 3.zsa.
void fill_slots(const TempDir& t, int count) {
    for (int i = 0; i < count; ++i) {
        t.write(fmt::format("kx1/autosave{}.{}", i, i == 2 ? "zsa" : "sav"), fmt::format("old{}", i));
        t.write(fmt::format("kx1/autosave{}.thumb", i), fmt::format("thumb{}", i));
    }
}

// The number kept includes the new autosave. Keeping 5 with 5 present moves old0 to old3 into
// slots 1 to 4 and drops old4. Thumbnails move along with their saves, so slot 0 has none
// afterwards; a leftover thumb0 would show the wrong picture for the new save.
TEST(Autosave, RotationKeepsTheNewestWithTheirThumbnails) {
    struct Case {
        int keep;
        int present;
        std::map<std::string, std::string> after;
    };
    const Case cases[] = {
        {5,
         5,
         {{"0.sav", "new"},
          {"1.sav", "old0"},
          {"1.thumb", "thumb0"},
          {"2.sav", "old1"},
          {"2.thumb", "thumb1"},
          {"3.zsa", "old2"},
          {"3.thumb", "thumb2"},
          {"4.sav", "old3"},
          {"4.thumb", "thumb3"}}},
        {1, 10, {{"0.sav", "new"}}},
        {10,
         10,
         {{"0.sav", "new"},
          {"1.sav", "old0"},
          {"1.thumb", "thumb0"},
          {"2.sav", "old1"},
          {"2.thumb", "thumb1"},
          {"3.zsa", "old2"},
          {"3.thumb", "thumb2"},
          {"4.sav", "old3"},
          {"4.thumb", "thumb3"},
          {"5.sav", "old4"},
          {"5.thumb", "thumb4"},
          {"6.sav", "old5"},
          {"6.thumb", "thumb5"},
          {"7.sav", "old6"},
          {"7.thumb", "thumb6"},
          {"8.sav", "old7"},
          {"8.thumb", "thumb7"},
          {"9.sav", "old8"},
          {"9.thumb", "thumb8"}}},
        {3, 1, {{"0.sav", "new"}, {"1.sav", "old0"}, {"1.thumb", "thumb0"}}},
        // Lowering the number kept trims what lies beyond it.
        {2, 6, {{"0.sav", "new"}, {"1.sav", "old0"}, {"1.thumb", "thumb0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("keep {} with {} present", c.keep, c.present));
        // Each row starts from an empty folder, since files left by the row before would change
        // what is present.
        TempDir t;
        fill_slots(t, c.present);
        ASSERT_TRUE(autosave_write(t / "kx1", c.keep, "new", "sav"));
        EXPECT_EQ(slots(t), c.after);
        // The temporary file must have been renamed into slot 0, not copied and left behind.
        EXPECT_FALSE(t.exists("kx1/autosave.tmp"));
    }
}

TEST(Autosave, WritesTheKindItIsGivenAsGameText) {
    TempDir t;
    fill_slots(t, 1);
    // The folder new/kx1 does not exist yet, so the call has to create it. The two UTF-8 bytes
    // become the single byte E9, as in a manual save.
    ASSERT_TRUE(autosave_write(t / "new/kx1", 5, "\xc3\xa9", "zsa"));
    EXPECT_EQ(t.read_bytes("new/kx1/autosave0.zsa"), (std::vector<uint8_t>{0xE9}));
}

TEST(Autosave, AnEarlyFailureKeepsTheOldAutosaves) {
    TempDir t;
    fill_slots(t, 3);
    const auto before = slots(t);
    // A folder with a file in it occupies the temporary name, so the failure comes before the
    // first byte is written. The old slots may only be moved after the temporary file is complete;
    // rotating first would lose or shift them here.
    t.write("kx1/autosave.tmp/blocker", "the temporary file cannot be made");
    auto failed = autosave_write(t / "kx1", 5, "new", "sav");
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().find("autosave.tmp"), std::string::npos) << failed.error();
    EXPECT_EQ(slots(t), before);
}

TEST(Autosave, AFullDiskKeepsTheOldAutosaves) {
    ZSUPPORT_SKIP_WITHOUT_FILE_SIZE_LIMIT();
    TempDir t;
    fill_slots(t, 5);
    const auto before = slots(t);
    // 64 KiB against a limit of 4096 bytes: the file can be created and the failure comes while
    // writing. This is a later point of failure than a blocked temporary name, and the slots must
    // be untouched all the same.
    const std::string big(64 * 1024, 'x');
    auto r =
        zsupport::run_with_file_size_limit(4096, [&] { return autosave_write(t / "kx1", 5, big, "sav"); });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "write failed");
    EXPECT_EQ(slots(t), before);
}

TEST(ManualSave, AFullDiskKeepsTheOldSave) {
    ZSUPPORT_SKIP_WITHOUT_FILE_SIZE_LIMIT();
    TempDir t;
    t.write("kx1/s0.sav", "old save\n");
    const std::string big(64 * 1024, 'x');
    // The path of the written file is of no use here, so the lambda passes on only success or the
    // error.
    auto r = zsupport::run_with_file_size_limit(4096, [&]() -> zcore::Result<void> {
        auto written = save_game_file_write(t / "kx1", "s0", "sav", big);
        if (!written) return zcore::Error{written.error()};
        return zcore::ok();
    });
    ASSERT_FALSE(r);
    EXPECT_EQ(t.read("kx1/s0.sav"), "old save\n");
}

TEST(SaveDelete, RemovesBothKindsAndTheThumbnail) {
    TempDir t;
    for (const char* f : {"kx1/a.sav", "kx1/a.zsa", "kx1/a.thumb", "kx1/b.sav"}) t.write(f, "x");
    ASSERT_TRUE(save_delete(t / "kx1", "a"));
    EXPECT_FALSE(t.exists("kx1/a.sav") || t.exists("kx1/a.zsa") || t.exists("kx1/a.thumb"));
    EXPECT_TRUE(t.exists("kx1/b.sav"));
    EXPECT_FALSE(save_delete(t / "kx1", "../b"));
    EXPECT_TRUE(t.exists("kx1/b.sav"));
}

// The setting is cut to a whole number and held between 0 and 10, so "12" gives 10, "-3" gives 0
// and "3.9" gives 3. The text "nan" has to give 0 by a check of its own, because converting a NaN
// to an integer is undefined in C++.
TEST(Autosave, KeepCountFromTheSettings) {
    zcore::CvarRegistry cvars;
    EXPECT_EQ(autosave_keep(cvars), 0); // nothing registered: no autosaves
    autosave_register_cvars(cvars);
    EXPECT_EQ(autosave_keep(cvars), 5);
    const std::pair<const char*, int> cases[] = {{"12", 10}, {"-3", 0}, {"3.9", 3}, {"nan", 0}, {"1", 1}};
    for (const auto& [text, keep] : cases) {
        zcore::cvar_set(cvars, "sv_autosave_keep", text);
        EXPECT_EQ(autosave_keep(cvars), keep) << text;
    }
    // The last row left the count at 1, so the 0 that follows comes from this switch alone.
    zcore::cvar_set(cvars, "sv_autosave", "0");
    EXPECT_EQ(autosave_keep(cvars), 0);
    const zcore::Cvar* entry = zcore::cvar_get(cvars, "sv_autosave_entry");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text, "1");
    // Masked with the flag, so other flags on the variable do not matter.
    EXPECT_EQ(entry->flags & zcore::CVAR_ARCHIVE, zcore::CVAR_ARCHIVE);
}

// A load is checked in full from the file before anything of the running game is given up. A
// version 5 file names no game, so any game whose folder exists under the roots will do. A version
// 6 file names its game on the second line, and that must match the requested one after trimming
// and without regard to case: " MyMod " fits "mymod" but not "kx1".
TEST(SaveLoad, ChecksEverythingBeforeTheGameIsTornDown) {
    TempDir t;
    t.mkdir("base/kx1");
    t.mkdir("mods/MyMod");
    const std::vector<fs::path> roots{t / "base", t / "mods"};
    t.write("s/v5.sav", "5\ncomment\n// vem_level_damage 1\n");
    t.write("s/v6.sav", "6\n MyMod \ncomment\n");
    t.write("s/v7.sav", "7\n");
    // Version 6 without the line that names the game has to be refused.
    t.write("s/bare6.sav", "6");

    auto v5 = save_load_prepare(t / "s/v5.sav", "kx1", roots);
    ASSERT_TRUE(v5) << v5.error();
    EXPECT_EQ(v5->damage, LevelDamage::hurt);
    EXPECT_TRUE(save_load_prepare(t / "s/v6.sav", "mymod", roots));
    EXPECT_FALSE(save_load_prepare(t / "s/v6.sav", "kx1", roots));
    auto v7 = save_load_prepare(t / "s/v7.sav", "kx1", roots);
    ASSERT_FALSE(v7);
    EXPECT_NE(v7.error().find("savegame is version 7, not 5"), std::string::npos) << v7.error();
    EXPECT_FALSE(save_load_prepare(t / "s/bare6.sav", "kx1", roots));
    EXPECT_FALSE(save_load_prepare(t / "s/missing.sav", "kx1", roots));
    // The file itself is fine here; the load fails because no root holds a folder of that name.
    auto gone = save_load_prepare(t / "s/v5.sav", "deleted_mod", roots);
    ASSERT_FALSE(gone);
    EXPECT_NE(gone.error().find("deleted_mod"), std::string::npos);
    // This check gets no roots, so it judges the file alone and accepts a game name without any
    // folder.
    EXPECT_TRUE(save_file_loadable(t / "s/v5.sav", "anything"));
}

TEST(SaveLoad, EveryFormTheServerWritesPassesTheFileCheck) {
    struct Case {
        std::string name;
        uint64_t slots;
        // Left empty by rows that need no preparation. Calling an empty std::function throws,
        // which is why the loop tests it first.
        std::function<void(zsupport::SaveRig&)> setup;
    };
    const Case cases[] = {
        {"single player", 1, {}},
        {"two split-screen slots", 2, {}},
        {"a custom game", 1,
         [](zsupport::SaveRig& r) {
             zsupport::probe_set_custom_game(r.sv, true);
             zcore::cvar_set(zserver::sv_cvars_edit(r.sv), "addon_gel", "1");
         }},
        {"a custom game of four slots", 4,
         [](zsupport::SaveRig& r) { zsupport::probe_set_custom_game(r.sv, true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zsupport::SaveRig r(c.slots);
        r.set_string(0, "message", "Caf\xE9 of Echoes"); // written to the file as Latin-1
        if (c.setup) c.setup(r);
        r.link_all();
        const std::string text = zserver::save_game_write(r.sv);
        // Taken from the server's own state, so the file gets the extension that such a game would
        // really have.
        const SaveKind kind{zserver::sv_custom_game(r.sv), zserver::sv_slot_count(r.sv)};
        TempDir t;
        auto path = save_game_file_write(t / "saves", "quick", save_extension(kind), text);
        ASSERT_TRUE(path) << path.error();

        EXPECT_TRUE(save_file_loadable(*path, "id1"));
        // The game is spelled in the other case than in the check above; both spellings have to be
        // accepted.
        auto plan = save_load_prepare(*path, "ID1", {r.folder.dir.path()});
        ASSERT_TRUE(plan) << plan.error();
        EXPECT_EQ(plan->text, text);
        auto loaded = zserver::save_game_load(r.sv, plan->text);
        ASSERT_TRUE(loaded) << loaded.error();
        // Writing the loaded game again and comparing the text shows that the state came back,
        // which a successful load alone would not.
        EXPECT_EQ(zserver::save_game_write(r.sv), text);
    }
}

} // namespace
