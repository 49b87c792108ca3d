/*
 * Changes the running level's sky and keeps two copies of its wind in step, the frame's and the
 * level record's. The `sky` command and other callers share sky_set, while `skywind_load` fetches
 * the wind again for the sky name in the record. `r_shader_reload` touches no sky state and only
 * moves a counter.
 */
#include "src/program/sky.h"

#include "src/program/host.h"
#include "src/program/render_port.h"
#include "src/view/frame_sky.h"

#include "zserver/local_game.h"
#include "zui/console.h"

#include <fmt/format.h>

namespace zorva::program {

bool sky_set(Host& host, std::string_view name) {
    // Without a render port a null map port is passed on, and the call is still made.
    view::FrameRenderPort* port = frame_render_port(host);
    auto& fa = host.frame_assembly;
    // The level's record and the frame keep the same sky: the next load starts from the record's.
    auto set = view::sky_set(host.map_assets.installed_sky, fa.sky_wind, port ? port->map_port() : nullptr,
                             zserver::sv_search_path(*host.server), name);
    // Copied before the error check, so the record and the frame hold the same wind after a
    // failure too.
    host.map_assets.sky_wind = fa.sky_wind;
    if (!set) {
        zui::console_print(host.console, fmt::format("sky: {}\n", set.error()));
        return false;
    }
    return *set;
}

view::SkyWind sky_wind_load(Host& host, std::string_view name) {
    return view::sky_wind_load(zserver::sv_search_path(*host.server), name);
}

namespace {

void print(Host& host, std::string_view text) {
    zui::console_print(host.console, text);
}

void cmd_sky(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    if (args.argv.size() <= 1) {
        print(host, fmt::format("\"sky\" is \"{}\"\n", host.map_assets.installed_sky));
    } else if (args.argv.size() == 2) {
        const std::string& name = args.argv[1];
        // The result is dropped: success is judged below by whether installed_sky holds a name
        // afterwards.
        sky_set(host, name);
        // An empty name clears the sky without a word.
        if (!name.empty() && host.map_assets.installed_sky.empty())
            print(host, fmt::format("Couldn't load gfx/env/{}\n", name));
    } else {
        print(host, "usage: sky <skyname>\n");
    }
}

void cmd_skywind_load(zui::ConsoleHost& h, const zui::CommandArgs&) {
    Host& host = host_of(h);
    const std::string& name = host.map_assets.installed_sky;
    if (name.empty()) {
        print(host, "No skybox loaded\n");
        return;
    }
    // This replaces a wind set by hand since the sky was loaded.
    host.frame_assembly.sky_wind = sky_wind_load(host, name);
    host.map_assets.sky_wind = host.frame_assembly.sky_wind;
}

// The frame reloads the preset when the counter moves, even under the same name.
void cmd_r_shader_reload(zui::ConsoleHost& h, const zui::CommandArgs&) {
    ++host_of(h).frame_assembly.shader_presets.reload_count;
}

constexpr zui::CommandBinding kBindings[] = {
    {"sky", cmd_sky},
    {"skywind_load", cmd_skywind_load},
    {"r_shader_reload", cmd_r_shader_reload},
};

} // namespace

std::span<const zui::CommandBinding> sky_command_bindings() {
    return kBindings;
}

} // namespace zorva::program
