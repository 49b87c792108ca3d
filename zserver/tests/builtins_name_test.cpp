/*
 * Tests the builtins that a program reaches by name, together with the extension answers and the
 * particle effect list behind some of them. Calls go through ScriptRig, which keeps parameters
 * between calls, and the results are read from the return slot, the level's tables, the console or
 * the datagrams. Several builtins share state: an effect number handed out by one call is what the
 * particle messages carry, and console variables change the extension answers on a running server.
 * One test builds a small program and asks from inside the VM instead.
 */
#include "zserver/messages.h"
#include "zserver/script_host.h"
#include "zserver/server.h"

#include "tests/support/byte_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zserver/script_rig.h"
#include "zcore/cvar.h"
#include "zvm/progs.h"

#include <gtest/gtest.h>

#include <bit>
#include <fmt/format.h>

using namespace zserver;
using zsupport::ByteWriter;
using zsupport::error_text;
using zsupport::ScriptRig;

// Names match exactly: another letter case, a trailing space or an extra letter makes an unknown
// builtin, and the error quotes the name as given.
TEST(NamedBuiltins, UnknownNamesAndCase) {
    ScriptRig r;
    for (std::string_view name : {"Print", "print ", "drawpic", "", "getsurfacepointattributeX"})
        EXPECT_EQ(error_text(r.call(name)), fmt::format("unimplemented builtin {}", name));
    r.args(1).str(0, "line\n");
    ASSERT_TRUE(r.call(std::string_view("print")).ok());
    EXPECT_EQ(r.console().back(), "line\n");
    r.f32(0, 5);
    // Plants 9 in the return slot, so the 0 read afterwards must come from the builtin and not
    // from a slot it left untouched.
    zvm::vm_return_float(r.vm(), 9);
    ASSERT_TRUE(r.call(std::string_view("ex_walkpathtogoal")).ok());
    EXPECT_EQ(r.result_f32(), 0.0f);
}

// Parameters are the stat number, the value type and the field offset. Numbers 31 and 256 are
// ignored without an error, while 40 is accepted.
TEST(NamedBuiltins, ClientAndGlobalStats) {
    ScriptRig r;
    auto& stats = r.sv().level.client_stats;
    const int32_t health = static_cast<int32_t>(r.f.field("health"));
    r.args(3).f32(1, 2).i32(2, health);
    for (float n : {31.0f, 256.0f}) {
        r.f32(0, n);
        ASSERT_TRUE(r.call(std::string_view("clientstat")).ok());
    }
    EXPECT_TRUE(stats.empty());
    r.f32(0, 40);
    ASSERT_TRUE(r.call(std::string_view("clientstat")).ok());
    r.f32(0, 41);
    ASSERT_TRUE(r.call(std::string_view("clientstat")).ok());
    // Registering 40 again does not add a third entry: the old one is removed and the new one goes
    // to the end, so the order is now 41, 40.
    r.f32(0, 40);
    ASSERT_TRUE(r.call(std::string_view("clientstat")).ok());
    ASSERT_EQ(stats.size(), 2u);
    EXPECT_EQ(stats[1].number, 40u);
    EXPECT_TRUE(stats[1].is_field);
    EXPECT_EQ(stats[1].offset, static_cast<uint64_t>(health));

    // Field offsets outside the entity's words are refused.
    const int32_t fields = static_cast<int32_t>(r.vm().edicts.entity_fields);
    // Type 2 takes one word and type 3 takes three. With offset fields - 2 the third word would
    // lie just past the entity, so it is refused; fields - 3 ends on the last word and is accepted
    // below.
    for (auto [type, offset] : {std::pair{2, -1}, std::pair{2, fields}, std::pair{3, fields - 2}}) {
        r.f32(0, 50).f32(1, static_cast<float>(type)).i32(2, offset);
        ASSERT_TRUE(r.call(std::string_view("clientstat")).ok());
    }
    r.f32(0, 50).f32(1, 3).i32(2, fields - 3);
    ASSERT_TRUE(r.call(std::string_view("clientstat")).ok());
    EXPECT_EQ(stats.size(), 3u);

    // Here the third parameter is the name of a global, not an offset. An unknown name is ignored;
    // a known one is stored by its global offset with is_field false.
    r.f32(0, 60).f32(1, 2).str(2, "no_such_global");
    ASSERT_TRUE(r.call(std::string_view("globalstat")).ok());
    EXPECT_EQ(stats.size(), 3u);
    r.str(2, "time");
    ASSERT_TRUE(r.call(std::string_view("globalstat")).ok());
    ASSERT_EQ(stats.size(), 4u);
    EXPECT_FALSE(stats.back().is_field);
    EXPECT_EQ(stats.back().offset, r.sv().level.globals.time);
}

