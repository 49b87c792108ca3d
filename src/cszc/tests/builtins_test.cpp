// The client program's builtins by number and by name, through the real host interface.
#include "src/cszc/host.h"

#include "tests/support/format_builders.h"
#include "tests/support/map_builder.h"
#include "tests/support/zorva_cszc/cszc_rig.h"
#include "zsound/sound.h"
#include "zworld/hull.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zorva::cszc {
namespace {

using zsupport::CszcRig;

// The rejected names are near misses: a trailing space, one letter too few, a suffix too many and
// the empty string. They would pass if the lookup compared prefixes only.
TEST(CszcBuiltins, ExtensionsAnswerInAnyCaseAndOnlyWholeNames) {
    for (std::string_view name : {"ext_cszc", "EXT_CSZC", "Vb_Con_Set", "pxf_strings", "VB_ZC_SPRINTF",
                                  "vb_zc_tracebox", "VB_REGISTERCVAR", "vb_zc_getsurface",
                                  "vb_zc_cvar_string", "pxf_cszc_baseframe", "vb_cszc_entitynocull"})
        EXPECT_TRUE(cszc_has_extension(name)) << name;
    for (std::string_view name : {"ext_cszc ", "ext_cszcx", "vb_con_se", "pxf_strings_2",
                                  "VB_ZC_SPRINTFXXXXXXX", "VB_CSZC_ENTITYNOCULLX", "", "PXF_ZC_CHECKCOMMAND"})
        EXPECT_FALSE(cszc_has_extension(name)) << name;
}

// A text that is not a number, "yes", still counts as on; the test turns the setting off with "0".
// The effect lookup answers nothing for any name.
TEST(CszcBuiltins, CheckextensionOffAnswersZeroForAll) {
    CszcRig rig;
    zcore::cvar_set(rig.cvars, "pr_checkextension", "0");
    CszcHost host(rig.state, rig.ctx);
    EXPECT_FALSE(host.checkextension_enabled());
    zcore::cvar_set(rig.cvars, "pr_checkextension", "yes");
    EXPECT_TRUE(host.checkextension_enabled());
    EXPECT_FALSE(host.particle_effect_num("te_spike"));
}

// Checks both directions of the model numbering: names to indices through setmodel, and an index
// back to its name.
TEST(CszcBuiltins, SetmodelNamesTheProgramsOwnModelsFromMinusOne) {
    CszcRig rig;
    rig.client.model_precache = {"", "maps/start.bsp", "progs/player.mdl"};
    const uint32_t e = 0; // the world entity is in use and takes fields like any other
    struct Case {
        std::string name;
        float index;
    };
    // A precached name takes its place in that list, here 2. Unknown names are numbered downwards
    // as they first appear, and the repeated progs/a.mdl must get -1 again, not a new number. The
    // empty name gives 0.
    const std::vector<Case> cases{{"progs/player.mdl", 2}, {"progs/a.mdl", -1}, {"progs/b.mdl", -2},
                                  {"progs/a.mdl", -1},     {"progs/c.mdl", -3}, {"", 0}};
    const uint32_t mi = *rig.state.fields.modelindex;
    for (const auto& c : cases) {
        rig.args(2).ent(0, e).str(1, c.name);
        ASSERT_TRUE(rig.number(3).ok());
        // Both fields are checked because setmodel has to keep the index and the name in step.
        EXPECT_EQ(rig.vm().edicts.word_float(e, mi), c.index) << c.name;
        auto model = zvm::PR_GetString(
            rig.vm().strings, static_cast<int32_t>(rig.vm().edicts.word(e, *rig.state.fields.model)));
        EXPECT_EQ(*model, c.name);
    }
    // A free or unknown entity changes nothing.
    rig.args(2).ent(0, 999).str(1, "progs/d.mdl");
    ASSERT_TRUE(rig.number(3).ok());
    // Still three, so the name given for the unusable entity was not added to the list either.
    EXPECT_EQ(rig.state.client_models.size(), 3u);
    // Index -3 is the third of the program's own models.
    rig.args(1).flt(0, -3);
    ASSERT_TRUE(rig.name("modelnameforindex").ok());
    EXPECT_EQ(rig.result_text(), "progs/c.mdl");
}

// Runs first without a hull model, where the builtins must still give usable answers, and then
// against a built room.
TEST(CszcBuiltins, PointContentsAndTracesWithoutAndWithAMap) {
    CszcRig rig;
    rig.args(1).vec(0, 0, 0, 0);
    ASSERT_TRUE(rig.number(41).ok());
    // Without a map every point reads as empty, which is -1.
    EXPECT_EQ(rig.result(), -1.0f);
    rig.args(2).vec(0, 0, 0, 0).vec(1, 10, 20, 30);
    ASSERT_TRUE(rig.number(16).ok());
    auto g = [&](uint32_t ofs) { return zvm::vm_gfloat(rig.vm(), ofs); };
    // With no map the trace reaches its end point at fraction 1 and yet reports allsolid as 1, so
    // a program cannot take fraction 1 alone as a sign of open space.
    EXPECT_EQ(g(rig.state.trace.allsolid), 1.0f);
    EXPECT_EQ(g(rig.state.trace.fraction), 1.0f);
    EXPECT_EQ(g(rig.state.trace.endpos + 2), 30.0f);

    auto map = zformats::bsp_read(zsupport::box_room_map().build());
    ASSERT_TRUE(map);
    // The rig stores just a pointer to the hulls, so they have to outlive the calls below.
    const zworld::HullModel hulls = zworld::model_build_hulls(*map);
    rig.ports.hull_model = &hulls;
    rig.args(1).vec(0, 0, 0, 24);
    ASSERT_TRUE(rig.number(41).ok());
    EXPECT_EQ(rig.result(), -1.0f); // empty inside the room
    rig.args(1).vec(0, 0, 0, -5000);
    ASSERT_TRUE(rig.number(41).ok());
    EXPECT_EQ(rig.result(), -2.0f); // solid outside it
    // Into the floor: the trace stops short.
    rig.args(4).vec(0, 0, 0, 24).vec(3, 0, 0, -5000);
    // tracebox takes its start in parameter 0 and its end in parameter 3, unlike the traceline
    // call above, which has them in 0 and 1.
    ASSERT_TRUE(rig.name("tracebox").ok());
    EXPECT_LT(g(rig.state.trace.fraction), 1.0f);
    // The start lies inside the room, so the trace is not solid throughout even though it is
    // stopped.
    EXPECT_EQ(g(rig.state.trace.allsolid), 0.0f);
}

// Covers reads that run out of bytes as well as complete ones. A value that does not fit leaves
// the position where it was and gives a fallback, -1 for the integers and 0 for the float.
TEST(CszcBuiltins, MessageReadsKeepTheirFallbacks) {
    CszcRig rig;
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t flags;
        const char* builtin;
        float expected;
        std::size_t position_after;
    };
    // Bytes are low first, so {1, 2} is 513. With flags 0 a coordinate is in eighths: 16 / 8 = 2.
    // With 0x08 it is a whole part plus a byte over 255, so 0xFF adds 1 and gives 17, while a
    // missing last byte counts as -1 and gives 16 - 1/255 with two bytes used. With 0x80 a missing
    // value of -1 is divided by 16. Angles reach 90 as 0x40 of 256 or, with 0x02, 0x4000 of 65536.
    const std::vector<Case> cases{
        {{7}, 0, "readshort", -1, 0},
        {{0xFF}, 0, "readchar", -1, 1},
        {{0xFF}, 0, "readbyte", 255, 1},
        {{}, 0, "readbyte", -1, 0},
        {{0x10, 0x00}, 0x08, "readcoord", 16.0f - 1.0f / 255.0f, 2},
        {{0x10, 0x00, 0xFF}, 0x08, "readcoord", 17, 3},
        {{0x10, 0x00}, 0, "readcoord", 2, 2},
        {{0x10}, 0x80, "readcoord", -1.0f / 16.0f, 0},
        {{0x00, 0x40}, 0x02, "readangle", 90, 2},
        {{0x40}, 0, "readangle", 90, 1},
        {{1, 2}, 0, "readentitynum", 513, 2},
        {{1}, 0, "readfloat", 0, 0},
    };
    for (const auto& c : cases) {
        // Each case starts with a new message at position 0, so positions do not carry over.
        rig.state.message = {c.bytes, 0, c.flags};
        rig.args(0);
        ASSERT_TRUE(rig.name(c.builtin).ok());
        EXPECT_FLOAT_EQ(rig.result(), c.expected) << c.builtin;
        // The position is checked as well as the value, since a fallback of -1 looks the same as a
        // real 0xFF read by readchar.
        EXPECT_EQ(rig.state.message.position, c.position_after) << c.builtin;
    }
    // The first string ends at its zero byte, which is consumed. The second has no terminator and
    // ends with the message, leaving the position at 5.
    rig.state.message = {{'h', 'i', 0, 'x', 'y'}, 0, 0};
    ASSERT_TRUE(rig.name("readstring").ok());
    EXPECT_EQ(rig.result_text(), "hi");
    ASSERT_TRUE(rig.name("readstring").ok());
    EXPECT_EQ(rig.result_text(), "xy");
    EXPECT_EQ(rig.state.message.position, 5u);
}

