/*
 * Checks how preset names are cleaned, how the preset list stays ordered, how preset files are
 * read, saved and deleted, and how the preset cvars put a layout in force. The file tests fill a
 * temporary folder, make one or more calls, then compare the folder's names or a file's text. The
 * rules test carries one HudPresetMemory through a chain of cvar changes, so its steps depend on
 * their order: a change counts against what the previous call saw.
 */
#include "src/hud/presets.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace zorva::hud {
namespace {

namespace fs = std::filesystem;

// Directory iteration has no set order, so the names are sorted before they meet a fixed list. The
// sort goes by byte, which puts "Speed.HUD" before "classic.hud".
std::vector<std::string> files_in(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(HudPresetNames, CleaningAndReservedNames) {
    EXPECT_EQ(hud_preset_name_clean(" My:HUD?v2. "), "MyHUDv2");
    EXPECT_EQ(hud_preset_name_clean(".."), "");
    // 30 characters go in and the first 24 come out, ending at x.
    EXPECT_EQ(hud_preset_name_clean("abcdefghijklmnopqrstuvwxyz1234"), "abcdefghijklmnopqrstuvwx");
    // A cut that ends on a full stop or a blank drops it too, so cleaning a clean name changes nothing.
    EXPECT_EQ(hud_preset_name_clean("abcdefghijklmnopqrstuvw.xyz"), "abcdefghijklmnopqrstuvw");
    // The first 24 characters end in blank, full stop, blank, so the trimming has to repeat until
    // the 21 letters are left.
    EXPECT_EQ(hud_preset_name_clean("abcdefghijklmnopqrstu . xyz"), "abcdefghijklmnopqrstu");
    // The bytes c2 85 are the UTF-8 form of the control character U+0085, which is dropped while
    // the two-byte letters stay whole.
    EXPECT_EQ(hud_preset_name_clean("\xc3\xa9t\xc3\xa9\xc2\x85 x"), "\xc3\xa9t\xc3\xa9 x");
    for (std::string_view n : {"Classic", "MODERN", " custom ", "default"})
        EXPECT_TRUE(hud_preset_is_builtin(n)) << n;
    EXPECT_FALSE(hud_preset_is_builtin("classic2"));
    std::vector<HudPreset> list;
    EXPECT_FALSE(hud_preset_list_upsert(list, "default", "health@bl"));
    EXPECT_FALSE(hud_preset_list_upsert(list, "mine", "   "));
    // Success gives the entry's index, so 0 is not a refusal. The order ignores case: "A" goes in
    // ahead of "b", then "B" finds "b" at index 1 and replaces both its name and its layout.
    EXPECT_EQ(hud_preset_list_upsert(list, "b", "fps@tr"), 0u);
    EXPECT_EQ(hud_preset_list_upsert(list, "A", " health@bl "), 0u);
    EXPECT_EQ(hud_preset_list_upsert(list, "B", "clock@tr"), 1u);
    EXPECT_EQ(list, (std::vector<HudPreset>{{"A", "health@bl"}, {"B", "clock@tr"}}));
}

TEST(HudPresetFiles, ListingSkipsCommentsAndKeepsOneOfEachName) {
    zsupport::TempDir t;
    t.write("hud_presets/Speed.HUD", "# my speedrun layout\n\n  speed@bc timer@tc  \n");
    t.write("hud_presets/a.hud", "health@bl\n");
    t.write("hud_presets/A.hud", "armor@bl\n");
    t.write("hud_presets/classic.hud", "fps@tr\n");
    t.write("hud_presets/empty.hud", "// nothing\n#\n");
    t.write("hud_presets/notes.txt", "fps@tr\n");
    t.write("hud_presets/huge.hud", std::string(kHudPresetMaxBytes + 1, 'x'));
    std::vector<HudPreset> list = hud_preset_list_load_user(t.path());
    // Reserved classic, empty.hud without a layout line, notes.txt with its other extension and
    // huge.hud, one byte over the limit, are left out.
    ASSERT_EQ(list.size(), 2u);
    // Either spelling may be the one kept, so both are accepted.
    EXPECT_TRUE(list[0].name == "a" || list[0].name == "A");
    EXPECT_EQ(list[1], (HudPreset{"Speed", "speed@bc timer@tc"}));
    EXPECT_TRUE(hud_preset_list_load(t / "missing").empty());
    // Deleting ignores case too: neither a.hud nor A.hud is left afterwards.
    ASSERT_TRUE(hud_preset_delete_file(t.path(), "a"));
    EXPECT_EQ(files_in(t / "hud_presets"),
              (std::vector<std::string>{"Speed.HUD", "classic.hud", "empty.hud", "huge.hud", "notes.txt"}));
}

TEST(HudPresetFiles, SavingInANewLetterCaseReplacesTheOldFile) {
    zsupport::TempDir t;
    t.write("hud_presets/speed.hud", "fps@tr\n");
    ASSERT_TRUE(hud_preset_save_file(t.path(), {"Speed", "  health@bl  "}));
    EXPECT_EQ(files_in(t / "hud_presets"), (std::vector<std::string>{"Speed.hud"}));
    EXPECT_EQ(t.read("hud_presets/Speed.hud"), "health@bl\n");
    // A reserved or empty name writes nothing and is no error.
    ASSERT_TRUE(hud_preset_save_file(t.path(), {"classic", "fps@tr"}));
    ASSERT_TRUE(hud_preset_save_file(t.path(), {"..", "fps@tr"}));
    EXPECT_EQ(files_in(t / "hud_presets"), (std::vector<std::string>{"Speed.hud"}));
}

TEST(HudPresetFiles, AFailedSaveKeepsTheOldPresetAndReportsTheError) {
    zsupport::TempDir t;
    t.write("hud_presets/speed.hud", "fps@tr\n");
    // A folder where the new file is first written makes the write fail.
    t.mkdir("hud_presets/Speed.hud.tmp");
    auto saved = hud_preset_save_file(t.path(), {"Speed", "health@bl"});
    EXPECT_FALSE(saved);
    // The old file still has its text because the save fails before it touches speed.hud.
    EXPECT_EQ(t.read("hud_presets/speed.hud"), "fps@tr\n");
}

TEST(HudPresetRules, AChangedNumberPutsItsLayoutInForce) {
    zcore::CvarRegistry cvars;
    zcore::cvar_register(cvars, "hud_layout", "", 0);
    zcore::cvar_register(cvars, "hud_preset", "1", 0);
    zcore::cvar_register(cvars, "hud_preset_name", "old", 0);
    const std::vector<HudPreset> list{{"Speed", "speed@bc"}};
    HudPresetMemory memory;
    // The first call only remembers the values: preset 1 is set, yet the empty layout stays empty.
    hud_preset_rules_apply(memory, cvars, list);
    EXPECT_EQ(zcore::cvar_get(cvars, "hud_layout")->text, "");
    zcore::cvar_set(cvars, "hud_preset", "0");
    hud_preset_rules_apply(memory, cvars, list);
    EXPECT_EQ(zcore::cvar_get(cvars, "hud_layout")->text, "default");
    EXPECT_EQ(zcore::cvar_get(cvars, "hud_preset_name")->text, "");
    zcore::cvar_set(cvars, "hud_layout", "x");
    // Number 2 takes its layout from the named preset. With the name empty, or matching nothing in
    // the list, the text "x" stays.
    zcore::cvar_set(cvars, "hud_preset", "2");
    hud_preset_rules_apply(memory, cvars, list);
    EXPECT_EQ(zcore::cvar_get(cvars, "hud_layout")->text, "x");
    zcore::cvar_set(cvars, "hud_preset_name", "nobody");
    hud_preset_rules_apply(memory, cvars, list);
    EXPECT_EQ(zcore::cvar_get(cvars, "hud_layout")->text, "x");
    // The number is still 2, so the new name alone triggers the change. It matches "Speed" once
    // blanks and case are ignored.
    zcore::cvar_set(cvars, "hud_preset_name", " speed ");
    hud_preset_rules_apply(memory, cvars, list);
    EXPECT_EQ(zcore::cvar_get(cvars, "hud_layout")->text, "speed@bc");
    // Storing a layout makes it a user layout without a name, and the text gains the message areas
    // that "health@bl" left out.
    hud_layout_store(cvars, hud_layout_parse("health@bl"));
    EXPECT_EQ(zcore::cvar_get(cvars, "hud_preset")->text, "2");
    EXPECT_EQ(zcore::cvar_get(cvars, "hud_preset_name")->text, "");
    EXPECT_EQ(zcore::cvar_get(cvars, "hud_layout")->text, "health@bl center@mc notify@tl captions@bc,y-36");
}

} // namespace
} // namespace zorva::hud
