/*
 * Drives the game program's builtins through ScriptRig, which holds a server with its program and
 * fills parameter slots before a builtin is called by number or by name. Most cases set
 * parameters, make the call, then read the return value, the console lines or the server state.
 * Parameters stay in place between calls, so a later step often changes one slot and calls again.
 * The last case leaves direct calls aside and runs a built program through the interpreter, which
 * covers parameter passing and binding by name as well.
 */
#include "zserver/script_host.h"

#include "tests/support/byte_writer.h"
#include "tests/support/zserver/script_rig.h"
#include "zcore/cmd.h"
#include "zcore/cvar.h"
#include "zserver/commands.h"
#include "zserver/messages.h"
#include "zserver/server.h"
#include "zvm/edict.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fmt/format.h>

using namespace zserver;
using zsupport::error_text;
using zsupport::ScriptRig;

namespace {

// Compares whole lines, so the text has to carry its closing newline; part of a line does not
// match.
bool console_has(ScriptRig& r, std::string_view text) {
    for (const std::string& l : r.console())
        if (l == text) return true;
    return false;
}

} // namespace

TEST(ScriptHost, PendingErrorFailsEveryBuiltinWithACopy) {
    ScriptRig r;
    r.sv().level.pending_error = zvm::VmError{"earlier failure", {"a.zc : f : statement 3"}};
    // No parameters are set, because the pending error has to win before a builtin looks at them.
    // The later rounds and the call by name still find the full message and trace, so a call
    // copies the error and does not use it up.
    for (uint16_t n : {2, 14, 20, 45, 52, 80}) {
        auto res = r.call(n);
        ASSERT_FALSE(res.ok());
        EXPECT_EQ(res.error().message, "earlier failure");
        EXPECT_EQ(res.error().trace, std::vector<std::string>{"a.zc : f : statement 3"});
    }
    auto named = r.call(std::string_view("print"));
    ASSERT_FALSE(named.ok());
    EXPECT_EQ(named.error().message, "earlier failure");
}

TEST(ScriptHost, BuiltinsOfOtherPartsAnswerNotHandled) {
    ScriptRig r;
    // The host knows the name of number 1 and answers with an error that carries it, so a call
    // that nobody serves does not pass as a success.
    EXPECT_EQ(error_text(r.call(1)), "builtin makevectors not handled");
}

TEST(ScriptHost, PrecacheRules) {
    ScriptRig r;
    r.args(1).str(0, "progs/a.wav");
    EXPECT_EQ(error_text(r.call(19)), "PF_Precache_*: Precache can only be done in spawn functions");
    // The same call with the same parameter now succeeds, so only the loading state decided the
    // failure above.
    r.loading(true);
    ASSERT_TRUE(r.call(19).ok());
    EXPECT_EQ(r.result_str(), "progs/a.wav");
    ASSERT_TRUE(r.call(76).ok()); // again: no change
    // Index 0 is held by an empty name, so the first sound gets index 1. Builtins 19 and 76 share
    // this list, and a name already in it is not added twice.
    EXPECT_EQ(r.sv().level.sound_precache_names, (std::vector<std::string>{"", "progs/a.wav"}));

    // A name is refused when it is empty or starts with a space or a tab, and the sound and model
    // builtins share that rule.
    for (std::string_view bad : {"", " x.wav", "\tx"}) {
        r.str(0, bad);
        EXPECT_EQ(error_text(r.call(19)), "Bad string") << bad;
        EXPECT_EQ(error_text(r.call(20)), "Bad string") << bad;
    }

    // Fills the list to its limit of 2048, after which only a name already held can succeed. The
    // lookup therefore has to come before the check for room.
    auto& sounds = r.sv().level.sound_precache_names;
    while (sounds.size() < 2048) sounds.push_back("s" + std::to_string(sounds.size()));
    r.str(0, "progs/a.wav");
    EXPECT_TRUE(r.call(19).ok()); // held already: fine while full
    r.str(0, "new.wav");
    EXPECT_EQ(error_text(r.call(19)), "PF_precache_sound: overflow");

    // The filler names follow the list size, so "*5" ends up in the list at index 5 and can be
    // asked for again when all 4096 places are taken.
    auto& models = r.sv().level.model_precache;
    while (models.size() < 4096) models.push_back("*" + std::to_string(models.size()));
    r.str(0, "*5");
    EXPECT_TRUE(r.call(20).ok());
    r.str(0, "*new");
    EXPECT_EQ(error_text(r.call(20)), "PF_precache_model: overflow");
    // The refused name must not have been appended before the limit was noticed.
    EXPECT_EQ(models.size(), 4096u);
}

