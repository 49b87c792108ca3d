// The view, zoom, chat prompt, free camera, goggles and split-screen player commands.
#include "src/program/split.h"
#include "src/program/tests/split_rig.h"
#include "src/program/view_commands.h"
#include "src/program/view_step.h"

#include "tests/support/zserver/server_probe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace zorva::program {
namespace {

using testing::PlayHost;

// A local game on the box room; `run` executes console lines and returns what they printed.
struct ViewHost : PlayHost {
    // Four slots leave room for the player that `second_player()` adds. Deathmatch is switched off
    // below because the goggles commands refuse to work in it.
    explicit ViewHost(uint64_t slots = 4) : PlayHost(slots) {
        // A forced console stays open when a chat prompt starts, so both flags are cleared to give
        // each test the ordinary case.
        host->console.forced = false;
        host->console.open = false;
        set("deathmatch", "0");
        zui::cbuf_execute(*host); // the start-up commands, before any test line
    }
    // Each command in `lines` needs its own line break. The buffer is executed before returning,
    // so the effects can be checked straight away.
    std::string run(std::string_view lines) {
        const std::string before = text();
        zcore::cbuf_add_text(host->command_buffer, lines, zcore::CmdOrigin::console);
        zui::cbuf_execute(*host);
        const std::string after = text();
        // The new output is whatever follows the earlier text. If that text is no longer a prefix,
        // for instance because old lines were dropped, the whole console text is returned instead.
        return after.starts_with(before) ? after.substr(before.size()) : after;
    }
    // The setting must already be registered, since the lookup result is dereferenced without a
    // check.
    std::string cvar(std::string_view name) const { return zcore::cvar_get(host->cvars, name)->text; }
    // Player 1 and one extra player.
    SplitPlayer& second_player() {
        set("cl_splitscreen", "2");
        split_players_sync(*host);
        EXPECT_EQ(host->split_players.size(), 1u);
        // `at` throws if the sync added nobody, rather than reading past the end. The reference
        // points into `split_players`, so do not keep it across a sync that changes the number of
        // players.
        return host->split_players.at(0);
    }
};

TEST(ViewCommands, ViewSizeStepsClampAndRound) {
    struct Case {
        float value, step;
        int32_t want;
    };
    // The sum is clamped to 30..130 and rounded, with halves going up: 84.5 + 10 = 94.5 gives 95,
    // where rounding to even would give 94. 112.4 + 10 gives 122, and 12.5 + 10 = 22.5 is raised
    // to 30. Not-a-number has no place in the range and gives 0.
    for (auto c : {Case{125, 10, 130}, Case{130, 10, 130}, Case{35, -10, 30}, Case{112.4f, 10, 122},
                   Case{12.5f, 10, 30}, Case{84.5f, 10, 95}, Case{-1e30f, 10, 30}, Case{1e30f, -10, 130},
                   Case{std::numeric_limits<float>::quiet_NaN(), 10, 0}})
        EXPECT_EQ(view_size_step(c.value, c.step), c.want) << c.value << " " << c.step;

    ViewHost p;
    p.set("viewsize", "125");
    EXPECT_EQ(p.run("sizeup\n"), "");
    EXPECT_EQ(p.cvar("viewsize"), "130");
    p.run("sizeup\n");
    EXPECT_EQ(p.cvar("viewsize"), "130");
    p.set("viewsize", "35");
    p.run("sizedown\n");
    EXPECT_EQ(p.cvar("viewsize"), "30");
    // The fraction goes through the setting's text, so this also checks that the command reads
    // 112.4 and writes back a whole number.
    p.set("viewsize", "112.4");
    p.run("sizeup\n");
    EXPECT_EQ(p.cvar("viewsize"), "122");
}

TEST(ViewCommands, ToggleZoomStartsReversesAndZoomsOut) {
    ViewHost p;
    Host& h = *p.host;
    p.run("togglezoom\n");
    EXPECT_EQ(h.zoom_direction, 1);
    // A speed of 8 for 0.0625 seconds moves the fraction by exactly 0.5, which leaves the zoom
    // halfway for the next toggle.
    ZoomState z = zoom_advance({h.zoom_fraction, h.zoom_direction}, 8, 0.0625f);
    h.zoom_fraction = z.fraction;
    EXPECT_FLOAT_EQ(h.zoom_fraction, 0.5f);
    p.run("togglezoom\n");
    EXPECT_EQ(h.zoom_direction, -1) << "halfway in, it reverses";
    // Direction 0 with fraction 1 is the resting state after zooming in. The toggle has no
    // movement to reverse here, so it must decide from the fraction.
    h.zoom_direction = 0;
    h.zoom_fraction = 1;
    p.run("togglezoom\n");
    EXPECT_EQ(h.zoom_direction, -1) << "at rest zoomed in, it zooms out";
    // The trailing number must not disturb the command: with it, `+zoom` and `-zoom` still set the
    // direction to 1 and -1.
    p.run("+zoom 13\n");
    EXPECT_EQ(h.zoom_direction, 1);
    p.run("-zoom 13\n");
    EXPECT_EQ(h.zoom_direction, -1);

    // With no speed the zoom is immediate: one frame of the view step goes from 0 to 1.
    p.set("zoom_speed", "0");
    h.zoom_fraction = 0;
    p.run("togglezoom\n");
    // The frame is kept very short on purpose. At a speed of 8 it would move the fraction by only
    // 0.008, so reaching 1 shows that speed 0 is treated as a case of its own.
    view_step(h, 0.001);
    EXPECT_EQ(h.zoom_fraction, 1);
    EXPECT_EQ(h.zoom_direction, 0);
}

// A zoom held when the game ends does not carry into the next one.
TEST(ViewCommands, DisconnectEndsTheZoom) {
    ViewHost p;
    Host& h = *p.host;
    p.run("+zoom\n");
    // The zoom is stopped partway with its direction still set, so the disconnect has to clear
    // both values. A leftover direction alone would start the zoom moving again.
    h.zoom_fraction = 0.6f;
    p.run("disconnect\n");
    EXPECT_EQ(h.zoom_fraction, 0);
    EXPECT_EQ(h.zoom_direction, 0);
}

TEST(ViewCommands, ChatPromptAndCentreView) {
    ViewHost p;
    Host& h = *p.host;
    h.console.open = true;
    // Leftover text makes it visible that opening the prompt starts from an empty line.
    h.console.chat_text = "old";
    p.run("messagemode2\n");
    EXPECT_TRUE(h.console.chat_active);
    EXPECT_TRUE(h.console.chat_team);
    EXPECT_FALSE(h.console.open);
    EXPECT_EQ(h.console.chat_text, "");
    // The prompt is closed by hand, so the next check can pass only if `messagemode` opens it
    // again. That command must also clear the team flag left by `messagemode2`.
    h.console.chat_active = false;
    h.console.open = h.console.forced = true;
    p.run("messagemode\n");
    EXPECT_TRUE(h.console.chat_active);
    EXPECT_FALSE(h.console.chat_team);
    EXPECT_TRUE(h.console.open) << "a console held down stays down";
    // No connection: nothing happens.
    h.console.chat_active = false;
    // Signon 0 stands for having no connection. The prompt was closed just above, so it must still
    // be closed after the command.
    h.client.state.signon = 0;
    p.run("messagemode\n");
    EXPECT_FALSE(h.console.chat_active);

    h.client.state.view_angles = {30, 40, 5};
    p.run("force_centerview\n");
    // Only the first angle, the pitch, is reset; yaw 40 and roll 5 are kept. It works even though
    // signon is 0 by now.
    EXPECT_EQ(h.client.state.view_angles, (zcore::Vec3{0, 40, 5}));
}

TEST(ViewCommands, FreecamCountsAndRefusesNonFiniteCoordinates) {
    ViewHost p;
    Host& h = *p.host;
    // This is the pose the free camera takes its angles from when a command gives only a position.
    h.last_main_camera = Camera{{1, 2, 3}, {10, 20, 30}};
    const std::string usage = "usage: freecam [0|1] or freecam <x> <y> <z> [pitch yaw]\n";
    // Two and four arguments match neither form of the command, so they print the usage and leave
    // the camera off.
    EXPECT_EQ(p.run("freecam 1 2\n"), usage);
    EXPECT_EQ(p.run("freecam 1 2 3 4\n"), usage);
    EXPECT_FALSE(h.freecam.on);
    // 1e999 is too large even for a double, while 1e39 fits a double but not a float, whose limit
    // is about 3.4e38. The check therefore has to hold for the value as a float. The last line
    // shows that the angles are checked as well as the position.
    for (auto line :
         {"freecam 1e999 0 0\n", "freecam 0 -1e999 0\n", "freecam 0 0 1e39\n", "freecam 0 0 0 1e999 0\n"}) {
        std::string out = p.run(line);
        EXPECT_NE(out.find("is not a finite number"), std::string::npos) << line << out;
        EXPECT_FALSE(h.freecam.on) << line;
    }
    p.run("freecam 10 20 30\n");
    ASSERT_TRUE(h.freecam.on);
    // Pitch 10 and yaw 20 come from the last main camera, but its roll of 30 is dropped and
    // becomes 0.
    EXPECT_EQ(h.freecam.camera, (Camera{{10, 20, 30}, {10, 20, 0}})) << "the angles stay";
    p.run("freecam 0\n");
    EXPECT_FALSE(h.freecam.on);
    p.run("freecam 4 5 6 -15 90\n");
    EXPECT_EQ(h.freecam.camera, (Camera{{4, 5, 6}, {-15, 90, 0}}));
    p.run("freecam\n");
    EXPECT_FALSE(h.freecam.on) << "no argument toggles";
    // 0x1 is read as hexadecimal 1. A decimal reader would stop at the x, get 0 and leave the
    // camera off.
    p.run("freecam 0x1\n");
    EXPECT_TRUE(h.freecam.on) << "the value is read as a setting's value is";
}

TEST(ViewCommands, GogglesCycleAndEquip) {
    ViewHost p;
    Host& h = *p.host;
    EXPECT_EQ(p.run("goggles\n"), "goggles: needs a game started with Add-ons and Goggles enabled\n");
    EXPECT_EQ(p.run("equip nv\n"), "equip: needs a game started with Add-ons and Goggles enabled\n");
    // The add-on is still off here, yet the usage appears instead of the refusal, so `equip`
    // checks its argument first.
    EXPECT_EQ(p.run("equip\nequip fire\n"), std::string() +
                                                "equip <nv|thermal> : toggle a piece of equipment\n"
                                                "equip <nv|thermal> : toggle a piece of equipment\n");
    p.set("addon_goggles", "1");
    struct Step {
        std::array<bool, 2> state;
        const char* centre;
    };
    // The first flag is night vision and the second thermal. Cycling goes from off to night
    // vision, to thermal and back to off, with at most one flag set at a time.
    for (auto [state, centre] :
         {Step{{true, false}, "Night Vision Goggles"}, Step{{false, true}, "Thermal Goggles"},
          Step{{false, false}, "Normal vision"}}) {
        // Clearing the lines before each step lets the count below prove that one command shows
        // exactly one message.
        h.console.centre_lines.clear();
        p.run("goggles\n");
        EXPECT_EQ(h.goggles, state);
        ASSERT_EQ(h.console.centre_lines.size(), 1u);
        EXPECT_EQ(h.console.centre_lines[0], centre);
    }
    h.console.centre_lines.clear();
    // The goggles are already off after the full cycle, so asking for off changes nothing and must
    // show no message.
    p.run("goggles off\n");
    EXPECT_TRUE(h.console.centre_lines.empty());
    // "heat" is accepted as another word for thermal.
    p.run("goggles heat\n");
    EXPECT_EQ(h.goggles, (std::array<bool, 2>{false, true}));
    p.run("goggles cycle\n");
    EXPECT_EQ(h.goggles, (std::array<bool, 2>{false, false}));
    p.run("goggles nv\n");
    // The previous command switched night vision on and showed its message. That is cleared so
    // that the repeated command can be seen to show none.
    h.console.centre_lines.clear();
    p.run("goggles nv\n");
    EXPECT_EQ(h.goggles, (std::array<bool, 2>{true, false})) << "a mode already on stays on";
    EXPECT_TRUE(h.console.centre_lines.empty());
    p.run("equip nv\n");
    EXPECT_EQ(h.goggles, (std::array<bool, 2>{false, false})) << "equip switches it off";
    EXPECT_EQ(p.run("goggles fire\n"), "goggles [cycle|nv|thermal|off]\n");
    // "0" is accepted in place of "off". From there `equip thermal` switches the thermal goggles
    // on, the other half of its toggle.
    p.run("goggles 0\nequip thermal\n");
    EXPECT_EQ(h.goggles, (std::array<bool, 2>{false, true}));

    // Deathmatch or a remote player takes the goggles away.
    p.set("deathmatch", "1");
    // The add-on setting is still 1, so deathmatch alone causes this refusal, and it takes effect
    // without starting a new game.
    EXPECT_EQ(p.run("goggles\n"), "goggles: needs a game started with Add-ons and Goggles enabled\n");
}

TEST(ViewCommands, SplitCmdRunsTheRestOfTheLineForThatPlayer) {
    ViewHost p;
    SplitPlayer& sp = p.second_player();
    const std::string usage = "splitcmd <player 2..6> <command>\n";
    // Player 1 is outside the accepted range and player 3 does not exist in this game. The number
    // must be valid as a whole, so "2x" and a lone "+" are rejected, and a value too large for an
    // integer must not wrap round to a valid player.
    for (auto line : {"splitcmd\n", "splitcmd 1 god\n", "splitcmd 3 god\n", "splitcmd + god\n",
                      "splitcmd -2 god\n", "splitcmd 2x god\n", "splitcmd 99999999999999 god\n"})
        EXPECT_EQ(p.run(line), usage) << line;
    // A leading plus on the player number is allowed. The rest of the line is handed on as a
    // command, and the unquoted words become one name without the surrounding spaces.
    p.run("splitcmd +2   name   Big Bad  \n");
    // An empty slot falls back to a default player, so a missing player fails the name comparison
    // instead of being dereferenced.
    EXPECT_EQ(zserver::sv_slot_player(*p.host->server, sp.slot).value_or(zserver::SlotPlayer{}).name,
              "Big Bad");
    EXPECT_NE(zserver::sv_slot_player(*p.host->server, *p.host->client.local_slot)
                  .value_or(zserver::SlotPlayer{})
                  .name,
              "Big Bad");
}

TEST(ViewCommands, SplitToySelectsOnlyEnabledToys) {
    ViewHost p;
    Host& h = *p.host;
    SplitPlayer& sp = p.second_player();
    // 255 is the value for no toy, and a new player starts with it.
    EXPECT_EQ(sp.toy, 255);
    const std::string usage = "splittoy <player 2..6> <toy 0..7>\n";
    EXPECT_EQ(p.run("splittoy\n"), usage);
    zsupport::probe_set_custom_game(*h.server, true);
    p.set("addon_hookshot", "1");
    p.run("splittoy 2 3\n");
    EXPECT_EQ(sp.toy, 3);
    // A number past the last toy clears the selection; it does not leave the earlier toy 3 in
    // place.
    p.run("splittoy 2 9\n");
    EXPECT_EQ(sp.toy, 255);
    p.run("splittoy 2 3\nsplittoy 2\n");
    EXPECT_EQ(sp.toy, 255) << "no toy is none";
    p.run("splittoy 2 4\n");
    EXPECT_EQ(sp.toy, 255) << "the railgun add-on is off";
    // Toy 3 worked earlier with this add-on on, so the same command failing now shows that the
    // setting is read at each selection.
    p.set("addon_hookshot", "0");
    p.run("splittoy 2 3\n");
    EXPECT_EQ(sp.toy, 255);
    p.set("addon_cable", "1");
    p.run("splittoy 2 7\n");
    EXPECT_EQ(sp.toy, 7) << "the cable is toy 7, the last the usage names";
    p.run("splittoy 2 8\n");
    EXPECT_EQ(sp.toy, 255);
    // With toy 3 allowed again, the two usage lines can come only from the bad player numbers, and
    // player 2 must not receive the toy by mistake.
    p.set("addon_hookshot", "1");
    EXPECT_EQ(p.run("splittoy 3 3\nsplittoy x 3\n"), usage + usage);
    EXPECT_EQ(sp.toy, 255);
}

TEST(ViewCommands, SplitBtnHoldsWithItsOwnKey) {
    ViewHost p;
    Host& h = *p.host;
    SplitPlayer& sp = p.second_player();
    p.run("splitbtn 2 +attack\n");
    // This refers to the live button in player 2's input, so the checks below see each command's
    // effect without fetching it again.
    const zinput::KeyButton& b = sp.input.button(zinput::Button::attack);
    // The hold is recorded under a key number of its own, and the matching `-attack` must release
    // that same number for `key0` to return to 0.
    EXPECT_EQ(b.key0, 4242);
    EXPECT_TRUE(b.state & zinput::KB_HELD);
    EXPECT_FALSE(h.input.button(zinput::Button::attack).state & zinput::KB_HELD) << "player 1 untouched";
    p.run("splitbtn 2 -attack\n");
    EXPECT_EQ(b.key0, 0);
    EXPECT_FALSE(b.state & zinput::KB_HELD);

    // An argument without a sign and a missing argument give the same message. A signed but
    // unknown name gives another, and names are case sensitive.
    EXPECT_EQ(p.run("splitbtn 2 attack\n"), "splitbtn: expected +button or -button\n");
    EXPECT_EQ(p.run("splitbtn 2\n"), "splitbtn: expected +button or -button\n");
    EXPECT_EQ(p.run("splitbtn 2 +fire\n"), "splitbtn: unknown button fire\n");
    EXPECT_EQ(p.run("splitbtn 2 +ATTACK\n"), "splitbtn: unknown button ATTACK\n");
    // The player is checked before the button, so a valid button for the absent player 3 still
    // prints the usage.
    EXPECT_EQ(p.run("splitbtn 3 +attack\nsplitbtn\n"),
              "splitbtn <player 2..6> <+button|-button|impulse N>\n"
              "splitbtn <player 2..6> <+button|-button|impulse N>\n");
    p.run("splitbtn 2 impulse 7\n");
    EXPECT_EQ(sp.input.impulse, 7);
    // Text that is not a number counts as impulse 0 and overwrites the 7 set just before.
    p.run("splitbtn 2 impulse abc\n");
    EXPECT_EQ(sp.input.impulse, 0);
    // A plus sign and leading zeros are accepted, so "+007" gives 7.
    p.run("splitbtn 2 impulse +007\n");
    EXPECT_EQ(sp.input.impulse, 7);
}

} // namespace
} // namespace zorva::program
