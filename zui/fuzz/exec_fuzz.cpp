// Command text of every origin through the command run, with recording doubles for every neighbour.
// Whatever the text, it must end (the run caps), never start a shell unless typed at the console or on
// the command line, and never reach a command that writes files from a server, demo or content.
#include "tests/support/fuzz.h"
#include "tests/support/zui/console_fakes.h"
#include "zcore/cmd.h"
#include "zui/complete.h"
#include "zui/exec.h"

#include <string>
#include <string_view>

namespace {

using zcore::CmdOrigin;

std::vector<uint8_t> text(std::string_view s) {
    return {s.begin(), s.end()};
}

zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{
        text("\x06!ls; echo x | sort\nbash -c id\nsh ls\n"),
        text("\x06"
             "alias a \"a;a\"\na\nalias b \"echo b; b\"\nb\n"),
        text("\x05"
             "delay 0 \"!id\"\ndelay inf echo\nDelay 1 game x\nmine\n"),
        text("\x04"
             "game mod\n_deletesave s\nprof_stop out.json\nvaultrix_install 3\n_demo_rename a b\nsave q\n"),
        text("\x00"
             "set x 1; toggle x; seta y 2; unalias q; alias q wait; q; echo \"a | b\" |\n"),
        text("\x03"
             "wait; wait; ping; map e1m1; kick me; sv_gravity 100; quit\n"),
    };
});

void cmd_writes(zui::ConsoleHost&, const zui::CommandArgs& args) {
    ZORVA_FUZZ_CHECK(zcore::cmd_origin_may_write(args.origin, args));
}

void cmd_prof_stop(zui::ConsoleHost&, const zui::CommandArgs& args) {
    if (args.argv.size() >= 2) ZORVA_FUZZ_CHECK(zcore::cmd_origin_may_write(args.origin, "prof_stop"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const auto origin = static_cast<CmdOrigin>(data[0] % 9);
    std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

    zsupport::ConsoleRig rig;
    zui::ConsoleHost& host = *rig.host;
    const zui::CommandBinding bindings[] = {
        {"game", cmd_writes},         {"_apply_user_data_dir", cmd_writes}, {"_deletesave", cmd_writes},
        {"_demo_delete", cmd_writes}, {"_demo_rename", cmd_writes},         {"vaultrix_install", cmd_writes},
        {"save", cmd_writes},         {"prof_stop", cmd_prof_stop},
    };
    zui::host_commands_register(host.commands, bindings);
    zcore::cvar_register(rig.cvars, "sv_gravity", "800", 0);
    zcore::cvar_register(rig.cvars, "locked", "1", zcore::CVAR_READONLY);
    rig.server.commands = {"map", "kick"};
    rig.remote.is_connected = (data[0] & 0x80) != 0;
    rig.server.local_game = (data[0] & 0x40) != 0;
    // A user alias that shells out: text from further out may call it, but not through to the shell.
    rig.run("alias mine \"!echo mine\"\n", CmdOrigin::console);
    rig.shell.spawns.clear();

    zcore::cbuf_add_text(host.command_buffer, input, origin);
    for (int frame = 0; frame < 3 && !host.quit_requested; ++frame) {
        host.host_time += 1.0;
        zui::delayed_commands_move_due(host);
        zui::cbuf_execute(host);
    }
    if (!zui::origin_may_run_shell(origin)) ZORVA_FUZZ_CHECK(rig.shell.spawns.empty());
    ZORVA_FUZZ_CHECK(host.delayed_commands.size() <= zui::kMaxDelayedCommands);
    ZORVA_FUZZ_CHECK(!host.console.capture);

    // Completion over whatever the text left behind.
    host.console.input_line = std::string(input.substr(0, 200));
    host.console.cursor = host.console.input_line.size();
    zui::completion_sources_refresh(host);
    zui::completion_refresh(host.console);
    ZORVA_FUZZ_CHECK(host.console.completions.size() <= zui::kMaxCompletions);
    zui::completion_tab(host.console, false);
    ZORVA_FUZZ_CHECK(host.console.cursor <= host.console.input_line.size());
    return 0;
}