TEST(ScriptHost, PrecacheOfMissingModelFailsAndAddsNothing) {
    ScriptRig r;
    r.loading(true);
    r.args(1).str(0, "progs/none.mdl");
    auto res = r.call(20);
    EXPECT_EQ(error_text(res), "Mod_LoadModel: progs/none.mdl not found");
    // The rig starts with two entries, so the name that failed to load has not taken up an index.
    EXPECT_EQ(r.sv().level.model_precache.size(), 2u);
    // The message repeats the name as it was passed, with the capitals of its extension.
    r.str(0, "maps/none.BSP");
    EXPECT_EQ(error_text(r.call(20)), "Mod_LoadModel: maps/none.BSP not found");
}

TEST(ScriptHost, SetModelAndSetSize) {
    ScriptRig r;
    uint32_t e = r.f.spawn();
    // Two names are in the list already, so this one gets index 2. The info list is resized to 2
    // before its own push so that name and box share that index.
    r.sv().level.model_precache.push_back("progs/x.mdl");
    r.sv().level.model_info.resize(2);
    r.sv().level.model_info.push_back(ModelInfo{"progs/x.mdl", {-1, -2, -3}, {4, 5, 6}, 0});

    // Precached names are compared with regard to case: "progs/X.mdl" does not find "progs/x.mdl".
    r.args(2).i32(0, static_cast<int32_t>(e)).str(1, "progs/X.mdl");
    EXPECT_EQ(error_text(r.call(3)), "no precache: progs/X.mdl");
    r.str(1, "progs/x.mdl");
    ASSERT_TRUE(r.call(3).ok());
    EXPECT_EQ(r.f.get(e, "modelindex"), 2.0f);
    EXPECT_EQ(r.f.get_vec(e, "mins"), (zcore::Vec3{-1, -2, -3}));
    // The size is maxs minus mins on each axis: 4 - -1 = 5, 5 - -2 = 7 and 6 - -3 = 9.
    EXPECT_EQ(r.f.get_vec(e, "size"), (zcore::Vec3{5, 7, 9}));
    auto model = zvm::ed_get_string(r.vm(), e, r.f.field("model"));
    ASSERT_TRUE(model);
    EXPECT_EQ(*model, "progs/x.mdl");

    // The world model has no entry: a zero box.
    r.str(1, "maps/test.bsp");
    ASSERT_TRUE(r.call(3).ok());
    EXPECT_EQ(r.f.get_vec(e, "maxs"), (zcore::Vec3{}));

    // Equal corners make an empty box, which is allowed; only a mins above its maxs is backwards,
    // as z = 1 against 0 is in the next call.
    r.args(3).vec(1, {0, 0, 0}).vec(2, {0, 0, 0});
    EXPECT_TRUE(r.call(4).ok());
    r.vec(1, {0, 0, 1});
    EXPECT_EQ(error_text(r.call(4)), "backwards mins/maxs");
    // An ordered comparison with NaN is false, so a NaN corner does not count as backwards and the
    // call succeeds.
    r.vec(1, {NAN, 0, 0});
    EXPECT_TRUE(r.call(4).ok());

    // The two numbers just outside the valid range are tried: -1 below it, and the slot count,
    // which is one past the last edict.
    r.i32(0, -1);
    EXPECT_EQ(error_text(r.call(2)), "bad entity -1");
    r.i32(0, static_cast<int32_t>(r.vm().edicts.slot_count()));
    EXPECT_EQ(error_text(r.call(4)), fmt::format("bad entity {}", r.vm().edicts.slot_count()));
}