// Covers reading a variable, creating one, and asking what kind of thing a name is.
TEST(NamedBuiltins, CvarQueriesAndCommands) {
    ScriptRig r;
    r.args(1).str(0, "no_such_cvar");
    ASSERT_TRUE(r.call(std::string_view("cvar_string")).ok());
    // A missing variable answers with a real string that is empty, not with string number 0.
    EXPECT_NE(r.result_i32(), 0);
    EXPECT_EQ(r.result_str(), "");
    r.str(0, "sv_gravity");
    ASSERT_TRUE(r.call(std::string_view("cvar_string")).ok());
    EXPECT_EQ(r.result_str(), "800");

    r.args(2).str(0, "my_var").str(1, "1");
    ASSERT_TRUE(r.call(std::string_view("registercvar")).ok());
    EXPECT_EQ(r.result_f32(), 1.0f);
    // The second registration answers 0 and leaves the first value in place, so a program cannot
    // reset a variable by registering it again.
    r.str(1, "2");
    ASSERT_TRUE(r.call(std::string_view("registercvar")).ok());
    EXPECT_EQ(r.result_f32(), 0.0f);
    EXPECT_EQ(zcore::cvar_get(r.sv().cvars, "my_var")->text, "1");

    ASSERT_FALSE(r.sv().game_command_names.empty());
    std::string game_cmd = r.sv().game_command_names.front();
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char& c : game_cmd) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct Case {
        std::string name;
        float answer;
    } cases[] = {{game_cmd, 1}, {"echo", 0}, {"SV_GRAVITY", 3}, {"nothing", 0}};
    // The answer is 1 for a game command, 3 for a variable and 0 otherwise, and "echo" falls in
    // the last group. Upper-case names show that case does not matter here, unlike for the names
    // of builtins.
    for (const Case& c : cases) {
        r.args(1).str(0, c.name);
        ASSERT_TRUE(r.call(std::string_view("checkcommand")).ok());
        EXPECT_EQ(r.result_f32(), c.answer) << c.name;
    }
}

// A program's cvar name is held to what the console could type back as one word: the configuration it is
// archived to, or a `set` line naming it, would otherwise read as other commands.
TEST(NamedBuiltins, RegistercvarRefusesNamesTheConsoleCannotType) {
    struct Case {
        std::string name;
        // Doubles as the number of variables the call should add. A single slash is fine, as in
        // "path/to", but two in a row are refused.
        float answer;
    } cases[] = {
        {"", 0},     {"a;b", 0},   {"\"quoted\"", 0}, {"two words", 0}, {"line\nbreak", 0},
        {"x//y", 0}, {"!bang", 0}, {"host:port", 0},  {"mod_speed", 1}, {"path/to", 1},
    };
    for (const Case& c : cases) {
        // A new rig per case keeps the variable count and the last console line free of what
        // earlier names left behind.
        ScriptRig r;
        const std::size_t before = r.sv().cvars.cvars.size();
        r.args(2).str(0, c.name).str(1, "1");
        ASSERT_TRUE(r.call(std::string_view("registercvar")).ok()) << c.name;
        EXPECT_EQ(r.result_f32(), c.answer) << c.name;
        EXPECT_EQ(r.sv().cvars.cvars.size(), before + (c.answer != 0 ? 1 : 0)) << c.name;
        if (c.answer == 0) {
            ASSERT_FALSE(r.sv().console_lines.empty()) << c.name;
            EXPECT_TRUE(r.sv().console_lines.back().starts_with("registercvar: refused a cvar name: "))
                << r.sv().console_lines.back();
            // The refusal never echoes the name, so a name cannot write a console line of its own.
            EXPECT_EQ(r.sv().console_lines.back().find('\n'), r.sv().console_lines.back().size() - 1);
        }
    }
}

