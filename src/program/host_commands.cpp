#include "src/host/path_text.h"
#include "src/program/host_init.h"
#include "src/program/paths.h"
#include "src/program/profile.h"

#include "zcore/ascii.h"
#include "zui/console.h"

#include <fmt/format.h>

#include <algorithm>

namespace zorva::program {

namespace {

void cmd_exec(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    if (args.argv.size() != 2) {
        zui::console_print(host.console, "exec <filename> : execute a script file\n");
        return;
    }
    const std::string& name = args.argv[1];
    auto hit = zcore::fs_find(host.server->fs.entries, name);
    auto bytes = zcore::fs_load_file(host.server->fs, name);
    if (!bytes || !hit) {
        zui::console_print(host.console, fmt::format("couldn't exec {}\n", name));
        return;
    }
    std::string text(bytes->begin(), bytes->end());
    zcore::cbuf_insert_front(host.command_buffer, text, exec_origin(host, hit->entry, args.origin));
}

void cmd_stuffcmds(zui::ConsoleHost& h, const zui::CommandArgs&) {
    stuff_cmdline_commands(host_of(h));
}

void cmd_screenshot(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    ScreenshotRequest request;
    if (args.argv.size() >= 2 && !args.argv[1].empty()) {
        if (zcore::cmd_origin_is_user(args.origin)) {
            request.path = args.argv[1];
        } else {
            // Text from a server, a demo or a mod names no place on disk: the name stays in the game's
            // own folder.
            auto path = zui::command_file_path(host.game_user_dir, args.argv[1]);
            if (!path) {
                zui::console_print(host.console, fmt::format("screenshot: {}\n", path.error()));
                return;
            }
            request.path = host::path_text(*path);
        }
    }
    host.screenshot_request = std::move(request);
}

void cmd_prof_start(zui::ConsoleHost& h, const zui::CommandArgs&) {
    host_of(h).profile.emplace();
}

void cmd_prof_stop(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    if (!host.profile) {
        zui::console_print(host.console, "prof_stop: not recording\n");
        return;
    }
    std::string text = profile_report_json(*host.profile);
    host.profile.reset();
    if (args.argv.size() >= 2 && !args.argv[1].empty()) {
        if (!zui::origin_may_write(args.origin)) {
            zui::console_print(host.console,
                               fmt::format("prof_stop: {}: not allowed from this source\n", args.argv[1]));
            return;
        }
        auto written =
            zcore::write_file_mkdirs(host::path_from_text(args.argv[1]),
                                     std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
        if (!written)
            zui::console_print(host.console,
                               fmt::format("prof_stop: {}: {}\n", args.argv[1], written.error()));
        return;
    }
    zui::console_print(host.console, text);
}

void cmd_scr_autoscale(zui::ConsoleHost&, const zui::CommandArgs&) {}

constexpr zui::CommandBinding kBindings[] = {
    {"exec", cmd_exec},
    {"stuffcmds", cmd_stuffcmds},
    {"screenshot", cmd_screenshot},
    {"prof_start", cmd_prof_start},
    {"prof_stop", cmd_prof_stop},
    {"scr_autoscale", cmd_scr_autoscale},
    {"cfg_unbindall", cmd_scr_autoscale},
};

} // namespace

std::span<const zui::CommandBinding> host_command_bindings() {
    return kBindings;
}

zcore::CmdOrigin exec_origin(const Host& host, const zcore::SearchPathEntry* entry, zcore::CmdOrigin by) {
    const auto* folder = entry ? entry->folder() : nullptr;
    bool own = folder && !host.user_game_folder.empty() && same_path(*folder, host.user_game_folder);
    return zcore::cmd_origin_weaker(own ? zcore::CmdOrigin::user_config : zcore::CmdOrigin::content, by);
}

void stuff_cmdline_commands(Host& host) {
    if (host.cmdline_done) return;
    host.cmdline_done = true;
    std::string text;
    bool started = false;
    for (const auto& a : host.args) {
        if (!a.empty() && a[0] == '+') {
            started = true;
            text += '\n';
            text += a.substr(1);
        } else if (!started || (!a.empty() && a[0] == '-')) {
            continue;
        } else {
            if (!text.empty()) text += ' ';
            text += a.find(' ') != std::string::npos ? fmt::format("\"{}\"", a) : a;
        }
    }
    if (started) text += '\n';
    std::size_t lead = text.find_first_not_of(" \t\r\n");
    text = lead == std::string::npos ? std::string() : text.substr(lead);
    zcore::cbuf_insert_front(host.command_buffer, text, zcore::CmdOrigin::command_line);
}

} // namespace zorva::program