TEST(ScriptHost, AMapModelsInvertedBoxIsOrderedAndOthersStayChecked) {
    struct Case {
        const char* what;
        // Nonzero marks a map model, whose inverted axes are swapped one by one. In the thin case
        // only x is inverted, -239 against -240, so y and z stay as given.
        uint8_t brush;
        zcore::Vec3 mins, maxs;
        const char* error; // empty: the call succeeds with the ordered box below
        zcore::Vec3 want_mins, want_maxs;
    } cases[] = {
        {"thin map model", 1, {-239, -63, 1}, {-240, 63, 127}, "", {-240, -63, 1}, {-239, 63, 127}},
        {"map model inverted on every axis", 1, {2, 2, 2}, {1, 1, 1}, "", {1, 1, 1}, {2, 2, 2}},
        {"map model in order", 1, {-8, -8, 0}, {8, 8, 16}, "", {-8, -8, 0}, {8, 8, 16}},
        {"alias model", 0, {1, 0, 0}, {0, 1, 1}, "backwards mins/maxs", {}, {}},
    };
    for (const Case& c : cases) {
        // setmodelindex gets the model by index 2 and builtin 3 by the name "*7"; both must treat
        // the box alike.
        for (bool by_index : {false, true}) {
            ScriptRig r;
            uint32_t e = r.f.spawn();
            r.sv().level.model_precache.push_back("*7");
            r.sv().level.model_info.resize(2);
            r.sv().level.model_info.push_back(ModelInfo{"*7", c.mins, c.maxs, c.brush});
            auto res = by_index ? r.args(2).i32(0, static_cast<int32_t>(e)).f32(1, 2).call("setmodelindex")
                                : r.args(2).i32(0, static_cast<int32_t>(e)).str(1, "*7").call(3);
            // An empty error string has the terminator as its first character, so this branch is
            // taken only by the rows that expect a failure.
            if (*c.error) {
                EXPECT_EQ(error_text(res), c.error) << c.what << by_index;
                continue;
            }
            ASSERT_TRUE(res.ok()) << c.what << by_index << error_text(res);
            EXPECT_EQ(r.f.get_vec(e, "mins"), c.want_mins) << c.what << by_index;
            EXPECT_EQ(r.f.get_vec(e, "maxs"), c.want_maxs) << c.what << by_index;
            // The stored box stays as the map file has it.
            EXPECT_EQ(r.sv().level.model_info[2]->mins, c.mins) << c.what;
        }
    }
}

TEST(ScriptHost, SetOriginLinksTheEdict) {
    ScriptRig r;
    uint32_t e = r.f.spawn();
    // The edict is made solid before the move, so that the call has something to put in the
    // world's lists.
    r.f.set(e, "solid", 2);
    r.args(2).i32(0, static_cast<int32_t>(e)).vec(1, {10, 20, 30});
    ASSERT_TRUE(r.call(2).ok());
    EXPECT_EQ(r.f.get_vec(e, "origin"), (zcore::Vec3{10, 20, 30}));
    // An edict's link is found at 64 plus its number. A prev other than kUnlinked shows that the
    // call entered the edict in a list as well as writing its origin.
    EXPECT_NE(r.f.world().links.at(64 + e).prev, zworld::kUnlinked);
}

