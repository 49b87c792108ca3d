// The page machine and the fixed pages' keys: what a player's keys do to the menu state, the command
// text they queue and the sounds they play.
#include "src/menu/menu_cvars.h"
#include "src/menu/menu_input.h"
#include "src/menu/menu_pointer.h"
#include "src/menu/tests/menu_actions_text.h"

#include "zcore/cvar.h"

#include <gtest/gtest.h>

#include <random>

namespace zorva::menu {
namespace {

using A = MenuAction;

// A registry with the menus' own settings and the game's customization switches.
zcore::CvarRegistry menu_registry() {
    zcore::CvarRegistry reg;
    // Modifiers start at their neutral values and the add-on switches at "0", so a new registry
    // has no customizations and the New Game popup has two rows.
    for (const auto& [name, value] : kModifierNeutral) zcore::cvar_register(reg, name, value, 0);
    for (auto name : kAddonSwitches) zcore::cvar_register(reg, name, "0", 0);
    // The list's type is deduced from the first entry, which is why that one alone spells out
    // std::pair; the braced entries after it convert to it.
    for (auto [name, value] : {std::pair{"_mp_address", "localhost"},
                               {"_mp_maxplayers", "8"},
                               {"_mp_localplayers", "1"},
                               {"_mp_coop", "0"},
                               {"_mp_teamplay", "0"},
                               {"_mp_skill", "1"},
                               {"_mp_fraglimit", "0"},
                               {"_mp_timelimit", "0"},
                               {"_mp_map", ""},
                               {"_cl_name", "player"},
                               {"_cl_color", "0"},
                               {"skill", "1"},
                               {"custom_enable", "0"},
                               {"custom_active", "0"},
                               {"_demo_rename", ""}})
        zcore::cvar_register(reg, name, value, 0);
    return reg;
}

// A menu state with its own registry. The key helper goes through the same dispatcher for all
// pages and returns the queued actions of that one key. in_game is read at each call, so a test
// can enter a game between two keys.
struct Rig {
    MenuState s;
    zcore::CvarRegistry reg = menu_registry();
    bool in_game = false;
    MenuActions key(int32_t k) { return menu_key_dispatch(s, k, reg, in_game); }
    static std::string commands(const MenuActions& a) { return commands_of(a); }
};

TEST(MenuMachine, TogglemenuOpensWithAResetAndClosesDirectly) {
    MenuState s;
    // Two stale values tell apart what the reset clears and what it keeps: quit_choice goes back
    // to 0 on opening, while main_cursor outlives the close and the next opening.
    s.main_cursor = 3;
    s.quit_choice = 1;
    menu_toggle(s);
    EXPECT_EQ(s.page, kPageMain);
    EXPECT_EQ(s.previous_page, kPageClosed);
    EXPECT_EQ(s.quit_choice, 0u) << "the reset";
    s.main_cursor = 4;
    s.quit_choice = 1;
    menu_toggle(s);
    EXPECT_EQ(s.page, kPageClosed);
    EXPECT_EQ(s.previous_page, kPageClosed) << "a direct close remembers no page";
    EXPECT_EQ(s.quit_choice, 1u) << "no reset on the close";
    menu_toggle(s);
    EXPECT_EQ(s.page, kPageMain);
    EXPECT_EQ(s.main_cursor, 4u) << "the old main cursor";
}

TEST(MenuMachine, QuitFromMultiplayerReturnsThereOnNo) {
    Rig r;
    // menu_set_page remembers the page it leaves, and No on the quit page goes back to it.
    // RIGHTARROW moves from Yes to No first, as ENTER acts on the selected answer.
    menu_set_page(r.s, kPageMultiplayer);
    menu_set_page(r.s, kPageQuit);
    EXPECT_EQ(r.s.quit_choice, 0u) << "a fresh quit page has Yes selected";
    EXPECT_EQ(r.key(keys::RIGHTARROW), (MenuActions{A::sound(kSoundMove)}));
    EXPECT_EQ(r.key(keys::ENTER), (MenuActions{A::sound(kSoundBack)}));
    EXPECT_EQ(r.s.page, kPageMultiplayer);

    // Yes queues the quit; "y" does whatever the choice; a quit page opened from a closed menu closes it.
    menu_set_page(r.s, kPageQuit);
    EXPECT_EQ(Rig::commands(r.key('y')), "quit\n");
    // The page is written directly here, so that the next menu_set_page records a closed menu as
    // the one to return to. No then closes the menu, and the closed action is queued before the
    // sound.
    r.s.page = kPageClosed;
    menu_set_page(r.s, kPageQuit);
    EXPECT_EQ(r.key('N'), (MenuActions{A::closed(), A::sound(kSoundBack)}));
    EXPECT_EQ(r.s.page, kPageClosed);
}

TEST(MenuMachine, DirectSwitchKeepsThePreviousPage) {
    Rig r;
    menu_set_page(r.s, kPageMain);
    r.s.main_cursor = 0;
    EXPECT_EQ(r.key(keys::ENTER), (MenuActions{A::sound(kSoundEnter)}));
    EXPECT_EQ(r.s.page, kPageSinglePlayer);
    // ENTER on a main menu row switches the page without recording the main menu: previous_page
    // still holds kPageClosed from the time the menu opened.
    EXPECT_EQ(r.s.previous_page, kPageClosed);
}

TEST(MenuMachine, BackFollowsTheReturnRecordThenTheParentTable) {
    Rig r;
    r.s.page = 4; // Enhancements
    r.s.option_cursor = 11;
    // Entering a submenu records the page and row it came from. There is one such record, so
    // entering page 25 replaces the one made for page 4. The first step back uses the record (page
    // 26, row 9); the second gets page 4, row 11 from the parent table.
    menu_enter_submenu(r.s, 26); // FX Settings
    r.s.option_cursor = 9;
    menu_enter_submenu(r.s, 25); // Blood Splatter Settings
    EXPECT_EQ(r.key(keys::ESCAPE), (MenuActions{A::sound(kSoundBack)}));
    EXPECT_EQ(r.s.page, 26);
    EXPECT_EQ(r.s.option_cursor, 9u);
    r.key(keys::BBUTTON);
    EXPECT_EQ(r.s.page, 4);
    EXPECT_EQ(r.s.option_cursor, 11u);

    // A page reached by the search, with no parent, goes back to the options root.
    r.s.return_page = kNoReturn;
    r.s.page = 36; // Gel Sprayer
    r.key(keys::ESCAPE);
    EXPECT_EQ(r.s.page, kPageOptionsRoot);
}

// The name is the lowest free number behind "s", so a gap is filled: with s1 alone taken, the
// answer is s0. Case is ignored because S0 and s0 are the same file on a file system that does not
// tell them apart.
TEST(MenuMachine, NextFreeSaveNameIgnoresCase) {
    EXPECT_EQ(next_free_save_name({{"S0", ""}, {"s1", ""}}), "s2");
    EXPECT_EQ(next_free_save_name({}), "s0");
    EXPECT_EQ(next_free_save_name({{"s1", ""}}), "s0");
}

// The row offset depends on the page. On the save page row 0 has no entry and row 2 is saves[1].
// On the load page the autosave is row 0, row 1 has no entry, and the list starts at row 2, so row
// 3 is saves[1]. With autosaves_only set, rows and entries match directly. A row past the end
// gives null.
TEST(MenuMachine, SaveRowsMapToEntries) {
    MenuState s;
    s.saves = {{"a", ""}, {"b", ""}};
    s.newest_autosave = MenuSaveEntry{"auto", ""};
    s.page = kPageSave;
    EXPECT_EQ(save_row_entry(s, 0), nullptr);
    EXPECT_EQ(save_row_entry(s, 2)->file_name, "b");
    s.page = kPageLoad;
    EXPECT_EQ(save_row_entry(s, 0)->file_name, "auto");
    EXPECT_EQ(save_row_entry(s, 1), nullptr);
    EXPECT_EQ(save_row_entry(s, 3)->file_name, "b");
    EXPECT_EQ(save_row_entry(s, 4), nullptr);
    s.autosaves_only = true;
    EXPECT_EQ(save_row_entry(s, 0)->file_name, "a");
}

TEST(MenuKeys, MainMenuRowsAndTheClampedCursor) {
    Rig r;
    menu_set_page(r.s, kPageMain);
    // Row 7 exists just with a custom game. Without one the last row is 6, so the cursor is first
    // brought to 6 and the step down then wraps to 0.
    r.s.main_cursor = 7; // left from a custom game
    EXPECT_EQ(r.key(keys::DOWNARROW), (MenuActions{A::sound(kSoundMove)}));
    EXPECT_EQ(r.s.main_cursor, 0u) << "clamped to 6 first, then stepped";
    r.s.main_cursor = 5;
    EXPECT_EQ(r.key(keys::KP_ENTER), (MenuActions{A::sound(kSoundEnter), A::command("_mods\n")}));
    EXPECT_EQ(r.s.page, kPageMods);
    r.s.page = kPageMain;
    EXPECT_EQ(r.key(keys::ESCAPE), (MenuActions{A::closed(), A::sound(kSoundBack)}));
    EXPECT_EQ(r.s.page, kPageClosed);
}

// The page has four rows, so a step up from row 0 wraps to 3. The save row without a game still
// plays the enter sound but stays on the page; with a game it queues the scan of the save files as
// it opens the save page.
TEST(MenuKeys, SinglePlayerUpFromTheTopAndTheSaveRow) {
    Rig r;
    r.s.page = kPageSinglePlayer;
    EXPECT_EQ(r.key(keys::UPARROW), (MenuActions{A::sound(kSoundMove)}));
    EXPECT_EQ(r.s.single_player_cursor, 3u);
    r.s.single_player_cursor = 2;
    EXPECT_EQ(r.key(keys::ENTER), (MenuActions{A::sound(kSoundEnter)})) << "no save without a game";
    EXPECT_EQ(r.s.page, kPageSinglePlayer);
    r.in_game = true;
    EXPECT_EQ(Rig::commands(r.key(keys::ENTER)), "_scansaves\n");
    EXPECT_EQ(r.s.page, kPageSave);
}

TEST(MenuKeys, OptionsRootRowsOpenTheirPages) {
    Rig r;
    menu_set_page(r.s, kPageOptionsRoot);
    // Root row 4 leads to page 3, so row and page number differ. The option cursor of 7 is left
    // over from another page and has to go back to 0, since the option pages share that one field.
    r.s.options_root_cursor = 4;
    r.s.option_cursor = 7;
    EXPECT_EQ(r.key(keys::DPAD_RIGHT), (MenuActions{A::sound(kSoundEnter), A::command("_vid_menu\n")}));
    EXPECT_EQ(r.s.page, 3);
    EXPECT_EQ(r.s.option_cursor, 0u);
    r.key(keys::ESCAPE); // Graphics has no parent: the options root
    EXPECT_EQ(r.s.page, kPageOptionsRoot);
}

// The first ENTER opens the options popup, and the second starts from its first row. The settings
// for a single player stand before the map command in the text, so they are in place when the map
// loads.
TEST(MenuStart, NewGameQueuesThePlainStartAndCloses) {
    Rig r;
    menu_set_page(r.s, kPageSinglePlayer);
    r.key(keys::ENTER);
    ASSERT_TRUE(std::holds_alternative<NewGameOptions>(r.s.popup));
    const auto a = r.key(keys::ENTER);
    EXPECT_EQ(a, (MenuActions{A::sound(kSoundEnter), A::closed(),
                              A::command("maxplayers 1\ndeathmatch 0\ncoop 0\nmap start\n")}));
    EXPECT_EQ(r.s.page, kPageClosed);
    EXPECT_EQ(zcore::cvar_get(r.reg, "custom_enable")->text, "0");
}

// With a game running, a start goes through a confirm popup whose focus is on Cancel. A player who
// presses ENTER repeatedly therefore does not lose the running game; "y" confirms whatever the
// focus is.
TEST(MenuStart, InGameTheConfirmStartsOnCancel) {
    Rig r;
    r.in_game = true;
    menu_set_page(r.s, kPageSinglePlayer);
    r.key(keys::ENTER);
    r.key(keys::ENTER);
    ASSERT_TRUE(std::holds_alternative<Confirm>(r.s.popup));
    EXPECT_EQ(r.key(keys::ENTER), (MenuActions{A::sound(kSoundBack)})) << "ENTER cancels";
    EXPECT_EQ(r.s.page, kPageSinglePlayer);
    r.key(keys::ENTER);
    r.key(keys::ENTER);
    EXPECT_EQ(Rig::commands(r.key('y')), std::string(kPlainStart));
    EXPECT_EQ(r.s.page, kPageClosed);
}

TEST(MenuStart, ALevelStartAsksTheSkillFirst) {
    Rig r;
    r.s.page = kPageLevels;
    // The third argument asks for the skill choice. The request records the page to return to and
    // opens the options popup, so it takes one ENTER to reach the skill popup.
    menu_request_start(r.s, "map e1m1\n", true, std::string("The Slipgate"));
    EXPECT_EQ(r.s.pending_start->return_page, kPageLevels);
    r.key(keys::ENTER);
    ASSERT_TRUE(std::holds_alternative<SkillChoice>(r.s.popup));
    EXPECT_EQ(std::get<SkillChoice>(r.s.popup).skill, 1u) << "from the skill cvar";
    // The number keys count from 1 and the skills from 0: '3' picks skill 2. Its command is put in
    // front of the stored one, so the skill is set before the map loads.
    EXPECT_EQ(r.key('3'),
              (MenuActions{A::sound(kSoundEnter), A::closed(), A::command("skill 2\nmap e1m1\n")}));
}

TEST(MenuStart, NewGameOptionsRowsAndTheReset) {
    Rig r;
    r.s.page = kPageSinglePlayer;
    menu_request_start(r.s, std::string(kPlainStart), false, std::nullopt);
    std::get<NewGameOptions>(r.s.popup).choice = 1;
    r.key(keys::DOWNARROW);
    EXPECT_EQ(std::get<NewGameOptions>(r.s.popup).choice, 0u) << "two rows without customizations";
    EXPECT_TRUE(r.key(keys::BACKSPACE).empty()) << "nothing to reset";
    // One changed add-on or modifier is enough to bring the third row, the reset. Pressing DEL
    // resets both settings, and the cursor leaves row 2 because that row is gone with them.
    zcore::cvar_set(r.reg, "addon_railgun", "1");
    zcore::cvar_set(r.reg, "modifier_jumps", "3");
    std::get<NewGameOptions>(r.s.popup).choice = 2;
    EXPECT_EQ(r.key(keys::DEL), (MenuActions{A::sound(kSoundBack)}));
    EXPECT_EQ(std::get<NewGameOptions>(r.s.popup).choice, 0u);
    EXPECT_FALSE(customizations_exist(r.reg));
}

// The pointer over a popup takes the row or button under it, heard as a move; off its rows, or on the
// value already taken, nothing changes and nothing is heard.
TEST(MenuPopupHover, ThePointerTakesTheRowUnderIt) {
    // One pointer position over one popup. For the confirm popup the wanted value stands for the
    // focus: 1 is the confirm button and 0 is Cancel.
    struct Case {
        const char* what;
        MenuPopup popup;
        float x, y;
        bool custom;
        uint32_t want; // the popup's value afterwards
        bool heard;
    };
    // Pairs of cases mark the edges. The point (300, 200) takes the reset row just when
    // customizations exist, and for the presets y = 165 lies between two rows while y = 170 is
    // already on row 1.
    const Case cases[] = {
        {"new game: customize", NewGameOptions{0}, 300, 180, false, 1, true},
        {"new game: the reset row only with customizations", NewGameOptions{0}, 300, 200, false, 0, false},
        {"new game: the reset row", NewGameOptions{0}, 300, 200, true, 2, true},
        {"new game: left of the rows", NewGameOptions{1}, 150, 140, false, 1, false},
        {"skill: row 2", SkillChoice{"map e1m1\n", 0, false}, 300, 186, false, 2, true},
        {"skill: below the rows", SkillChoice{"map e1m1\n", 1, false}, 300, 230, false, 1, false},
        {"presets: the last row", GraphicsPresets{0}, 300, 220, false, 2, true},
        {"presets: between two rows", GraphicsPresets{0}, 300, 165, false, 0, false},
        {"presets: the row already taken", GraphicsPresets{1}, 300, 170, false, 1, false},
        {"confirm: over the confirm button", Confirm{{"a", "b"}, "x\n", "OK", true, false}, 250, 220, false,
         1, true},
        {"confirm: over the cancel button", Confirm{{"a", "b"}, "x\n", "OK", true, true}, 380, 220, false, 0,
         true},
        {"confirm: between the buttons", Confirm{{"a", "b"}, "x\n", "OK", true, true}, 320, 220, false, 1,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        r.s.page = kPageSinglePlayer;
        if (c.custom) zcore::cvar_set(r.reg, "addon_railgun", "1");
        r.s.popup = c.popup;
        // menu_mouse returns the sound to play, or nothing when the value under the pointer did
        // not change.
        const auto heard = menu_mouse(r.s, c.x, c.y, r.reg);
        EXPECT_EQ(heard.has_value(), c.heard);
        if (heard) {
            EXPECT_EQ(*heard, kSoundMove);
        }
        // 99 is a value no case wants, so a popup that was closed or replaced by the hover fails
        // the comparison below.
        uint32_t got = 99;
        if (auto* p = std::get_if<NewGameOptions>(&r.s.popup)) got = p->choice;
        if (auto* p = std::get_if<SkillChoice>(&r.s.popup)) got = p->skill;
        if (auto* p = std::get_if<GraphicsPresets>(&r.s.popup)) got = p->choice;
        if (auto* p = std::get_if<Confirm>(&r.s.popup)) got = p->confirm_focused ? 1 : 0;
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(r.s.main_cursor, MenuState{}.main_cursor) << "the page under the popup keeps its cursor";
    }
}

TEST(MenuStart, TheResetSetsEveryModifierAndAddon) {
    zcore::CvarRegistry reg = menu_registry();
    // "7" is written to the whole registry first, so that a setting the reset skips is not at its
    // neutral value by chance.
    for (const auto& c : reg.cvars) zcore::cvar_set(reg, c.name, "7");
    customizations_reset(reg);
    std::size_t set = 0;
    for (const auto& [name, neutral] : kModifierNeutral) set += zcore::cvar_get(reg, name)->text == neutral;
    for (auto name : kAddonSwitches) set += zcore::cvar_get(reg, name)->text == "0";
    // 26 is the number of entries in both tables together. An entry added to either one raises the
    // sum, and this number has to be raised with it.
    EXPECT_EQ(set, 26u);
}

TEST(MenuActions, HostGameMakesRoomForTheSplitScreenPlayer) {
    Rig r;
    r.s.host_maps = {"start", "dm3", "e1m1"};
    // This setting leads to cl_splitscreen 1, and the maximum of one player is raised to two so
    // that the second local player gets a slot.
    zcore::cvar_set(r.reg, "_mp_localplayers", "0");
    zcore::cvar_set(r.reg, "_mp_maxplayers", "1");
    MenuActions out;
    menu_page_action(r.s, 2, r.reg, out);
    // The text begins with a disconnect and ends with the map, so the settings between them apply
    // to the new game. dm3 is taken although start stands first in host_maps, and the choice is
    // written back to _mp_map.
    EXPECT_EQ(Rig::commands(out),
              "disconnect\nmaxplayers 2\ncl_splitscreen 1\ncoop 0\ndeathmatch 1\nteamplay 0\n"
              "skill 1\nfraglimit 0\ntimelimit 0\nmap dm3\n");
    EXPECT_EQ(zcore::cvar_get(r.reg, "_mp_map")->text, "dm3");
    EXPECT_EQ(r.s.page, kPageClosed);
}

// Texts that a config, a server's stuffed text or a downloaded pack can set never become a second command.
TEST(MenuActions, OutsideTextNeverRunsAsACommand) {
    // An address that is blank after trimming does nothing and plays no back sound. One holding a
    // semicolon, a quote, a newline or an inner space is refused whole instead of being cleaned
    // up, since a repaired address could point to another server.
    struct Case {
        const char* address;
        const char* command; // empty: nothing queued
        bool refused;
    };
    const Case cases[] = {
        {"   ", "", false},         {" 1.2.3.4:26000 ", "connect 1.2.3.4:26000\n", false},
        {"1.2.3.4;quit", "", true}, {"a b", "", true},
        {"x\"y", "", true},         {"x\ny", "", true},
    };
    for (const auto& c : cases) {
        Rig r;
        r.s.page = 50;
        zcore::cvar_set(r.reg, "_mp_address", c.address);
        MenuActions out;
        menu_page_action(r.s, 0, r.reg, out);
        EXPECT_EQ(Rig::commands(out), c.command) << c.address;
        // A refusal is recognised by the back sound as the last action; the size check comes first
        // because back() needs a non-empty list.
        EXPECT_EQ(!out.empty() && out.back() == A::sound(kSoundBack), c.refused) << c.address;
    }

    Rig r;
    // A semicolon, a space or a quote in a map name takes it out of the choice. With no usable
    // name left the result is nullopt, and the one good name added later is found behind the three
    // bad ones.
    r.s.host_maps = {"e1m1;quit", "dm 2", "a\"b"};
    EXPECT_EQ(host_map_choice(r.s, r.reg), std::nullopt) << "no map that breaks the line is offered";
    r.s.host_maps.push_back("e1m2");
    EXPECT_EQ(host_map_choice(r.s, r.reg), "e1m2");

    // Unlike an address, a player name is cleaned: quotes, semicolons and the control character
    // are dropped, and what is left joins up to "mequitx". The colour is brought into range, so -1
    // gives 0 0 and 9999 gives 15 15.
    zcore::cvar_set(r.reg, "_cl_name", "me\";quit;\"\x01x");
    zcore::cvar_set(r.reg, "_cl_color", "-1");
    EXPECT_EQ(player_setup_command(r.reg), "name \"mequitx\"\ncolor 0 0\n");
    zcore::cvar_set(r.reg, "_cl_color", "9999");
    EXPECT_EQ(player_setup_command(r.reg), "name \"mequitx\"\ncolor 15 15\n");

    r.s.selected_demo = "old";
    // The quote and the semicolon are dropped and the outer spaces trimmed. The inner space may
    // stay, because the name is queued between quotes.
    zcore::cvar_set(r.reg, "_demo_rename", " new\"; quit ");
    MenuActions out;
    menu_page_action(r.s, 12, r.reg, out);
    EXPECT_EQ(Rig::commands(out), "_demo_rename \"old\" \"new quit\"\n");
}

// Random keys on random pages, against the rules every page keeps.
TEST(MenuKeys, RandomKeysKeepTheMachineSound) {
    // The seed is fixed, so a failing run repeats with the same pages and keys.
    std::mt19937 rng(52);
    const int32_t keys_used[] = {keys::UPARROW,
                                 keys::DOWNARROW,
                                 keys::LEFTARROW,
                                 keys::RIGHTARROW,
                                 keys::ENTER,
                                 keys::ESCAPE,
                                 keys::TAB,
                                 keys::BACKSPACE,
                                 keys::DEL,
                                 keys::ABUTTON,
                                 keys::BBUTTON,
                                 keys::MWHEELUP,
                                 keys::MWHEELDOWN,
                                 'y',
                                 'n',
                                 '1',
                                 '3',
                                 '4',
                                 keys::DPAD_RIGHT,
                                 keys::XBUTTON};
    for (int run = 0; run < 200; ++run) {
        Rig r;
        r.in_game = rng() % 2;
        // With maps to offer, the random keys can also get as far as starting a hosted game.
        r.s.host_maps = {"start", "dm1"};
        menu_set_page(r.s, kPageMain);
        for (int step = 0; step < 200; ++step) {
            // Opens or closes the menu about once in 50 steps, so a run does not stay stuck after
            // a key has closed it.
            if (rng() % 50 == 0) menu_toggle(r.s);
            const auto a = r.key(keys_used[rng() % std::size(keys_used)]);
            ASSERT_NE(r.s.page, 59);
            ASSERT_LE(r.s.page, kPageFolderBrowser);
            for (const auto& x : a) {
                // Queued texts run one after another, so a command without its final newline would
                // merge with the next one.
                if (x.kind == A::Kind::command) {
                    ASSERT_TRUE(x.text.ends_with("\n")) << x.text;
                }
            }
            // The bound is 8 and not 7, because the cursor may still point at the extra row of a
            // custom game until the next key clamps it.
            ASSERT_LT(r.s.main_cursor, 8u);
            ASSERT_LT(r.s.single_player_cursor, 4u);
            ASSERT_LT(r.s.multiplayer_cursor, 3u);
            ASSERT_LT(r.s.options_root_cursor, 9u);
            ASSERT_LT(r.s.quit_choice, 2u);
            // Popups come and go during a run, so the bounds below apply to whichever one is open
            // after this key.
            if (auto* p = std::get_if<SkillChoice>(&r.s.popup)) {
                ASSERT_LT(p->skill, 4u);
            }
            if (auto* p = std::get_if<NewGameOptions>(&r.s.popup)) {
                ASSERT_LT(p->choice, 3u);
            }
            if (auto* p = std::get_if<GraphicsPresets>(&r.s.popup)) {
                ASSERT_LT(p->choice, 3u);
            }
        }
    }
}

TEST(MenuKeys, ListStepAndWrap) {
    uint32_t cursor = 0;
    MenuActions out;
    menu_list_step(false, true, cursor, 1, out);
    EXPECT_EQ(cursor, 0u);
    EXPECT_EQ(out.size(), 1u) << "a one-row list still sounds";
    // C++'s % keeps the sign of the dividend, so -1 % 4 is -1 and has to be lifted to 3. A
    // negative length counts by its size: 9 wrapped at -4 gives 1.
    EXPECT_EQ(wrap_index(-1, 4), 3);
    EXPECT_EQ(wrap_index(9, -4), 1);
}

} // namespace
} // namespace zorva::menu
