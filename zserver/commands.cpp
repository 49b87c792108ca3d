/*
 * Turns console text into actions on the server. sv_cbuf_run takes lines from `sv.command_buffer`
 * and hands each with its origin to sv_cmd_execute, which calls a registered handler, queues an
 * alias's text for the same loop, or shows or sets a cvar. Handlers talk back through the Server:
 * sv_cmd_wait raises `wait_flag`, which the loop checks after each command, and output collects in
 * `sv.console_lines`. The origin stays with the text all the way, because user-only settings are
 * refused by it.
 */
#include "zserver/commands.h"

#include "zcore/alias.h"
#include "zcore/ascii.h"
#include "zcore/cmd.h"
#include "zcore/cvar.h"
#include "zserver/server.h"

#include <algorithm>
#include <fmt/format.h>

namespace zserver {

namespace {

// Puts one space between words whatever the spacing was in the typed line, and gives an empty
// string when `first` is past the end.
std::string join_from(const std::vector<std::string>& argv, size_t first) {
    std::string out;
    for (size_t i = first; i < argv.size(); ++i) {
        if (i > first) out.push_back(' ');
        out += argv[i];
    }
    return out;
}

// The settings that name programs or folders take only the user's own text (zcore's gate).
bool user_only_refused(Server& sv, std::string_view name, zcore::CmdOrigin origin) {
    if (!zcore::cvar_refuses_origin(sv.cvars, name, origin)) return false;
    sv_print(sv, fmt::format("{} can only be set by the user\n", name));
    return true;
}

// Shared by `set` and `seta`, which differ only in `flags`. Words after the value are ignored.
void set_or_create(Server& sv, const zcore::CmdArgs& args, uint32_t flags) {
    const std::vector<std::string>& argv = args.argv;
    if (argv.size() < 3) {
        sv_print(sv, "set <cvar> <value>\n");
        return;
    }
    if (user_only_refused(sv, argv[1], args.origin)) return;
    zcore::cvar_set_or_create(sv.cvars, argv[1], argv[2], flags);
}

} // namespace

void sv_print(Server& sv, std::string_view text) {
    // Dropping half at once keeps the costly erase rare: a full list of 4096 goes down to 2048 and
    // then takes 2048 more lines before the next one. `text` must not point into `console_lines`,
    // since the erase moves or destroys those strings.
    if (sv.console_lines.size() >= kMaxConsoleLines)
        sv.console_lines.erase(sv.console_lines.begin(), sv.console_lines.begin() + kMaxConsoleLines / 2);
    sv.console_lines.emplace_back(text);
}

// While `pending_error` is set, sv_run_global_function runs no more game code, so later errors
// can't replace the first. The text is printed before `err` is moved away.
void Host_Error(Server& sv, zvm::VmError err) {
    if (sv.level.pending_error) return;
    sv_print(sv, fmt::format("Host_Error: {}\n", zvm::vm_error_fmt(err)));
    sv.level.pending_error = std::move(err);
}

void sv_cmd_execute(Server& sv, std::string_view line, zcore::CmdOrigin origin) {
    zcore::CmdArgs args = zcore::cmd_tokenize(line, origin);
    if (args.argv.empty()) return;
    // Commands and aliases are looked up by the lowered name, cvars further down by the name as
    // typed.
    std::string key = zcore::ascii_lower(args.argv[0]);
    if (auto it = sv.commands.by_key.find(key); it != sv.commands.by_key.end()) {
        it->second.fn(sv, args);
        return;
    }
    // A client may run commands only: its lines never expand an alias or read or set a cvar.
    if (sv.command_source.from_client) {
        sv_print(sv, fmt::format("Unknown command \"{}\"\n", args.argv[0]));
        return;
    }
    if (const zcore::AliasEntry* alias = zcore::alias_find(sv.aliases, key)) {
        // Expansion only queues the alias's text; its commands run when sv_cbuf_run fetches them.
        // On failure the whole buffer is replaced, so lines queued before the alias are lost as
        // well.
        if (!zcore::alias_expand(sv.command_buffer, *alias, origin)) {
            sv_print(sv, "Server command buffer: aliases keep expanding; the rest is dropped\n");
            sv.command_buffer = zcore::CommandBuffer{};
        }
        return;
    }
    auto index = zcore::cvar_find(sv.cvars, args.argv[0]);
    if (!index) {
        sv_print(sv, fmt::format("Unknown command \"{}\"\n", args.argv[0]));
        return;
    }
    const zcore::Cvar& cvar = sv.cvars.cvars[*index];
    if (args.argv.size() == 1) {
        sv_print(sv, fmt::format("\"{}\" is \"{}\"\n", cvar.name, cvar.text));
        return;
    }
    // Both refusals come after the name-only form above, so protected cvars can still be shown.
    if (cvar.flags & zcore::CVAR_READONLY) {
        sv_print(sv, fmt::format("{} is read-only\n", args.argv[0]));
        return;
    }
    if (user_only_refused(sv, args.argv[0], origin)) return;
    zcore::cvar_set_index(sv.cvars, *index, args.argv[1]);
}

bool sv_is_command(const Server& sv, std::string_view name) {
    return sv.commands.by_key.contains(zcore::ascii_lower(name));
}

// Matches without regard to case but returns commands in their registered spelling. The sort
// merges the two sources; a name that is both a command and an alias appears twice.
std::vector<std::string> sv_cmd_complete(const Server& sv, std::string_view prefix) {
    std::string p = zcore::ascii_lower(prefix);
    std::vector<std::string> out;
    for (const auto& [key, entry] : sv.commands.by_key)
        if (key.starts_with(p)) out.push_back(entry.name);
    for (auto& name : zcore::alias_names_matching(sv.aliases, p)) out.push_back(std::move(name));
    std::sort(out.begin(), out.end());
    return out;
}

void sv_cbuf_run(Server& sv) {
    // The loop below clears the flag for a wait it ran itself, so one found here was raised
    // outside the loop and costs this whole step.
    if (sv.wait_flag) {
        sv.wait_flag = false;
        return;
    }
    for (size_t run = 0;; ++run) {
        // Tested before the next fetch, so at most kMaxCommandsPerStep commands run in one call.
        if (run == kMaxCommandsPerStep) {
            sv_print(sv,
                     fmt::format("Server command buffer ran {} commands in one frame (an alias loop?); the "
                                 "rest is dropped\n",
                                 kMaxCommandsPerStep));
            sv.command_buffer = zcore::CommandBuffer{};
            return;
        }
        auto cmd = zcore::cbuf_next_command(sv.command_buffer);
        if (!cmd) return;
        sv_cmd_execute(sv, cmd->text, cmd->origin);
        // A wait ends this step only; the lines behind it stay in the buffer for the next call.
        if (sv.wait_flag) {
            sv.wait_flag = false;
            return;
        }
    }
}

void sv_cmd_wait(Server& sv, const zcore::CmdArgs&) {
    sv.wait_flag = true;
}

void sv_cmd_echo(Server& sv, const zcore::CmdArgs& args) {
    sv_print(sv, join_from(args.argv, 1) + "\n");
}

// With no name it lists all aliases, with a name alone it shows that one and stays silent if there
// is none, and with more words it defines.
void sv_cmd_alias(Server& sv, const zcore::CmdArgs& args) {
    if (args.argv.size() < 2) {
        for (const std::string& l : zcore::alias_listing(sv.aliases)) sv_print(sv, l);
        return;
    }
    if (args.argv.size() == 2) {
        if (const zcore::AliasEntry* alias = zcore::alias_find(sv.aliases, args.argv[1]))
            sv_print(sv, args.argv[1] + " : " + alias->text);
        return;
    }
    zcore::alias_define(sv.aliases, args);
}

void sv_cmd_unalias(Server& sv, const zcore::CmdArgs& args) {
    if (args.argv.size() < 2) return;
    zcore::alias_remove(sv.aliases, args.argv[1]);
}

void sv_cmd_set(Server& sv, const zcore::CmdArgs& args) {
    set_or_create(sv, args, 0);
}

void sv_cmd_seta(Server& sv, const zcore::CmdArgs& args) {
    set_or_create(sv, args, zcore::CVAR_ARCHIVE);
}

void sv_cmd_toggle(Server& sv, const zcore::CmdArgs& args) {
    const std::vector<std::string>& argv = args.argv;
    auto index = zcore::cvar_find(sv.cvars, argv.size() > 1 ? std::string_view(argv[1]) : std::string_view{});
    if (!index || user_only_refused(sv, argv[1], args.origin)) return;
    // Any value other than 0 counts as on, so a cvar at 0.5 goes to 0, not 1.
    bool off = sv.cvars.cvars[*index].value == 0.0f;
    zcore::cvar_set_index(sv.cvars, *index, off ? "1" : "0");
}

} // namespace zserver