TEST(ScriptHost, SpawnRemoveAndObjerror) {
    ScriptRig r;
    r.args(0);
    ASSERT_TRUE(r.call(14).ok());
    uint32_t e = static_cast<uint32_t>(r.result_i32());
    EXPECT_TRUE(r.vm().edicts.in_use(e));

    // Entity 0 is the world. Removing it is refused with a console line only, and the program goes
    // on.
    r.args(1).i32(0, 0);
    ASSERT_TRUE(r.call(15).ok());
    EXPECT_TRUE(console_has(r, "PF_Remove: tried to remove world\n"));
    r.i32(0, static_cast<int32_t>(e));
    ASSERT_TRUE(r.call(15).ok());
    EXPECT_FALSE(r.vm().edicts.in_use(e));

    uint32_t g = r.f.spawn();
    // Builtin 11 takes no entity parameter and frees whatever self names, so self has to be set
    // first.
    zvm::vm_set_gint(r.vm(), r.vm().ofs_self, g);
    // The message is put together from all the parameters passed, here "bad " and "monster".
    r.args(2).str(0, "bad ").str(1, "monster");
    ASSERT_TRUE(r.call(11).ok());
    EXPECT_FALSE(r.vm().edicts.in_use(g));
    EXPECT_TRUE(console_has(r, "======OBJECT ERROR:\nbad monster\n"));

    // Builtin 10 is called with the same two parameters still in place. It ends in an error, where
    // builtin 11 only printed and freed self.
    auto err = r.call(10);
    EXPECT_EQ(error_text(err), "Program error: bad monster");
}

TEST(ScriptHost, FindAndNextent) {
    ScriptRig r;
    std::vector<uint32_t> e;
    for (int i = 0; i < 8; ++i) e.push_back(r.f.spawn());
    r.f.set_string(e[2], "classname", "door");
    r.f.set_string(e[6], "classname", "door");
    // "Door" lies between the two matches, so a search that ignored case would stop at e[4]
    // instead of reaching e[6].
    r.f.set_string(e[4], "classname", "Door");
    r.args(3).i32(0, 0).i32(1, static_cast<int32_t>(r.f.field("classname"))).str(2, "door");
    ASSERT_TRUE(r.call(18).ok());
    EXPECT_EQ(static_cast<uint32_t>(r.result_i32()), e[2]);
    // The search starts after the edict passed in, so handing back the last result walks through
    // the matches. When none is left the result is 0, the world.
    r.i32(0, static_cast<int32_t>(e[2]));
    ASSERT_TRUE(r.call(18).ok());
    EXPECT_EQ(static_cast<uint32_t>(r.result_i32()), e[6]);
    r.i32(0, static_cast<int32_t>(e[6]));
    ASSERT_TRUE(r.call(18).ok());
    EXPECT_EQ(r.result_i32(), 0);
    // A field number has to be from 0 up to but not including entity_fields, so both values just
    // outside are tried.
    r.i32(1, -1);
    EXPECT_EQ(error_text(r.call(18)), "PF_Find: bad field");
    r.i32(1, static_cast<int32_t>(r.vm().edicts.entity_fields));
    EXPECT_EQ(error_text(r.call(18)), "PF_Find: bad field");

    // With e[3] freed, the next edict in use after e[2] is e[4].
    zvm::ed_free(r.vm(), e[3]);
    r.args(1).i32(0, static_cast<int32_t>(e[2]));
    ASSERT_TRUE(r.call(47).ok());
    EXPECT_EQ(static_cast<uint32_t>(r.result_i32()), e[4]);
    // A negative start is not an error here; the answer is edict 1.
    r.i32(0, -5);
    ASSERT_TRUE(r.call(47).ok());
    EXPECT_EQ(r.result_i32(), 1);
}

