#include "src/program/dispatch.h"
#include "src/program/menu_commands.h"
#include "src/program/save_commands.h"
#include "src/program/tests/fixtures.h"
#include "zinput/keys.h"

#include "src/host/path_text.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zserver/server_probe.h"
#include "zserver/binding.h"
#include "zserver/local_game.h"
#include "zserver/spawn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

namespace zorva::program {
namespace {

namespace fs = std::filesystem;
using testing::ConsoleRun;
using testing::GameFolder;
using testing::make_host;
using testing::playable_files;

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A save text without its level-time line (the 21st): a seated player keeps the level's clock running.
std::string timeless(std::string text) {
    std::size_t at = 0;
    for (int line = 0; line < 20 && at != std::string::npos; ++line) at = text.find('\n', at) + 1;
    std::size_t end = text.find('\n', at);
    if (at != std::string::npos && end != std::string::npos) text.erase(at, end - at);
    return text;
}

void write(const fs::path& p, std::string_view text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

struct SaveRig {
    GameFolder folder{768, playable_files()};
    ConsoleRun run{make_host(folder)};
    fs::path saves() const { return folder.user_game(); }
    // The level with player 1 seated in it, alive (the test program gives its player no health). Its
    // level-entry autosave, once the player lives, would mix with the saves under test.
    bool spawn() {
        zcore::cvar_set(run.host->cvars, "sv_autosave", "0");
        if (!zserver::sv_spawn_server(*run.host->server, "start").ok()) return false;
        run.lines("");
        zserver::Server& sv = *run.host->server;
        for (uint64_t slot = 0; slot < zserver::sv_slot_count(sv); ++slot)
            zserver::edict_field_set(zsupport::probe_vm(sv).edicts, zsupport::probe_level(sv).fields.health,
                                     static_cast<uint32_t>(slot + 1), 100);
        // The first frame saw the player without health and put up the death menu, which stays for its keys.
        run.host->menu_page = menu::kPageClosed;
        return true;
    }
};

TEST(SaveCommands, RefusedNamesAndStates) {
    SaveRig r;
    std::string usage = "save <savename> : save a game\n";
    EXPECT_EQ(r.run.lines("save\nsave a b\nsave a/b\nsave c:d\n"), usage + usage + usage + usage);
    EXPECT_EQ(r.run.lines("save s1\n"), "Can't save now.\n"); // no level runs
    ASSERT_TRUE(r.spawn());
    // In a customized game the modifiers count, and saves are of the customized kind.
    zsupport::probe_set_custom_game(*r.run.host->server, true);
    r.run.lines("modifier_nosaves 1\n");
    EXPECT_EQ(r.run.lines("save s1\n"), "This game only autosaves (No Manual Saves modifier).\n");
    EXPECT_FALSE(fs::exists(r.saves() / "s1.zsa"));
    r.run.lines("modifier_nosaves 0\n");
    write(r.saves() / "s1.sav", "older");
    EXPECT_EQ(r.run.lines("save s1.sav\n"), "Game saved.\n");
    EXPECT_TRUE(fs::exists(r.saves() / "s1.zsa"));
    EXPECT_FALSE(fs::exists(r.saves() / "s1.sav"));
    EXPECT_EQ(r.run.lines("load\n"), "load <savename> : load a game\n");
}

// The save key in a game that forbids manual saves says so on the Single Player page; without the
// modifier it opens the Save Game page.
TEST(SavePages, TheSaveKeyInANoSavesGameSaysItOnlyAutosaves) {
    SaveRig r;
    Host& h = *r.run.host;
    ASSERT_TRUE(r.spawn());
    zsupport::probe_set_custom_game(*h.server, true);
    r.run.lines("modifier_nosaves 1\n");
    r.run.lines("menu_save\n");
    EXPECT_EQ(h.menu_page, menu::kPageSinglePlayer);
    const auto* popup = std::get_if<menu::Confirm>(&h.menu.popup);
    ASSERT_NE(popup, nullptr);
    ASSERT_FALSE(popup->lines.empty());
    EXPECT_EQ(popup->lines[0], "This game only autosaves.");
    EXPECT_TRUE(popup->command.empty());
    // Its OK closes the notice and saves nothing.
    menu_key(h, menu::keys::ENTER);
    EXPECT_EQ(r.run.lines(""), "");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(h.menu.popup));
    EXPECT_FALSE(fs::exists(r.saves() / "s0.zsa"));

    r.run.lines("modifier_nosaves 0\n");
    h.menu_page = menu::kPageClosed;
    r.run.lines("menu_save\n");
    EXPECT_EQ(h.menu_page, menu::kPageSave);
}

// A co-op game with room for four and one player here saves the standard kind; a second player at this
// machine makes it a split-screen save.
TEST(SaveCommands, TheKindCountsThePlayersOnThisMachine) {
    SaveRig r;
    zserver::sv_set_max_clients(*r.run.host->server, 4);
    r.run.lines("coop 1\n");
    ASSERT_TRUE(r.spawn());
    ASSERT_TRUE(r.run.host->client.local_slot);
    EXPECT_EQ(local_player_slots(*r.run.host), 1u);
    EXPECT_EQ(r.run.lines("save t1\n"), "Game saved.\n");
    EXPECT_TRUE(fs::exists(r.saves() / "t1.sav"));
    EXPECT_FALSE(fs::exists(r.saves() / "t1.zsa"));
    r.run.lines("cl_splitscreen 2\n");
    for (int i = 0; i < 10 && r.run.host->split_players.empty(); ++i) r.run.lines("");
    ASSERT_EQ(local_player_slots(*r.run.host), 2u);
    r.spawn();
    EXPECT_EQ(r.run.lines("save t1\n"), "Game saved.\n");
    EXPECT_TRUE(fs::exists(r.saves() / "t1.zsa"));
    EXPECT_FALSE(fs::exists(r.saves() / "t1.sav"));
}

TEST(SaveCommands, SaveThenLoadKeepsTheGameAndTheDamageMarker) {
    SaveRig r;
    ASSERT_TRUE(r.spawn());
    write(r.saves() / "s1.zsa", "stale");
    EXPECT_EQ(r.run.lines("save s1.sav\n"), "Game saved.\n");
    const fs::path sav = r.saves() / "s1.sav";
    ASSERT_TRUE(fs::exists(sav));
    // The other kind of the same name goes; the thumbnail waits for the next frame.
    EXPECT_FALSE(fs::exists(r.saves() / "s1.zsa"));
    ASSERT_TRUE(r.run.host->thumbnail_request);
    EXPECT_EQ(r.run.host->thumbnail_request->filename(), "s1.thumb");

    std::string text = r.run.lines("load s1\n");
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "Loading s1...\n") << text;
    EXPECT_EQ(r.run.host->pending_level_damage, std::nullopt);
    EXPECT_TRUE(zserver::sv_map_running(*r.run.host->server));
    // A loaded game saves again to what it loaded from once its entities are linked.
    EXPECT_EQ(r.run.lines("save s1\n"), "Game saved.\n");
    const std::string linked = read(sav);
    r.run.lines("load s1\n");
    EXPECT_EQ(r.run.lines("save s1\n"), "Game saved.\n");
    EXPECT_EQ(timeless(read(sav)), timeless(linked));

