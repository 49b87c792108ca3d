// Command execution: the host's command run, one line at a time, and the dispatch of one command.
//
//   DelayedCommand, ConsolePorts, ConsoleHost   the part of the host the console machine works on
//   delayed_commands_move_due(host)             due delayed commands to the end of the command buffer
//   cbuf_execute(host)                          runs the command buffer; true when it stopped at a wait
//   cbuf_run_split(host)                        runs the split-screen player's buffer to its end
//   console_execute_line(host, line, origin)    delay lines, shell lines, pipes, else the dispatch
//   host_cmd_execute(host, line, origin)        client program, host command, alias, cvar, remote,
//                                               server command, local game, else "Unknown command"
//   console_flush_queued(host)                  the server's queued lines, filtered, into the console
//   origin_may_run_shell                  the gate of shell text (file-writing commands: zcore's
//   cmd_origin_may_write) cvar_write_refused(host, name, origin)      zcore's gate of the user-only cvars,
//   its refusal printed delay_seconds(word)                         the seconds of a delay; 0 for a bad or
//   non-finite word kMaxCommandsPerRun ...                      the guards against text that runs itself for
//   ever
#pragma once

#include "zcore/cmd.h"
#include "zcore/cvar.h"
#include "zui/commands.h"
#include "zui/console.h"
#include "zui/ports.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zcore {
struct SearchPath;
}

namespace zui {

struct DelayedCommand {
    double due = 0;
    std::string text;
    zcore::CmdOrigin origin = zcore::CmdOrigin::console; // of the text that queued it
};

struct ConsolePorts {
    KeyPort* keys = nullptr;
    ClipboardPort* clipboard = nullptr; // null without a window
    MenuPort* menu = nullptr;
    ClientProgramPort* client_program = nullptr;
    RemotePort* remote = nullptr;
    ServerPort* server = nullptr;
    ShellPort* shell = nullptr; // null: the system shell
    HostHooks* hooks = nullptr;
    TextAreaPort* text_areas = nullptr;
};

// One run stops after this many commands: a config that executes itself or an alias that runs itself
// without a wait would otherwise keep the frame from ever ending.
inline constexpr std::size_t kMaxCommandsPerRun = 10000;
// Past this many alias expansions in one run the text is taken to be running itself, and the pending
// text may no longer grow beyond the size below: that bounds the time and memory of a self-multiplying
// alias well before zcore's own cap (kMaxAliasPendingBytes), which holds however few came before.
inline constexpr std::size_t kAliasExpansionsBeforeLimit = 256;
inline constexpr std::size_t kMaxPendingCommandBytes = std::size_t{256} << 10;
// Delayed commands that queue more of themselves would grow without end across frames.
inline constexpr std::size_t kMaxDelayedCommands = 65536;

// The host fields the console reads and changes. The program's host record builds on it.
struct ConsoleHost {
    explicit ConsoleHost(zcore::CvarRegistry& registry) : cvars(registry) {}
    ConsoleHost(const ConsoleHost&) = delete;
    ConsoleHost& operator=(const ConsoleHost&) = delete;

    zcore::CvarRegistry& cvars; // owned by the server
    Console console;
    CommandRegistry commands;
    zcore::CommandBuffer command_buffer;
    bool wait_pending = false;
    zcore::CommandBuffer split_command_buffer;
    bool split_wait_pending = false;
    std::optional<std::size_t> command_player;
    std::vector<DelayedCommand> delayed_commands;
    bool quit_requested = false;
    bool dedicated = false;
    double host_time = 0;
    std::optional<double> ping_reply_deadline;
    double next_auto_ping = 0;

    // Completion's file sources.
    const zcore::SearchPath* search_path = nullptr;
    std::filesystem::path game_user_dir;

    ConsolePorts ports;
    SystemShell system_shell;

    // Guards of the run in progress.
    std::size_t run_commands = 0;
    std::size_t run_alias_expansions = 0;
    bool run_overflow = false;
};

double delay_seconds(std::string_view word);
bool origin_may_run_shell(zcore::CmdOrigin origin);
// True, after printing "<name> can only be set by the user", when the cvar carries CVAR_USER_ONLY and
// the origin is not the user's (zcore::cvar_refuses_origin).
bool cvar_write_refused(ConsoleHost& host, std::string_view name, zcore::CmdOrigin origin);

void delayed_commands_move_due(ConsoleHost& host);
bool cbuf_execute(ConsoleHost& host);
void cbuf_run_split(ConsoleHost& host);
void console_execute_line(ConsoleHost& host, std::string_view line, zcore::CmdOrigin origin);
void host_cmd_execute(ConsoleHost& host, std::string_view line, zcore::CmdOrigin origin);
void console_flush_queued(ConsoleHost& host);

// Starts a shell line through the host's shell port, after the host refreshed the exported values.
void host_shell_spawn(ConsoleHost& host, std::string_view command, std::optional<std::string> input);

} // namespace zui