// An index without model information is still stored in modelindex, but the model name is cleared
// to string 0 and the size becomes zero.
TEST(NamedBuiltins, ModelIndices) {
    ScriptRig r;
    uint32_t e = r.f.spawn();
    r.args(2).i32(0, static_cast<int32_t>(e)).f32(1, 9999);
    ASSERT_TRUE(r.call(std::string_view("setmodelindex")).ok());
    EXPECT_EQ(edict_word(r.vm().edicts, e, r.f.field("model")), 0u);
    EXPECT_EQ(r.f.get(e, "modelindex"), 9999.0f);
    EXPECT_EQ(r.f.get_vec(e, "size"), (zcore::Vec3{}));

    r.sv().level.model_info.resize(2);
    // The last member marks this as a map model, which decides how a reversed box is treated
    // further down.
    r.sv().level.model_info[1] = ModelInfo{"maps/test.bsp", {-8, -8, -8}, {8, 8, 8}, 1};
    r.f32(1, 1);
    ASSERT_TRUE(r.call(std::string_view("setmodelindex")).ok());
    EXPECT_EQ(r.f.get_vec(e, "maxs"), (zcore::Vec3{8, 8, 8}));
    // A map model's box is put in order per axis, as setmodel does; any other model's is checked.
    r.sv().level.model_info[1]->mins = {9, 0, 0};
    ASSERT_TRUE(r.call(std::string_view("setmodelindex")).ok());
    EXPECT_EQ(r.f.get_vec(e, "mins"), (zcore::Vec3{8, 0, 0}));
    EXPECT_EQ(r.f.get_vec(e, "maxs"), (zcore::Vec3{9, 8, 8}));
    // The same reversed box on a model that is not a map is an error instead of being put in
    // order.
    r.sv().level.model_info[1]->brush = 0;
    EXPECT_EQ(error_text(r.call(std::string_view("setmodelindex"))), "backwards mins/maxs");

    // Index 0 and the negative index answer string 0 without failing; index 1 gives the stored
    // name.
    r.args(1).f32(0, 0);
    ASSERT_TRUE(r.call(std::string_view("modelnameforindex")).ok());
    EXPECT_EQ(r.result_i32(), 0);
    r.f32(0, 1);
    ASSERT_TRUE(r.call(std::string_view("modelnameforindex")).ok());
    EXPECT_EQ(r.result_str(), "maps/test.bsp");
    r.f32(0, -3);
    ASSERT_TRUE(r.call(std::string_view("modelnameforindex")).ok());
    EXPECT_EQ(r.result_i32(), 0);
}

// The world is refused with a console line, whereas an inactive slot is skipped in silence. A
// queued command holds the slot, which is the entity number less one, and the text exactly as
// passed.
TEST(NamedBuiltins, ClientCommandQueuesForActiveClients) {
    ScriptRig r;
    r.args(2).i32(0, 0).str(1, "say hi");
    ASSERT_TRUE(r.call(std::string_view("clientcommand")).ok());
    EXPECT_EQ(r.console().back(), "PF_clientcommand: not a client\n");
    r.i32(0, 1);
    ASSERT_TRUE(r.call(std::string_view("clientcommand")).ok()); // slot not active
    EXPECT_TRUE(r.sv().queued_client_commands.empty());
    r.f.connect(0);
    ASSERT_TRUE(r.call(std::string_view("clientcommand")).ok());
    ASSERT_EQ(r.sv().queued_client_commands.size(), 1u);
    EXPECT_EQ(r.sv().queued_client_commands[0].slot, 0u);
    EXPECT_EQ(r.sv().queued_client_commands[0].text, "say hi");
}

