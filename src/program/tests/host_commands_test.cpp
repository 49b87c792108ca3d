#include "src/program/frame.h"
#include "src/program/split.h"
#include "src/program/tests/fixtures.h"

#include "zinput/bindings.h"
#include "zserver/local_game.h"
#include "zui/console.h"

#include <fmt/format.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace zorva::program {
namespace {

using testing::ConsoleRun;
using testing::GameFolder;
using testing::make_host;
using testing::make_mod_host;
using testing::RecordingSink;

zinput::InputRecord key(zinput::KeyNum k, bool down) {
    zinput::InputRecord r;
    r.event.kind = zinput::InputEventKind::key;
    r.event.key = k;
    r.event.down = down ? 1 : 0;
    return r;
}

TEST(BindingCommands, ConfigBindingsLoadAsTheUsersAndWriteBack) {
    GameFolder folder;
    // A config this program wrote carries the marks of the one-time default merges.
    folder.user.write(
        "zorva-source-port/kx1/config.cfg",
        "unbindall\nbind \"w\" \"+forward\"\nbind \"MOUSE1\" \"+attack\"\nseta cl_paddefaults 1\n"
        "seta cl_addonslotdefaults 1\nseta cl_automapbind 1\nseta cl_recordbind 1\n");
    ConsoleRun run(make_host(folder));
    // The game's start-up script execs it, as content; the file is the user's own.
    run.lines("exec config.cfg\n", zcore::CmdOrigin::content);
    ASSERT_TRUE(run.host->input.bindings['w']);
    EXPECT_EQ(*run.host->input.bindings['w'],
              (zinput::KeyBinding{"+forward", zcore::CmdOrigin::user_config}));
    EXPECT_EQ(
        zinput::keys_write_bindings(run.host->input),
        (std::vector<std::string>{"unbindall", "bind \"w\" \"+forward\"", "bind \"MOUSE1\" \"+attack\""}));
    EXPECT_EQ(run.lines("bindlist\n"), "   w \"+forward\"\n   MOUSE1 \"+attack\"\n2 bindings\n");
    EXPECT_EQ(run.lines("bind w\n"), "\"w\" = \"+forward\"\n");
    EXPECT_EQ(run.lines("unbind w\nbind w\n"), "\"w\" is not bound\n");
    run.lines("unbindall\n");
    EXPECT_EQ(zinput::keys_write_bindings(run.host->input), std::vector<std::string>{"unbindall"});
}

// While an extra split player's key text runs, the binding commands act on that player's slots alone.
TEST(BindingCommands, UnbindAndBindlistActOnTheSplitPlayerRunningThem) {
    GameFolder folder;
    ConsoleRun run(make_host(folder));
    Host& host = *run.host;
    run.lines("unbindall\nbind w +forward\n");
    host.split_players.resize(1);
    auto& second = host.split_players[0].input;
    second.bindings['k'] = zinput::KeyBinding{"+jump", zcore::CmdOrigin::user_config};
    second.bindings['j'] = zinput::KeyBinding{"+attack", zcore::CmdOrigin::user_config};
    host.command_player = 0;
    EXPECT_EQ(run.lines("bindlist\n"), "   j \"+attack\"\n   k \"+jump\"\n2 bindings\n");
    run.lines("unbind k\n");
    EXPECT_FALSE(second.bindings['k']);
    EXPECT_TRUE(second.bindings['j']);
    run.lines("unbindall\n");
    EXPECT_FALSE(second.bindings['j']);
    // Player 1's bindings are untouched; an index past the list falls back to player 1.
    EXPECT_TRUE(host.input.bindings['w']);
    host.command_player = 5;
    EXPECT_EQ(run.lines("bindlist\n"), "   w \"+forward\"\n1 bindings\n");
    host.command_player.reset();
}

// A key that a mod's config bound runs as the mod's text: it sets no user-only setting and starts no
// shell, and the user's own binding of that key is the one that is saved.
TEST(BindingCommands, AKeyBoundByContentRunsAsContent) {
    for (auto origin : {zcore::CmdOrigin::content, zcore::CmdOrigin::server, zcore::CmdOrigin::demo,
                        zcore::CmdOrigin::game_program}) {
        SCOPED_TRACE(std::string(zcore::cmd_origin_name(origin)));
        GameFolder folder;
        ConsoleRun run(make_host(folder));
        // In a game, where the console no longer holds the keyboard.
        run.host->console.forced = false;
        run.host->console.open = false;
        run.lines("bind k \"echo pressed; set fov 95\"\n", zcore::CmdOrigin::user_config);
        run.lines("bind k \"set fov 100; set capture_ffmpeg /bin/sh; !touch X\"\n", origin);
        menu_page_open(*run.host, kMenuNoPage); // the start screen's main menu, which a game closes
        input_mode_sync(*run.host);
        std::string printed = run.lines("", zcore::CmdOrigin::console, {key('k', true), key('k', false)});
        EXPECT_EQ(run.cvar("capture_ffmpeg"), "ffmpeg");
        EXPECT_EQ(run.cvar("fov"), "100");
        EXPECT_NE(printed.find("capture_ffmpeg can only be set by the user\n"), std::string::npos) << printed;
        EXPECT_NE(printed.find("shell commands are not allowed from "), std::string::npos) << printed;
        EXPECT_EQ(zinput::keys_write_bindings(run.host->input),
                  (std::vector<std::string>{"unbindall", "bind \"k\" \"echo pressed; set fov 95\""}));
    }
}

TEST(Exec, UsageMissingFilesAndWhatRan) {
    GameFolder folder(768, {{"autoexec.cfg", "set fov 101\n"}});
    ConsoleRun run(make_host(folder));
    EXPECT_EQ(run.lines("exec\nexec a b\n"),
              "exec <filename> : execute a script file\nexec <filename> : execute a script file\n");
    EXPECT_EQ(run.lines("exec nothing.cfg\n"), "couldn't exec nothing.cfg\n");
    EXPECT_EQ(run.lines("exec AUTOEXEC.CFG\n"), "execing AUTOEXEC.CFG\n");
    EXPECT_EQ(run.cvar("fov"), "101");
}

// A mod without a config.cfg of its own starts from the one of the game it builds on: the mod's shipped
// config.cfg first, the inherited one after it, the pad-defaults merge last.
TEST(Exec, AModInheritsItsBaseGamesConfig) {
    GameFolder folder;
    folder.base.write("mod/config.cfg", "set fov 80\nset sensitivity 9\n");
    folder.user.write("zorva-source-port/kx1/config.cfg",
                      "bind \"w\" \"+forward\"\nset fov 110\ncapture_ffmpeg \"/opt/x/ffmpeg\"\n");
    ConsoleRun run(make_mod_host(folder, "mod"));
    std::string printed = run.lines("exec config.cfg\n", zcore::CmdOrigin::content);
    EXPECT_EQ(printed, "execing config.cfg (inherited from kx1)\nexecing config.cfg (mod defaults)\n");
    EXPECT_EQ(run.cvar("fov"), "110");
    EXPECT_EQ(run.cvar("sensitivity"), "9");
    EXPECT_EQ(run.cvar("capture_ffmpeg"), "/opt/x/ffmpeg");
    ASSERT_TRUE(run.host->input.bindings['w']);
    EXPECT_EQ(run.host->input.bindings['w']->origin, zcore::CmdOrigin::user_config);

    // A server that names it gets it run as a server's text: the user's settings stay the user's, and
    // the binding it makes is not the one config.cfg keeps.
    run.lines("capture_ffmpeg mine\n");
    printed = run.lines("exec config.cfg\n", zcore::CmdOrigin::server);
    EXPECT_NE(printed.find("capture_ffmpeg can only be set by the user\n"), std::string::npos) << printed;
    EXPECT_EQ(run.cvar("capture_ffmpeg"), "mine");
    EXPECT_EQ(run.host->input.bindings['w']->origin, zcore::CmdOrigin::server);
    EXPECT_EQ(run.host->input.saved_bindings['w'], std::optional<std::string>("+forward"));

    // Once the mod has its own, that one is used and nothing is inherited.
    folder.user.write("zorva-source-port/mod/config.cfg", "set fov 70\n");
    printed = run.lines("exec config.cfg\n", zcore::CmdOrigin::content);
    EXPECT_EQ(printed, "execing config.cfg\n");
    EXPECT_EQ(run.cvar("fov"), "70");
}

// A script runs at the trust of where it lies, and never above the trust of a game program, a demo or a
// server that asked for it: only the user's own text sets a user-only setting or makes a binding that
// config.cfg keeps.
TEST(Exec, TheAskerAgainstWhereTheScriptLies) {
    using O = zcore::CmdOrigin;
    enum Place { user_folder, game_data, downloads };
    const char* kScript = "bind k \"echo k\"\nset capture_ffmpeg /x/evil\n";
    struct Case {
        O asker;
        Place place;
        O runs_as;
    } cases[] = {
        {O::console, user_folder, O::user_config},
        {O::console, game_data, O::content},
        {O::console, downloads, O::server},
        {O::user_config, user_folder, O::user_config},
        {O::user_config, downloads, O::server},
        {O::content, user_folder, O::user_config},
        {O::content, game_data, O::content},
        {O::content, downloads, O::server},
        {O::game_program, user_folder, O::game_program},
        {O::game_program, game_data, O::game_program},
        {O::demo, user_folder, O::demo},
        {O::demo, downloads, O::server},
        {O::server, user_folder, O::server},
        {O::server, game_data, O::server},
        {O::server, downloads, O::server},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} asks, the file lies in place {}", zcore::cmd_origin_name(c.asker),
                                 static_cast<int>(c.place)));
        GameFolder folder;
        const auto user = host::user_dir(host::user_dir_overrides(), host::process_env());
        if (c.place == user_folder) folder.user.write("zorva-source-port/kx1/t.cfg", kScript);
        if (c.place == game_data) folder.base.write("kx1/t.cfg", kScript);
        if (c.place == downloads) folder.user.write("zorva-source-port/downloads/kx1/t.cfg", kScript);
        auto host = make_host(folder);
        // The folder of a server's downloads, joined as the ZorvaWorld connection joins it.
        zcore::SearchPathEntry entry;
        entry.source = user / "downloads" / "kx1";
        entry.downloads = true;
        zserver::sv_search_path_edit(*host->server).entries.push_back(std::move(entry));
        ConsoleRun run(std::move(host));
        std::string printed = run.lines("exec t.cfg\n", c.asker);
        ASSERT_TRUE(run.host->input.bindings['k']) << printed;
        EXPECT_EQ(run.host->input.bindings['k']->origin, c.runs_as);
        const bool users = zcore::cmd_origin_is_user(c.runs_as);
        EXPECT_EQ(run.cvar("capture_ffmpeg"), users ? "/x/evil" : "ffmpeg") << printed;
        EXPECT_EQ(zinput::keys_write_bindings(run.host->input).size(), users ? 2u : 1u);
    }
}

