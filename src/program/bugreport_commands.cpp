/*
 * Collects what is needed to study a problem into a new folder: the settings, a save, a demo, a
 * JSON description of the state and a screenshot. The command writes the optional files first and
 * notes which of them succeeded, because the JSON lists them and has to come after. A part that
 * can't be made is left out, and the rest of the report still goes ahead. The screenshot is merely
 * requested here, through the host's shared request field.
 */
#include "src/program/bugreport_commands.h"

#include "src/demo/file.h"
#include "src/host/atomic_file.h"
#include "src/host/config_files.h"
#include "src/program/demo_play.h"
#include "src/program/host.h"
#include "src/program/paths.h"
#include "src/program/save_commands.h"

#include "zcore/ascii.h"
#include "zcore/cvar.h"
#include "zcore/fs.h"
#include "zcore/game_text.h"
#include "zcore/lang.h"
#include "zcore/path.h"
#include "zinput/bindings.h"
#include "zserver/local_game.h"
#include "zserver/save_game.h"
#include "zui/console.h"

#include <fmt/format.h>

#include <chrono>

namespace zorva::program {

namespace fs = std::filesystem;

namespace {

// An unknown cvar reads as 0, so the report can be written whatever is registered.
float cvar_number(const Host& host, std::string_view name) {
    const zcore::Cvar* c = zcore::cvar_get(host.cvars, name);
    return c ? c->value : 0.0f;
}

std::array<float, 3> arr(const zcore::Vec3& v) {
    return {v.x, v.y, v.z};
}

// A setting of nothing but white space counts as unset and falls back to the folder inside the
// game's directory.
fs::path report_base(const Host& host) {
    const zcore::Cvar* dir = zcore::cvar_get(host.cvars, "bugreport_dir");
    const std::string_view set = dir ? zcore::trim_unicode_white_space(dir->text) : std::string_view();
    if (!set.empty()) return zcore::path_from_text(set);
    return demo_game_folder(host) / "bugreports";
}

bool write_text(const fs::path& path, std::string_view text) {
    return static_cast<bool>(zcore::write_file_mkdirs(path, host::text_bytes(text)));
}

void cmd_bugreport(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    std::string joined;
    // An unquoted description arrives as several arguments and is joined with single spaces, so
    // typing it without quotes works too.
    for (std::size_t i = 1; i < args.argv.size(); ++i) joined += (i > 1 ? " " : "") + args.argv[i];
    const std::string text(zcore::trim_unicode_white_space(joined));
    if (text.empty()) {
        zui::console_print(
            host.console,
            "bugreport \"description\" : save a report (json, save, config, screenshot) for developers\n");
        return;
    }
    const auto moment = host::utc_moment(host.utc_seconds());
    const zclient::ClientState& cl = host.client.state;
    auto folder =
        host::bugreport_folder_create(report_base(host), host::bugreport_folder_stamp(moment), cl.map_name);
    if (!folder) {
        // The reason names the folder first; the message names it once.
        std::string why = folder.error();
        std::string shown;
        // The cut is at the last ": ", so a reason of "/a/b: denied" is shown as "/a/b" and
        // "denied". Without that separator the folder stays empty and the whole reason is printed.
        if (auto cut = why.rfind(": "); cut != std::string::npos) {
            shown = why.substr(0, cut);
            why = why.substr(cut + 2);
        }
        zui::console_print(host.console, zcore::tr("bugreport: can't create {}: {}\n", {shown, why}));
        return;
    }
    const fs::path& dir = *folder;

    // Bindings and archived settings; password settings never go into a report.
    host::BugReportFiles files;
    // The result of the write is kept, so the JSON names the config only when it is really there.
    files.config =
        write_text(dir / "config.cfg", host::bugreport_config_text(zinput::keys_write_bindings(host.input),
                                                                   zcore::cvar_archive_lines(host.cvars)));

    const zserver::Server& sv = *host.server;
    // A save needs a running local server and a client that has finished signing on. A player on a
    // remote server gets a report without one.
    if (zserver::sv_map_running(sv) && cl.signon == 4) {
        const std::string name = fmt::format("save.{}", host::save_extension(save_kind(host)));
        if (write_text(dir / name, zcore::utf8_to_latin1(zserver::save_game_write(sv)))) files.save = name;
    }

    const zcore::Cvar* autodemo = zcore::cvar_get(host.cvars, "cl_autodemo");
    if (autodemo && autodemo->value != 0) {
        const fs::path target = dir / "demo.dem";
        auto& recording = host.client.receive.autodemo;
        // The cast gives null when nothing is being recorded or the writer is of another type; the
        // last finished automatic demo, if there is one, is copied instead.
        auto* writer = recording ? dynamic_cast<demo::DemoWriter*>(recording->writer.get()) : nullptr;
        if (writer) {
            // A closed copy of the level so far; the recording goes on.
            const auto& a = host.client.state.view_angles;
            files.demo = static_cast<bool>(demo::demo_writer_save_copy(*writer, target, {a.x, a.y, a.z}));
        } else if (host.demo_rec.last_autodemo) {
            std::error_code ec;
            // The error_code overload reports a failed copy through ec and doesn't throw for it,
            // so the report carries on without a demo.
            files.demo = fs::copy_file(*host.demo_rec.last_autodemo, target,
                                       fs::copy_options::overwrite_existing, ec) &&
                         !ec;
        }
    }

    // The screenshot goes into the report's own folder, wherever the user keeps reports.
    files.screenshot = !host.dedicated;
    write_text(dir / "report.json",
               host::bugreport_write(bugreport_state(host), text, host::bugreport_iso_stamp(moment), files));
    if (files.screenshot) {
        // The request carries the report's folder with it, so the picture lands beside the other
        // files when it is taken later.
        host.screenshot_request = ScreenshotRequest{"screenshot.png", false, dir};
        host.bugreport_screenshot = true;
    }
    zui::console_print(host.console, zcore::tr("Bug report written to {}\n", {zcore::path_text(dir)}));
}

constexpr zui::CommandBinding kBugreportBindings[] = {
    {"bugreport", cmd_bugreport},
};

} // namespace

host::BugReportState bugreport_state(const Host& host) {
    const zclient::ClientState& cl = host.client.state;
    const zserver::Server& sv = *host.server;
    const auto& game_dirs = zserver::sv_search_path(sv).game_dirs;
    host::BugReportState s;
    s.map = cl.map_name;
    s.level_name = cl.level_name;
    // The last game directory stands for the running game, and the base directory is used when the
    // list is empty.
    s.game = game_dirs.empty() ? std::string(zcore::kBaseGameDir) : game_dirs.back();
    s.game_dirs = game_dirs;
    s.cmdline = host.args;
    // With no valid view entity, as before a level is entered, the origin keeps its default.
    if (cl.view_entity < cl.entities.size()) s.origin = arr(cl.entities[cl.view_entity].origin);
    s.view_angles = arr(cl.view_angles);
    s.velocity = arr(cl.velocity);
    s.view_height = cl.view_height;
    s.on_ground = cl.on_ground;
    s.in_water = cl.in_water;
    s.paused = cl.paused;
    s.intermission = cl.intermission;
    s.level_time = cl.time;
    // The server time is filled in for a local server only; the client's own time above is there
    // in either case.
    if (zserver::sv_map_running(sv)) s.server_time = zserver::sv_time(sv);
    s.skill = cvar_number(host, "skill");
    s.deathmatch = cvar_number(host, "deathmatch");
    s.coop = cvar_number(host, "coop");
    s.max_clients = static_cast<int64_t>(cl.max_clients);
    s.custom = zserver::sv_custom_game(sv);
    s.demo_playback = cl.demo_playback;
    // Position in the report on the left, client stat index in the table: report slot 1 takes stat
    // 4, slot 2 takes stat 10. The table must have at least as many entries as s.stats, since the
    // loop runs over the latter.
    constexpr std::size_t kStats[] = {0, 4, 10, 3, 6, 7, 8, 9};
    for (std::size_t i = 0; i < s.stats.size(); ++i) s.stats[i] = cl.stats[kStats[i]];
    s.items = cl.items;
    s.monsters = {cl.stats[14], cl.stats[12]};
    s.secrets = {cl.stats[13], cl.stats[11]};
    s.visible_entities = static_cast<int64_t>(cl.visible_entities.size());
    s.fog = cl.fog;
    s.fog_time = cl.fog_time;
    s.sky = host.map_assets.installed_sky;
    // Without a renderer the resolution and device text keep their defaults.
    if (host.renderer) {
        auto [w, hgt] = zrender::renderer_drawable_size(*host.renderer);
        s.resolution = {w, hgt};
        s.gpu = zrender::renderer_device_text(*host.renderer);
    }
    s.headless = host.headless;
    s.console_lines.assign(host.console.classic_lines.begin(), host.console.classic_lines.end());
    // A cvar that isn't registered is left out of the list instead of appearing with an empty
    // value.
    for (std::string_view name : {"fov", "r_enhancedwater", "r_debris", "hud_layout"})
        if (const zcore::Cvar* c = zcore::cvar_get(host.cvars, name)) s.key_cvars.emplace_back(name, c->text);
    return s;
}

std::span<const zui::CommandBinding> bugreport_command_bindings() {
    return kBugreportBindings;
}

} // namespace zorva::program