// Names are compared exactly, so lower case or a trailing space gives no match. The answers follow
// the server's current protocol and variables and are not fixed when it starts.
TEST(Extensions, Answers) {
    ScriptRig r;
    Server& sv = r.sv();
    EXPECT_TRUE(sv_checkextension_enabled(sv));
    EXPECT_TRUE(sv_has_extension(sv, "EXT_CSZC"));
    EXPECT_TRUE(sv_has_extension(sv, "VB_ZC_GETSURFACEPOINTATTRIBUTE"));
    EXPECT_FALSE(sv_has_extension(sv, "ext_cszc"));
    EXPECT_FALSE(sv_has_extension(sv, "EXT_CSZC "));
    EXPECT_TRUE(sv_has_extension(sv, "PXF_PART_SCRIPT"));
    EXPECT_FALSE(sv_has_extension(sv, "PXF_ZC_CHECKCOMMAND")); // the VM answers that one itself

    struct Case {
        uint32_t protocol;
        std::string_view pext2;
        // Expected answers for the three entity extensions. The value 40 is 32 + 8, and under
        // protocol 15 dropping the 8 turns all three off. A negative value counts as nothing,
        // although -8 has both of those bits set. With 32 alone, protocol 666 still offers alpha,
        // and 999 offers alpha and scale.
        bool alpha, scale, colormod;
    } cases[] = {
        {15, "40", true, true, true},    {666, "32", true, false, false}, {999, "32", true, true, false},
        {15, "-8", false, false, false}, {15, "32", false, false, false},
    };
    for (const Case& c : cases) {
        sv.level.protocol = c.protocol;
        zcore::cvar_set(sv.cvars, "sv_protocol_pext2", c.pext2);
        EXPECT_EQ(sv_has_extension(sv, "VB_ENT_ALPHA"), c.alpha) << c.protocol << " " << c.pext2;
        EXPECT_EQ(sv_has_extension(sv, "VB_ENT_SCALE"), c.scale) << c.protocol << " " << c.pext2;
        EXPECT_EQ(sv_has_extension(sv, "VB_ENT_COLORMOD"), c.colormod) << c.protocol << " " << c.pext2;
    }

    // With this variable at 0 even a supported extension is denied, both on the server and through
    // the host.
    zcore::cvar_set(sv.cvars, "pr_checkextension", "0");
    EXPECT_FALSE(sv_checkextension_enabled(sv));
    EXPECT_FALSE(sv_has_extension(sv, "EXT_CSZC"));
    EXPECT_FALSE(r.host.checkextension_enabled());

    // With two slots the particle script extension is withdrawn and effects get no number, while
    // the other extensions stay.
    zsupport::ServerOptions two;
    two.slots = 2;
    ScriptRig m(two);
    EXPECT_FALSE(sv_has_extension(m.sv(), "PXF_PART_SCRIPT"));
    EXPECT_FALSE(m.host.particle_effect_num("TE_SPIKE"));
    EXPECT_TRUE(sv_has_extension(m.sv(), "EXT_CSZC"));
}

// Asking for "effectinfo.txt" reads that file before the name itself gets a number. The built-in
// effects fill 1 to 35, NEW_ONE becomes 36 and the file name 37. TE_SPIKE is already known and
// keeps 3.
TEST(ParticleEffects, EffectinfoNumbering) {
    zsupport::TempDir dir;
    // Covers a carriage return, leading blanks, a trailing comment, a line whose first word is not
    // "effect", and an "effect" without a name. The last two add nothing.
    dir.write("kx1/effectinfo.txt", "effect NEW_ONE\r\n  effect TE_SPIKE // again\nnot effect X\neffect");
    ScriptRig r;
    r.use_game_dir(dir);
    r.args(1).str(0, "effectinfo.txt");
    ASSERT_TRUE(r.call(std::string_view("particleeffectnum")).ok());
    EXPECT_EQ(r.result_f32(), 37.0f);
    const auto& names = r.sv().level.particle_effect_names;
    ASSERT_EQ(names.size(), 38u);
    EXPECT_EQ(names[1], "TE_GUNSHOT");
    EXPECT_EQ(names[3], "TE_SPIKE");
    EXPECT_EQ(names[35], "SVC_PARTICLE");
    EXPECT_EQ(names[36], "NEW_ONE");
    // Each new name after the spawn is announced to the clients.
    EXPECT_EQ(r.sv().level.reliable_datagram.data.at(0), svc_precache);

    // This name simply takes the next number. The lower-case "te_spike" after it is new as well,
    // because effect names are case-sensitive.
    r.str(0, "effectinfo.other");
    ASSERT_TRUE(r.call(std::string_view("particleeffectnum")).ok());
    EXPECT_EQ(r.result_f32(), 38.0f);
    r.str(0, "te_spike");
    ASSERT_TRUE(r.call(std::string_view("particleeffectnum")).ok());
    EXPECT_EQ(r.result_f32(), 39.0f);
    r.str(0, "TE_SPIKE");
    ASSERT_TRUE(r.call(std::string_view("particleeffectnum")).ok());
    EXPECT_EQ(r.result_f32(), 3.0f);
    EXPECT_EQ(r.host.particle_effect_num("TE_SPIKE"), 3u);
}

