/*
 * Turns queued console text into actions, one command at a time. cbuf_execute and cbuf_run_split
 * pull commands from their buffers and hand each to console_execute_line, which picks off delay
 * lines, shell lines and pipes and passes the rest to host_cmd_execute, where the first matching
 * owner of the name takes the command. The origin of the text travels with it, because the
 * permission checks depend on it. ConsoleHost holds the shared state, including the run counters
 * that begin_run clears. Delayed text waits until delayed_commands_move_due puts it in the command
 * buffer.
 */
#include "zui/exec.h"

#include "zcore/ascii.h"
#include "zcore/game_text.h"
#include "zcore/lang.h"
#include "zui/shell.h"
#include "zui/unicode.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace zui {
namespace {

using zcore::CmdOrigin;

// Commands that keep talking to the host even when the client-side program registers the same name.
constexpr std::array<std::string_view, 5> kUnshadowed{
    "quit", "disconnect", "toggleconsole", "togglemenu", "menu_main",
};

// Names that a remote connection never takes: the local server runs them.
constexpr std::array<std::string_view, 5> kLocalOnly{
    "map", "restart", "maxplayers", "map_reload", "changelevel",
};

template <std::size_t N> bool contains(const std::array<std::string_view, N>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Alias text goes to the buffer being run, so that the same loop picks it up. This relies on
// command_player being set while the split buffer runs; cbuf_run_split does not set it.
zcore::CommandBuffer& current_buffer(ConsoleHost& host) {
    return host.command_player ? host.split_command_buffer : host.command_buffer;
}

void refuse_shell(ConsoleHost& host, CmdOrigin origin) {
    console_print(host.console,
                  fmt::format("shell commands are not allowed from {}\n", zcore::cmd_origin_name(origin)));
}

// The delay form "delay SECONDS COMMAND": true when the line was queued.
bool try_delay_line(ConsoleHost& host, std::string_view line, CmdOrigin origin) {
    if (!line.starts_with("delay") || line.size() <= 5) return false;
    std::size_t pos = 5;
    // The word must end here, so "delayed 5 x" is an ordinary command; the match is also
    // case-sensitive.
    if (!uni_is_white_space(zcore::utf8_next(line, pos))) return false;
    std::string_view rest = uni_trim_start(line.substr(5));
    std::size_t cut = 0;
    while (cut < rest.size()) {
        std::size_t at = cut;
        if (uni_is_white_space(zcore::utf8_next(rest, cut))) {
            cut = at;
            break;
        }
    }
    if (cut >= rest.size()) return false;
    std::string_view seconds = rest.substr(0, cut);
    std::string_view command = uni_trim(rest.substr(cut));
    if (command.empty()) return false;

    const double value = delay_seconds(seconds);

    // Strips one enclosing pair of quotes, but only when no other quote lies between them: "say
    // hi" loses its quotes, while "a" "b" stays as it is.
    if (command.size() >= 2 && command.front() == '"' && command.back() == '"' &&
        command.substr(1, command.size() - 2).find('"') == std::string_view::npos)
        command = command.substr(1, command.size() - 2);
    if (host.delayed_commands.size() >= kMaxDelayedCommands) {
        console_print(host.console, "delay: too many delayed commands\n");
        return true;
    }
    // A bad time counts as 0 and a negative one is accepted, so both are due at the next move. The
    // stored origin lets the checks at run time judge the text by who queued it.
    host.delayed_commands.push_back({host.host_time + value, std::string(command), origin});
    return true;
}

// The first '|' outside double quotes, or npos.
std::size_t find_pipe(std::string_view line) {
    // Each quote flips the state, so in say "a|b" | sort the bar at index 6 is passed over and
    // index 10 is returned. After an unclosed quote no bar counts.
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == '|' && !quoted)
            return i;
    }
    return std::string_view::npos;
}

void print_unknown(ConsoleHost& host, std::string_view name) {
    constexpr std::string_view tmpl = "Unknown command \"{}\"\n";
    if (zcore::lang_console_translate()) {
        std::string text = zcore::lang_format(zcore::lang_translate(zcore::lang_current(), tmpl), {name});
        console_print(host.console, zcore::latin1_to_utf8_string(text));
    } else {
        console_print(host.console, zcore::lang_format(tmpl, {name}));
    }
}

// Drops the whole buffer, not just the offending command, so that self-repeating text cannot go
// on. run_overflow limits the message to one a run.
void overflow(ConsoleHost& host, zcore::CommandBuffer& buffer, std::string_view why) {
    if (!host.run_overflow)
        console_print(host.console, fmt::format("command text stopped: {}; the rest is dropped\n", why));
    host.run_overflow = true;
    buffer = zcore::CommandBuffer{};
}

void begin_run(ConsoleHost& host) {
    host.run_commands = 0;
    host.run_alias_expansions = 0;
    host.run_overflow = false;
}

// Counts one command of a run; false when the run has reached its cap.
bool count_command(ConsoleHost& host, zcore::CommandBuffer& buffer) {
    // The 10000th command still runs; the 10001st empties the buffer and ends the run.
    if (++host.run_commands <= kMaxCommandsPerRun) return true;
    overflow(host, buffer, fmt::format("more than {} commands in one run", kMaxCommandsPerRun));
    return false;
}

} // namespace

