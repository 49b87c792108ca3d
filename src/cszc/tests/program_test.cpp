// Loading, binding and calling a client-side program, and the globals the host writes before each call.
#include "src/cszc/cszc.h"

#include "tests/support/cszc_programs.h"
#include "tests/support/zorva_cszc/cszc_rig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zorva::cszc {
namespace {

using zsupport::CallArg;
using zsupport::client_program_builder;
using zsupport::emit_builtin_call;
using zsupport::ProgramBuilder;
namespace op = zsupport::op;

// Holds the client, console and call context for one program. ctx points at the members beside it,
// so a copy or move would leave those pointers on the old object; the tests build it in place.
struct Loaded {
    zclient::ClientState client;
    zcore::CvarRegistry cvars;
    zui::Console console;
    CszcCallContext ctx;
    CszcState state;
    Loaded() {
        // An engaged capture collects what is printed. It isn't emptied between starts, so
        // printed() keeps the text of earlier ones.
        console.capture = std::string();
        ctx.client = &client;
        ctx.cvars = &cvars;
        ctx.console = &console;
    }
    void start(const ProgramBuilder& b) { cszc_start(state, b.build(), ctx); }
    std::string printed() const { return console.capture.value_or(""); }
    // Needs a loaded program. A missing name gives NAN, which equals nothing, so an EXPECT_EQ on a
    // mistyped name fails rather than passing by chance.
    float global(std::string_view name) const {
        const auto* d = zvm::progs_find_global(state.program->progs, name);
        return d ? zvm::vm_gfloat(*state.program, d->offset) : NAN;
    }
    // Reads three words in a row from the definition's offset. The name must be defined in the
    // program, as the lookup result is used directly.
    zcore::Vec3 vglobal(std::string_view name) const {
        const auto* d = zvm::progs_find_global(state.program->progs, name);
        return {zvm::vm_gfloat(*state.program, d->offset), zvm::vm_gfloat(*state.program, d->offset + 1u),
                zvm::vm_gfloat(*state.program, d->offset + 2u)};
    }
};

// CSZC_Init that keeps its three parameters, the middle one as a string handle.
TEST(CszcProgram, InitHearsItsEngineAndVersion) {
    ProgramBuilder b = client_program_builder();
    const uint16_t got0 = b.global_float("got0"), got1 = b.global_string("got1", ""),
                   got2 = b.global_float("got2");
    // The list gives the words per parameter: three single words here, against 3, 1 for
    // CSZC_DrawHud. Copying them to globals keeps them readable after the call.
    auto f = b.begin_function("CSZC_Init", {1, 1, 1}, 0);
    b.op(op::store_float, f.parm(0), got0);
    b.op(op::store_string, f.parm(1), got1);
    b.op(op::store_float, f.parm(2), got2);
    b.done();
    b.end_function();
    Loaded l;
    l.start(b);
    ASSERT_TRUE(l.state.program) << l.printed();
    EXPECT_EQ(l.global("got0"), 0.0f);
    EXPECT_EQ(l.global("got2"), 1.0f);
    // got1 holds a string handle, not text, so its word is read as an integer and looked up in the
    // program's string table.
    auto text = zvm::PR_GetString(l.state.program->strings,
                                  static_cast<int32_t>(zvm::vm_gint(*l.state.program, got1)));
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "zorva-source-port");
    EXPECT_EQ(l.printed(), "");
}

TEST(CszcProgram, EntriesCountOnlyWithABody) {
    ProgramBuilder b = client_program_builder();
    b.builtin("CSZC_Init", 5, 0); // a builtin declaration: if it were called it would fail loudly
    b.begin_function("CSZC_DrawHud", {3, 1}, 0);
    b.done();
    b.end_function();
    Loaded l;
    l.start(b);
    ASSERT_TRUE(l.state.program);
    EXPECT_EQ(l.printed(), "");
    // Init is declared but is a builtin, and Shutdown isn't declared at all; both count as absent.
    // The empty console above shows that starting the program didn't call Init.
    EXPECT_FALSE(cszc_entry(l.state, CszcEntry::Init));
    EXPECT_TRUE(cszc_entry(l.state, CszcEntry::DrawHud));
    EXPECT_FALSE(cszc_entry(l.state, CszcEntry::Shutdown));
}

TEST(CszcProgram, AFailingInitIsReportedOnceAndTheProgramStays) {
    ProgramBuilder b = client_program_builder();
    const uint16_t ran = b.global_float("ran");
    b.begin_function("CSZC_Init", {1, 1, 1}, 0);
    // error joins its two arguments, and the result is the text expected in the console line
    // below.
    emit_builtin_call(b, "error", 10, {CallArg::s("bad "), CallArg::s("start")});
    b.done();
    b.end_function();
    b.begin_function("CSZC_DrawHud", {3, 1}, 0);
    b.op(op::store_float, b.constant(7), ran);
    b.done();
    b.end_function();
    Loaded l;
    l.start(b);
    ASSERT_TRUE(l.state.program);
    const std::string printed = l.printed();
    // rfind with position 0 is a prefix test, and the find from 1 looks for a second report
    // further on.
    EXPECT_EQ(printed.rfind("CSZC error: CSZC bad start", 0), 0u) << printed;
    EXPECT_EQ(printed.find("CSZC error:", 1), std::string::npos) << printed;
    // A failed CSZC_Init doesn't end the program: a later entry still runs and stores 7 in ran.
    auto result = cszc_call(l.state, *cszc_entry(l.state, CszcEntry::DrawHud), l.ctx);
    EXPECT_TRUE(result);
    EXPECT_EQ(l.global("ran"), 7.0f);
}

