#include "src/program/sky.h"

#include "src/program/host.h"
#include "src/program/render_port.h"
#include "src/view/frame_sky.h"

#include "zserver/local_game.h"
#include "zui/console.h"

#include <fmt/format.h>

namespace zorva::program {

bool sky_set(Host& host, std::string_view name) {
    view::FrameRenderPort* port = frame_render_port(host);
    auto& fa = host.frame_assembly;
    // The level's record and the frame keep the same sky: the next load starts from the record's.
    auto set = view::sky_set(host.map_assets.installed_sky, fa.sky_wind, port ? port->map_port() : nullptr,
                             zserver::sv_search_path(*host.server), name);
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

} // namespace zorva::program
