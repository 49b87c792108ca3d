// Loading save texts written by hand, not by the writer: every header and block rule of the loader.
#include "zserver/addon_block.h"
#include "zserver/save_game.h"

#include "tests/support/zserver/save_rig.h"
#include "zvm/edict.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace zserver;
using zsupport::HandSave;
using zsupport::SaveRig;

namespace {

std::string cvar_text(const Server& sv, std::string_view name) {
    const zcore::Cvar* c = zcore::cvar_get(sv.cvars, name);
    return c ? c->text : std::string("<missing>");
}

// The globals block, the world and the free player slot of a one-slot game.
HandSave with_blocks(HandSave s) {
    // The accented letter is given as UTF-8 here and checked as the single Latin-1 byte E9 after
    // the load. The argument is a copy, so header lines changed by the caller are kept and its own
    // object is not touched.
    s.block({{"saved_float", "4.5"}, {"saved_text", "it's caf\xC3\xA9"}})
        .block({{"classname", "worldspawn"}, {"message", "Hand Made"}})
        .block({});
    return s;
}

} // namespace

// Runs a table of texts through the loader, each on a fresh rig. A case with an error text must
// fail with exactly that message and leave the running game alone; the others must load and pass
// their own check.
TEST(SaveLoad, HandWrittenTexts) {
    using Check = std::function<void(SaveRig&)>;
    struct Case {
        std::string name;
        std::string text;
        std::string error; // empty: the load succeeds
        Check check;
    };
    HandSave plain = with_blocks({});
    HandSave v6 = plain;
    // Version 6 texts also name a game. "ID1" is accepted, so the name is compared without regard
    // to case.
    v6.version = "6";
    v6.game = "ID1";
    HandSave other_game = plain;
    // The spaces around the number are ignored: the expected error is about the game, which is
    // looked at only once the version is accepted.
    other_game.version = " 6 ";
    other_game.game = "hipnotic";
    HandSave crlf;
    // The line ending is set before the blocks are added, because blocks holds finished text that
    // a later change would not reach.
    crlf.eol = "\r\n";
    crlf = with_blocks(crlf);
    crlf.blocks += "// autosave of the hand-made game\r\n";
    HandSave raw_latin1 = plain;
    // Neither byte forms valid UTF-8 here, so the loader has to take them as Latin-1 one by one.
    raw_latin1.blocks = "{\n\"saved_text\" \"caf\xE9 \xFF\"\n}\n";
    HandSave stray = plain;
    stray.blocks = "{\n}\nstray\n{\n}\n";
    HandSave open_block = plain;
    // The globals are closed but the world is not, so the text runs out inside the second block.
    open_block.blocks = "{\n\"saved_float\" \"3\"\n}\n{\n\"classname\" \"worldspawn\"\n";
    HandSave open_value = plain;
    open_value.blocks = "{\n\"saved_float\"";
    HandSave odd_numbers = plain;
    // Bad header numbers do not fail the load: "x" becomes 0, the skill 1 and the time 0, while
    // blanks around 2.5 are dropped.
    odd_numbers.parms[0] = "x";
    odd_numbers.parms[1] = " 2.5 \t";
    odd_numbers.skill = "abc";
    odd_numbers.time = "soon";
    HandSave high_skill = plain;
    // Skill is held within 0 to 3, so 7.9 gives 3 and -2 gives 0.
    high_skill.skill = "7.9";
    HandSave low_skill = plain;
    low_skill.skill = "-2";
    HandSave bad_version = plain;
    bad_version.version = "five";
    HandSave version7 = plain;
    version7.version = "7";
    HandSave header_only;
    header_only.blocks.clear();
    // The header has 85 lines, each with at least a line feed, so 40 characters cannot contain all
    // of it.
    std::string short_text = header_only.text().substr(0, 40);
    auto with_time = [&](std::string time) {
        HandSave s = plain;
        s.time = std::move(time);
        return s.text();
    };
    // Replaces only the map name. The loader puts it between "maps/" and ".bsp", so the messages
    // quote the resulting path.
    auto with_map = [&](std::string map) {
        HandSave s = plain;
        s.map = std::move(map);
        return s.text();
    };
    // Line 86 opens the globals, 89 the world, 90 holds its classname and 91 the line under test.
    auto world_line = [&](std::string line) {
        HandSave s = plain;
        s.blocks = "{\n\"saved_float\" \"3\"\n}\n{\n\"classname\" \"worldspawn\"\n" + line +
                   "\n}\n{\n\"netname\" \"one\"\n}\n";
        return s.text();
    };
    HandSave two_lines = plain;
    // A line break inside quotes is part of the value, so an unclosed quote cannot be recognised
    // merely by the line ending.
    two_lines.blocks = "{\n\"saved_text\" \"two\nlines\"\n}\n";
    HandSave open_at_end = plain;
    open_at_end.blocks = "{\n\"saved_text\" \"two\n}\n// vem_level_damage 1\n";

    // The add-on cases turn on the line count in the header. With a count of 3 the block takes
    // "vanilla", the "5" and the comment, so the first spawn parameter, 1, is read as the version.
    // With 500 the text has too few lines and the header counts as truncated.
    const Case cases[] = {
        {"plain", plain.text(), "",
         [](SaveRig& r) {
             EXPECT_EQ(r.get_global("saved_float"), 4.5f);
             EXPECT_EQ(r.global_string("saved_text"), "it's caf\xE9");
             EXPECT_EQ(r.string(0, "message"), "Hand Made");
             // The empty block leaves the player's edict free, since no client has joined the
             // loaded level yet.
             EXPECT_FALSE(r.vm().edicts.in_use(1));
             EXPECT_EQ(r.vm().vm_time, 12.5);
             EXPECT_EQ(r.sv.clients.size(), 1u);
             EXPECT_FALSE(r.sv.custom_game);
             EXPECT_EQ(cvar_text(r.sv, "skill"), "2");
             // The hand-made save numbers its parameters from 1, so the last of the 16 is 16.
             EXPECT_EQ(r.sv.level.saved_spawn_parms[15], 16.0f);
         }},
        {"version 6 with the game in upper case", v6.text(), "",
         [](SaveRig& r) { EXPECT_EQ(r.get_global("saved_float"), 4.5f); }},
        {"version 6 of another game",
         other_game.text(),
         "savegame is for \"hipnotic\"; switch with `game hipnotic` first",
         {}},
        {"CR LF endings and a trailing comment", crlf.text(), "",
         [](SaveRig& r) {
             // A carriage return left on a line would end up in the map name or the light style,
             // so both are compared exactly.
             EXPECT_EQ(r.get_global("saved_float"), 4.5f);
             EXPECT_EQ(r.sv.level.map_name, "start");
             EXPECT_EQ(r.sv.level.light_styles[0], "m");
         }},
        {"add-on header announcing more lines than the text holds",
         "VEMADDONS 1 500\nvanilla\n" + plain.text(),
         "truncated add-on save header",
         {}},
        {"add-on header whose count swallows the version line",
         "VEMADDONS 1 3\nvanilla\n" + plain.text(),
         "savegame is version 1, not 5",
         {}},
        {"add-on header without a line feed", "VEMADDONS 1 0", "truncated add-on save header", {}},
        {"second-version add-on header",
         "VEMADDONS 2 1\nvanilla\n" + plain.text(),
         "add-on savegame header is version 2, not 1",
         {}},
        {"one-slot players line", "VEMADDONS 1 1\nplayers 1 1 1 0 0\n" + plain.text(), "",
         [](SaveRig& r) {
             EXPECT_EQ(r.sv.clients.size(), 1u);
             EXPECT_EQ(cvar_text(r.sv, "coop"), "1");
             EXPECT_EQ(cvar_text(r.sv, "cl_splitscreen"), "1");
             EXPECT_TRUE(r.sv.custom_game); // a block without the vanilla line is a custom game
         }},
        {"players line with no slots", "VEMADDONS 1 2\nvanilla\nplayers 0 0 0 1 0\n" + plain.text(), "",
         [](SaveRig& r) {
             // A count of 0 is raised to one slot and one screen, because a game cannot run
             // without a player slot.
             EXPECT_EQ(r.sv.clients.size(), 1u);
             EXPECT_EQ(cvar_text(r.sv, "cl_splitscreen"), "1");
             EXPECT_EQ(cvar_text(r.sv, "deathmatch"), "1");
             EXPECT_FALSE(r.sv.custom_game);
         }},
        {"raw Latin-1 bytes of an older save", raw_latin1.text(), "",
         [](SaveRig& r) { EXPECT_EQ(r.global_string("saved_text"), "caf\xE9 \xFF"); }},
        {"stray word between blocks", stray.text(), "expected {, found stray", {}},
        {"text cut inside a block", open_block.text(), "EOF without closing brace", {}},
        {"text cut after a key", open_value.text(), "EOF without closing brace", {}},
        {"unparsable header numbers take their defaults", odd_numbers.text(), "",
         [](SaveRig& r) {
             EXPECT_EQ(r.sv.level.saved_spawn_parms[0], 0.0f);
             EXPECT_EQ(r.sv.level.saved_spawn_parms[1], 2.5f);
             EXPECT_EQ(cvar_text(r.sv, "skill"), "1");
             EXPECT_EQ(r.vm().vm_time, 0.0);
         }},
        {"skill above 3", high_skill.text(), "",
         [](SaveRig& r) { EXPECT_EQ(cvar_text(r.sv, "skill"), "3"); }},
        {"skill below 0", low_skill.text(), "", [](SaveRig& r) { EXPECT_EQ(cvar_text(r.sv, "skill"), "0"); }},
        {"version not a number", bad_version.text(), "bad version", {}},
        {"version 7", version7.text(), "savegame is version 7, not 5", {}},
        {"header cut short", short_text, "unexpected end of savegame", {}},
        {"empty text", "", "unexpected end of savegame", {}},
        {"server time not a number", with_time("nan"), "bad server time nan on line 21", {}},
        {"server time infinite", with_time("inf"), "bad server time inf on line 21", {}},
        {"server time past the float range", with_time("1e999"), "bad server time 1e999 on line 21", {}},
        {"server time before the level began", with_time("-1"), "bad server time -1 on line 21", {}},
        {"server time where a think no longer moves the clock",
         with_time("2097152"),
         "bad server time 2097152 on line 21",
         {}},
        {"the line number counts the add-on block",
         "VEMADDONS 1 1\nvanilla\n" + with_time("nan"),
         "bad server time nan on line 23",
         {}},
        {"the latest server time a level can run from", with_time("2097151.5"), "",
         [](SaveRig& r) { EXPECT_EQ(r.vm().vm_time, 2097151.5); }},
        {"no map name", with_map(""), "savegame names no map", {}},
        {"a map outside the maps folder", with_map("../start"), "maps/../start.bsp not found", {}},
        {"a map the game does not have", with_map("nowhere"), "maps/nowhere.bsp not found", {}},
        {"a quote left open in the middle",
         world_line("\"message\" \"Hall of Echoes"),
         "unterminated quote on line 91",
         {}},
        {"a quote left open at the end", open_at_end.text(), "unterminated quote on line 87", {}},
        {"a stray byte in front of a value's quote",
         world_line("\"message\" \xFC\"Hall of Echoes\""),
         "expected a quoted key or value, found \xEF\xBF\xBD\"Hall on line 91",
         {}},
        {"a key without quotes",
         world_line("message \"Hall of Echoes\""),
         "expected a quoted key or value, found message on line 91",
         {}},
        {"a value over two lines", two_lines.text(), "",
         [](SaveRig& r) { EXPECT_EQ(r.global_string("saved_text"), "two\nlines"); }},
        {"header without blocks", header_only.text(), "",
         [](SaveRig& r) {
             EXPECT_EQ(r.get_global("saved_float"), 0.0f);
             EXPECT_EQ(r.vm().edicts.slot_count(),
                       2u); // the world and the player slot, as a reset leaves them
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaveRig r;
        // Starting from 0 makes sure that the 4.5 seen in a check was read from the save.
        r.set_global("saved_float", 0);
        // A save without an add-on block sets coop to 0, so a load that fails after touching the
        // cvars shows up in the snapshot.
        zcore::cvar_set(r.sv.cvars, "coop", "1");
        const zsupport::RunningGameSnapshot before = zsupport::running_game_snapshot(r.sv);
        auto loaded = save_game_load(r.sv, c.text);
        if (!c.error.empty()) {
            ASSERT_FALSE(loaded);
            EXPECT_EQ(loaded.error(), c.error);
            // Every one of these is told from the text: nothing changed, nothing was spawned.
            EXPECT_EQ(zsupport::running_game_snapshot(r.sv), before);
            EXPECT_TRUE(r.sv.clients[0].active);
            continue;
        }
        ASSERT_TRUE(loaded) << loaded.error();
        EXPECT_FALSE(r.sv.level.pending_error);
        // Calling an empty std::function throws, so a case without a check is skipped here.
        if (c.check) c.check(r);
    }
}

// A text without a block describes a plain one-player game. The load therefore shrinks three slots
// to one and clears coop, deathmatch and the custom game flag, while teamplay and the add-on cvars
// keep their values.
TEST(SaveLoad, NoBlockMeansOneSlotNoCoopAndTheCustomSettingsKept) {
    SaveRig r(3);
    r.sv.custom_game = true;
    zcore::cvar_set(r.sv.cvars, "coop", "1");
    zcore::cvar_set(r.sv.cvars, "teamplay", "1");
    zcore::cvar_set(r.sv.cvars, "addon_dodge", "1");
    zcore::cvar_set(r.sv.cvars, "addon_gel", "1");
    auto loaded = save_game_load(r.sv, with_blocks({}).text());
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(r.sv.clients.size(), 1u);
    EXPECT_EQ(cvar_text(r.sv, "coop"), "0");
    EXPECT_EQ(cvar_text(r.sv, "deathmatch"), "0");
    EXPECT_EQ(cvar_text(r.sv, "teamplay"), "1");
    EXPECT_FALSE(r.sv.custom_game);
    EXPECT_EQ(cvar_text(r.sv, "custom_active"), "0");
    // The setting survives although the custom game is off, so the player's choices are still
    // there for the next custom game.
    EXPECT_EQ(cvar_text(r.sv, "addon_dodge"), "1");
    EXPECT_EQ(cvar_text(r.sv, "addon_gel"), "1");
}

// The lines of a block may reach only the add-on and modifier cvars. Other names are passed over
// without an error, whichever keyword stands in front of them.
TEST(SaveLoad, ASaveSetsNoCvarBeyondTheGameSettings) {
    SaveRig r;
    // The count of 6 must match the lines below it; with another number the loader would look for
    // the version in the wrong place.
    std::string block = "VEMADDONS 1 6\n"
                        "setting sv_gravity 100\n"
                        "modifier sv_cheats 1\n"
                        "modifier developer 1\n"
                        "sv_maxspeed 1000\n"
                        "setting hostname evil\n"
                        "toy railgun\n";
    auto loaded = save_game_load(r.sv, block + with_blocks({}).text());
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(cvar_text(r.sv, "sv_gravity"), "800");
    EXPECT_EQ(cvar_text(r.sv, "developer"), "0");
    EXPECT_EQ(cvar_text(r.sv, "sv_maxspeed"), "320");
    EXPECT_EQ(cvar_text(r.sv, "hostname"), "UNNAMED");
    // The cvar does not exist on the rig, and a save naming it must not create it.
    EXPECT_EQ(zcore::cvar_get(r.sv.cvars, "sv_cheats"), nullptr);
    // The toy is the last line of the block, so its value shows that reading went on past the five
    // refused ones.
    EXPECT_EQ(cvar_text(r.sv, "addon_railgun"), "1");
}

namespace {

TEST(SaveLoad, AddOnStatesComeBackWithTheCustomGame) {
    SaveRig r;
    r.sv.custom_game = true;
    // This reference belongs to the map loaded now. The load puts another state in place, so the
    // checks after it fetch the add-ons again.
    zserver::AddonStates& a = r.sv.loaded_map->addons;
    zserver::portal_place(a.portals, 0, 0,
                          zserver::PortalEnd{1, {-256, 0, 64}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}});
    zserver::portal_place(a.portals, 0, 1,
                          zserver::PortalEnd{1, {256, 0, 64}, {-1, 0, 0}, {0, 0, 1}, {0, -1, 0}});
    zserver::StickyRecord bomb;
    bomb.position = {1.5f, 2, 3};
    bomb.attached = 1;
    bomb.attach_offset = {1.5f, 2, 3};
    a.sticky.stickies.push_back(bomb);
    zserver::gel_add_splat(a.gel, 1, {12.345f, 0, 0}, {0, 0, 1}, 30);
    std::string text = zserver::save_game_write(r.sv);
    // The line holds the two indices, the position and the first two direction vectors. The third
    // vector is left out; it is the cross product of the second and the first, here (0 0 1) x (-1
    // 0 0) = (0 -1 0).
    EXPECT_NE(text.find("portal 0 1 256 0 64 -1 0 0 0 0 1\n"), std::string::npos);
    EXPECT_NE(text.find("sticky 0 1.5 2 3 0 0 0 0 1.5 2 3\n"), std::string::npos);
    // Numbers in the add-on block use their shortest form, 12.345, and not the six decimals of the
    // classic part.
    EXPECT_NE(text.find("gel 1 12.345 0 0 0 0 1 30\n"), std::string::npos);

    // The states from before are still on the server at this point, so the load has to replace
    // them. If it added to them, the counts below would be 2 for the stickies and the splats.
    auto loaded = zserver::save_game_load(r.sv, text);
    ASSERT_TRUE(loaded) << loaded.error();
    const zserver::AddonStates& b = r.sv.loaded_map->addons;
    ASSERT_EQ(b.portals.pairs.size(), 1u);
    EXPECT_TRUE(b.portals.pairs[0].ends[1].placed);
    // One pair with both ends placed gives two active portals, one for each end.
    EXPECT_EQ(r.sv.active_portals.size(), 2u); // the links are rebuilt after the load
    EXPECT_EQ(b.sticky.stickies.size(), 1u);
    EXPECT_EQ(b.gel.splats.size(), 1u);
    EXPECT_TRUE(b.gel.pending_lines.empty());
    // The add-on block writes out as it was read (the classic part relinks its entities).
    std::string again = zserver::save_game_write(r.sv);
    // Only the add-on parts are compared, as text, so a lost digit or a changed order of records
    // would be noticed.
    auto first = zserver::addon_block_read(text), second = zserver::addon_block_read(again);
    ASSERT_TRUE(first && second && first->block && second->block);
    EXPECT_EQ(second->block->portal_text, first->block->portal_text);
    EXPECT_EQ(second->block->other_text, first->block->other_text);
}

} // namespace