TEST(ScriptHost, FindRadiusChainsFromHighToLow) {
    ScriptRig r;
    uint32_t a = r.f.spawn(), b = r.f.spawn(), c = r.f.spawn(), d = r.f.spawn();
    for (uint32_t e : {a, b, c, d}) r.f.set(e, "solid", 2);
    r.f.set_vec(a, "origin", {5, 0, 0});
    r.f.set_vec(b, "origin", {50, 0, 0});
    r.f.set_vec(c, "origin", {0, 8, 0});
    r.f.set_vec(d, "origin", {1, 1, 1});
    r.f.set(d, "solid", 0); // not solid: never found
    // A negative radius finds the same edicts as its positive value. The edicts a at distance 5
    // and c at distance 8 are within 10, and b at 50 is not.
    for (float radius : {10.0f, -10.0f}) {
        r.args(2).vec(0, {0, 0, 0}).f32(1, radius);
        ASSERT_TRUE(r.call(22).ok());
        // The highest edict is returned and each chain field leads to the next lower one, so the
        // list reads c, then a, then 0 as its end.
        EXPECT_EQ(static_cast<uint32_t>(r.result_i32()), c);
        EXPECT_EQ(edict_word(r.vm().edicts, c, r.f.field("chain")), a);
        EXPECT_EQ(edict_word(r.vm().edicts, a, r.f.field("chain")), 0u);
    }
    // Nothing is within a NaN radius, nor within any radius of a NaN point or a NaN origin.
    for (uint32_t e : {a, b, c}) edict_set_word(r.vm().edicts, e, r.f.field("chain"), 77);
    struct Case {
        zcore::Vec3 point;
        float radius;
    } nothing[] = {{{0, 0, 0}, NAN}, {{NAN, 0, 0}, 1e30f}, {{0, 0, NAN}, 1e30f}};
    for (const Case& k : nothing) {
        r.args(2).vec(0, k.point).f32(1, k.radius);
        ASSERT_TRUE(r.call(22).ok());
        EXPECT_EQ(r.result_i32(), 0) << k.point.x << " " << k.radius;
        for (uint32_t e : {a, b, c}) EXPECT_EQ(edict_word(r.vm().edicts, e, r.f.field("chain")), 77u);
    }
    r.f.set_vec(b, "origin", {NAN, 0, 0}); // a NaN origin is never within
    // The radius is large enough for a and c at whatever distance, so b can be left out only
    // because of its NaN origin.
    r.args(2).vec(0, {0, 0, 0}).f32(1, 1e30f);
    ASSERT_TRUE(r.call(22).ok());
    EXPECT_EQ(static_cast<uint32_t>(r.result_i32()), c);
    EXPECT_EQ(edict_word(r.vm().edicts, c, r.f.field("chain")), a);
    EXPECT_EQ(edict_word(r.vm().edicts, a, r.f.field("chain")), 0u);
}

TEST(ScriptHost, PrintTextPlaceholders) {
    ScriptRig r;
    zsupport::ServerFixture& f = r.f;
    Client& c = f.connect(0);
    // No text is stored under "greet" yet, so the key is sent as it stands, dollar sign included,
    // with the argument appended.
    r.args(2).str(0, "$greet").str(1, "Ranger");
    ASSERT_TRUE(r.call(23).ok());
    zsupport::ByteWriter want;
    want.u8(svc_print).cstr("$greetRanger");
    EXPECT_EQ(c.message.data, want.data());

    r.sv().localisation.entries["greet"] = "hello {0} there";
    c.message.clear();
    // The parameters are unchanged, but the stored text has a placeholder: the argument goes in
    // its place and is not appended as well.
    ASSERT_TRUE(r.call(23).ok());
    zsupport::ByteWriter want2;
    want2.u8(svc_print).cstr("hello Ranger there");
    EXPECT_EQ(c.message.data, want2.data());

    // A numbered placeholder without a matching argument becomes nothing, so "a{7}b" gives "ab",
    // and a number too large to hold does the same. Empty braces take the first argument, just as
    // {0} does here. Braces with a letter or without a close are plain text, and as such a text
    // has no placeholder, the argument is appended: "end{" gives "end{Ranger".
    struct Case {
        std::string_view text, out;
    } cases[] = {
        {"a{7}b", "ab"},        {"{x}{1", "{x}{1Ranger"},          {"{}-{0}", "Ranger-Ranger"},
        {"end{", "end{Ranger"}, {"{99999999999999999999999}", ""},
    };
    for (const Case& k : cases) {
        r.args(2).str(0, k.text).str(1, "Ranger");
        auto text = pf_print_text(r.sv(), r.vm(), 0);
        ASSERT_TRUE(text);
        EXPECT_EQ(*text, k.out) << k.text;
    }
    // With no parameters the result is an empty text and not an error.
    r.args(0);
    EXPECT_EQ(*pf_print_text(r.sv(), r.vm(), 0), "");
}

