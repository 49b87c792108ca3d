#include "src/program/info_commands.h"
#include "src/program/key_commands.h"
#include "src/program/tests/fixtures.h"

#include "zcore/ascii.h"
#include "zinput/bindings.h"
#include "zserver/local_game.h"
#include "zui/exec.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zorva::program {
namespace {

using testing::ConsoleRun;
using testing::GameFolder;
using testing::make_host;
using testing::make_mod_host;

// Runs command lines straight through the executor, outside a host frame: the frame's input step would
// take the button edges and the pending impulse before the test could look at them.
void run_lines(ConsoleRun& run, std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) nl = text.size();
        zui::console_execute_line(*run.host, text.substr(start, nl - start), zcore::CmdOrigin::console);
        start = nl + 1;
    }
}

const zinput::KeyButton& button(ConsoleRun& run, zinput::Button b) {
    return run.host->input.button(b);
}

// Each row: command lines run in order, then key0, key1 and the state of the button they act on.
TEST(KeyButtons, PressAndReleaseByKeyNumber) {
    struct Case {
        const char* lines;
        zinput::Button b;
        int32_t key0, key1;
        uint8_t state;
    };
    using zinput::Button;
    const Case cases[] = {
        // The second key keeps it held when the first lets go; the last one releases, pressed kept.
        {"+forward 13\n+forward 200\n-forward 13\n", Button::forward, 0, 200, 3},
        {"+forward 13\n+forward 200\n-forward 13\n-forward 200\n", Button::forward, 0, 0, 6},
        // A third key neither presses nor, letting go, releases.
        {"+back 1\n+back 2\n+back 3\n-back 3\n", Button::back, 1, 2, 3},
        // Typed at the console: no key number holds it, and the bare release clears both slots.
        {"+jump\n", Button::jump, -1, 0, 3},
        {"+jump\n-jump\n", Button::jump, 0, 0, 4},
        {"+jump 5\n+jump 6\n-jump\n", Button::jump, 0, 0, 4},
        // A release never pressed, and a repeat of a held key, change nothing.
        {"-forward 13\n", Button::forward, 0, 0, 0},
        {"+moveup 9\n+moveup 9\n", Button::moveup, 9, 0, 3},
        // Names match without regard to case.
        {"+DODGE 4\n", Button::dodge, 4, 0, 3},
        // Toggle attack: the first press holds with key0 -1, its release does nothing, the next stops.
        {"in_toggleattack 1\n+attack 200\n", Button::attack, -1, 0, 3},
        {"in_toggleattack 1\n+attack 200\n-attack 200\n", Button::attack, -1, 0, 3},
        {"in_toggleattack 1\n+attack 200\n-attack 200\n+attack 200\n", Button::attack, 0, 0, 4},
        // A toggle setting that is no number counts as on; 0 is off.
        {"in_togglerun abc\n+speed 7\n+speed 7\n", Button::speed, 0, 0, 4},
        {"in_togglerun 0\n+speed 7\n-speed 7\n", Button::speed, 0, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        GameFolder folder;
        ConsoleRun run(make_host(folder));
        run_lines(run, c.lines);
        const auto& b = button(run, c.b);
        EXPECT_EQ(b.key0, c.key0);
        EXPECT_EQ(b.key1, c.key1);
        EXPECT_EQ(b.state, c.state);
    }
}

TEST(KeyButtons, ImpulseWeaponSlotAndScores) {
    struct Case {
        const char* lines;
        uint8_t impulse, slot;
    };
    const Case cases[] = {
        {"impulse 300\n", 0, 0},
        {"impulse 7\nimpulse -1\n", 0, 0},
        {"impulse abc\n", 0, 0},
        {"impulse +7\n", 7, 0},
        {"impulse 007\n", 7, 0},
        {"impulse 7\nimpulse\n", 0, 0},
        {"weapon_slot 0\n", 0, 10},
        {"weapon_slot 3\nweapon_slot 11\n", 0, 3},
        {"weapon_slot 3\nweapon_slot\n", 0, 3},
        {"weapon_slot 99999999999999\n", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        GameFolder folder;
        ConsoleRun run(make_host(folder));
        run_lines(run, c.lines);
        EXPECT_EQ(run.host->input.impulse, c.impulse);
        EXPECT_EQ(run.host->input.weapon_slot, c.slot);
    }
    GameFolder folder;
    ConsoleRun run(make_host(folder));
    run.lines("+showscores\n");
    EXPECT_TRUE(run.host->show_scores);
    run.lines("-showscores 4\n");
    EXPECT_FALSE(run.host->show_scores);
    EXPECT_EQ(run.lines("unbindall\nbindlist\n"), "0 bindings\n");
}

TEST(BindLines, ParseTable) {
    using Pairs = std::vector<std::pair<zinput::KeyNum, std::string>>;
    EXPECT_EQ(bind_lines_parse("bind w +forward\r\n  bind x \"\"say hi\"\"  \nBind y +jump\nbind z\n"
                               "bind NOSUCHKEY x\nunbind q\nbind\tq x\nbind MOUSE1   \"+attack\"\n"),
              (Pairs{{'w', "+forward"}, {'x', "say hi"}, {zinput::key_from_name("MOUSE1"), "+attack"}}));
    // The program's own texts parse to the keys and commands they are written with.
    auto pad = bind_lines_parse(kBuiltinPadBindings);
    ASSERT_EQ(pad.size(), 14u);
    EXPECT_EQ(pad.front(),
              (std::pair<zinput::KeyNum, std::string>{zinput::key_from_name("RTRIGGER"), "+attack"}));
    EXPECT_EQ(pad.back(),
              (std::pair<zinput::KeyNum, std::string>{zinput::key_from_name("F8"), "record_toggle"}));
    auto defaults = bind_lines_parse(kBuiltinDefaultCfg);
    EXPECT_EQ(defaults.size(), 58u);
    EXPECT_EQ(defaults[0], (std::pair<zinput::KeyNum, std::string>{zinput::key_from_name("ALT"), "+strafe"}));
    // Both texts are CR LF throughout.
    for (std::string_view text : {kBuiltinDefaultCfg, kBuiltinPadBindings}) {
        std::size_t lf = std::count(text.begin(), text.end(), '\n');
        EXPECT_EQ(text.find("\n\n"), std::string_view::npos);
        std::size_t crlf = 0;
        for (std::size_t at = text.find("\r\n"); at != std::string_view::npos; at = text.find("\r\n", at + 2))
            ++crlf;
        EXPECT_EQ(crlf, lf);
    }
    EXPECT_TRUE(kBuiltinDefaultCfg.starts_with("//"));
    EXPECT_TRUE(kBuiltinDefaultCfg.ends_with("viewsize 110\r\nscr_autoscale\r\n+mlook\r\n"));
}

TEST(PadDefaults, MergeFillsFreeKeysOncePerMark) {
    GameFolder folder;
    ConsoleRun run(make_host(folder));
    run.lines("unbindall\nbind 9 \"impulse 9\"\nbind 0 \"impulse 0\"\nbind RTRIGGER \"say "
              "mine\"\n_paddefaults_merge\n");
    const auto& b = run.host->input.bindings;
    EXPECT_EQ(b['9']->text, "impulse 9");
    EXPECT_EQ(b['0']->text, "weapon_slot 0");
    EXPECT_EQ(b['m']->text, "automap");
    EXPECT_EQ(b[zinput::key_from_name("RTRIGGER")]->text, "say mine");
    EXPECT_EQ(b[zinput::key_from_name("LTRIGGER")]->text, "+jump");
    for (auto mark : {"cl_paddefaults", "cl_addonslotdefaults", "cl_automapbind", "cl_recordbind"})
        EXPECT_EQ(run.cvar(mark), "1") << mark;
    // Marks set: a second run changes nothing, even on keys the user has since freed.
    run.lines("unbind m\nunbind LTRIGGER\n_paddefaults_merge\n");
    EXPECT_FALSE(b['m']);
    EXPECT_FALSE(b[zinput::key_from_name("LTRIGGER")]);
}

TEST(ResetBinds, KeepsBindAndAliasLinesAndTheFilesTrust) {
    GameFolder folder(
        768, {{"default.cfg", "// c\r\nBind x +jump\r\n  alias foo bar\r\nvolume 0.5\r\n+mlook\r\n"}});
    ConsoleRun run(make_host(folder));
    run.lines("volume 0.9\nbind k \"say k\"\n_resetbinds\n");
    const auto& b = run.host->input.bindings;
    EXPECT_FALSE(b['k']);
    ASSERT_TRUE(b['x']);
    EXPECT_EQ(b['x']->text, "+jump");
    // The base game's own file stays the game's text (a key it bound is no user's key), and what it
    // lays out is the default layout config.cfg writes back.
    EXPECT_EQ(b['x']->origin, zcore::CmdOrigin::game_defaults);
    EXPECT_EQ(run.host->input.saved_bindings['x'], std::optional<std::string>("+jump"));
    EXPECT_FALSE(run.host->input.saved_bindings['k']);
    EXPECT_EQ(b[zinput::key_from_name("RTRIGGER")]->text, "+attack");
    EXPECT_EQ(run.cvar("volume"), "0.9");
    EXPECT_EQ(run.lines("foo\n"), "Unknown command \"bar\"\n");
    EXPECT_EQ(resetbinds_text("Bind x +jump\r\n\tALIAS a b\r\nbindx\r\nvolume 1\r\n"),
              "unbindall\nBind x +jump\n\tALIAS a b\n");
}

// The default layout a mod brings is the mod's: its keys act for the session and are not saved as the
// player's, while the base game's layout under a mod (one without its own default.cfg) is.
TEST(Exec, OnlyTheBaseGamesDefaultCfgIsTheSavedLayout) {
    GameFolder folder(768, {{"default.cfg", "bind x +jump\n"}});
    folder.base.write("mod/default.cfg", "bind y +attack\n");
    folder.base.write("plain/maps/p.bsp", "b");
    for (const char* mod : {"mod", "plain"}) {
        SCOPED_TRACE(mod);
        ConsoleRun run(make_mod_host(folder, mod));
        run.lines("exec default.cfg\n");
        const auto& in = run.host->input;
        const bool own = std::string_view(mod) == "mod";
        const zinput::KeyNum key = own ? 'y' : 'x';
        ASSERT_TRUE(in.bindings[static_cast<std::size_t>(key)]);
        EXPECT_EQ(in.bindings[static_cast<std::size_t>(key)]->origin,
                  own ? zcore::CmdOrigin::content : zcore::CmdOrigin::game_defaults);
        EXPECT_EQ(in.saved_bindings[static_cast<std::size_t>(key)].has_value(), !own);
    }
}

TEST(Exec, DefaultCfgFallsBackToTheBuiltInBindings) {
    GameFolder folder;
    ConsoleRun run(make_host(folder));
    EXPECT_EQ(run.lines("exec DEFAULT.CFG\n"), "execing default.cfg (built-in)\n");
    const auto& b = run.host->input.bindings;
    EXPECT_EQ(b['w']->text, "+forward");
    EXPECT_EQ(b[zinput::key_from_name("ABUTTON")]->text, "+jump");
    EXPECT_EQ(run.cvar("viewsize"), "110");
    EXPECT_EQ(run.host->input.button(zinput::Button::mlook).state & zinput::KB_HELD, zinput::KB_HELD);
}

TEST(InfoCommands, Listings) {
    GameFolder folder;
    ConsoleRun run(make_host(folder));
    std::string list = run.lines("cvarlist R_\n");
    EXPECT_NE(list.find("r_"), std::string::npos);
    // Only r_ names, sorted without regard to case, then the count.
    std::vector<std::string> names;
    std::size_t count = 0;
    for (std::size_t at = 0; at < list.size();) {
        std::size_t nl = list.find('\n', at);
        std::string line = list.substr(at, nl - at);
        at = nl + 1;
        if (line.ends_with(" cvars")) {
            count = std::stoul(line);
            continue;
        }
        std::string name = line.substr(3, line.find(' ', 3) - 3);
        EXPECT_TRUE(zcore::ascii_lower(name).starts_with("r_")) << line;
        names.push_back(zcore::ascii_lower(name));
    }
    EXPECT_EQ(count, names.size());
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));

    std::string found = run.lines("find ZOOM\n");
    EXPECT_NE(found.find("   togglezoom\n"), std::string::npos) << found;
    EXPECT_NE(found.find("   zoom_fov (current value: \"30\")\n"), std::string::npos) << found;
    EXPECT_EQ(found.find("   _"), std::string::npos);
    EXPECT_NE(found.find("cvars/commands containing 'zoom'\n"), std::string::npos) << found;
    EXPECT_EQ(run.lines("find\n"),
              "find <substring> : search through commands and cvars for the given substring\n");
    EXPECT_EQ(run.lines("apropos no_such_thing_at_all\n"),
              "no cvars/commands contain 'no_such_thing_at_all'\n");
    EXPECT_EQ(run.lines("find version\n"), "   version\n1 cvar/command containing 'version'\n");
    EXPECT_EQ(run.lines("version\n"), "zorva-source-port 0.2.1\n");
    EXPECT_EQ(run.lines("mapname\n"), "no map loaded\n");
    EXPECT_EQ(run.lines("maps\n"), "0 maps\n");
    EXPECT_EQ(run.lines("maps e1\n"), "no maps contain 'e1'\n");
    EXPECT_TRUE(run.lines("path\n").starts_with("Current search path:\n"));
    run.lines("bf\n");
    EXPECT_EQ(run.host->frame_assembly.main_view.bonus_shift, (std::array<float, 4>{215, 186, 69, 50}));
}