    // The last line carries the level's damage record, CR LF or not.
    write(sav, linked + "// vem_level_damage 1\r\n");
    r.run.lines("load s1.sav\n");
    // The loaded level's client takes the marker when the level begins.
    for (int i = 0; i < 10 && r.run.host->pending_level_damage; ++i) r.run.lines("");
    EXPECT_FALSE(r.run.host->pending_level_damage);
    EXPECT_TRUE(r.run.host->client.state.damage_taken);
}

TEST(SaveCommands, LoadPicksTheFileAndRefusesBadSavesBeforeStopping) {
    SaveRig r;
    ASSERT_TRUE(r.spawn());
    ASSERT_EQ(r.run.lines("save s1\n"), "Game saved.\n");
    const fs::path sav = r.saves() / "s1.sav", zsa = r.saves() / "s1.zsa";
    fs::copy_file(sav, zsa);
    auto t = fs::last_write_time(sav);
    fs::last_write_time(zsa, t);
    auto none = [](std::string_view) { return std::optional<std::string>(); };
    // Equal times take .sav, a newer .zsa wins, an explicit kind looks only there.
    EXPECT_EQ(load_candidate(r.saves(), "s1", r.folder.base.path(), "kx1", none), sav);
    fs::last_write_time(zsa, t + std::chrono::seconds(5));
    EXPECT_EQ(load_candidate(r.saves(), "s1", r.folder.base.path(), "kx1", none), zsa);
    EXPECT_EQ(load_candidate(r.saves(), "s1.sav", r.folder.base.path(), "kx1", none), sav);
    // Names that are paths are no saves, whatever their ending.
    for (auto bad : {"../s1.sav", "a/s1", "c:s1.zsa", ""})
        EXPECT_EQ(load_candidate(r.saves(), bad, r.folder.base.path(), "kx1", none), std::nullopt) << bad;

    // Another engine's folder under HOME, asked for only when the save folder has nothing.
    zsupport::TempDir home;
    write(home.path() / ".tessavel" / "kx1" / "old.sav", read(sav));
    auto env = [&](std::string_view name) {
        return name == "HOME" ? std::optional<std::string>(home.path().string()) : std::nullopt;
    };
    EXPECT_EQ(load_candidate(r.saves(), "old.zsa", r.folder.base.path(), "kx1", env),
              home.path() / ".tessavel" / "kx1" / "old.sav");

    // A save the loader would refuse leaves the running game alone.
    write(r.saves() / "bad.sav", "not a save\n");
    std::string text = r.run.lines("load bad\n");
    EXPECT_TRUE(text.starts_with("load failed: ")) << text;
    EXPECT_EQ(text.find("Loading"), std::string::npos) << text;
    EXPECT_TRUE(zserver::sv_map_running(*r.run.host->server));
    EXPECT_EQ(r.run.lines("load nothing\n"),
              "ERROR: couldn't open " + host::path_text(r.saves() / "nothing.sav") + "\n");
}

// The local client's own state decides too: no save during its intermission, and the save carries
// whether it was hurt on this level, which the loaded level takes back.
TEST(SaveCommands, TheLocalClientsIntermissionAndDamageReachTheSave) {
    SaveRig r;
    ASSERT_TRUE(r.spawn());
    for (int i = 0; i < 10 && r.run.host->client.state.signon < 4; ++i) r.run.lines("");
    auto& cl = r.run.host->client.state;
    ASSERT_EQ(cl.signon, 4);
    // A level played from its start has a known record: unhurt so far.
    EXPECT_TRUE(r.run.host->level_damage_tracked);
    // The level's end statistics (whose files are not part of the program yet) are not this test's.
    r.run.host->level_run.level_end_recorded = true;
    cl.intermission = 1;
    EXPECT_EQ(r.run.lines("save s1\n"), "Can't save now.\n");
    cl.intermission = 0;
    ASSERT_EQ(r.run.lines("save s1\n"), "Game saved.\n");
    EXPECT_TRUE(read(r.saves() / "s1.sav").ends_with("// vem_level_damage 0\n"));
    cl.damage_taken = true;
    ASSERT_EQ(r.run.lines("save s1\n"), "Game saved.\n");
    EXPECT_TRUE(read(r.saves() / "s1.sav").ends_with("// vem_level_damage 1\n"));

    // Loading gives a new level whose client starts unhurt; the save's marker makes it hurt again.
    r.run.lines("load s1\n");
    for (int i = 0; i < 10 && (r.run.host->pending_level_damage || cl.signon < 4); ++i) r.run.lines("");
    EXPECT_FALSE(r.run.host->pending_level_damage);
    EXPECT_TRUE(cl.damage_taken);
    EXPECT_TRUE(r.run.host->level_damage_tracked);

    // A save without a marker leaves the loaded level's record unknown, and the next save says nothing.
    std::string text = read(r.saves() / "s1.sav");
    write(r.saves() / "s1.sav", text.substr(0, text.rfind("// vem_level_damage")));
    r.run.lines("load s1\n");
    for (int i = 0; i < 10 && (r.run.host->level_from_save || cl.signon < 4); ++i) r.run.lines("");
    EXPECT_FALSE(r.run.host->level_damage_tracked);
    EXPECT_FALSE(cl.damage_taken);
    ASSERT_EQ(r.run.lines("save s2\n"), "Game saved.\n");
    EXPECT_EQ(read(r.saves() / "s2.sav").find("vem_level_damage"), std::string::npos);
}

// Loading ends the game being played as a disconnect does: what the player had going in it (a zoom, a
// `v_cshift` tint) does not carry into the loaded game, and the player is seated in that game afresh.
TEST(SaveCommands, LoadEndsTheGameLeftLikeADisconnect) {
    SaveRig r;
    ASSERT_TRUE(r.spawn());
    Host& host = *r.run.host;
    for (int i = 0; i < 10 && host.client.state.signon < 4; ++i) r.run.lines("");
    ASSERT_EQ(r.run.lines("save s1\n"), "Game saved.\n");
    r.run.lines("v_cshift 255 0 0 50\n+zoom\n");
    host.zoom_fraction = 0.6f;
    std::string text = r.run.lines("load s1\n");
    ASSERT_TRUE(text.starts_with("Loading s1...\n")) << text;
    EXPECT_EQ(host.zoom_fraction, 0);
    EXPECT_EQ(host.zoom_direction, 0);
    EXPECT_EQ(host.frame_assembly.main_view.custom_shift[3], 0);
    for (int i = 0; i < 10 && host.client.state.signon < 4; ++i) r.run.lines("");
    EXPECT_EQ(host.client.state.signon, 4);
    ASSERT_TRUE(host.client.local_slot);
    EXPECT_TRUE(zserver::sv_slot_active(*host.server, *host.client.local_slot));
}

TEST(SaveCommands, DeleteSaveRemovesBothKindsAndTheThumbnail) {
    SaveRig r;
    for (auto n : {"s2.sav", "s2.zsa", "s2.thumb", "keep.sav"}) write(r.saves() / n, "x");
    EXPECT_EQ(r.run.lines("_deletesave\n_deletesave ../keep\n_deletesave s2\n"), "");
    for (auto n : {"s2.sav", "s2.zsa", "s2.thumb"}) EXPECT_FALSE(fs::exists(r.saves() / n)) << n;
    EXPECT_TRUE(fs::exists(r.saves() / "keep.sav"));
    // Text from outside the user never deletes.
    write(r.saves() / "s3.sav", "x");
    r.run.lines("_deletesave s3\n", zcore::CmdOrigin::server);
    EXPECT_TRUE(fs::exists(r.saves() / "s3.sav"));
}

} // namespace
} // namespace zorva::program