TEST(ScriptHost, SprintCenterprintAndStuffcmdClients) {
    zsupport::ServerOptions two;
    two.slots = 2;
    ScriptRig r(two);
    // With two slots, entities 1 and 2 are clients; 0 is the world and 3 is the first number past
    // them. Builtin 24 only prints a line for a non-client, while 21 fails the call.
    r.args(2).i32(0, 0).str(1, "hi");
    ASSERT_TRUE(r.call(24).ok());
    EXPECT_TRUE(console_has(r, "tried to sprint to a non-client\n"));
    EXPECT_EQ(error_text(r.call(21)), "Parm 0 not a client");
    r.i32(0, 3);
    EXPECT_EQ(error_text(r.call(21)), "Parm 0 not a client");

    r.i32(0, 2);
    ASSERT_TRUE(r.call(73).ok());
    ASSERT_TRUE(r.call(21).ok()); // not active: still written
    zsupport::ByteWriter want;
    // Entity 2 belongs to slot 1. Both texts land in the same message in the order of the calls.
    want.u8(svc_centerprint).cstr("hi").u8(svc_stufftext).cstr("hi");
    EXPECT_EQ(r.sv().clients[1].message.data, want.data());
}

TEST(ScriptHost, LocalcmdAndChangelevelCarryTheProgramOrigin) {
    ScriptRig r;
    // The newline ends the command in the buffer and is not part of the text taken out.
    r.args(1).str(0, "echo x\n");
    ASSERT_TRUE(r.call(46).ok());
    auto cmd = zcore::cbuf_next_command(r.sv().command_buffer);
    ASSERT_TRUE(cmd);
    EXPECT_EQ(cmd->text, "echo x");
    EXPECT_EQ(cmd->origin, zcore::CmdOrigin::game_program);

    // A semicolon, quote, newline or control character in the name would change how the built
    // command line is split. Such a name is dropped without an error, and changelevel_issued stays
    // clear so that a good name can still follow.
    for (std::string_view bad : {"e1m1;quit", "e1m1\"", "e1\nm1", "e1\x01"}) {
        r.str(0, bad);
        ASSERT_TRUE(r.call(70).ok());
        EXPECT_TRUE(r.sv().command_buffer.empty()) << bad;
        EXPECT_FALSE(r.sv().changelevel_issued);
    }
    r.str(0, "e1m2");
    ASSERT_TRUE(r.call(70).ok());
    r.str(0, "e1m3");
    ASSERT_TRUE(r.call(70).ok()); // ignored: one per level
    EXPECT_EQ(r.sv().command_buffer.text(), "changelevel e1m2\n");
    auto next = zcore::cbuf_next_command(r.sv().command_buffer);
    EXPECT_EQ(next->origin, zcore::CmdOrigin::game_program);
}

TEST(ScriptHost, CvarAndCvarSet) {
    ScriptRig r;
    // Flagged where the host registers it: the game program may not name a program to run.
    zcore::cvar_register(r.sv().cvars, "capture_ffmpeg", "ffmpeg", zcore::CVAR_USER_ONLY);
    // The lookup ignores case, so this finds sv_gravity with its 800. An unknown name reads as 0
    // and does not fail the call.
    r.args(1).str(0, "SV_GRAVITY");
    ASSERT_TRUE(r.call(45).ok());
    EXPECT_EQ(r.result_f32(), 800.0f);
    r.str(0, "no_such_cvar");
    ASSERT_TRUE(r.call(45).ok());
    EXPECT_EQ(r.result_f32(), 0.0f);

    r.args(2).str(0, "sv_gravity").str(1, "100");
    ASSERT_TRUE(r.call(72).ok());
    EXPECT_EQ(zcore::cvar_value(r.sv().cvars, "sv_gravity"), 100.0f);
    r.str(0, "nope");
    ASSERT_TRUE(r.call(72).ok());
    EXPECT_TRUE(console_has(r, "Cvar_Set: variable nope not found\n"));
    // The changed capitals check that the flag is found through the same caseless lookup. The call
    // succeeds, yet the value stays.
    r.str(0, "Capture_FFmpeg").str(1, "/bin/sh");
    ASSERT_TRUE(r.call(72).ok());
    EXPECT_EQ(zcore::cvar_get(r.sv().cvars, "capture_ffmpeg")->text, "ffmpeg");
}

