/*
 * Pairs a fixed list of command names with handlers and implements the console's basic commands.
 * Registration fills a table keyed by lower-cased name, so a lookup must lower its name first, and
 * the entry keeps the spelling it was registered with for display. Handlers share the ConsoleHost:
 * they print to its console, edit its aliases and cvars, or leave a flag or a queued entry in it,
 * as wait, quit and delay do, and return at once. The origin in the arguments is handed on
 * wherever text is stored or a cvar is about to be written.
 */
#include "zui/commands.h"

#include "zcore/ascii.h"
#include "zcore/cvar.h"
#include "zcore/lang.h"
#include "zui/exec.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace zui {
namespace {

// The order here is the registration order that host_command_names and host_command_stand_ins
// report. The array size must equal the number of names: one too many does not compile, while one
// too few leaves an empty view at the end, which would be registered as a command with an empty
// name.
constexpr std::array<std::string_view, 224> kHostCommandNames{
    "wait",
    "echo",
    "alias",
    "unalias",
    "set",
    "seta",
    "toggle",
    "+forward",
    "-forward",
    "+back",
    "-back",
    "+moveleft",
    "-moveleft",
    "+moveright",
    "-moveright",
    "+moveup",
    "-moveup",
    "+movedown",
    "-movedown",
    "+left",
    "-left",
    "+right",
    "-right",
    "+lookup",
    "-lookup",
    "+lookdown",
    "-lookdown",
    "+strafe",
    "-strafe",
    "+jump",
    "-jump",
    "+mlook",
    "-mlook",
    "+klook",
    "-klook",
    "+use",
    "-use",
    "+gyroaction",
    "-gyroaction",
    "+weaponwheel",
    "-weaponwheel",
    "+lockon",
    "-lockon",
    "+attack2",
    "-attack2",
    "+equipwheel",
    "-equipwheel",
    "+bullettime",
    "-bullettime",
    "+dodge",
    "-dodge",
    "+attack",
    "-attack",
    "+speed",
    "-speed",
    "impulse",
    "weapon_slot",
    "bind",
    "unbind",
    "unbindall",
    "bindlist",
    "exec",
    "hitfeedback_preview",
    "hitmarker_test",
    "stuffcmds",
    "_paddefaults_merge",
    "_resetbinds",
    "cvarlist",
    "cmdlist",
    "quit",
    "r_visibility",
    "r_testlight",
    "r_partinfo",
    "screenshot",
    "toggleconsole",
    "togglemenu",
    "menu_main",
    "menu_keys",
    "menu_text",
    "menu_help",
    "help",
    "menu_singleplayer",
    "menu_newgame",
    "menu_quit",
    "menu_hudedit",
    "hud_preset_save",
    "hud_preset_load",
    "hud_preset_delete",
    "hud_preset_list",
    "automap",
    "menu_options",
    "clear",
    "con_type",
    "bash",
    "sh",
    "bf",
    "vaultrix_list",
    "vaultrix_install",
    "sky",
    "skywind",
    "skywind_load",
    "skywind_save",
    "skywind_lookdir",
    "skywind_rotate",
    "hudstyle",
    "play",
    "playvol",
    "stopsound",
    "mapname",
    "maps",
    "path",
    "find",
    "apropos",
    "entities",
    "edict",
    "edicts",
    "edictcount",
    "pointfile",
    "v_cshift",
    "sizeup",
    "sizedown",
    "togglezoom",
    "+zoom",
    "-zoom",
    "messagemode",
    "messagemode2",
    "cd",
    "freecam",
    "+showscores",
    "-showscores",
    "startdemos",
    "demos",
    "record",
    "record_toggle",
    "demo_convert",
    "stop",
    "timedemo",
    "stopdemo",
    "playdemo",
    "_playdemo_loop",
    "demo_seek",
    "demo_speed",
    "demo_pause",
    "demo_mark_in",
    "demo_mark_out",
    "demo_mark_clear",
    "demo_pov",
    "track",
    "menu_demos",
    "_scandemos",
    "_demo_keep_file",
    "_demo_rename",
    "_demo_delete",
    "demo_keep",
    "capture",
    "capture_start",
    "capture_stop",
    "demo_export",
    "menu_export",
    "_export_go",
    "_export_cancel",
    "scr_autoscale",
    "cfg_unbindall",
    "fog",
    "impact_test",
    "blood_test",
    "pxf_spawn",
    "splitcmd",
    "splittoy",
    "splitbtn",
    "prof_start",
    "prof_stop",
    "toy",
    "name",
    "color",
    "vid_apply",
    "vid_restart",
    "_vid_menu",
    "force_centerview",
    "centerview",
    "menu_load",
    "menu_autosaves",
    "menu_save",
    "_scansaves",
    "menu_dirbrowser",
    "_apply_user_data_dir",
    "_deletesave",
    "save",
    "load",
    "pause",
    "disconnect",
    "connect",
    "cmd",
    "zwconnect",
    "reconnect",
    "menu_multiplayer",
    "slist",
    "slist_internet",
    "server_fav",
    "_netmaps",
    "port",
    "music",
    "music_track",
    "soundtrack",
    "music_stop",
    "delay",
    "version",
    "_death_choice",
    "_mods",
    "_modmaps",
    "_vaultrix",
    "menu_vaultrix",
    "menu_mods",
    "menu_levels",
    "game",
    "bugreport",
    "goggles",
    "equip",
    "r_shader_list",
    "r_shader_reload",
    "r_shader_param",
    "r_shader_param_reset",
    "graphics_preset",
    "menu_preset",
};

// Joins the tokens with single spaces and does not put quotes back, so echo a "b c" yields a b c.
// A start index past the last token gives an empty string.
std::string join_args(const CommandArgs& args, std::size_t from) {
    std::string out;
    for (std::size_t i = from; i < args.argv.size(); ++i) {
        if (i > from) out.push_back(' ');
        out += args.argv[i];
    }
    return out;
}

// A missing argument reads as an empty view instead of an access past the end. The view points
// into args and must not outlive it.
std::string_view arg(const CommandArgs& args, std::size_t i) {
    return i < args.argv.size() ? std::string_view(args.argv[i]) : std::string_view();
}

// Shared body of set and seta, which differ in the flags they pass. Just the first word after the
// name is stored: set x 1 2 writes 1, so a value with blanks has to arrive quoted as one token.
void set_common(ConsoleHost& host, const CommandArgs& args, uint32_t flags) {
    if (args.argv.size() < 3) {
        console_print(host.console, "set <cvar> <value>\n");
        return;
    }
    // The refusal test must come before the write, because the call below creates a cvar that does
    // not exist yet.
    if (cvar_write_refused(host, args.argv[1], args.origin)) return;
    // A name no cvar could be written back under is refused, and the user is told why.
    auto set = zcore::cvar_set_or_create_checked(host.cvars, args.argv[1], args.argv[2], flags);
    if (!set) console_print(host.console, set.error() + "\n");
}

} // namespace