// Stats come in three separate stores, for integers, floats and strings, and each getter must read
// its own.
TEST(CszcBuiltins, StatsAndEntities) {
    CszcRig rig;
    rig.client.stats[5] = 232;
    rig.client.stat_floats[3] = 2.5f;
    rig.client.string_stats[4] = "hello";
    struct Case {
        uint32_t argc;
        float index, first, count, expected;
    };
    // 232 is 11101000 in binary. Shifted right by 3 it is 29, whose lowest two bits give 1;
    // leaving out the count takes a single bit, also 1. With one argument the whole value comes
    // back, as it does for a count of 40, wider than the number. The indices 300 and -4 lie
    // outside the stats and give 0.
    for (const auto& c : std::vector<Case>{{3, 5, 3, 2, 1},
                                           {2, 5, 3, 0, 1},
                                           {1, 5, 0, 0, 232},
                                           {3, 5, 0, 40, 232},
                                           {1, 300, 0, 0, 0},
                                           {1, -4, 0, 0, 0}}) {
        rig.args(c.argc).flt(0, c.index).flt(1, c.first).flt(2, c.count);
        ASSERT_TRUE(rig.name("getstati").ok());
        EXPECT_EQ(rig.result(), c.expected) << c.index << " " << c.first << " " << c.count;
    }
    rig.args(1).flt(0, 3);
    ASSERT_TRUE(rig.name("getstatf").ok());
    EXPECT_EQ(rig.result(), 2.5f);
    rig.args(1).flt(0, 4);
    ASSERT_TRUE(rig.name("getstats").ok());
    EXPECT_EQ(rig.result_text(), "hello");

    rig.client.entities.resize(3);
    // The stored alpha of 255 must come back as 1.0 through property 9.
    rig.client.entities[2].alpha = 255;
    rig.client.entities[2].origin = {1, 2, 3};
    rig.args(2).flt(0, 2).flt(1, 9);
    ASSERT_TRUE(rig.name("getentity").ok());
    EXPECT_EQ(rig.result(), 1.0f);
    rig.args(2).flt(0, 2).flt(1, 1);
    ASSERT_TRUE(rig.name("getentity").ok());
    EXPECT_EQ(rig.result_vec(), (zcore::Vec3{1, 2, 3}));
    rig.args(2).flt(0, 2).flt(1, 2);
    ASSERT_TRUE(rig.name("getentity").ok());
    // Property 2 was not set on this entity and reads as the zero vector.
    EXPECT_EQ(rig.result_vec(), (zcore::Vec3{0, 0, 0}));
}

