#include "zserver/commands.h"
#include "zserver/server.h"

#include "tests/support/fuzz.h"

#include <string_view>

namespace {

std::vector<uint8_t> text(std::string_view s) {
    return {s.begin(), s.end()};
}

zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{
        text("alias a \"b;a\"\nalias b echo x\na\nwait\nset q 1;toggle q;SV_GRAVITY\n"),
        text("seta \"x y\" 2 /* c */ 3\nunalias a\nalias\n// comment\ncustom_active 1\necho \"open"),
        text("alias loop loop\nloop\n"),
    };
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    zserver::Server sv = zserver::sv_init(zcore::SearchPath{}, zcore::CvarRegistry{}, 1);
    size_t cvars = sv.cvars.cvars.size();
    zcore::cbuf_add_text(sv.command_buffer, input, zcore::CmdOrigin::console);
    // A few frames: every one runs a bounded number of commands and the queue of lines stays bounded.
    for (int frame = 0; frame < 4; ++frame) {
        zserver::sv_cbuf_run(sv);
        ZORVA_FUZZ_CHECK(sv.console_lines.size() <= zserver::kMaxConsoleLines);
    }
    zserver::sv_cmd_execute(sv, input);
    ZORVA_FUZZ_CHECK(sv.cvars.cvars.size() >= cvars);
    ZORVA_FUZZ_CHECK(zcore::cvar_get(sv.cvars, "custom_active") != nullptr);
    return 0;
}