double delay_seconds(std::string_view word) {
    // from_chars takes no leading plus, so one is removed: "+1.5" gives 1.5, while "++1" and
    // "1.5s" give 0. A minus sign is parsed, so "-2" gives -2.
    if (!word.empty() && word.front() == '+') word.remove_prefix(1);
    double value = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    // A time that is not finite would never come due, or come due at once in disguise: it is a failed
    // parse like any other bad word.
    if (ec != std::errc() || end != word.data() + word.size() || !std::isfinite(value)) return 0;
    return value;
}

// An allow list, so a newly added origin is refused until it is named here.
bool origin_may_run_shell(CmdOrigin origin) {
    return origin == CmdOrigin::console || origin == CmdOrigin::command_line;
}

bool cvar_write_refused(ConsoleHost& host, std::string_view name, CmdOrigin origin) {
    if (!zcore::cvar_refuses_origin(host.cvars, name, origin)) return false;
    console_print(host.console, fmt::format("{} can only be set by the user\n", name));
    return true;
}

void host_shell_spawn(ConsoleHost& host, std::string_view command, std::optional<std::string> input) {
    if (host.ports.hooks) host.ports.hooks->shell_env_refresh(host.console);
    ShellPort& shell = host.ports.shell ? *host.ports.shell : host.system_shell;
    shell.spawn(host.console, command, std::move(input));
}

void SystemShell::spawn(Console& con, std::string_view command, std::optional<std::string> input) {
    shell_spawn(con, command, std::move(input));
}

// Due entries move in the order they were queued, not by their times. No command runs here, so
// none can change the list during the loop. The added newline ends each text and keeps it apart
// from the next.
void delayed_commands_move_due(ConsoleHost& host) {
    std::vector<DelayedCommand> later;
    for (auto& d : host.delayed_commands) {
        if (d.due <= host.host_time)
            zcore::cbuf_add_text(host.command_buffer, d.text + "\n", d.origin);
        else
            later.push_back(std::move(d));
    }
    host.delayed_commands = std::move(later);
}

bool cbuf_execute(ConsoleHost& host) {
    begin_run(host);
    for (;;) {
        // Fetched before every command, so text that a command made the server queue still joins
        // this run.
        if (host.ports.server)
            for (auto& pending : host.ports.server->take_command_text())
                zcore::cbuf_add_text(host.command_buffer, pending.text, pending.origin);
        // The flag is cleared as the run stops, so the next call continues with the rest of the
        // buffer instead of stopping again.
        if (host.wait_pending) {
            host.wait_pending = false;
            return true;
        }
        auto command = zcore::cbuf_next_command(host.command_buffer);
        if (!command) return false;
        // Empty commands cost nothing and cannot repeat by themselves; alias texts end in one.
        if (command->text.empty()) continue;
        if (!count_command(host, host.command_buffer)) return false;
        console_execute_line(host, command->text, command->origin);
        if (host.ports.hooks) host.ports.hooks->language_apply();
        if (host.quit_requested) return false;
    }
}

void cbuf_run_split(ConsoleHost& host) {
    begin_run(host);
    while (auto command = zcore::cbuf_next_command(host.split_command_buffer)) {
        if (command->text.empty()) continue;
        if (!count_command(host, host.split_command_buffer)) break;
        console_execute_line(host, command->text, command->origin);
    }
    host.split_wait_pending = false; // a wait has no effect here
}

void console_execute_line(ConsoleHost& host, std::string_view line, CmdOrigin origin) {
    std::string_view trimmed = uni_trim(line);
    if (trimmed.empty()) return;

    // The delay test comes first so that the delayed text stays whole: "delay 5 !ls" queues "!ls",
    // and its shell check happens when it runs.
    if (try_delay_line(host, trimmed, origin)) return;

    if (trimmed.front() == '!') {
        std::string_view rest = uni_trim(trimmed.substr(1));
        if (rest.empty()) return;
        if (!origin_may_run_shell(origin)) {
            refuse_shell(host, origin);
            return;
        }
        host_shell_spawn(host, rest, std::nullopt);
        return;
    }

    std::size_t bar = find_pipe(trimmed);
    if (bar != std::string_view::npos) {
        std::string_view left = uni_trim(trimmed.substr(0, bar));
        std::string_view right = uni_trim(trimmed.substr(bar + 1));
        if (!left.empty() && !right.empty()) {
            // Checked before the left side runs, so a refused pipe runs neither side.
            if (!origin_may_run_shell(origin)) {
                refuse_shell(host, origin);
                return;
            }
            if (host.ports.hooks) host.ports.hooks->shell_env_refresh(host.console);
            // The left side's console output is collected here and becomes the shell command's
            // input. An alias on the left only queues its text, which runs after the capture is
            // over.
            host.console.capture = std::string();
            zcore::CommandBuffer left_commands;
            zcore::cbuf_add_text(left_commands, std::string(left) + "\n", origin);
            while (auto c = zcore::cbuf_next_command(left_commands))
                host_cmd_execute(host, c->text, c->origin);
            std::string captured = std::move(*host.console.capture);
            host.console.capture.reset();
            ShellPort& shell = host.ports.shell ? *host.ports.shell : host.system_shell;
            shell.spawn(host.console, right, std::move(captured));
            return;
        }
    }

    host_cmd_execute(host, line, origin);
}

