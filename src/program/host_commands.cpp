#include "src/host/atomic_file.h"
#include "src/host/config_files.h"
#include "src/host/path_text.h"
#include "src/host/user_dir.h"
#include "src/program/archive_commands.h"
#include "src/program/blood_commands.h"
#include "src/program/browser_page.h"
#include "src/program/bugreport_commands.h"
#include "src/program/capture.h"
#include "src/program/capture_commands.h"
#include "src/program/connect.h"
#include "src/program/debug_commands.h"
#include "src/program/demo_play.h"
#include "src/program/demos_page.h"
#include "src/program/dispatch.h"
#include "src/program/frame_host.h"
#include "src/program/help_page.h"
#include "src/program/host_init.h"
#include "src/program/hud_menu_commands.h"
#include "src/program/info_commands.h"
#include "src/program/key_commands.h"
#include "src/program/menu_commands.h"
#include "src/program/mods_commands.h"
#include "src/program/music_commands.h"
#include "src/program/paths.h"
#include "src/program/player_commands.h"
#include "src/program/profile.h"
#include "src/program/save_commands.h"
#include "src/program/save_pages.h"
#include "src/program/services.h"
#include "src/program/sky.h"
#include "src/program/sky_commands.h"
#include "src/program/video_mode.h"
#include "src/program/view_commands.h"

#include "zcore/ascii.h"
#include "zcore/game_text.h"
#include "zcore/lang.h"
#include "zcore/path.h"
#include "zinput/bindings.h"
#include "zrender/renderer.h"
#include "zrender/timing.h"
#include "zrender/visibility.h"
#include "zserver/local_game.h"
#include "zui/console.h"

#include <fmt/format.h>

#include <algorithm>