// Two names that differ just in capitals share one key, so a later insert replaces both the
// handler and the displayed spelling of the earlier one.
void cmd_table_insert(CommandTable& table, std::string_view name, CommandFn handler) {
    auto& entry = table[zcore::ascii_lower(name)];
    entry.name = std::string(name);
    entry.handler = handler;
}

const AliasEntry* alias_find(const CommandRegistry& reg, std::string_view name) {
    return zcore::alias_find(reg.aliases, name);
}

// Matches by prefix without regard to capitals; an empty filter matches every command. The command
// table is a hash map with no useful order, hence the sort at the end, which is by byte and puts
// capitals before small letters. A name that is both a command and an alias is listed twice.
std::vector<std::string> cmd_names_matching(const CommandRegistry& reg, std::string_view filter) {
    std::string f = zcore::ascii_lower(filter);
    std::vector<std::string> out;
    for (const auto& [key, entry] : reg.commands)
        if (key.starts_with(f)) out.push_back(entry.name);
    for (auto& name : zcore::alias_names_matching(reg.aliases, f)) out.push_back(std::move(name));
    std::sort(out.begin(), out.end());
    return out;
}

std::span<const std::string_view> host_command_names() {
    return kHostCommandNames;
}

void host_commands_register(CommandRegistry& reg, std::span<const CommandBinding> bindings) {
    static constexpr std::array<CommandBinding, 11> own{{
        {"wait", cmd_wait},
        {"echo", cmd_echo},
        {"alias", cmd_alias},
        {"unalias", cmd_unalias},
        {"set", cmd_set},
        {"seta", cmd_seta},
        {"toggle", cmd_toggle},
        {"quit", cmd_quit},
        {"delay", cmd_delay},
        {"bash", cmd_bash},
        {"sh", cmd_bash},
    }};
    // Compares spelling exactly, capitals included, and takes the first match when a name is bound
    // twice.
    auto find = [](std::span<const CommandBinding> list, std::string_view name) -> CommandFn {
        for (const auto& b : list)
            if (b.name == name) return b.handler;
        return nullptr;
    };
    for (std::string_view name : kHostCommandNames) {
        // Supplied bindings are tried first, so one for "quit" takes the place of cmd_quit. A
        // binding with a null handler counts as none and falls through to the next choice.
        CommandFn fn = find(bindings, name);
        if (!fn) fn = find(own, name);
        cmd_table_insert(reg.commands, name, fn ? fn : cmd_not_available);
    }
}

// Judges by the handler now in the table, so a command drops out of this result as soon as a real
// handler is inserted under its name.
std::vector<std::string> host_command_stand_ins(const CommandRegistry& reg) {
    std::vector<std::string> out;
    for (std::string_view name : kHostCommandNames) {
        auto it = reg.commands.find(zcore::ascii_lower(name));
        if (it != reg.commands.end() && it->second.handler == cmd_not_available)
            out.push_back(it->second.name);
    }
    return out;
}

