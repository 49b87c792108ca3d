// Client events from a server or a demo through the event step to a loaded client-side program: prints,
// centre prints, stuffed lines and event messages with any bytes. The program reads each message with
// every read builtin until it is spent; afterwards the message buffer is empty, the program is still
// loaded, and the stuffed lines it took never reach the command buffer.
#include "src/program/connect.h"
#include "src/program/cszc_host.h"
#include "src/program/fuzz/fuzz_host.h"

#include "tests/support/cszc_programs.h"

#include "zclient/event_step.h"

namespace {

using zsupport::CallArg;

std::vector<uint8_t> reading_program() {
    zsupport::ProgramBuilder b = zsupport::client_program_builder();
    b.begin_function("CSZC_Parse_Event", {}, 0);
    for (int round = 0; round < 4; ++round)
        for (auto [name, number] : std::vector<std::pair<const char*, int32_t>>{{"readbyte", 360},
                                                                                {"readchar", 361},
                                                                                {"readshort", 362},
                                                                                {"readlong", 363},
                                                                                {"readcoord", 364},
                                                                                {"readangle", 365},
                                                                                {"readstring", 366},
                                                                                {"readfloat", 367},
                                                                                {"readentitynum", 368}})
            zsupport::emit_builtin_call(b, name, number, {});
    b.done();
    b.end_function();
    for (const char* entry : {"CSZC_Parse_Print", "CSZC_Parse_CenterPrint", "CSZC_Parse_StuffCmd"}) {
        b.begin_function(entry, {1, 1}, 0);
        zsupport::emit_builtin_call(
            b, "drawfill", 323,
            {CallArg::vec(0, 0, 0), CallArg::vec(1, 1, 0), CallArg::vec(1, 1, 1), CallArg::f(1)});
        b.done();
        b.end_function();
    }
    return b.build();
}

zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{
        {0, 'h', 'i', 1, 3, 1, 2, 3}, {3, 0x10, 0x00, 0xFF, 'a', 0, 2, 'x'}, {2, 'b', '\n'}};
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& play = zorva::program::fuzzing::fuzz_host();
    zorva::program::Host& host = *play.host;
    if (!host.cszc.program) {
        const auto bytes = reading_program();
        zorva::cszc::cszc_start(host.cszc, bytes, zorva::program::cszc_context(host));
    }
    zclient::ClientState& cs = host.client.state;
    cs.events.clear();
    // Each event: a kind byte, a length byte, then that many bytes of text or message.
    for (std::size_t at = 0; at + 2 <= size && cs.events.size() < 64;) {
        const uint8_t kind = data[at] % 4;
        const std::size_t n = std::min<std::size_t>(data[at + 1], size - at - 2);
        const std::string text(reinterpret_cast<const char*>(data + at + 2), n);
        switch (kind) {
        case 0:
            cs.events.emplace_back(zclient::ev::Print{text});
            break;
        case 1:
            cs.events.emplace_back(zclient::ev::CenterPrint{text});
            break;
        case 2:
            cs.events.emplace_back(zclient::ev::StuffText{text, zcore::CmdOrigin::server});
            break;
        default:
            cs.events.emplace_back(
                zclient::ev::ProgramMessage{std::vector<uint8_t>(text.begin(), text.end())});
        }
        at += 2 + n;
    }
    cs.protocol_flags = size ? data[0] : 0;
    const std::size_t queued = host.command_buffer.text().size();
    auto rh = zorva::program::client_receive_host(host);
    zclient::cl_process_events(host.client.receive.events, cs, *rh);
    ZORVA_FUZZ_CHECK(host.cszc.program != nullptr);
    ZORVA_FUZZ_CHECK(host.cszc.message.bytes.empty() && host.cszc.message.position == 0);
    ZORVA_FUZZ_CHECK(host.command_buffer.text().size() == queued);
    host.console.centre_lines.clear();
    return 0;
}
