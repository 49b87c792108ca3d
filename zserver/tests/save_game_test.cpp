/*
 * Checks the save writer and the loader against each other and against exact texts. Most tests set
 * globals, entity fields or cvars on a rig with a running level, write a save, change the server,
 * load the text and compare what came back; several then write again and expect the same bytes.
 * Failed loads are judged by comparing a snapshot of the running game taken before the load with
 * one taken after it. The helpers for number texts, comment replacement and clamping are called
 * directly on plain values.
 */
#include "zserver/save_game.h"

#include "tests/support/zserver/save_rig.h"
#include "zserver/addon_block.h"
#include "zserver/frame.h"
#include "zvm/edict.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace zserver;
using zsupport::SaveRig;

namespace {

// Copies each line into its own string, because the views point into the text that was passed in.
std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> out;
    for (std::string_view l : save_text_lines(text)) out.emplace_back(l);
    return out;
}

// The marker text tells a cvar that is not registered from one whose text is empty.
std::string cvar_text(const Server& sv, std::string_view name) {
    const zcore::Cvar* c = zcore::cvar_get(sv.cvars, name);
    return c ? c->text : std::string("<missing>");
}

} // namespace

TEST(SaveGame, NoMapWritesNothing) {
    // The server is initialised but never spawns a level; an empty string is the writer's answer
    // when there is nothing to save.
    Server sv = sv_init(zcore::SearchPath{}, zcore::CvarRegistry{}, 1);
    EXPECT_EQ(save_game_write(sv), "");
}