namespace zorva::program {
namespace {

// Moving the user data: the old tree comes along, the game's folder in the search path follows, and
// nothing is written outside the chosen folder (headless: no userdata.path, no configuration).
TEST(UserDataDir, ApplyMovesTheTreeAndTheSearchPath) {
    SaveRig r;
    r.run.host->headless = true;
    write(r.saves() / "s1.sav", "x");
    zsupport::TempDir chosen;
    // A mod installed in the chosen directory is on the mods page once the directory is in use.
    write(chosen.path() / "zorva-source-port" / "mods" / "newmod" / "progs.dat", "x");
    r.run.host->save_lists.latest = host::SaveListEntry{"s1", {}, {}, host::SaveOrigin::own};
    r.run.host->save_lists.entries.push_back(*r.run.host->save_lists.latest);
    r.run.host->args = {"-userdir", "/somewhere", "+map", "start"};
    EXPECT_EQ(r.run.lines("_apply_user_data_dir\n"), "") << "nothing pending, nothing done";
    r.run.host->pending_user_dir = host::UserDirRequest{chosen.path(), true};
    std::string text = r.run.lines("_apply_user_data_dir\n");
    const fs::path moved = chosen.path() / "zorva-source-port";
    EXPECT_NE(text.find("User data directory set to " + host::path_text(moved) + "\n"), std::string::npos)
        << text;
    EXPECT_TRUE(fs::exists(moved / "kx1" / "s1.sav"));
    EXPECT_EQ(r.run.host->args, (std::vector<std::string>{"+map", "start"}));
    EXPECT_EQ(r.run.host->user_game_folder, moved / "kx1");
    EXPECT_FALSE(r.run.host->pending_user_dir);
    const auto& mods = r.run.host->menu.mods.mods;
    EXPECT_TRUE(std::any_of(mods.begin(), mods.end(), [](const auto& m) { return m.name == "newmod"; }));
    EXPECT_FALSE(r.run.host->save_lists.latest);
    EXPECT_TRUE(r.run.host->save_lists.entries.empty());
    // The chosen root is the one in use from now on, in place of the command line's.
    EXPECT_EQ(host::user_dir_overrides().file_root(), std::optional<fs::path>(chosen.path()));
    EXPECT_FALSE(host::user_dir_overrides().command_line_root());
    EXPECT_EQ(host::user_dir(host::user_dir_overrides(), host::process_env()), moved);
    host::user_dir_overrides().set_file_root(std::nullopt);
}

} // namespace
} // namespace zorva::program