// Index 0 is taken from the start and means "no effect", so a list of 2048 entries holds 2047
// names. No effectinfo file is asked for here, so "e1" gets number 1.
TEST(ParticleEffects, ListLimitAndQuietLoading) {
    ScriptRig r;
    // While the map is loading, new names are added to the list without a message to the clients.
    r.loading(true);
    auto& names = r.sv().level.particle_effect_names;
    for (int i = 1; i < 2047; ++i)
        EXPECT_EQ(sv_particle_effect_index(r.sv(), "e" + std::to_string(i)), uint32_t(i));
    EXPECT_TRUE(r.sv().level.reliable_datagram.data.empty());
    r.args(1).str(0, "last");
    ASSERT_TRUE(r.call(std::string_view("particleeffectnum")).ok());
    EXPECT_EQ(r.result_f32(), 2047.0f);
    // A full list makes the builtin fail, while the server function below answers 0 for the same
    // name. Names already listed can still be looked up.
    r.str(0, "one_more");
    EXPECT_EQ(error_text(r.call(std::string_view("particleeffectnum"))), "PF_sv_particleeffectnum: overflow");
    r.str(0, "e5");
    ASSERT_TRUE(r.call(std::string_view("particleeffectnum")).ok());
    EXPECT_EQ(r.result_f32(), 5.0f);
    EXPECT_EQ(names.size(), 2048u);
    EXPECT_EQ(sv_particle_effect_index(r.sv(), "one_more"), 0u);
}

