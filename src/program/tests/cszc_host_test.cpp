// The client-side program in the host: loaded with each level, shut down with the next, its HUD in the
// frame, its entries for the event step and its registered console commands.
#include "src/program/client_map.h"
#include "src/program/connect.h"
#include "src/program/cszc_host.h"
#include "src/program/tests/fixtures.h"

#include "tests/support/cszc_programs.h"

#include "zclient/receive.h"
#include "znet/protocol.h"
#include "zui/exec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace zorva::program {
namespace {

using testing::GameFolder;
using testing::make_host;
using zsupport::CallArg;
using zsupport::client_program_builder;
using zsupport::emit_builtin_call;
using zsupport::ProgramBuilder;
namespace op = zsupport::op;

// The iterator pair copies the bytes one for one, zeros included, so a binary map or program image
// survives being carried as a string.
std::string text_of(const std::vector<uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// A program that prints from its entries; CSZC_ConsoleCommand answers `command_result` for "hello".
ProgramBuilder talking_program(float command_result) {
    ProgramBuilder b = client_program_builder();
    b.begin_function("CSZC_Init", {1, 1, 1}, 0);
    // Registered as "Hello", while a test below types "HELLO there": the match has to ignore case
    // for the program to be asked.
    emit_builtin_call(b, "registercommand", 352, {CallArg::s("Hello")});
    emit_builtin_call(b, "bprint", 23, {CallArg::s("init\n")});
    b.done();
    b.end_function();
    b.begin_function("CSZC_Shutdown", {}, 0);
    emit_builtin_call(b, "bprint", 23, {CallArg::s("bye\n")});
    b.done();
    b.end_function();
    // The answer does not depend on the command line, so a test picks the outcome through
    // `command_result` alone.
    b.begin_function("CSZC_ConsoleCommand", {1}, 0);
    b.ret(b.constant(command_result));
    b.end_function();
    // The two entries differ just in the first colour part, 0.25 for the HUD and 0.75 for the
    // scores, so a recorded fill tells which entry drew it.
    for (const auto& [name, colour] :
         std::vector<std::pair<const char*, float>>{{"CSZC_DrawHud", 0.25f}, {"CSZC_DrawScores", 0.75f}}) {
        b.begin_function(name, {3, 1}, 0);
        emit_builtin_call(
            b, "drawfill", 0,
            {CallArg::vec(0, 0, 0), CallArg::vec(4, 4, 0), CallArg::vec(colour, 0, 0), CallArg::f(1)});
        b.done();
        b.end_function();
    }
    // It prints its own fixed text and not the one it is handed, so the output shows that the
    // program dealt with the print and the console did not.
    b.begin_function("CSZC_Parse_Print", {1, 1}, 0);
    emit_builtin_call(b, "bprint", 23, {CallArg::s("program heard a print\n")});
    b.done();
    b.end_function();
    return b;
}

// Member order matters here: `folder` is declared before `host` because the host is made from it,
// and members are built in that order and destroyed in reverse.
struct ProgramRig {
    GameFolder folder;
    std::unique_ptr<Host> host;
    testing::RecordingSink out;
    explicit ProgramRig(float command_result = 0)
        : folder(768, {{"maps/start.bsp", text_of(zsupport::box_room_map().build())},
                       {"csprogs.dat", text_of(talking_program(command_result).build())}}),
          host(make_host(folder)) {
        host->console.error_sink = &out;
    }
    // `out` is the last member and so the first one destroyed. The console must be pointed back at
    // a sink that outlives the host, or it would hold a dangling pointer while the host shuts
    // down.
    ~ProgramRig() { host->console.error_sink = &zui::stderr_sink(); }
    // Stands in for the server's part of a level change by filling the map name and model list by
    // hand. The sink is emptied first, so the result holds just what this load printed.
    std::string load() {
        auto& cl = host->client.state;
        cl.map_name = "start";
        // Slot 0 is the empty name and the map itself is model 1. The flags on the next line need
        // one entry per name, hence two.
        cl.model_precache = {"", "maps/start.bsp"};
        cl.model_flags.assign(2, 0);
        out.text_.clear();
        cl_load_map(*host);
        return out.text_;
    }
};

// The printed text is cut at "loaded " to drop the engine's own report. When that word is absent,
// `find` gives npos and `substr` keeps the whole text, which also suits the last load, where no
// program starts.
TEST(CszcHost, EachLevelReplacesTheProgramAndTheOldOneSaysGoodbye) {
    ProgramRig rig;
    std::string printed = rig.load();
    EXPECT_EQ(printed.substr(0, printed.find("loaded ")), "init\n");
    EXPECT_TRUE(rig.host->cszc.program);
    printed = rig.load();
    // "bye" stands before "init": the old program's shutdown has run by the time the new one
    // starts.
    EXPECT_EQ(printed.substr(0, printed.find("loaded ")), "bye\ninit\n");
    // Switched off, the old program still ends and no new one starts.
    zcore::cvar_set(rig.host->cvars, "cl_nocszc", "1");
    printed = rig.load();
    EXPECT_EQ(printed.substr(0, printed.find("loaded ")), "bye\n");
    EXPECT_FALSE(rig.host->cszc.program);
}

TEST(CszcHost, ARegisteredCommandRunsOnUnlessTheProgramTookIt) {
    struct Case {
        float result;
        bool engine_runs;
    };
    // Zero alone hands the line on to the engine. NaN compares unequal to zero, so it counts as
    // taken, just as 1 does. The engine has no such command, so "Unknown command" is the sign that
    // it got the line.
    for (const auto& c : std::vector<Case>{{0, true}, {NAN, false}, {1, false}}) {
        ProgramRig rig(c.result);
        rig.load();
        rig.out.text_.clear();
        zui::host_cmd_execute(*rig.host, "HELLO there", zcore::CmdOrigin::console);
        const bool unknown = rig.out.text_.find("Unknown command") != std::string::npos;
        EXPECT_EQ(unknown, c.engine_runs) << c.result << ": " << rig.out.text_;
    }
}

TEST(CszcHost, TheHudAndTheScoresDrawEveryFrameInThatOrder) {
    ProgramRig rig;
    rig.load();
    ASSERT_TRUE(cszc_hud_wanted(*rig.host));
    for (int frame = 0; frame < 2; ++frame) {
        // A fresh context per frame means that the second frame's two commands were drawn again
        // and are not left over from the first.
        zui::DrawContext draw;
        draw.width = 640;
        draw.height = 400;
        draw.scale = 2;
        cszc_draw_hud(*rig.host, draw, 0.016f);
        ASSERT_EQ(draw.commands.size(), 2u);
        EXPECT_EQ(std::get<zframe::DrawFill>(draw.commands[0]).colour[0], 0.25f);
        EXPECT_EQ(std::get<zframe::DrawFill>(draw.commands[1]).colour[0], 0.75f);
        EXPECT_EQ(std::get<zframe::DrawFill>(draw.commands[0]).w, 8.0f); // 4 virtual units at scale 2
    }
}

TEST(CszcHost, APrintGoesToTheProgramWhenItListens) {
    ProgramRig rig;
    // No level is loaded yet, so there is no program to listen and the caller keeps the print.
    EXPECT_FALSE(cszc_parse_print(*rig.host, "to the console\n"));
    rig.load();
    rig.out.text_.clear();
    EXPECT_TRUE(cszc_parse_print(*rig.host, "to the program\n"));
    EXPECT_EQ(rig.out.text_, "program heard a print\n");
    // The talking program adds no CSZC_Parse_Event, so a loaded program alone is not enough: the
    // entry itself must be there.
    EXPECT_FALSE(cszc_parse_event(*rig.host, std::vector<uint8_t>{1, 2}));
}

// A server's message for the program, from the receive path to the program's own reads: the coordinate
// comes in the encoding the client's protocol flags name (here whole floats), and what follows it is the
// next byte of the same message.
TEST(CszcHost, AServerEventReachesTheProgramInTheClientsEncoding) {
    ProgramBuilder b = client_program_builder();
    // Both globals start at -99, a value that the message does not hold, so a read that did not
    // happen cannot pass for a good one.
    const uint16_t coord = b.global_float("heard_coord", -99);
    const uint16_t next = b.global_float("heard_next", -99);
    b.begin_function("CSZC_Parse_Event", {}, 0);
    // The reads share one position in the message. A coordinate decoded at the wrong size would
    // leave `readbyte` on one of its remaining bytes and not on the 7.
    emit_builtin_call(b, "readcoord", 364, {}, coord);
    emit_builtin_call(b, "readbyte", 360, {}, next);
    b.done();
    b.end_function();
    GameFolder folder(768, {{"maps/start.bsp", text_of(zsupport::box_room_map().build())},
                            {"csprogs.dat", text_of(b.build())}});
    auto host = make_host(folder);
    auto& cl = host->client.state;
    cl.map_name = "start";
    cl.model_precache = {"", "maps/start.bsp"};
    cl.model_flags.assign(2, 0);
    cl_load_map(*host);
    ASSERT_TRUE(host->cszc.program);
    cl.pext1 = 0x40000000; // the server offered the client-side program
    cl.protocol_flags = 0x10;
    std::vector<uint8_t> message{znet::proto::svc_cszcdata};
    const float value = 1234.5f; // not a value any of the short encodings can carry
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    // Shifting sends the low byte first whatever the machine's own byte order: 1234.5 has the bits
    // 0x449A5000 and goes out as 00 50 9A 44.
    for (int i = 0; i < 4; ++i) message.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    message.push_back(7);
    std::vector<std::vector<uint8_t>> messages;
    // Moved in with `push_back`, since a braced initialiser list would copy the message.
    messages.push_back(std::move(message));
    auto rh = client_receive_host(*host);
    zclient::cl_receive_local_messages(host->client.receive, cl, *rh, std::move(messages));
    EXPECT_EQ(zvm::vm_gfloat(*host->cszc.program, coord), 1234.5f);
    EXPECT_EQ(zvm::vm_gfloat(*host->cszc.program, next), 7.0f);
}

TEST(CszcHost, TheProgramsCentrePrintWrapsAtFortyColumns) {
    ProgramBuilder b = client_program_builder();
    b.begin_function("CSZC_Init", {1, 1, 1}, 0);
    // The text has 101 characters, so lines of 40 need at least three. The first can hold "the
    // quick brown fox jumps over the lazy", 39 characters; adding "dog" would make 43.
    emit_builtin_call(
        b, "centerprint", 73,
        {CallArg::s("the quick brown fox jumps over the lazy dog and then runs far away into the "
                    "woods behind the old mill")});
    b.done();
    b.end_function();
    GameFolder folder(768, {{"maps/start.bsp", text_of(zsupport::box_room_map().build())},
                            {"csprogs.dat", text_of(b.build())}});
    auto host = make_host(folder);
    auto& cl = host->client.state;
    cl.map_name = "start";
    cl.model_precache = {"", "maps/start.bsp"};
    cl.model_flags.assign(2, 0);
    cl_load_map(*host);
    // Loading the map is enough to fill these lines, because the program prints from its
    // CSZC_Init.
    const auto& lines = host->console.centre_lines;
    ASSERT_GE(lines.size(), 3u);
    for (const auto& l : lines) EXPECT_LE(l.size(), 40u) << l;
    EXPECT_EQ(lines.front().substr(0, 9), "the quick");
}

} // namespace
} // namespace zorva::program