TEST(CszcProgram, RefusedFilesLeaveNoProgram) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string_view reason;
    };
    ProgramBuilder bare; // no definitions past the reserved words
    auto short_area = bare.build();
    zsupport::patch_header_word(short_area, 13, 12); // a global area of 12 words
    const std::vector<Case> cases{{"not a program", {1, 2, 3}, "progs.dat: "},
                                  {"global area under 13 words", short_area, "below 13"}};
    for (const auto& c : cases) {
        // A new Loaded per case keeps one refusal's console text out of the next prefix test.
        Loaded l;
        cszc_start(l.state, c.bytes, l.ctx);
        EXPECT_FALSE(l.state.program) << c.what;
        EXPECT_EQ(l.printed().rfind("CSZC: csprogs.dat parse error: ", 0), 0u)
            << c.what << ": " << l.printed();
    }
}

TEST(CszcProgram, ShutdownRunsItsEntryAndDropDoesNot) {
    ProgramBuilder b = client_program_builder();
    b.begin_function("CSZC_Shutdown", {}, 0);
    emit_builtin_call(b, "bprint", 23, {CallArg::s("bye\n")});
    b.done();
    b.end_function();
    Loaded l;
    l.start(b);
    cszc_shutdown(l.state, l.ctx);
    EXPECT_EQ(l.printed(), "bye\n");
    EXPECT_FALSE(l.state.program);
    // The same state can be started again after a shutdown. The console still holds the first bye,
    // so an unchanged text means cszc_drop ran no entry.
    l.start(b);
    cszc_drop(l.state);
    EXPECT_EQ(l.printed(), "bye\n");
    EXPECT_FALSE(l.state.program);
}

TEST(CszcProgram, GlobalsFollowTheClient) {
    Loaded l;
    l.start(client_program_builder());
    ASSERT_TRUE(l.state.program);
    // A yaw of 90 turns forward from +x to +y, and right to +x. The cosine of 90 degrees doesn't
    // come out as exactly 0 in floating point, hence the tolerance in near.
    l.client.view_angles = {0, 90, 0};
    l.client.view_entity = 0;
    l.client.time = 12.5;
    l.client.intermission = 2;
    l.client.intermission_time = 11;
    l.client.velocity = {1, 2, 3};
    l.ctx.show_scores = true;
    cszc_set_globals(l.state, l.ctx);
    auto near = [](zcore::Vec3 a, zcore::Vec3 b) {
        return std::abs(a.x - b.x) < 1e-6f && std::abs(a.y - b.y) < 1e-6f && std::abs(a.z - b.z) < 1e-6f;
    };
    EXPECT_TRUE(near(l.vglobal("v_forward"), {0, 1, 0}));
    EXPECT_TRUE(near(l.vglobal("v_right"), {1, 0, 0}));
    EXPECT_TRUE(near(l.vglobal("v_up"), {0, 0, 1}));
    EXPECT_EQ(l.global("player_localentnum"), 0.0f);
    // The player number is the view entity less one, but not below 0: entity 0 gives 0 here, and
    // entity 5 gives 4 further down.
    EXPECT_EQ(l.global("player_localnum"), 0.0f);
    EXPECT_EQ(l.global("time"), 12.5f);
    EXPECT_EQ(l.global("intermission"), 2.0f);
    EXPECT_EQ(l.global("intermission_time"), 11.0f);
    EXPECT_EQ(l.global("sb_showscores"), 1.0f);
    EXPECT_EQ(l.vglobal("pmove_vel"), (zcore::Vec3{1, 2, 3}));
    // A view entity not in the list yet leaves the program's own value.
    set_global_vector(*l.state.program, l.state.globals.pmove_org, {9, 9, 9});
    l.client.view_entity = 5;
    cszc_set_globals(l.state, l.ctx);
    EXPECT_EQ(l.vglobal("pmove_org"), (zcore::Vec3{9, 9, 9}));
    EXPECT_EQ(l.global("player_localnum"), 4.0f);
}

// The host writes three words for a vector name whatever its declared type: a name that would reach past
// the global area is left alone rather than written outside it.
TEST(CszcProgram, AGlobalThatDoesNotFitItsWidthIsNotWritten) {
    ProgramBuilder b;
    b.add_system_defs();
    const uint16_t last = static_cast<uint16_t>(b.global_count() - 1);
    // The name sits on the last word. With n words in the area, a vector there would cover n - 1,
    // n and n + 1, the last two outside.
    b.raw_global_def(zsupport::kFloat, last, "pmove_vel");
    Loaded l;
    l.start(b);
    ASSERT_TRUE(l.state.program) << l.printed();
    // Offset 0 marks a name left unbound; v_forward shows that a good name in the same program is
    // still bound.
    EXPECT_EQ(l.state.globals.pmove_vel, 0u);
    EXPECT_NE(l.state.globals.v_forward, 0u);
}

} // namespace
} // namespace zorva::cszc