// Checks the bytes of each message and the cases in which nothing is sent.
TEST(ParticleEffects, PointTrailAndWeatherMessages) {
    ScriptRig r;
    auto& dg = r.sv().level.datagram;
    // Truncates instead of rounding, which makes no difference for the whole numbers used here.
    auto coord = [](ByteWriter& w, zcore::Vec3 v) {
        w.i32(static_cast<int32_t>(v.x * 16))
            .i32(static_cast<int32_t>(v.y * 16))
            .i32(static_cast<int32_t>(v.z * 16));
    };
    // Without a count and with a zero direction, the short message with just effect and origin is
    // used. Negative zero counts as zero.
    r.args(3).f32(0, 4).vec(1, {1, 2, 3}).vec(2, {0, 0, -0.0f});
    ASSERT_TRUE(r.call(std::string_view("pointparticles")).ok());
    ByteWriter a;
    a.u8(svc_pointparticles1).u16(4);
    coord(a, {1, 2, 3});
    EXPECT_EQ(dg.data, a.data());

    dg.clear();
    // Passing a count forces the long message even though the direction is zero, and 70000 is held
    // to 65535. Effect and origin are left over from the previous call.
    r.args(4).vec(2, {0, 0, 0}).f32(3, 70000);
    ASSERT_TRUE(r.call(std::string_view("pointparticles")).ok());
    ByteWriter b;
    b.u8(svc_pointparticles).u16(4);
    coord(b, {1, 2, 3});
    coord(b, {0, 0, 0});
    b.u16(65535);
    EXPECT_EQ(dg.data, b.data());

    dg.clear();
    r.f32(3, 0);
    ASSERT_TRUE(r.call(std::string_view("pointparticles")).ok());
    EXPECT_TRUE(dg.data.empty());

    uint32_t e = r.f.spawn();
    std::vector<uint8_t> first;
    // The effect number and the entity may come in either order; both must give the same bytes,
    // with the entity first.
    for (bool swapped : {false, true}) {
        dg.clear();
        r.args(4).vec(2, {1, 1, 1}).vec(3, {2, 2, 2});
        if (swapped)
            r.i32(0, static_cast<int32_t>(e)).f32(1, 5);
        else
            r.f32(0, 5).i32(1, static_cast<int32_t>(e));
        ASSERT_TRUE(r.call(std::string_view("trailparticles")).ok());
        if (!swapped) first = dg.data;
    }
    EXPECT_EQ(dg.data, first);
    ByteWriter t;
    t.u8(svc_trailparticles).u16(static_cast<uint16_t>(e)).u16(5);
    coord(t, {1, 1, 1});
    coord(t, {2, 2, 2});
    EXPECT_EQ(first, t.data());

    dg.clear();
    // The count is cut to an integer, so 0.5 means none and nothing is sent. After that 70000 is
    // held to 65535, while the last parameter wraps to a byte: 300 - 256 = 44.
    r.args(5).vec(0, {0, 0, 0}).vec(1, {1, 1, 1}).vec(2, {0, 0, -1}).f32(3, 0.5f).f32(4, 300);
    ASSERT_TRUE(r.call(std::string_view("te_particlesnow")).ok());
    EXPECT_TRUE(dg.data.empty());
    r.f32(3, 70000);
    ASSERT_TRUE(r.call(std::string_view("te_particlesnow")).ok());
    ByteWriter w;
    w.u8(svc_temp_entity).u8(56);
    coord(w, {0, 0, 0});
    coord(w, {1, 1, 1});
    coord(w, {0, 0, -1});
    w.u16(65535).u8(44);
    EXPECT_EQ(dg.data, w.data());

    // With more than one slot, effect names answer 0 and the particle call succeeds without
    // writing.
    zsupport::ServerOptions two;
    two.slots = 2;
    ScriptRig m(two);
    m.args(1).str(0, "TE_SPIKE");
    ASSERT_TRUE(m.call(std::string_view("particleeffectnum")).ok());
    EXPECT_EQ(m.result_f32(), 0.0f);
    m.args(2).f32(0, 3).vec(1, {0, 0, 0});
    ASSERT_TRUE(m.call(std::string_view("pointparticles")).ok());
    EXPECT_TRUE(m.sv().level.datagram.data.empty());
}

// Builds a program whose function asks for one extension and keeps the reply in a global, which
// exercises the path through the VM instead of calling the server directly.
TEST(Extensions, ProgramAsksThroughTheVm) {
    using namespace zsupport;
    ScriptRig r({}, [](ProgramBuilder& b) {
        b.builtin("checkextension", 99, 1);
        uint16_t answer = b.global_float("answer");
        uint16_t name = b.constant_string("VB_ZC_GETSURFACE");
        b.begin_function("ask");
        // Global 4 is the first parameter slot and global 1 the return slot, so the reply has to
        // be copied out of 1 after the call.
        b.op(op::store_string, name, 4);
        b.call(b.function_global("checkextension"), 1);
        b.op(op::store_float, 1, answer);
        b.done();
        b.end_function();
    });
    auto fn = zvm::progs_find_function(r.vm().progs, "ask");
    ASSERT_TRUE(fn);
    const zvm::ProgsDef* answer = zvm::progs_find_global(r.vm().progs, "answer");
    ASSERT_TRUE(answer);
    ASSERT_TRUE(zvm::PR_ExecuteProgram(r.vm(), r.host, *fn).ok());
    EXPECT_EQ(zvm::vm_gfloat(r.vm(), answer->offset), 1.0f);
    // Running the same function again overwrites the global with 0, so the variable is read at
    // each call.
    zcore::cvar_set(r.sv().cvars, "pr_checkextension", "0");
    ASSERT_TRUE(zvm::PR_ExecuteProgram(r.vm(), r.host, *fn).ok());
    EXPECT_EQ(zvm::vm_gfloat(r.vm(), answer->offset), 0.0f);
}