TEST(CszcBuiltins, UnservedNamesAnswerZerosAndCaseMatters) {
    CszcRig rig;
    for (std::string_view name : {"DrawFill", "fopen", "getsurfacenormal", "clientcommand", "nonsense"}) {
        // Puts fives in the return slot first, so that zeros afterwards prove the call wrote them
        // and were not simply left there.
        zvm::vm_return_vector(rig.vm(), 5, 5, 5);
        ASSERT_TRUE(rig.name(name).ok());
        EXPECT_EQ(rig.result_vec(), (zcore::Vec3{0, 0, 0})) << name;
    }
    // Numbers the client does not serve return at once with the result word untouched.
    zvm::vm_return_float(rig.vm(), 42);
    // Numbers behave differently from names here: the earlier 42 has to survive the call.
    ASSERT_TRUE(rig.number(14).ok());
    EXPECT_EQ(rig.result(), 42.0f);
}

TEST(CszcBuiltins, ErrorEndsTheCallWithItsText) {
    CszcRig rig;
    rig.args(2).str(0, "bad ").str(1, "thing");
    // The error builtin joins its string arguments and ends the run, so the failure shows up as
    // the call's result.
    auto r = rig.number(10);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "CSZC bad thing");
    // An unresolvable handle is the VM's string error.
    rig.args(1);
    // Written as raw bits because the rig's string helper would create a handle that resolves.
    zvm::vm_set_gint(rig.vm(), zvm::vm_parm_index(0), 0x7FFFFF00u);
    EXPECT_FALSE(rig.name("cvar_string").ok());
}