// The order of the branches is the precedence of names: a host command hides an alias of the same
// name, and an alias hides a cvar.
void host_cmd_execute(ConsoleHost& host, std::string_view line, CmdOrigin origin) {
    CommandArgs args = zcore::cmd_tokenize(line, origin);
    if (args.argv.empty()) return;
    const std::string name = zcore::ascii_lower(args.argv[0]);

    if (auto* program = host.ports.client_program;
        program && !contains(kUnshadowed, name) && program->has_console_command(name)) {
        // A result of 0, or none, lets the command go on to the host's own tables. A handled one
        // returns here, without the flush at the end.
        auto result = program->console_command(line);
        if (result && *result != 0) return; // NaN counts as not 0, too
    }

    auto& reg = host.commands;
    if (auto it = reg.commands.find(name); it != reg.commands.end()) {
        bool shell = name == "bash" || name == "sh";
        // zcore keeps the one list of the commands that write the user's files.
        bool writes = zcore::cmd_writes_user_files(name, args.argv.size());
        // A refused command still counts as found, so it is not passed on to an alias, the remote
        // or the server.
        if (shell && !origin_may_run_shell(origin)) {
            refuse_shell(host, origin);
        } else if (writes && !zcore::cmd_origin_may_write(origin, args)) {
            console_print(host.console, fmt::format("\"{}\" is not allowed from {}\n", args.argv[0],
                                                    zcore::cmd_origin_name(origin)));
        } else if (it->second.handler) {
            it->second.handler(host, args);
        }
    } else if (const AliasEntry* a = zcore::alias_find(reg.aliases, name)) {
        zcore::CommandBuffer& buffer = current_buffer(host);
        // The first 256 expansions of a run skip this size check. From the 257th on, text that
        // would take the buffer past 262144 bytes stops the run; a loop of small aliases meets the
        // command count instead.
        const std::size_t pending = buffer.size() + a->text.size();
        // An alias runs with its definer's origin, or the caller's when that one is further out.
        if ((++host.run_alias_expansions > kAliasExpansionsBeforeLimit &&
             pending > kMaxPendingCommandBytes) ||
            !zcore::alias_expand(buffer, *a, origin))
            overflow(host, buffer, "aliases keep expanding");
    } else if (auto index = zcore::cvar_find(host.cvars, name)) {
        const zcore::Cvar& cvar = host.cvars.cvars[*index];
        if (args.argv.size() < 2) {
            console_print(host.console, fmt::format("\"{}\" is \"{}\"\n", cvar.name, cvar.text));
        } else if (cvar.flags & zcore::CVAR_READONLY) {
            console_print(host.console, fmt::format("{} is read-only\n", args.argv[0]));
        } else if (!cvar_write_refused(host, args.argv[0], origin)) {
            zcore::cvar_set_index(host.cvars, *index, args.argv[1]);
        }
    } else if (host.ports.remote && host.ports.remote->connected() && !contains(kLocalOnly, name)) {
        // A typed ping clears the pending reply deadline and puts the automatic one off: at
        // host_time 10 the next is due at 13.
        if (name == "ping") {
            host.ping_reply_deadline.reset();
            host.next_auto_ping = host.host_time + 3;
        }
        host.ports.remote->queue_string_cmd(line);
    } else if (host.ports.server && host.ports.server->is_command(name)) {
        host.ports.server->execute(line, origin);
    } else if (host.ports.server && host.ports.server->local_game_running()) {
        host.ports.server->client_command(line);
    } else {
        print_unknown(host, args.argv[0]);
    }
    // Flushing after the dispatch also lets server lines reach a pipe's capture while it is still
    // open.
    console_flush_queued(host);
}

void console_flush_queued(ConsoleHost& host) {
    if (!host.ports.server) return;
    auto lines = host.ports.server->take_console_lines();
    if (lines.empty()) return;
    bool all = host.dedicated;
    if (!all) {
        auto developer = zcore::cvar_value(host.cvars, "developer");
        all = developer && *developer != 0; // NaN is not 0
    }
    for (const auto& line : lines) {
        std::string_view l = line;
        bool pass = all || l.starts_with("map_reload:") || l.find('<') != std::string_view::npos;
        // The needles leave out the first letter so that either case matches: "rror" finds both
        // Error and error. They are tested on the untranslated line, and a line that matches
        // nothing is dropped.
        for (std::string_view needle : {"rror", "ouldn't", "not ", "nknown", "valid", "usage"})
            if (!pass && l.find(needle) != std::string_view::npos) pass = true;
        if (pass) console_print(host.console, host.ports.server->loc_translate(line));
    }
}

} // namespace zui
