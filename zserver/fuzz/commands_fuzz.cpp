// Command text from the console buffer and from clients: the buffer stays bounded, a client's line
// reaches the game and cheat commands only as that client (it never changes the slot count, starts a map
// or leaves itself recorded as the command source). No client's line overflows another player's reliable
// message, no stored name holds a control byte, and the game program's text never changes a user-only
// setting, through aliases or otherwise.
#include "zserver/client_commands.h"
#include "zserver/commands.h"
#include "zserver/server.h"

#include "tests/support/fuzz.h"
#include "tests/support/zserver/server_fixture.h"

#include <string>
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
        text("set capture_ffmpeg x\nCAPTURE_FFMPEG y;toggle capture_ffmpeg\nalias z \"seta capture_ffmpeg "
             "q\"\nz\n"),
        // Lines for the running server: the first byte picks the sender (0..3 a slot, 4 the console).
        text("1say \"hi\" there\n2name abcdefghijklmnopqrstuvw\n0kick # 2 bye\n3tell me \"x\"\n4status\n"),
        text(
            "0god\n1noclip 1\n2setpos 1 2 3 4 5 6\n3give a 200\n0portal_set 1 0 0 0 0 0 1 1 0 0\n1viewpos\n"),
        text(
            "4maxplayers 40\n1maxplayers 1\n2map start\n0color 14 300\n1pause\n3ping\n4prof_wake\n4kick #\n"),
        text("1kill\n0say_team x\n4changelevel\n4restart\n2fly 1 2 3\n0give 9\n4map\n1status\n"),
        text("1name a\rb\x01c\n2unbind\x1b[2J\n3say x\x7fy\tz\n1color 1 2\n1name q\n1name r\n1name s\n1name "
             "t\n"),
        [] {
            std::string flood;
            for (int i = 0; i < 40; ++i) flood += "2say " + std::string(1500, 'x') + "\n";
            flood += "3tell bob " + std::string(40000, 'y') + "\n";
            return text(flood);
        }(),
    };
});

constexpr size_t kMaxLines = 64;

void run_lines(std::string_view input) {
    zsupport::ServerOptions options;
    options.slots = 4;
    options.max_edicts = 512;
    zsupport::ServerFixture f(options);
    zserver::Server& sv = f.sv;
    const char* names[] = {"me", "bob", "carl", "dora"};
    for (uint64_t i = 0; i < 4; ++i) {
        f.connect(i, 0, i == 0).name = names[i];
        f.place(zsupport::ServerFixture::player(i), {float(i) * 64, 0, 0});
    }
    sv.level.map_name = "start";

    size_t lines = 0;
    while (!input.empty() && lines++ < kMaxLines) {
        size_t end = input.find('\n');
        std::string_view line = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
        if (line.empty()) continue;
        auto sender = static_cast<uint8_t>(line.front() - '0') % 5;
        line.remove_prefix(1);
        if (sender == 4) {
            zserver::sv_cmd_execute(sv, line);
        } else {
            size_t slots = sv.clients.size();
            uint64_t spawns = sv.spawn_count;
            zserver::sv_client_command(sv, sender, line);
            ZORVA_FUZZ_CHECK(sv.clients.size() == slots);
            ZORVA_FUZZ_CHECK(sv.spawn_count == spawns);
            ZORVA_FUZZ_CHECK(sv.command_source.from_client == 0);
            for (uint64_t i = 0; i < sv.clients.size(); ++i)
                if (i != static_cast<uint64_t>(sender) && sv.clients[i].active)
                    ZORVA_FUZZ_CHECK(!sv.clients[i].message.overflowed);
        }
        ZORVA_FUZZ_CHECK(sv.clients.size() >= 1 && sv.clients.size() <= zserver::kMaxClients);
        ZORVA_FUZZ_CHECK(sv.console_lines.size() <= zserver::kMaxConsoleLines);
        for (const zserver::Client& c : sv.clients) {
            ZORVA_FUZZ_CHECK(c.message.data.size() <= c.message.max_size);
            ZORVA_FUZZ_CHECK(c.name.size() <= 15 || c.name == "unconnected");
            for (char ch : c.name) ZORVA_FUZZ_CHECK(static_cast<unsigned char>(ch) >= 32 && ch != 127);
        }
        ZORVA_FUZZ_CHECK(sv.level.reliable_datagram.data.size() <= sv.level.reliable_datagram.max_size);
        sv.console_lines.clear();
    }
}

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

    zserver::Server program = zserver::sv_init(zcore::SearchPath{}, zcore::CvarRegistry{}, 1);
    zcore::cvar_register(program.cvars, "capture_ffmpeg", "ffmpeg", zcore::CVAR_USER_ONLY);
    zcore::cbuf_add_text(program.command_buffer, input, zcore::CmdOrigin::game_program);
    for (int frame = 0; frame < 4; ++frame) zserver::sv_cbuf_run(program);
    zserver::sv_cmd_execute(program, input, zcore::CmdOrigin::game_program);
    ZORVA_FUZZ_CHECK(zcore::cvar_get(program.cvars, "capture_ffmpeg")->text == "ffmpeg");
    ZORVA_FUZZ_CHECK(zcore::cvar_get(sv.cvars, "custom_active") != nullptr);
    run_lines(input);
    return 0;
}