void cmd_not_available(ConsoleHost& host, const CommandArgs& args) {
    // The name as registered, whatever capitals the line used.
    std::string name = args.argv.empty() ? std::string() : args.argv[0];
    if (auto it = host.commands.commands.find(zcore::ascii_lower(name)); it != host.commands.commands.end())
        name = it->second.name;
    // The template is translated before the name is filled in, so the text looked up is the same
    // for every command. A translation has to keep the {} placeholder for the name to appear.
    constexpr std::string_view tmpl = "{} is not available yet\n";
    std::string text = zcore::lang_console_translate() ? zcore::lang_translate(zcore::lang_current(), tmpl)
                                                       : std::string(tmpl);
    console_print(host.console, zcore::lang_format(text, {name}));
}

// Does not block. It raises one of two flags, depending on whether command_player is set, so a
// wait from a split player leaves the host's own wait flag alone.
void cmd_wait(ConsoleHost& host, const CommandArgs&) {
    if (host.command_player)
        host.split_wait_pending = true;
    else
        host.wait_pending = true;
}

// Starts at index 1 to skip the command name itself; a bare echo prints an empty line.
void cmd_echo(ConsoleHost& host, const CommandArgs& args) {
    console_print(host.console, join_args(args, 1) + "\n");
}

// The argument count picks the action: the name alone lists the aliases, one argument shows that
// alias, and more define it. Asking for an unknown alias prints nothing.
void cmd_alias(ConsoleHost& host, const CommandArgs& args) {
    if (args.argv.size() < 2) {
        for (const auto& line : zcore::alias_listing(host.commands.aliases))
            console_print(host.console, line);
        return;
    }
    if (args.argv.size() == 2) {
        if (const AliasEntry* a = alias_find(host.commands, args.argv[1]))
            console_print(host.console, fmt::format("{} : {}", args.argv[1], a->text));
        return;
    }
    // Passes the whole argument object instead of joined text, so the origin reaches the alias
    // table along with the definition.
    zcore::alias_define(host.commands.aliases, args);
}

void cmd_unalias(ConsoleHost& host, const CommandArgs& args) {
    zcore::alias_remove(host.commands.aliases, arg(args, 1));
}

void cmd_set(ConsoleHost& host, const CommandArgs& args) {
    set_common(host, args, 0);
}

void cmd_seta(ConsoleHost& host, const CommandArgs& args) {
    set_common(host, args, zcore::CVAR_ARCHIVE);
}

void cmd_toggle(ConsoleHost& host, const CommandArgs& args) {
    auto index = zcore::cvar_find(host.cvars, arg(args, 1));
    // An unknown name ends here silently: unlike set, toggle does not create a cvar.
    if (!index || cvar_write_refused(host, args.argv[1], args.origin)) return;
    float v = host.cvars.cvars[*index].value;
    // Anything but zero counts as on, NaN included: 0.5 and -1 both become 0, and 0 becomes 1.
    zcore::cvar_set_index(host.cvars, *index, (v != 0 || std::isnan(v)) ? "0" : "1");
}

// Raises a flag and returns normally; nothing is shut down inside the handler.
void cmd_quit(ConsoleHost& host, const CommandArgs&) {
    host.quit_requested = true;
}

// Rebuilds a command line from the tokens after the delay and queues it with an absolute due time.
void cmd_delay(ConsoleHost& host, const CommandArgs& args) {
    if (args.argv.size() < 3) {
        console_print(host.console, "delay <seconds> <command...> : run a command later\n");
        return;
    }
    std::string text;
    for (std::size_t i = 2; i < args.argv.size(); ++i) {
        if (i > 2) text.push_back(' ');
        const std::string& a = args.argv[i];
        // The tokenizer has removed the quotes, so an argument with a space gets them back;
        // otherwise echo "a b" would later run with two arguments instead of one.
        if (a.find(' ') != std::string::npos)
            text += fmt::format("\"{}\"", a);
        else
            text += a;
    }
    // A full queue refuses the new command and keeps those already waiting.
    if (host.delayed_commands.size() >= kMaxDelayedCommands) {
        console_print(host.console, "delay: too many delayed commands\n");
        return;
    }
    // The origin is stored with the text, so the command still carries its source when its time
    // comes.
    host.delayed_commands.push_back({host.host_time + delay_seconds(args.argv[1]), text, args.origin});
}

void cmd_bash(ConsoleHost& host, const CommandArgs& args) {
    if (args.argv.size() < 2) {
        console_print(host.console, fmt::format("\x1b[1;31mbash: {}\x1b[0m\n",
                                                "interactive PTY is only supported on Unix"));
        return;
    }
    // With -c and a command after it, the remaining tokens are joined without their quotes: bash
    // -c "ls -l" runs ls -l. Otherwise args.args is used as it stands.
    std::string command = args.argv.size() >= 3 && args.argv[1] == "-c" ? join_args(args, 2) : args.args;
    host_shell_spawn(host, command, std::nullopt);
}

} // namespace zui
