// The HUD preset commands over the user's preset folder, and the page-only menu commands through a
// recording menu port.
#include "src/host/user_dir.h"
#include "src/hud/presets.h"
#include "src/program/host.h"
#include "src/program/hud_menu_commands.h"
#include "src/program/tests/fixtures.h"

#include "tests/support/zorva_program/recording_menus.h"

#include <gtest/gtest.h>

namespace zorva::program {
namespace {

namespace fs = std::filesystem;

// The folder is declared before the run because members are initialised in that order and the host
// is built from it. Destruction goes the other way, so the host is gone before its folder.
struct PresetHost {
    testing::GameFolder folder;
    testing::ConsoleRun run{testing::make_host(folder)};
    fs::path preset_file(std::string_view name) const {
        return host::user_dir(host::user_dir_overrides(), host::process_env()) /
               std::string(hud::kHudPresetFolder) / (std::string(name) + ".hud");
    }
};

// One host carries through the whole test, so each step starts from the presets and cvars the
// previous one left. An empty string from lines means the command succeeded without printing.
TEST(HudPresetCommands, SaveLoadDeleteAndList) {
    PresetHost h;
    EXPECT_EQ(h.run.lines("hud_preset_list\n"), "Built-in: modern, classic\nSaved: (none)\n");
    // A name made of spaces alone counts as no name.
    EXPECT_EQ(h.run.lines("hud_preset_save    \n"), "usage: hud_preset_save <name>\n");
    // While a built-in word is the layout, the layout in force is what is stored.
    h.run.lines("hud_layout classic\n");
    // The layout is replaced behind the cvar's back: hud_layout still says classic while the host
    // draws another one. Saving must then store the written form of the live layout and not the
    // word.
    h.run.host->hud.layout = hud::hud_layout_parse("clock@tr,a0");
    // Spaces around the name are trimmed, as the message, the file and the cvar below show.
    EXPECT_EQ(h.run.lines("hud_preset_save  mine \n"), "Saved HUD preset \"mine\"\n");
    ASSERT_EQ(h.run.host->hud_presets.size(), 1u);
    EXPECT_NE(h.run.host->hud_presets[0].layout, "classic");
    EXPECT_EQ(h.run.host->hud_presets[0].layout, hud::hud_layout_write(h.run.host->hud.layout));
    EXPECT_TRUE(fs::exists(h.preset_file("mine")));
    // hud_preset is 0 for modern, 1 for classic and 2 for a saved preset, which hud_preset_name
    // then tells apart.
    EXPECT_EQ(h.run.cvar("hud_preset"), "2");
    EXPECT_EQ(h.run.cvar("hud_preset_name"), "mine");
    // The word is reserved because hud_layout uses it for the modern layout, as the load below
    // shows.
    EXPECT_EQ(h.run.lines("hud_preset_save default\n"), "Invalid or reserved HUD preset name\n");

    EXPECT_EQ(h.run.lines("hud_preset_load MODERN\n"), "");
    EXPECT_EQ(h.run.cvar("hud_layout"), "default");
    EXPECT_EQ(h.run.cvar("hud_preset"), "0");
    EXPECT_EQ(h.run.cvar("hud_preset_name"), "");
    EXPECT_EQ(h.run.lines("hud_preset_load classic\n"), "");
    EXPECT_EQ(h.run.cvar("hud_preset"), "1");
    // Names match in any case, but the cvar takes the stored spelling, so MINE is recorded as
    // mine.
    EXPECT_EQ(h.run.lines("hud_preset_load MINE\n"), "");
    EXPECT_EQ(h.run.cvar("hud_preset"), "2");
    EXPECT_EQ(h.run.cvar("hud_preset_name"), "mine");
    EXPECT_EQ(h.run.lines("hud_preset_load other\n"), "Unknown HUD preset \"other\"\n");
    EXPECT_EQ(h.run.lines("hud_preset_list\n"), "Built-in: modern, classic\nSaved: mine\n");

    // Custom is refused like a built-in name even though the list does not show it.
    for (std::string_view line : {"hud_preset_delete modern\n", "hud_preset_delete Custom\n"})
        EXPECT_EQ(h.run.lines(line), "Cannot delete built-in HUD preset\n") << line;
    EXPECT_EQ(h.run.lines("hud_preset_delete other\n"), "Unknown HUD preset \"other\"\n");
    // This message repeats the name as typed, unlike the one for saving, which gives the stored
    // name. The file removed is still the one saved as mine.
    EXPECT_EQ(h.run.lines("hud_preset_delete Mine\n"), "Deleted HUD preset \"Mine\"\n");
    EXPECT_FALSE(fs::exists(h.preset_file("mine")));
    EXPECT_EQ(h.run.cvar("hud_preset_name"), "");
    // Deleting the current preset clears its name but leaves hud_preset at 2: the layout stays a
    // custom one that no longer has a saved preset behind it.
    EXPECT_EQ(h.run.cvar("hud_preset"), "2");
    EXPECT_TRUE(h.run.host->hud_presets.empty());
}

TEST(HudPresetCommands, TheHudEditorOpensOnTheCurrentPresetAndFollowsTheCommands) {
    PresetHost h;
    h.run.lines("hud_layout \"health@bl fps@tr\"\n");
    h.run.lines("hud_preset_save Mine\n");
    EXPECT_EQ(h.run.lines("menu_hudedit\n"), "");
    // A reference, so the checks after the delete see the editor as the command changed it,
    // without opening the page again.
    const hud::HudEditor& ed = h.run.host->menu.hud_editor;
    EXPECT_EQ(h.run.host->menu_page, kMenuHudEditorPage);
    ASSERT_EQ(ed.presets.size(), 1u);
    EXPECT_EQ(ed.current_preset, "Mine");
    EXPECT_TRUE(ed.undo.empty());
    h.run.lines("hud_preset_delete mine\n");
    EXPECT_TRUE(ed.presets.empty());
    // With its preset deleted the editor has no current one at all, rather than an empty name.
    EXPECT_FALSE(ed.current_preset);
}

// A name with characters a file name cannot hold is stored cleaned; the message, the cvar and the HUD
// editor all name the preset that exists.
TEST(HudPresetCommands, SaveNamesThePresetAsStored) {
    PresetHost h;
    h.run.lines("hud_layout \"health@bl fps@tr\"\n");
    // The colon, the question mark and the final dot are removed, not replaced.
    EXPECT_EQ(h.run.lines("hud_preset_save My:HUD?v2.\n"), "Saved HUD preset \"MyHUDv2\"\n");
    EXPECT_TRUE(fs::exists(h.preset_file("MyHUDv2")));
    EXPECT_EQ(h.run.cvar("hud_preset_name"), "MyHUDv2");
    EXPECT_EQ(h.run.host->menu.hud_editor.current_preset, "MyHUDv2");
    // Loading by the reported name proves that the message gave one the user can use.
    EXPECT_EQ(h.run.lines("hud_preset_load MyHUDv2\n"), "");
}

TEST(HudPresetCommands, OnlyTheUsersTextWritesPresets) {
    PresetHost h;
    // No preset x exists, so a delete that looked for it first would answer "Unknown HUD preset".
    // Getting the refusal shows that the origin is checked before the name.
    for (std::string_view line : {"hud_preset_save x\n", "hud_preset_delete x\n"})
        EXPECT_NE(h.run.lines(line, zcore::CmdOrigin::content).find("is not allowed from game content"),
                  std::string::npos)
            << line;
    // The refusal must come before anything is written, not just be printed.
    EXPECT_FALSE(fs::exists(h.preset_file("x")));
}

TEST(MenuPageCommands, OpenTheirPages) {
    // Words match in any case. An unknown word opens the same page as no word for menu_options,
    // while menu_multiplayer falls back to page 65.
    struct Case {
        std::string_view line;
        std::vector<std::string> calls;
    } cases[] = {
        {"menu_options Graphics\n", {"page 3"}},   {"menu_options audiomix\n", {"page 6"}},
        {"menu_options video\n", {"page 47"}},     {"menu_options nothing\n", {"page 58"}},
        {"menu_options\n", {"page 58"}},           {"menu_multiplayer JOIN\n", {"page 50"}},
        {"menu_multiplayer setup\n", {"page 52"}}, {"menu_multiplayer x\n", {"page 65"}},
        {"menu_singleplayer\n", {"page 55"}},      {"menu_quit\n", {"page 60"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // A new folder and host for each case keep one command's page from affecting the next.
        testing::GameFolder folder;
        testing::ConsoleRun run(testing::make_host(folder));
        std::vector<std::string> calls;
        run.host->menus = std::make_unique<testing::RecordingMenus>(calls);
        run.lines(c.line);
        // The start-up frames may open the main menu after the command's page.
        calls.resize(std::min<std::size_t>(calls.size(), 1));
        // Cutting to at most one call leaves an empty list empty, so a command that opens nothing
        // still fails here.
        EXPECT_EQ(calls, c.calls);
    }
    testing::GameFolder folder;
    testing::ConsoleRun run(testing::make_host(folder));
    std::vector<std::string> calls;
    run.host->menus = std::make_unique<testing::RecordingMenus>(calls);
    run.lines("menu_multiplayer host\n");
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0], "page 51");
    run.lines("echo hello\nclear\n");
    // Either no lines or a single blank one counts as cleared; the echoed text must be gone in
    // both cases.
    EXPECT_TRUE(run.host->console.classic_lines.empty() ||
                (run.host->console.classic_lines.size() == 1 && run.host->console.classic_lines[0].empty()));
}

// `con_type` types into the user's own input line, so only the user's text may use it.
TEST(ConTypeCommand, TypesTheRawTextIntoTheInputLine) {
    testing::GameFolder folder;
    testing::ConsoleRun run(testing::make_host(folder));
    // The quotes have to survive, so the text is taken as typed and not rebuilt from split
    // arguments.
    run.lines("con_type ab \"c\"\n");
    EXPECT_NE(run.host->console.input_line.find("ab \"c\""), std::string::npos)
        << run.host->console.input_line;
    EXPECT_NE(run.lines("con_type quit\n", zcore::CmdOrigin::server).find("is not allowed from server"),
              std::string::npos);
    // The word must also be absent from the line, since a refusal printed after typing it would
    // satisfy the check above.
    EXPECT_EQ(run.host->console.input_line.find("quit"), std::string::npos);
}

} // namespace
} // namespace zorva::program