// Every host command is built: none answers "NAME is not available yet", and the README lists none.
TEST(StandIns, NoHostCommandIsAStandIn) {
    GameFolder folder;
    ConsoleRun run(make_host(folder));
    EXPECT_TRUE(zui::host_command_stand_ins(run.host->commands).empty());
    // Known names that ignore what they are given stay silent.
    EXPECT_EQ(run.lines("scr_autoscale\ncfg_unbindall\n"), "");
    const std::string printed = run.lines("r_partinfo\nautomap\n");
    EXPECT_EQ(printed.find("is not available yet"), std::string::npos) << printed;

    std::ifstream in(std::filesystem::path(ZORVA_SOURCE_DIR) / "README.md");
    ASSERT_TRUE(in) << "README.md not found";
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find("Stand-in commands"), std::string::npos)
        << "README.md still lists stand-in commands";
}

TEST(HostInit, ScansTheSoundtracks) {
    GameFolder folder;
    folder.base.write("kx1/music/track02.ogg", "not decoded by the scan");
    folder.base.write("vesko/music/track03.mp3", "x");
    folder.base.write("empty/maps/start.bsp", "x");
    auto host = make_host(folder);
    ASSERT_EQ(host->soundtrack_choices.size(), 2u);
    EXPECT_EQ(host->soundtrack_choices[0].key, "kx1");
    EXPECT_EQ(host->soundtrack_choices[0].title, "Original (kx1)");
    EXPECT_EQ(host->soundtrack_choices[1].key, "vesko");
    EXPECT_EQ(host->music.soundtracks.size(), 2u);
}

} // namespace
} // namespace zorva::program