namespace zorva::program {
namespace {

// Only the user's own text saves: a mod's script, the game program, a demo or a server neither adds a
// save nor replaces the user's quick save; the user's text still saves.
TEST(SaveCommands, TextFromOutsideTheUserNeverWritesASave) {
    SaveRig r;
    ASSERT_TRUE(r.spawn());
    write(r.saves() / "quick.sav", "the user's");
    for (auto origin : {zcore::CmdOrigin::content, zcore::CmdOrigin::game_program, zcore::CmdOrigin::demo,
                        zcore::CmdOrigin::server}) {
        SCOPED_TRACE(std::string(zcore::cmd_origin_name(origin)));
        std::string printed = r.run.lines("save evil\nsave quick\n", origin);
        EXPECT_NE(printed.find("\"save\" is not allowed from "), std::string::npos) << printed;
        EXPECT_FALSE(fs::exists(r.saves() / "evil.sav"));
        EXPECT_EQ(read(r.saves() / "quick.sav"), "the user's");
    }
    for (auto origin : {zcore::CmdOrigin::console, zcore::CmdOrigin::user_config}) {
        fs::remove(r.saves() / "mine.sav");
        EXPECT_EQ(r.run.lines("save mine\n", origin), "Game saved.\n");
        EXPECT_TRUE(fs::exists(r.saves() / "mine.sav"));
    }
}

// The game's own key layout binds the quicksave key: the user's press of it saves, while the same text
// run by the game's scripts themselves does not.
TEST(SaveCommands, TheGamesQuicksaveKeySavesWhenTheUserPressesIt) {
    SaveRig r;
    ASSERT_TRUE(r.spawn());
    r.run.lines("bind F6 \"echo Quicksaving...; save quick\"\n", zcore::CmdOrigin::content);
    EXPECT_FALSE(fs::exists(r.saves() / "quick.sav"));
    for (bool down : {true, false}) {
        zinput::InputRecord press;
        press.event.kind = zinput::InputEventKind::key;
        press.event.key = zinput::key_from_name("F6");
        press.event.down = down ? 1 : 0;
        split_input_dispatch(*r.run.host, press);
    }
    std::string printed = r.run.lines("");
    EXPECT_EQ(printed, "Quicksaving...\nGame saved.\n");
    EXPECT_TRUE(fs::exists(r.saves() / "quick.sav"));
    fs::remove(r.saves() / "quick.sav");
    printed = r.run.lines("echo Quicksaving...; save quick\n", zcore::CmdOrigin::content);
    EXPECT_NE(printed.find("\"save\" is not allowed from "), std::string::npos) << printed;
    EXPECT_FALSE(fs::exists(r.saves() / "quick.sav"));
}

TEST(SavePages, TheLoadPageListsTheSavesAndTheDeathMenuContinuesFromTheNewest) {
    SaveRig r;
    Host& h = *r.run.host;
    ASSERT_TRUE(r.spawn());
    ASSERT_EQ(r.run.lines("save s1\n"), "Game saved.\n");
    ASSERT_EQ(r.run.lines("save s2\n"), "Game saved.\n");
    fs::last_write_time(r.saves() / "s1.sav",
                        fs::last_write_time(r.saves() / "s2.sav") + std::chrono::seconds(5));

    // The newest save is the first card; the rest are the list.
    r.run.lines("menu_load\n");
    ASSERT_TRUE(h.save_lists.latest);
    EXPECT_EQ(h.save_lists.latest->name, "s1");
    ASSERT_EQ(h.menu.saves.size(), 1u);
    EXPECT_EQ(h.menu.saves[0].file_name, "s2");
    ASSERT_TRUE(h.menu.newest_autosave);
    EXPECT_EQ(h.menu.newest_autosave->file_name, "s1");
    r.run.lines("_deletesave s2\n");
    EXPECT_TRUE(h.menu.saves.empty());

    // The death menu's choices act only on the death menu.
    h.menu_page = static_cast<menu::MenuPage>(kMenuMainPage);
    r.run.lines("_death_choice 1\n");
    EXPECT_EQ(h.command_buffer.size(), 0u);
    h.menu_page = static_cast<menu::MenuPage>(kMenuDeathPage);
    zcore::cbuf_add_text(h.command_buffer, "_death_choice +1\n", zcore::CmdOrigin::console);
    const std::string loaded = r.run.lines("");
    EXPECT_NE(loaded.find("Loading s1..."), std::string::npos) << loaded;
    EXPECT_EQ(h.menu_page, kMenuNoPage);

    // A save of a dead player is never offered.
    fs::remove(r.saves() / "s1.sav");
    h.menu_page = static_cast<menu::MenuPage>(kMenuDeathPage);
    EXPECT_EQ(r.run.lines("_death_choice 1\n"),
              "No readable save available. Select save or restart the level.\n");
}

// The player's road: the Load Game page opened by its command, its cards walked with the keys, one loaded;
// the death menu's choices picked with its keys.
TEST(SavePages, AKeyOnALoadCardLoadsItAndTheDeathMenuTakesItsKeys) {
    SaveRig r;
    Host& h = *r.run.host;
    ASSERT_TRUE(r.spawn());
    ASSERT_EQ(r.run.lines("save s1\n"), "Game saved.\n");
    ASSERT_EQ(r.run.lines("save s2\n"), "Game saved.\n");
    fs::last_write_time(r.saves() / "s2.sav",
                        fs::last_write_time(r.saves() / "s1.sav") + std::chrono::seconds(5));
    r.run.lines("menu_load\n");
    ASSERT_EQ(h.menu_page, menu::kPageLoad);
    EXPECT_EQ(h.menu.save_lists, &h.save_lists);
    menu_key(h, menu::keys::DOWNARROW); // the autosaves card
    menu_key(h, menu::keys::DOWNARROW); // s1
    EXPECT_EQ(h.menu.save_cursor, 2u);
    menu_key(h, menu::keys::ENTER);
    EXPECT_EQ(h.menu_page, kMenuNoPage);
    const std::string loaded = r.run.lines("");
    EXPECT_NE(loaded.find("Loading s1..."), std::string::npos) << loaded;

    // The death menu stays up for its keys; "2" opens Load Game in its normal view.
    h.menu.autosaves_only = true;
    h.menu_page = static_cast<menu::MenuPage>(kMenuDeathPage);
    EXPECT_TRUE(menu_shown(h));
    menu_undrawn_close(h);
    EXPECT_EQ(h.menu_page, kMenuDeathPage);
    menu_key(h, menu::keys::ESCAPE);
    EXPECT_EQ(h.menu_page, kMenuDeathPage) << "no Back on the death menu";
    menu_key(h, '2');
    r.run.lines("");
    EXPECT_EQ(h.menu_page, menu::kPageLoad);
    EXPECT_FALSE(h.menu.autosaves_only);
    ASSERT_TRUE(h.menu.newest_autosave);
    EXPECT_EQ(h.menu.newest_autosave->file_name, "s2");
}

} // namespace
} // namespace zorva::program