TEST(ScriptHost, SetSpawnParms) {
    ScriptRig r;
    // Slots hold 1 to 16, so a copy shifted by one place would show at either end.
    for (int i = 0; i < 16; ++i)
        r.sv().clients[0].spawn_parms[static_cast<size_t>(i)] = static_cast<float>(i + 1);
    r.args(1).i32(0, 2);
    EXPECT_EQ(error_text(r.call(78)), "Entity is not a client");
    r.i32(0, 1);
    ASSERT_TRUE(r.call(78).ok());
    // The sixteen parameters lie in consecutive globals starting at parm1, so the last one is at
    // parm1 + 15.
    uint32_t parm1 = static_cast<uint32_t>(r.sv().level.globals.parm1);
    EXPECT_EQ(zvm::vm_gfloat(r.vm(), parm1), 1.0f);
    EXPECT_EQ(zvm::vm_gfloat(r.vm(), parm1 + 15), 16.0f);
}

TEST(ScriptHost, ProgramCallsReachTheHostThroughTheInterpreter) {
    using namespace zsupport;
    ScriptRig r({}, [](ProgramBuilder& b) {
        b.builtin("setorigin", 2, 2);
        b.builtin("print", 339, 1);    // bound by its name
        b.builtin("clientstat", 0, 3); // number 0: bound by name too
        b.builtin("precache_model", 20, 1);
        uint16_t target = b.global_entity("target", 1);
        uint16_t org = b.constant_vector(1, 2, 3);
        uint16_t hello = b.constant_string("hello\n");
        uint16_t stat = b.constant(40);
        uint16_t type = b.constant(2);
        uint16_t model = b.constant_string("progs/x.mdl");
        b.begin_function("run_builtins");
        // Call parameters are passed in globals 4, 7 and 10, three apart so that a slot can hold a
        // vector.
        b.op(op::store_entity, target, 4);
        b.op(op::store_vector, org, 7);
        b.call(b.function_global("setorigin"), 2);
        b.op(op::store_string, hello, 4);
        b.call(b.function_global("print"), 1);
        b.op(op::store_float, stat, 4);
        b.op(op::store_float, type, 7);
        // clientstat takes its field as an integer offset, unlike the two float constants before
        // it.
        b.op(op::store_field, b.constant_int(b.field_offset("health")), 10);
        b.call(b.function_global("clientstat"), 3);
        b.op(op::store_string, model, 4);
        b.call(b.function_global("precache_model"), 1); // not loading: stops the run
        b.op(op::store_vector, org, 7);
        b.done();
        b.end_function();
    });
    auto fn = zvm::progs_find_function(r.vm().progs, "run_builtins");
    ASSERT_TRUE(fn);
    auto res = zvm::PR_ExecuteProgram(r.vm(), r.host, *fn);
    ASSERT_FALSE(res.ok());
    EXPECT_EQ(res.error().message, "PF_Precache_*: Precache can only be done in spawn functions");
    ASSERT_FALSE(res.error().trace.empty());
    // The first trace entry names the function that made the failing call.
    EXPECT_NE(res.error().trace[0].find("run_builtins : statement"), std::string::npos)
        << res.error().trace[0];
    // What ran before the error is not undone: the origin, the printed line and the recorded stat
    // remain.
    EXPECT_EQ(r.f.get_vec(1, "origin"), (zcore::Vec3{1, 2, 3}));
    EXPECT_TRUE(console_has(r, "hello\n"));
    ASSERT_EQ(r.sv().level.client_stats.size(), 1u);
    EXPECT_EQ(r.sv().level.client_stats[0].number, 40u);
}