// Pins the order of the header lines by index: version at 0, comment at 1, the 16 spawn parameters
// at 2 to 17, skill at 18, map at 19, time at 20 and the 64 light styles at 21 to 84. The globals
// block therefore opens at 85 and the first entity at 90.
TEST(SaveGame, SinglePlayerClassicLayout) {
    SaveRig r;
    r.set_global("killed_monsters", 3);
    r.set_global("total_monsters", 40);
    r.sv.clients[0].spawn_parms[0] = 100;
    r.sv.clients[0].spawn_parms[15] = -2.5f;
    r.sv.level.light_styles[0] = "abc";
    r.sv.level.light_styles[63] = "";
    // Skill is saved as a whole number with the fraction cut off, so 2.9 gives 2 and not 3.
    zcore::cvar_set(r.sv.cvars, "skill", "2.9");
    r.vm().vm_time = 12.25;

    std::string text = save_game_write(r.sv);
    std::vector<std::string> l = lines_of(text);
    ASSERT_GT(l.size(), 85u);
    EXPECT_EQ(l[0], "5");
    EXPECT_EQ(l[1], "Hall_of_Echoes________kills:__3/_40");
    EXPECT_EQ(l[2], "100.000000");
    EXPECT_EQ(l[17], "-2.500000");
    EXPECT_EQ(l[18], "2");
    EXPECT_EQ(l[19], "start");
    EXPECT_EQ(l[20], "12.250000");
    EXPECT_EQ(l[21], "abc");
    EXPECT_EQ(l[22], "m");
    EXPECT_EQ(l[84], "m");
    EXPECT_EQ(l[85], "{"); // the globals: saved ones only, in definition order
    EXPECT_EQ(l[86], "\"saved_float\" \"0.000000\"");
    EXPECT_EQ(l[87], "\"saved_text\" \"\"");
    EXPECT_EQ(l[88], "\"saved_ent\" \"0\"");
    EXPECT_EQ(l[89], "}");
    EXPECT_EQ(l[90], "{");
    EXPECT_EQ(text.find("unsaved_float"), std::string::npos);
    // A one-slot game without custom settings gets no add-on block, so its text begins directly
    // with the version.
    EXPECT_EQ(text.find("VEMADDONS"), std::string::npos);
    EXPECT_EQ(text.find("vanilla"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
}

TEST(SaveGame, CommentCutsPadsAndNeverHoldsSpaces) {
    struct Case {
        std::string title;
        float killed, total;
        std::string comment;
    };
    // The title takes 22 columns, cut or padded with '_', and each count is padded to at least
    // three. "Hall of Echoes" has 14 characters and gets 8 fillers. The whole comment stops at 39
    // characters, so with 22 + 6 columns used, "123456/7890123" keeps only "123456/7890". NaN
    // counts as 0. The accented letter becomes two UTF-8 bytes but still fills one column: 15
    // characters and 7 fillers.
    const Case cases[] = {
        {"Hall of Echoes", 3, 40, "Hall_of_Echoes________kills:__3/_40"},
        {"", 0, 0, "______________________kills:__0/__0"},
        {"A title that is far too long for it", 123456, 7890123, "A_title_that_is_far_tokills:123456/7890"},
        {"Caf\xE9 line\nbreak", NAN, -1, "Caf\xC3\xA9_line_break_______kills:__0/_-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        SaveRig r;
        r.set_string(0, "message", c.title);
        r.set_global("killed_monsters", c.killed);
        r.set_global("total_monsters", c.total);
        std::string comment = save_comment(r.sv);
        EXPECT_EQ(comment, c.comment);
        // A space would end the comment early for a reader that splits the header at whitespace.
        EXPECT_EQ(comment.find(' '), std::string::npos);
    }
}

TEST(SaveGame, FloatTextsReadBackTheSame) {
    struct Case {
        float v;
        const char* text; // null: only the read-back is checked
    };
    // Six decimals are the normal form. 1e-7 would become 0.000000 that way and read back as zero,
    // so the writer uses more digits for it.
    const Case cases[] = {
        {100.0f, "100.000000"},   {0.5f, "0.500000"},       {-0.0f, "-0.000000"},       {0.1f, "0.100000"},
        {1e-7f, "0.0000001"},     {0.0123456789f, nullptr}, {1.17549435e-38f, nullptr}, {1e-45f, nullptr},
        {3.4028235e38f, nullptr}, {123456.789f, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        std::string text = save_float_text(c.v);
        if (c.text) {
            EXPECT_EQ(text, c.text);
        }
        // Comparing bits keeps -0.0 apart from 0.0, which == would call equal.
        EXPECT_EQ(std::bit_cast<uint32_t>(zvm::vm_atof(text)), std::bit_cast<uint32_t>(c.v)) << text;
        EXPECT_NE(text.find('.'), std::string::npos);
    }
    // Any bits: both readers give the value back, and the six-decimal text is kept whenever it does.
    uint32_t state = 12345;
    // The loop counter fills the upper 16 bits, so the values walk from the smallest denormals
    // upwards, while the generator supplies the lower 16. Even rounds also clear bits 28 and 29,
    // which moves many values to small exponents. The seed is fixed and unsigned arithmetic wraps,
    // so each run tests the same numbers.
    for (int i = 0; i < 20000; ++i) {
        state = state * 1103515245u + 12345u;
        uint32_t bits = (state >> 16) | (static_cast<uint32_t>(i) << 16);
        float v = std::bit_cast<float>(i % 2 ? bits : (bits & 0x4fffffffu));
        if (!std::isfinite(v)) continue;
        std::string text = save_float_text(v);
        ASSERT_EQ(std::bit_cast<uint32_t>(zvm::vm_atof(text)), std::bit_cast<uint32_t>(v)) << text;
        ASSERT_EQ(std::bit_cast<uint32_t>(*save_parse_f32(text)), std::bit_cast<uint32_t>(v)) << text;
        std::string six = fmt::format("{:.6f}", v);
        // When six decimals already survive both readers, the writer may not choose a longer text.
        // For 0.5 that means the 8 characters of "0.500000".
        if (zvm::vm_atof(six) == v && *save_parse_f32(six) == v) {
            ASSERT_EQ(text.size(), six.size()) << six;
        }
    }
    // Infinity is written as a number too large for a double, so a reader that knows only digits
    // and exponents overflows to infinity again.
    EXPECT_EQ(save_float_text(INFINITY), "1e400");
    EXPECT_EQ(zvm::vm_atof(save_float_text(-INFINITY)), -INFINITY);
    EXPECT_EQ(save_double_text(1.0), "1.000000");
    // 0.1 + 0.2 is not the double nearest to 0.3, so a text that is rounded too early would read
    // back as a different value.
    for (double d : {1e-7, 1234.000001234, 0.1 + 0.2}) EXPECT_EQ(*save_parse_f64(save_double_text(d)), d);
}

TEST(SaveGame, RoundTripRestoresTheLevel) {
    SaveRig r;
    const uint32_t player = 1;
    r.set_global("saved_float", 2.5f);
    // The string covers three conversions. A double quote would end the quoted value, so it is
    // saved as an apostrophe and stays one after the load. The Latin-1 byte E9 is saved as the
    // UTF-8 pair C3 A9 and turned back. The backslash is doubled, since "\n" in C:\new would
    // otherwise read as a line break.
    r.set_global_string("saved_text", "say \"hi\" caf\xE9 C:\\new");
    zvm::vm_set_gint(r.vm(), r.global("saved_ent"), player);
    r.set(player, "health", 55);
    r.set_string(player, "netname", "Pl\xE4yer");
    auto made = zvm::ED_Alloc(r.vm());
    ASSERT_TRUE(made);
    const uint32_t box = *made;
    // This value is lost at six decimals, so it shows that entity fields use the longer number
    // form when they need it.
    r.set(box, "frags", 1e-7f);
    // In memory the field holds a function index, while the save text names the function and the
    // loader looks it up again.
    zserver::edict_set_word(r.vm().edicts, box, r.field("think"),
                            *zvm::progs_find_function(r.vm().progs, "info_player_start"));
    r.sv.level.light_styles[5] = "azaz";
    for (size_t i = 0; i < 16; ++i) r.sv.clients[0].spawn_parms[i] = static_cast<float>(i) * 1.5f;
    r.vm().vm_time = 77.125;
    // The count is taken before the load, so entities that the load adds or drops show up as a
    // difference.
    const uint32_t edicts = r.vm().edicts.slot_count();
    r.link_all(); // the load links every entity it reads

    std::string text = save_game_write(r.sv);
    EXPECT_NE(text.find("\"netname\" \"Pl\xC3\xA4yer\""), std::string::npos);
    EXPECT_NE(text.find("\"saved_text\" \"say 'hi' caf\xC3\xA9 C:\\\\new\""), std::string::npos);

    // Change everything, then load.
    r.set_global("saved_float", 9);
    r.set(player, "health", 1);
    r.sv.level.light_styles[5] = "z";
    r.sv.clients[0].spawn_parms = {};
    auto loaded = save_game_load(r.sv, text);
    ASSERT_TRUE(loaded) << loaded.error();

    EXPECT_EQ(r.get_global("saved_float"), 2.5f);
    EXPECT_EQ(r.global_string("saved_text"), "say 'hi' caf\xE9 C:\\new");
    EXPECT_EQ(zvm::vm_gint(r.vm(), r.global("saved_ent")), player);
    EXPECT_EQ(r.get(player, "health"), 55.0f);
    EXPECT_EQ(r.string(player, "netname"), "Pl\xE4yer");
    EXPECT_EQ(r.get(box, "frags"), 1e-7f);
    EXPECT_EQ(r.vm().edicts.slot_count(), edicts);
    EXPECT_EQ(r.sv.level.light_styles[5], "azaz");
    EXPECT_EQ(r.vm().vm_time, 77.125);
    EXPECT_TRUE(r.sv.level.paused);
    EXPECT_TRUE(r.sv.level.loadgame);
    for (size_t i = 0; i < 16; ++i) {
        // The parameters must reach both places, the level's saved copy and the client slot
        // itself.
        EXPECT_EQ(r.sv.level.saved_spawn_parms[i], static_cast<float>(i) * 1.5f);
        EXPECT_EQ(r.sv.clients[0].spawn_parms[i], static_cast<float>(i) * 1.5f);
    }
    // The load leaves the slot without a connected player: inactive and nameless, but with its
    // spawn parameters filled in.
    EXPECT_FALSE(r.sv.clients[0].active);
    EXPECT_EQ(r.sv.clients[0].name, "");
    EXPECT_EQ(r.sv.clients[0].old_frags, kOldFragsResend);
    EXPECT_FALSE(r.sv.custom_game);
    EXPECT_FALSE(r.sv.level.pending_error);

    // The loaded level writes the same text again: no byte grows, no backslash is lost.
    EXPECT_EQ(save_game_write(r.sv), text);
}

// A save that the fuzzer found (kept in the harness's corpus as well): a stray byte inside a spawn
// parameter, unknown and empty field names, and a stray byte between the title's key and its quote.
namespace {
// Builds the same text with or without the stray byte before the title. That byte alone decides
// whether the load is refused; the other oddities must be tolerated.
zsupport::HandSave fuzz_found_save(bool stray_byte_before_the_title) {
    zsupport::HandSave s;
    s.comment = "Hall_of_Echoes________kills:__0/__0";
    s.parms.fill("0.000000");
    // The literal is split because a hex escape takes in each hex digit that follows, and the 0
    // would become part of the escape.
    s.parms[0] = "0.0000\xDA"
                 "0";
    s.parms[1] = "01000000";
    s.skill = "1";
    s.time = "1.2000000000000002";
    // Empty and misspelled keys such as moeelindex and claIsname do not stop a load.
    s.block({{"saved_float", "0.000000"}, {"saved_text", ""}, {"saved_ent", "0"}})
        .block({{"", "void"},
                {"classname", "worldspawn"},
                {"model", "maps/start.bsp"},
                {"moeelindex", "1.000000"},
                {"movetype", "7.000000"},
                {"solid", "4.000000"},
                {"message", "Hall of Echoes"}})
        .block({{"netname", "one"}, {"colormap", "0.000000"}, {"team", "1.000000"}})
        .block({{"", "void"}, {"claIsname", "info_player_start"}, {"origin", "0.000000 0.000000 24.000000"}});
    if (stray_byte_before_the_title) {
        const std::string title = "\"message\" \"Hall";
        // The byte goes between the finished key and the opening quote of its value, so the loader
        // meets a word that does not start with a quote.
        s.blocks.replace(s.blocks.find(title), title.size(), "\"message\" \xFC\"Hall");
    }
    return s;
}
} // namespace

// Loading and writing must reach a fixed text. A text from the writer comes back unchanged at
// once; a hand-made one may be tidied by its first load, but the text written after that has to
// stay the same.
TEST(SaveGame, ALoadedSaveWritesBackTheSameText) {
    struct Case {
        std::string name;
        std::function<std::string(SaveRig&)> text; // the text to load, made on the rig
        bool written_here;                         // the writer's own text: it comes back byte for byte
        std::string error;
    };
    const Case cases[] = {
        {"a level title with quotes",
         [](SaveRig& r) {
             r.set_string(0, "message", "Hall \"of\" Echoes");
             r.link_all();
             return save_game_write(r.sv);
         },
         true, ""},
        {"the fuzzer's save", [](SaveRig&) { return fuzz_found_save(true).text(); }, false,
         "expected a quoted key or value, found \xEF\xBF\xBD\"Hall on line 98"},
        {"the fuzzer's save with its title in quotes", [](SaveRig&) { return fuzz_found_save(false).text(); },
         false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaveRig r;
        const std::string text = c.text(r);
        auto loaded = save_game_load(r.sv, text);
        if (!c.error.empty()) {
            ASSERT_FALSE(loaded);
            EXPECT_EQ(loaded.error(), c.error);
            continue;
        }
        ASSERT_TRUE(loaded) << loaded.error();
        // For the hand-made text this is the tidied form, so it is compared with the next write
        // and not with the input.
        const std::string first = save_game_write(r.sv);
        if (c.written_here) {
            EXPECT_EQ(first, text);
        }
        auto again = save_game_load(r.sv, first);
        ASSERT_TRUE(again) << again.error();
        EXPECT_EQ(save_game_write(r.sv), first);
    }
}

TEST(SaveGame, MultiSlotVanillaBlockCarriesThePlayersLine) {
    SaveRig r(4);
    zcore::cvar_set(r.sv.cvars, "coop", "1");
    zcore::cvar_set(r.sv.cvars, "teamplay", "0.5");
    zcore::cvar_set(r.sv.cvars, "cl_splitscreen", "2");
    std::string text = save_game_write(r.sv);
    // The header reads as block version 1 with 2 lines to follow. The players line holds slots,
    // split-screen count, coop, deathmatch and teamplay, in that order.
    EXPECT_EQ(text.rfind("VEMADDONS 1 2\nvanilla\nplayers 4 2 1 0 0.5\n5\n", 0), 0u) << text.substr(0, 80);

    zcore::cvar_set(r.sv.cvars, "coop", "0");
    zcore::cvar_set(r.sv.cvars, "teamplay", "0");
    zcore::cvar_set(r.sv.cvars, "addon_dodge", "1");
    // One slot is left before the load, so the 4 slots checked below must come from the players
    // line.
    sv_set_max_clients(r.sv, 1);
    auto loaded = save_game_load(r.sv, text);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(r.sv.clients.size(), 4u);
    EXPECT_EQ(cvar_text(r.sv, "coop"), "1");
    EXPECT_EQ(cvar_text(r.sv, "teamplay"), "0.5");
    EXPECT_EQ(cvar_text(r.sv, "cl_splitscreen"), "2");
    EXPECT_FALSE(r.sv.custom_game);
    EXPECT_EQ(cvar_text(r.sv, "custom_active"), "0");
    EXPECT_EQ(cvar_text(r.sv, "addon_dodge"), "1"); // a vanilla block leaves the settings alone
}

TEST(SaveGame, CustomGameRestoresToysSettingsAndModifiers) {
    SaveRig r;
    r.sv.custom_game = true;
    zcore::cvar_set(r.sv.cvars, "addon_portalgun", "1");
    zcore::cvar_set(r.sv.cvars, "addon_gel", "1");
    zcore::cvar_set(r.sv.cvars, "addon_dodge", "1");
    zcore::cvar_set(r.sv.cvars, "addon_shotgun_speed", "12000");
    zcore::cvar_set(r.sv.cvars, "modifier_jumps", "2");
    r.link_all();
    std::string text = save_game_write(r.sv);
    std::string header =
        fmt::format("VEMADDONS 1 {}\ntoy portalgun\ntoy gel\n", 2 + 8 + kModifierRows.size());
    EXPECT_EQ(text.rfind(header, 0), 0u) << text.substr(0, 80);
    EXPECT_NE(text.find("setting addon_shotgun_speed 12000\n"), std::string::npos);
    EXPECT_NE(text.find("setting addon_bullet_time_meter 1\n"), std::string::npos);
    EXPECT_NE(text.find("modifier modifier_jumps 2\n"), std::string::npos);
    // With one slot there is no players line.
    EXPECT_EQ(text.find("players"), std::string::npos);

    r.sv.custom_game = false;
    zcore::cvar_set(r.sv.cvars, "addon_portalgun", "0");
    // This toy is on now but not named in the save. The load has to switch it off, so the toys in
    // the block replace the current set and are not added to it.
    zcore::cvar_set(r.sv.cvars, "addon_sticky", "1");
    zcore::cvar_set(r.sv.cvars, "addon_dodge", "0");
    zcore::cvar_set(r.sv.cvars, "addon_shotgun_speed", "1");
    zcore::cvar_set(r.sv.cvars, "modifier_jumps", "1");
    auto loaded = save_game_load(r.sv, text);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_TRUE(r.sv.custom_game);
    EXPECT_EQ(cvar_text(r.sv, "custom_active"), "1");
    EXPECT_EQ(cvar_text(r.sv, "addon_portalgun"), "1");
    EXPECT_EQ(cvar_text(r.sv, "addon_gel"), "1");
    EXPECT_EQ(cvar_text(r.sv, "addon_sticky"), "0");
    EXPECT_EQ(cvar_text(r.sv, "addon_dodge"), "1");
    EXPECT_EQ(cvar_text(r.sv, "addon_shotgun_speed"), "12000");
    EXPECT_EQ(cvar_text(r.sv, "modifier_jumps"), "2");
    EXPECT_EQ(save_game_write(r.sv), text);
}

// These loads fail in the program, the map file or the entity list, beyond what the header lines
// can tell. Even then the running level, its cvars, its slots and its client must stay as they
// were.
TEST(SaveGame, AFailedLoadLeavesTheRunningGameAsItWas) {
    // The rig's program gains a monster whose spawn function fails, and the folder a map holding one and
    // a map file that is no map.
    auto extras = [](zsupport::ProgramBuilder& b) {
        b.builtin("error", 10, 1);
        uint16_t text = b.constant_string("broken monster");
        // The function has the name of the class, so spawning an entity with classname
        // monster_broken runs it.
        b.begin_function("monster_broken");
        // The message has to be in place before the call, which takes it as its one argument.
        b.op(zsupport::op::store_string, text, 4);
        b.call(b.function_global("error"), 1);
        b.done();
        b.end_function();
    };
    // Puts the globals block first and then the given entity blocks in order, so a caller lists
    // the world, one empty block for each player slot and then the rest.
    auto save_of = [](std::string map, std::vector<std::vector<std::pair<std::string, std::string>>> blocks) {
        zsupport::HandSave s;
        s.map = std::move(map);
        s.block({{"saved_float", "7"}});
        for (const auto& b : blocks) s.block(b);
        return s.text();
    };
    const std::vector<std::pair<std::string, std::string>> world = {{"classname", "worldspawn"}};
    zsupport::HandSave crowd;
    // The first block is read as the globals, so it does not count as an entity. The 16400 that
    // follow exceed the limit of 16384 by 16.
    crowd.block({});
    for (int i = 0; i < 16400; ++i) crowd.block({{"classname", "crowd"}});

    struct Case {
        std::string name;
        std::string text;
        std::string error_start;
    };
    // The two-slot case would also change the slot count and the game cvars through its players
    // line, so its failure has to undo more than the level.
    const Case cases[] = {
        {"a think function the program does not have",
         save_of("start", {world, {}, {{"think", "no_such_function"}}}), "ED_ParseEdict: parse error"},
        {"a two-slot save whose entities fail",
         "VEMADDONS 1 2\nvanilla\nplayers 2 2 1 0 0\n" +
             save_of("start", {world, {}, {}, {{"think", "no_such_function"}}}),
         "ED_ParseEdict: parse error"},
        {"a map file that does not read", save_of("broken", {world}), "maps/broken.bsp: Error {"},
        {"a map whose entities fail to spawn", save_of("trap", {world}), "Program error: broken monster"},
        {"more entities than max_edicts allows", crowd.text(),
         "savegame holds 16400 entities, more than the 16384 max_edicts allows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaveRig r(1, extras);
        r.folder.write("maps/broken.bsp", "not a map");
        r.folder.map("trap", zsupport::box_room_map(),
                     zsupport::entity_block({{"classname", "worldspawn"}}) +
                         zsupport::entity_block({{"classname", "monster_broken"}}));
        // The two maps were written after the rig's server was made, so its file system has to
        // look at the folder again.
        zcore::fs_rescan(r.sv.fs);
        // The saves carry 7 for this global; reading 3 afterwards shows that nothing of the save
        // leaked into the running program.
        r.set_global("saved_float", 3);
        zcore::cvar_set(r.sv.cvars, "coop", "1");
        r.link_all();
        const zsupport::RunningGameSnapshot before = zsupport::running_game_snapshot(r.sv);
        const double time = r.vm().vm_time;

        auto loaded = save_game_load(r.sv, c.text);
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().rfind(c.error_start, 0), 0u) << loaded.error();
        EXPECT_EQ(zsupport::running_game_snapshot(r.sv), before);
        EXPECT_EQ(r.get_global("saved_float"), 3.0f);
        EXPECT_EQ(r.sv.clients.size(), 1u);
        EXPECT_TRUE(r.sv.clients[0].active);
        // The game goes on where it was.
        sv_frame(r.sv, 0.1, false);
        EXPECT_FALSE(r.sv.level.pending_error);
        EXPECT_GT(r.vm().vm_time, time);
    }
}

TEST(SaveGame, ReplaceCommentKeepsTheBlockAndEveryOtherLine) {
    EXPECT_EQ(save_replace_comment("5\nold\nrest\n", "new"), "5\nnew\nrest\n");
    EXPECT_EQ(save_replace_comment("VEMADDONS 1 1\nvanilla\n5\nold\nrest", "new"),
              "VEMADDONS 1 1\nvanilla\n5\nnew\nrest");
    // A malformed block counts as classic text.
    EXPECT_EQ(save_replace_comment("VEMADDONS 1 9\n5\nold\n", "new"), "VEMADDONS 1 9\nnew\nold\n");
    // A text that ends before its comment line gets one, closed with a line feed; even the empty
    // text keeps an empty version line in front.
    EXPECT_EQ(save_replace_comment("5", "new"), "5\nnew\n");
    EXPECT_EQ(save_replace_comment("5\nold", "new"), "5\nnew\n");
    EXPECT_EQ(save_replace_comment("", "new"), "\nnew\n");
    // A line break in the comment would shift the header: it becomes '_'.
    EXPECT_EQ(save_replace_comment("5\nold\nrest\n", "a\nb\r"), "5\na_b_\nrest\n");
}

TEST(SaveGame, Helpers) {
    // The result is held between 1 and the second argument.
    EXPECT_EQ(split_count_clamp(0, 4), 1u);
    EXPECT_EQ(split_count_clamp(3, 2), 2u);
    EXPECT_EQ(split_count_clamp(2, 4), 2u);
    EXPECT_TRUE(bytes_eq_ignore_case("ID1", "id1"));
    EXPECT_TRUE(bytes_eq_ignore_case("A_Long_Game_Folder_Name", "a_long_game_folder_NAME"));
    // The names differ only in their last letter, so a comparison that stops early on long names
    // would fail here.
    EXPECT_FALSE(bytes_eq_ignore_case("a_long_game_folder_namE", "a_long_game_folder_namX"));
    EXPECT_FALSE(bytes_eq_ignore_case("abc", "abcd"));
    // The two brackets differ in the same single bit as upper and lower case letters, so folding
    // that bit blindly would make them equal.
    EXPECT_FALSE(bytes_eq_ignore_case("[", "{")); // only letters fold
    // The message comes first and each trace entry follows on its own line, with no line feed at
    // the end.
    EXPECT_EQ(vm_error_text(zvm::VmError{"boom", {"a", "b"}}), "boom\na\nb");
}