// Settings a game program may not read or change: the user-only ones and secrets.
TEST(CszcBuiltins, CvarsKeepTheConsolesGates) {
    CszcRig rig;
    zcore::cvar_register(rig.cvars, "capture_ffmpeg", "ffmpeg", zcore::CVAR_USER_ONLY);
    // Registered without any guard flag, so the refusals below must come from its name.
    zcore::cvar_register(rig.cvars, "rcon_password", "hunter2", 0);
    zcore::cvar_register(rig.cvars, "version", "1.0", zcore::CVAR_READONLY);
    zcore::cvar_register(rig.cvars, "hostname", "Box", 0);
    zcore::cvar_register(rig.cvars, "sv_gravity", "800", 0);
    // A hidden setting answers with an empty string and the call still succeeds, so the program
    // cannot tell it from an empty value. The capitals check that the password rule ignores letter
    // case.
    for (std::string_view name : {"capture_ffmpeg", "RCON_PASSWORD"}) {
        rig.args(1).str(0, name);
        ASSERT_TRUE(rig.name("cvar_string").ok());
        EXPECT_EQ(rig.result_text(), "") << name;
        rig.args(1).str(0, name);
        ASSERT_TRUE(rig.name("serverkey").ok());
        EXPECT_EQ(rig.result_text(), "") << name;
    }
    rig.args(1).str(0, "HOSTNAME");
    ASSERT_TRUE(rig.name("serverkey").ok());
    // The lookup finds the setting although the program wrote its name in capitals.
    EXPECT_EQ(rig.result_text(), "Box");
    rig.args(1).str(0, "sv_gravity");
    ASSERT_TRUE(rig.number(45).ok());
    EXPECT_EQ(rig.result(), 800.0f);
    // Writing has one gate more than the reads tested above: the read-only setting is refused too.
    // The calls succeed in each case, so the stored text is what has to be checked.
    for (std::string_view name : {"capture_ffmpeg", "version", "rcon_password"}) {
        rig.args(2).str(0, name).str(1, "/bin/sh");
        ASSERT_TRUE(rig.number(72).ok());
        EXPECT_NE(zcore::cvar_get(rig.cvars, name)->text, "/bin/sh") << name;
    }
    // An ordinary setting does change, which shows that the refusals above were selective.
    rig.args(2).str(0, "sv_gravity").str(1, "100");
    ASSERT_TRUE(rig.number(72).ok());
    EXPECT_EQ(zcore::cvar_get(rig.cvars, "sv_gravity")->text, "100");
    // registercvar: an existing name is left alone; a new one is made without the engine's guard bits.
    rig.args(3).str(0, "sv_gravity").str(1, "5").flt(2, 0);
    ASSERT_TRUE(rig.name("registercvar").ok());
    // 0 tells the program that nothing was registered.
    EXPECT_EQ(rig.result(), 0.0f);
    // The read-only bit is asked for on purpose. Registration succeeds with 1, but the bit must be
    // missing from the stored flags.
    rig.args(3).str(0, "my_hud").str(1, "2").flt(2, static_cast<float>(zcore::CVAR_READONLY | 1));
    ASSERT_TRUE(rig.name("registercvar").ok());
    EXPECT_EQ(rig.result(), 1.0f);
    EXPECT_EQ(zcore::cvar_get(rig.cvars, "my_hud")->flags & zcore::CVAR_READONLY, 0u);
}

TEST(CszcBuiltins, LocalcmdKeepsTheGameProgramsOrigin) {
    CszcRig rig;
    // The text is queued and not run at once, so the test can take the command from the buffer and
    // look at its origin.
    rig.args(1).str(0, "bind x quit\n");
    ASSERT_TRUE(rig.number(46).ok());
    auto next = zcore::cbuf_next_command(rig.commands);
    ASSERT_TRUE(next);
    // The origin has to travel with the queued command, because by the time it is taken out
    // nothing else tells who issued it.
    EXPECT_EQ(next->origin, zcore::CmdOrigin::game_program);
}

