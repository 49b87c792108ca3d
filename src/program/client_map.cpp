#include "src/program/client_map.h"

#include "src/addons/embedded_models.h"
#include "src/addons/zrender_port.h"
#include "src/assets/model_load.h"
#include "src/assets/zrender_port.h"
#include "src/debris/debris.h"
#include "src/program/asset_ports.h"
#include "src/program/cszc_host.h"
#include "src/program/host.h"
#include "src/program/render_port.h"

#include "zcore/cvar.h"
#include "zcore/lang.h"
#include "zserver/local_game.h"
#include "zui/console.h"

#include <fmt/format.h>

#include <chrono>
#include <utility>

namespace zorva::program {

namespace {

bool cvar_on(const zcore::CvarRegistry& cvars, std::string_view name, float fallback) {
    return zcore::cvar_value(cvars, name).value_or(fallback) != 0;
}

// The renderer's port, made here when the level loads before the first frame has drawn.
view::MapRenderPort* map_port(Host& host) {
    view::FrameRenderPort* port = frame_render_port(host);
    return port ? port->map_port() : nullptr;
}

} // namespace

ModelLoadResult MapModelLoader::load(std::string_view name) {
    const auto& by_name = host_.map_assets.models_by_name;
    if (auto it = by_name.find(std::string(name)); it != by_name.end()) return it->second;
    // "@" names are the add-on weapons' models the program carries; a damaged one is reported once,
    // as its failure is cached with the rest.
    if (name.starts_with('@')) {
        addons::ZrenderAddonPort addon_port(host_.renderer);
        auto report = [this](std::string_view text) {
            zui::console_print(host_.console, fmt::format("{}\n", text));
        };
        return addons::addon_model_ensure(name, host_.frame_assembly.model_cache,
                                          zserver::sv_search_path(*host_.server), addon_port, report)
            .value_or(ModelLoadResult{0, 0, view::kModelFailed, 0});
    }
    assets::ZrenderModelPort port(host_.renderer, host_.palette);
    return assets::model_load_by_magic(zserver::sv_search_path(*host_.server), &port, name,
                                       host_.map_assets.replacement_models,
                                       &host_.frame_assembly.model_cache.alias_models);
}

void cl_map_assets_clear(Host& host) {
    // No level: the console's status line and the shell's ZORVA_MAP lose the map name with it.
    host.map_name.clear();
    host.console.shell_map.clear();
    host.map_assets = ClientMapAssets{};
    host.client_world = ClientWorld{};
    host.frame_assembly.model_table.clear();
    host.frame_assembly.model_cache.entries.clear();
    vwep_clear(host);
    host.frame_assembly.model_cache.alias_models.clear();
}

void cl_load_map(Host& host) {
    zclient::ClientState& cl = host.client.state;
    // 1. The death prompt may open again on the new level.
    host.autosave.death_prompt_shown = false;
    const auto started = std::chrono::steady_clock::now();

    // The level's name from now on: the console's status line shows it, and the shell exports it.
    host.map_name = cl.map_name;
    host.console.shell_map = host.map_name;

    assets::ZrenderModelPort model_port(host.renderer, host.palette);
    ProgramMapAssets finder(zserver::sv_search_path(*host.server), &model_port, &host.console);
    view::MapLoadContext ctx{cl,
                             zserver::sv_search_path(*host.server),
                             host.cvars,
                             host.console,
                             map_port(host),
                             host.sound.get(),
                             &finder,
                             {}};
    // 5. The map the local server has just parsed comes over instead of being read and parsed again.
    std::optional<zserver::KeptMap> kept;
    if (cl.model_precache.size() >= 2) kept = zserver::sv_kept_map_take(*host.server, cl.model_precache[1]);
    if (kept) ctx.taken_world = std::move(kept->map);
    ClientMapAssets assets = view::map_assets_load(ctx);
    // Every model the renderer had went with the old world; the frame's by-name cache goes with them.
    host.frame_assembly.model_cache.entries.clear();
    vwep_clear(host);
    host.frame_assembly.model_cache.alias_models.clear();

    // 13-14. The new record; the map's fog only where neither the server nor `fog` set one.
    // The client steps (prediction, sound, automap) walk and trace the same map.
    host.client_world = ClientWorld{assets.world, nullptr, {}};
    host.map_assets = std::move(assets);
    host.point_file_points.clear();
    auto& fa = host.frame_assembly;
    fa.model_table = host.map_assets.model_results;
    fa.sky_wind = host.map_assets.sky_wind;
    if (!fa.model_loader) fa.model_loader = std::make_unique<MapModelLoader>(host);
    if (cl.fog == std::array<float, 4>{} && cl.fog_time == 0) {
        cl.fog = host.map_assets.fog;
        cl.fog_time = 0;
    }

    // The debris of the old level goes with it; the shard model is registered again on the new world.
    debris::debris_reset(host.debris, &cl, false);
    blood::blood_reset(host.blood);

    // 15-16. The view starts over.
    view::view_state_reset(fa.main_view);
    for (auto& vs : fa.split_views) view::view_state_reset(vs);
    fa.client_flags = {};
    fa.split_client_flags.clear();
    // 16. No hit marker of the old level stays.
    host.hit_marker = HitMarkerState{};

    // 17. The client-side program: the old one always ends, also when the new level runs none.
    cszc_level_shutdown(host);
    const auto& cvars = host.cvars;
    if (!cvar_on(cvars, "cl_nocszc", 0) && cvar_on(cvars, "pr_checkextension", 1)) cszc_load(host);

    // 18. Per-map client state, and the level's damage record: known from the start of a level, or from
    // the marker of the save it was loaded from.
    cl.temp_entity_points.clear();
    cl_effects_reset(host.addon_fx);
    // A reloaded map may have changed under its old name: the automap is built again.
    if (kept && kept->reloaded) host.automap_state = AutomapState{};
    const bool from_save = std::exchange(host.level_from_save, false);
    host.level_damage_tracked = host.pending_level_damage.has_value() || !from_save;
    if (host.pending_level_damage == host::LevelDamage::hurt) cl.damage_taken = true;
    host.pending_level_damage.reset();

    // 19.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::string elapsed = fmt::format("{:.2f}", seconds);
    zui::console_print(host.console,
                       zcore::lang_format(zcore::lang_translate(zcore::lang_current(), "loaded {} in {}s\n"),
                                          {host.map_assets.map_name, elapsed}));
}

} // namespace zorva::program