namespace zorva::program {

namespace {

std::string file_text(const std::vector<uint8_t>& bytes) {
    return zcore::utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The origin of a found file's text that text of origin `asker` runs.
zcore::CmdOrigin file_run_origin(const Host& host, std::string_view name, zcore::CmdOrigin asker) {
    auto hit = zcore::fs_find(zserver::sv_search_path(*host.server).entries, name);
    return zcore::cmd_exec_origin(asker, exec_origin(host, hit ? hit->entry : nullptr));
}

// The one place both exec's paths queue a file: the file's text, from where it lives and who asked.
void queue_file(Host& host, std::string_view name, const std::vector<uint8_t>& bytes,
                zcore::CmdOrigin asker) {
    zcore::cbuf_insert_front(host.command_buffer, file_text(bytes), file_run_origin(host, name, asker));
}

void cmd_exec(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    if (args.argv.size() != 2) {
        zui::console_print(host.console, "exec <filename> : execute a script file\n");
        return;
    }
    const std::string& name = args.argv[1];
    const bool config = zcore::ascii_iequals(name, "config.cfg");
    if (config) {
        const auto& game_dirs = zserver::sv_search_path(*host.server).game_dirs;
        auto user_dir = host::user_dir(host::user_dir_overrides(), host::process_env());
        if (auto inherited = host::config_cfg_find(user_dir, game_dirs)) {
            // The inherited file lies in the user's own folder of the game it comes from.
            const auto origin = zcore::cmd_exec_origin(args.origin, zcore::CmdOrigin::user_config);
            zcore::cbuf_insert_front(host.command_buffer, "_paddefaults_merge", origin);
            zcore::cbuf_insert_front(host.command_buffer, inherited->text, origin);
            zui::console_print(host.console,
                               zcore::tr("execing config.cfg (inherited from {})\n", {inherited->game_dir}));
            auto provider = zcore::fs_file_game_dir(zserver::sv_search_path(*host.server), name);
            bool current =
                provider && zcore::ascii_iequals(provider->game_dir, host::current_game_folder(game_dirs));
            if (current) {
                if (auto bytes = zcore::fs_load_file(zserver::sv_search_path(*host.server), name)) {
                    queue_file(host, name, *bytes, args.origin);
                    zui::console_print(host.console, zcore::tr("execing config.cfg (mod defaults)\n", {}));
                }
            }
            return;
        }
    }
    const bool defaults = zcore::ascii_iequals(name, "default.cfg");
    auto bytes = zcore::fs_load_file(zserver::sv_search_path(*host.server), name);
    if (!bytes && defaults) {
        // A game without a default.cfg starts from the program's own; it is the program's text, as
        // trusted as whoever asked for it.
        auto origin = default_layout_origin(host, nullptr, args.origin);
        zcore::cbuf_insert_front(host.command_buffer, kBuiltinPadBindings, origin);
        zcore::cbuf_insert_front(host.command_buffer, kBuiltinDefaultCfg, origin);
        zui::console_print(host.console, zcore::tr("execing default.cfg (built-in)\n", {}));
        return;
    }
    if (!bytes) {
        zui::console_print(host.console, zcore::tr("couldn't exec {}\n", {name}));
        return;
    }
    if (defaults) {
        auto hit = zcore::fs_find(zserver::sv_search_path(*host.server).entries, name);
        const auto origin = default_layout_origin(host, hit ? hit->entry : nullptr, args.origin);
        zcore::cbuf_insert_front(host.command_buffer, kBuiltinPadBindings, origin);
        zcore::cbuf_insert_front(host.command_buffer, file_text(*bytes), origin);
        zui::console_print(host.console, zcore::tr("execing {}\n", {name}));
        return;
    }
    if (config)
        zcore::cbuf_insert_front(host.command_buffer, "_paddefaults_merge",
                                 file_run_origin(host, name, args.origin));
    queue_file(host, name, *bytes, args.origin);
    zui::console_print(host.console, zcore::tr("execing {}\n", {name}));
}

void cmd_stuffcmds(zui::ConsoleHost& h, const zui::CommandArgs&) {
    stuff_cmdline_commands(host_of(h));
}

void cmd_screenshot(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    // Every name stays in the game's user-data folder, and text from a server, a demo, the game
    // program or a mod may only add a new picture there; the rule lives with the request.
    auto request = screenshot_request(
        args.argv.size() >= 2 ? std::string_view(args.argv[1]) : std::string_view(), args.origin);
    if (!request) {
        zui::console_print(host.console, zcore::tr("screenshot: {}\n", {request.error()}));
        return;
    }
    host.screenshot_request = std::move(*request);
}

// The renderer's GPU timing goes on with the first profile and stays on, its averages cleared.
void cmd_prof_start(zui::ConsoleHost& h, const zui::CommandArgs&) {
    Host& host = host_of(h);
    if (host.renderer) {
        zrender::renderer_request_gpu_timing(*host.renderer);
        // The pass report clears every GPU time sum, so the recording starts from nothing.
        (void)zrender::timing_gpu_pass_report(*host.renderer);
    }
    host.profile.emplace();
}

void cmd_prof_stop(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    if (!host.profile) {
        zui::console_print(host.console, "prof_stop: not recording\n");
        return;
    }
    const FrameProfile profile = std::move(*host.profile);
    host.profile.reset();
    // The pass report last: it clears the sums the other two read.
    ProfileGpuReports gpu;
    if (host.renderer) {
        gpu.views = zrender::timing_gpu_view_report(*host.renderer);
        gpu.destinations = zrender::timing_gpu_destination_report(*host.renderer);
        gpu.passes = zrender::timing_gpu_pass_report(*host.renderer);
    }
    std::string text = profile_report_json(profile, gpu, std::chrono::steady_clock::now());
    if (args.argv.size() >= 2 && !args.argv[1].empty()) {
        // A named file is written only for the user's own text, whoever runs the command.
        if (!zcore::cmd_origin_may_write(args.origin, "prof_stop")) {
            zui::console_print(host.console,
                               fmt::format("prof_stop: {}: not allowed from this source\n", args.argv[1]));
            return;
        }
        // Relative names from the current directory, held to the rule of every written name.
        auto path = zcore::command_file_path({}, args.argv[1], true);
        auto written = path ? zcore::write_file_mkdirs(*path, host::text_bytes(text))
                            : zcore::Result<void>(std::move(path).take_error());
        if (!written)
            zui::console_print(host.console,
                               fmt::format("prof_stop: {}: {}\n", args.argv[1], written.error()));
        return;
    }
    zui::console_print(host.console, text);
}

// Known names that accept and ignore what they are given, so that old configs that use them are not
// answered with "Unknown command" or sent to a server.
void cmd_accept_and_ignore(zui::ConsoleHost&, const zui::CommandArgs&) {}

// The binding commands work on an input state: the main player's, or for unbind, unbindall and bindlist
// the split player whose keys ran them (a split player takes a copy of the bindings when it joins with
// none of its own).
zinput::KeyHost key_host(Host& host, zinput::InputState& input) {
    return zinput::KeyHost{input, host.cvars, host.command_buffer,
                           [&host](std::string_view t) { zui::console_print(host.console, t); }};
}
zinput::KeyHost key_host(Host& host) {
    return key_host(host, host.input);
}

void cmd_bind(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    auto keys = key_host(host_of(h));
    zinput::cmd_bind(keys, args);
}

void cmd_unbind(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    // A split player's key text empties and lists that player's own bindings.
    Host& host = host_of(h);
    auto keys = key_host(host, command_input(host));
    zinput::cmd_unbind(keys, args);
}

void cmd_unbindall(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    auto keys = key_host(host, command_input(host));
    zinput::cmd_unbindall(keys, args);
}

void cmd_bindlist(zui::ConsoleHost& h, const zui::CommandArgs&) {
    Host& host = host_of(h);
    auto keys = key_host(host, command_input(host));
    zinput::cmd_bindlist(keys);
}

void cmd_play(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    std::span<const std::string> names(args.argv);
    if (names.empty()) return;
    frame_sound_connect(host);
    play_commands_run(host.frame_assembly, host.console, "play", names.subspan(1), false);
}

void cmd_playvol(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    std::span<const std::string> names(args.argv);
    if (names.empty()) return;
    frame_sound_connect(host);
    play_commands_run(host.frame_assembly, host.console, "playvol", names.subspan(1), true);
}

// The renderer's debugging command; an isolated window also shows where the player stands.
void cmd_r_visibility_command(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    std::span<const std::string> words(args.argv);
    if (!words.empty()) words = words.subspan(1);
    if (!host.renderer) {
        zui::console_print(host.console, "No level loaded.\n");
        return;
    }
    zui::console_print(host.console, zrender::cmd_r_visibility(*host.renderer, words));
    const zclient::ClientState& cl = host.client.state;
    if (!words.empty() && words[0] == "isolate" && cl.view_entity > 0 &&
        cl.view_entity < cl.entities.size()) {
        const zcore::Vec3& o = cl.entities[cl.view_entity].origin;
        const zcore::Vec3& a = cl.view_angles;
        zui::console_print(host.console,
                           fmt::format("Client eye {}, angles {}\n",
                                       zrender::visibility_vec_text({o.x, o.y, o.z + cl.view_height}),
                                       zrender::visibility_vec_text({a.x, a.y, a.z})));
    }
}

constexpr zui::CommandBinding kBindings[] = {
    {"bind", cmd_bind},
    {"unbind", cmd_unbind},
    {"unbindall", cmd_unbindall},
    {"bindlist", cmd_bindlist},
    {"exec", cmd_exec},
    {"stuffcmds", cmd_stuffcmds},
    {"screenshot", cmd_screenshot},
    {"prof_start", cmd_prof_start},
    {"prof_stop", cmd_prof_stop},
    {"play", cmd_play},
    {"playvol", cmd_playvol},
    {"scr_autoscale", cmd_accept_and_ignore},
    {"cfg_unbindall", cmd_accept_and_ignore},
    // The client's games (connect.cpp).
    {"connect", cmd_connect_command},
    {"zwconnect", cmd_zwconnect_command},
    {"reconnect", cmd_reconnect_command},
    {"disconnect", cmd_disconnect_command},
    {"cmd", cmd_forward_command},
    {"slist", cmd_slist_command},
    {"slist_internet", cmd_slist_internet_command},
    {"server_fav", cmd_server_fav_command},
    // Video mode and the free camera.
    {"vid_apply", cmd_vid_apply},
    {"vid_restart", cmd_vid_apply},
    {"toggleconsole", cmd_toggleconsole},
    {"r_visibility", cmd_r_visibility_command},
    {"hitfeedback_preview", cmd_hitfeedback_preview},
};

// The help page and the folder browser.
const std::vector<zui::CommandBinding> kPageBindings = [] {
    std::vector<zui::CommandBinding> v;
    for (auto part : {help_page_bindings(), browser_page_bindings()})
        v.insert(v.end(), part.begin(), part.end());
    return v;
}();

} // namespace

std::span<const zui::CommandBinding> host_command_bindings() {
    // One table of every handler the program gives, built once from each area's own list.
    static const std::vector<zui::CommandBinding> all = [] {
        std::vector<zui::CommandBinding> v(std::begin(kBindings), std::end(kBindings));
        v.insert(v.end(), kPageBindings.begin(), kPageBindings.end());
        for (auto part : {key_command_bindings(), info_command_bindings(), save_command_bindings(),
                          player_command_bindings(), view_command_bindings(), menu_command_bindings(),
                          archive_command_bindings(), demo_command_bindings(), save_page_bindings(),
                          mods_command_bindings(), sky_command_bindings(), music_command_bindings(),
                          sky_setting_command_bindings(), bugreport_command_bindings(),
                          debug_command_bindings(), hud_menu_command_bindings(), capture_command_bindings(),
                          export_command_bindings(), demos_page_bindings()})
            v.insert(v.end(), part.begin(), part.end());
        for (const zui::CommandBinding& b : blood_command_bindings()) v.push_back(b);
        return v;
    }();
    return all;
}

zcore::CmdOrigin exec_origin(const Host& host, const zcore::SearchPathEntry* entry) {
    // A file is as trusted as the place it lives in: the user's own folder holds only what the user (or
    // this program for the user) wrote there, and a folder of downloads what a server sent.
    if (entry && entry->downloads) return zcore::CmdOrigin::server;
    const auto* folder = entry ? entry->folder() : nullptr;
    bool own = folder && !host.user_game_folder.empty() && same_path(*folder, host.user_game_folder);
    return own ? zcore::CmdOrigin::user_config : zcore::CmdOrigin::content;
}

zcore::CmdOrigin default_layout_origin(const Host& host, const zcore::SearchPathEntry* entry,
                                       zcore::CmdOrigin asker) {
    const zcore::CmdOrigin origin = entry ? zcore::cmd_exec_origin(asker, exec_origin(host, entry))
                                          : zcore::cmd_origin_weaker(asker, zcore::CmdOrigin::user_config);
    // The base game's layout (and the program's own) is what a player starts from and what config.cfg
    // writes back; a mod's default.cfg is the mod's, and its keys are not saved as the player's.
    const bool base_game = !entry || entry->game_dir_index == 0;
    return origin == zcore::CmdOrigin::content && base_game ? zcore::CmdOrigin::game_defaults : origin;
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