// Every sound the program starts reaches the mixer with the program's own category.
TEST(CszcBuiltins, SoundsCarryTheProgramsCategory) {
    CszcRig rig;
    // The loader returns the same short sample for every name, so no sound files are needed.
    zsound::SoundHandle handle(
        [](std::string_view) -> std::optional<std::vector<uint8_t>> {
            return zsupport::build_wav_pcm(1, 11025, 16, std::vector<uint8_t>(64, 1));
        },
        48000);
    // The context borrows the handle, which must stay alive through the three calls.
    rig.ctx.sound = &handle;
    rig.args(1).str(0, "misc/talk.wav");
    ASSERT_TRUE(rig.number(80).ok()); // localsound
    rig.args(4).vec(0, 1, 2, 3).str(1, "misc/talk.wav").flt(2, 1).flt(3, 1);
    ASSERT_TRUE(rig.name("pointsound").ok());
    rig.args(5).ent(0, 0).flt(1, 1).str(2, "misc/talk.wav").flt(3, 1).flt(4, 1);
    ASSERT_TRUE(rig.number(8).ok()); // sound
    auto& q = *handle.queue();
    // The event queue is guarded by its own mutex, so it is held while the events are read.
    std::lock_guard lock(q.mutex);
    std::vector<std::optional<uint8_t>> categories;
    // Other event kinds are skipped. Exactly three channel events must remain, one for each
    // builtin called, with 2 being kCszcSoundCategory.
    for (const auto& e : q.events)
        if (const auto* c = std::get_if<zsound::ChannelOp>(&e)) categories.push_back(c->category);
    EXPECT_EQ(categories, (std::vector<std::optional<uint8_t>>{2, 2, 2}));
}

TEST(CszcBuiltins, CommandsAreTheProgramsOwnOnly) {
    CszcRig rig;
    rig.ports.engine.insert("quit");
    // Three outcomes in one loop: a new name is stored in lower case, an engine command is refused
    // in any letter case, and an empty name is ignored. None of them fails the call.
    for (std::string_view name : {"My_Cmd", "QUIT", ""}) {
        rig.args(1).str(0, name);
        ASSERT_TRUE(rig.name("registercommand").ok());
    }
    EXPECT_EQ(rig.state.commands, (std::unordered_set<std::string>{"my_cmd"}));
    rig.args(1).str(0, "my_cmd");
    ASSERT_TRUE(rig.name("checkcommand").ok());
    // The name the program registered itself is reported as existing.
    EXPECT_EQ(rig.result(), 1.0f);
}

TEST(CszcBuiltins, PlayerKeysCountFromTheBestOnTies) {
    CszcRig rig;
    // The second slot has no name but the highest score, so it would come first if unnamed slots
    // were ranked. Ann and Bob tie at 5.
    rig.client.scoreboard = {{"Ann", 5, 0x4B, 20}, {"", 99, 0, 0}, {"Bob", 5, 0, 0}, {"Cid", 1, 0, 0}};
    struct Case {
        float player;
        std::string key, expected;
    };
    // Negative numbers count from the best score: -1 is Ann and -2 is Bob, as a tie keeps slot
    // order, and -4 finds nobody because the unnamed slot is left out. Numbers from 0 up address
    // slots directly, so 1 is the unnamed one. The colours 0x4B split into 4 and 11, the team is
    // the lower colour plus one, 12, and the entity number is the slot plus one. An unknown key
    // gives an empty string.
    for (const auto& c : std::vector<Case>{{-1, "name", "Ann"},
                                           {-2, "NAME", "Bob"},
                                           {-3, "name", "Cid"},
                                           {-4, "name", ""},
                                           {1, "name", ""},
                                           {0, "topcolor", "4"},
                                           {0, "bottomcolor", "11"},
                                           {0, "team", "12"},
                                           {0, "entnum", "1"},
                                           {0, "pl", "0"},
                                           {0, "ping", "20"},
                                           {0, "other", ""}}) {
        rig.args(2).flt(0, c.player).str(1, c.key);
        ASSERT_TRUE(rig.name("getplayerkeyvalue").ok());
        EXPECT_EQ(rig.result_text(), c.expected) << c.player << " " << c.key;
    }
}

} // namespace
} // namespace zorva::cszc