TEST(InfoCommands, MapsAcrossPacksOnce) {
    GameFolder folder(768, {
                               {"maps/e1m1.bsp", "x"},
                               {"maps/E1M2.bsp", "x"},
                               {"maps/sub/e1m9.bsp", "x"},
                               {"maps/dm1.bsp", "x"},
                           });
    zsupport::PackWriter pak1;
    pak1.file("maps/e1m1.bsp", "y");
    pak1.file("maps/e1m3.bsp", "y");
    folder.base.write("kx1/pak1.pak", pak1.build());
    auto host = make_host(folder);
    EXPECT_EQ(maps_listing(zserver::sv_search_path(*host->server), "e1", true),
              "   e1m1\n   e1m2\n   e1m3\n3 maps containing 'e1'\n");
    EXPECT_EQ(maps_listing(zserver::sv_search_path(*host->server), "dm", true),
              "   dm1\n1 map containing 'dm'\n");
    EXPECT_EQ(maps_listing(zserver::sv_search_path(*host->server), "", false),
              "   dm1\n   e1m1\n   e1m2\n   e1m3\n4 maps\n");
}

TEST(InfoCommands, HudStyleAndGraphicsPresets) {
    GameFolder folder;
    ConsoleRun run(make_host(folder));
    EXPECT_EQ(run.lines("hud_preset 0\nhudstyle\n"), "\"hudstyle\" is \"1\" (hud_preset)\n");
    EXPECT_EQ(run.lines("hudstyle 0\nhudstyle\n"), "\"hudstyle\" is \"0\" (hud_preset)\n");
    run.lines("hud_preset 3\nhudstyle 2\n");
    EXPECT_EQ(run.cvar("hud_preset"), "3");
    run.lines("hud_preset 1\nhudstyle 2\n");
    EXPECT_EQ(run.cvar("hud_preset"), "0");

    EXPECT_EQ(run.lines("graphics_preset ultra\ngraphics_preset\n"),
              "graphics_preset <classic|enhanced|lowend>\ngraphics_preset <classic|enhanced|lowend>\n");
    EXPECT_EQ(run.lines("graphics_preset LOW\n"), "graphics preset: low\n");
    EXPECT_EQ(run.cvar("r_msaa"), "1");
    EXPECT_EQ(run.cvar("r_anisotropy"), "4");
    run.lines("graphics_preset enhanced\n");
    EXPECT_EQ(run.cvar("r_msaa"), "8");
    EXPECT_EQ(run.cvar("r_wateralpha"), "0.5");
    // Missing cvars are skipped: on a registry without them nothing is set.
    zcore::CvarRegistry empty;
    EXPECT_EQ(graphics_preset_apply(empty, GraphicsPreset::classic), 0u);
}

} // namespace
} // namespace zorva::program
