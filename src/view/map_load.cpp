#include "src/view/map_load.h"
#include "src/view/frame_sky.h"

#include "zcore/cvar.h"
#include "zformats/entity_text.h"
#include "zframe/render_text.h"

#include <fmt/format.h>

#include <utility>

namespace zorva::view {

namespace {

void print(MapLoadContext& ctx, std::string_view text) {
    zui::console_print(ctx.console, text);
}

bool ends_with_bsp(std::string_view name) {
    return name.size() >= 4 && name.substr(name.size() - 4) == ".bsp";
}

bool cvar_on(const zcore::CvarRegistry& cvars, std::string_view name, float fallback) {
    return zcore::cvar_value(cvars, name).value_or(fallback) != 0;
}

std::optional<std::vector<uint8_t>> file_bytes(const zcore::SearchPath& fs, std::string_view name) {
    auto bytes = zcore::fs_load_file(fs, name);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

// The map file a precache name holds, or nothing; a file that does not parse is reported.
std::optional<zformats::BspFile> map_read(MapLoadContext& ctx, const zcore::SearchPath& fs,
                                          std::string_view name) {
    auto bytes = file_bytes(fs, name);
    if (!bytes) return std::nullopt;
    auto map = zformats::bsp_read(*bytes);
    if (!map) {
        print(ctx, fmt::format("{}: {}\n", name, map.error()));
        return std::nullopt;
    }
    return std::move(*map);
}

// A map file and what goes with it into the renderer's world load; the spans point into the members.
struct MapSource {
    std::string name;
    zformats::BspFile map;
    MapLighting lighting;
    std::vector<zframe::ExternalTexture> replacements;

    MapWorldSource source() const {
        MapWorldSource s;
        s.map = &map;
        s.replacements = replacements;
        if (lighting.rgb) s.rgb = std::span<const uint8_t>(*lighting.rgb);
        if (lighting.e5bgr9) s.e5bgr9 = std::span<const uint32_t>(*lighting.e5bgr9);
        if (lighting.directions) s.direction = std::span<const uint8_t>(*lighting.directions);
        return s;
    }
};

std::optional<float> liquid_alpha(const zformats::EntityKeys& world, const std::string& key) {
    auto v = zformats::entity_get(world, key);
    if (!v) v = zformats::entity_get(world, "_" + key);
    if (!v) return std::nullopt;
    return zcore::cvar_parse_value(*v);
}

void worldspawn_settings_read(ClientMapAssets& assets, const zformats::BspFile& world) {
    auto lump = zformats::entities_parse(std::string_view(world.entities));
    if (!lump || lump->entities.empty()) return;
    const zformats::EntityKeys& ws = lump->entities.front();
    if (auto fog = zformats::entity_get(ws, "fog")) assets.fog = zframe::fog_parse(*fog);
    assets.liquid_alphas.water = liquid_alpha(ws, "wateralpha");
    assets.liquid_alphas.lava = liquid_alpha(ws, "lavaalpha");
    assets.liquid_alphas.slime = liquid_alpha(ws, "slimealpha");
    assets.liquid_alphas.tele = liquid_alpha(ws, "telealpha");
    if (auto sky = zformats::entity_get(ws, "sky"))
        assets.worldspawn_sky = *sky;
    else if (auto name = zformats::entity_get(ws, "skyname"))
        assets.worldspawn_sky = *name;
}

// Installs the named sky box (none for an empty name or one whose faces are missing), keeps what was
// installed and reads its wind.
void map_sky_set(MapLoadContext& ctx, ClientMapAssets& assets, const std::string& name) {
    auto set = sky_set(assets.installed_sky, assets.sky_wind, ctx.renderer, ctx.fs, name);
    if (!set) print(ctx, fmt::format("sky: {}\n", set.error()));
}

} // namespace

// The view state the new level starts with: the `v_cshift` colour stays, the lists keep their storage.
void view_state_reset(ViewState& vs) {
    ViewState fresh;
    fresh.custom_shift = vs.custom_shift;
    fresh.entity_lerps = std::move(vs.entity_lerps);
    fresh.static_lerps = std::move(vs.static_lerps);
    fresh.model_suppressed = std::move(vs.model_suppressed);
    fresh.entity_lerps.clear();
    fresh.static_lerps.clear();
    fresh.model_suppressed.clear();
    vs = std::move(fresh);
}

ClientMapAssets map_assets_load(MapLoadContext& ctx) {
    zclient::ClientState& cl = ctx.client;
    const zcore::SearchPath& fs = ctx.fs;
    const auto& cvars = ctx.cvars;
    const bool renderer = ctx.renderer && ctx.renderer->available();

    // 1-2. A new level: the old level's sounds stop. (The host clears the death prompt's flag itself.)
    if (ctx.sound) {
        zsound::mixer_send(*ctx.sound, zsound::ChannelOp{zsound::StopAll{}});
        zsound::mixer_send(*ctx.sound, zsound::ChannelOp{zsound::ClearStatics{}});
    }
    const bool coloured = cvar_on(cvars, "r_coloredlight", 1);
    const bool replacements = cvar_on(cvars, "r_enhancedmodels", 1);

    ClientMapAssets assets;
    assets.map_name = cl.map_name;
    assets.replacement_models = replacements;
    const auto& precache = cl.model_precache;

    // 5. The world map: the one the local server handed over, else the file.
    const std::string world_name = precache.size() >= 2 ? precache[1] : std::string();
    std::optional<zformats::BspFile> world =
        ctx.taken_world ? std::move(ctx.taken_world) : map_read(ctx, fs, world_name);
    ctx.taken_world.reset();

    // 6. Map files named as models, each read once; files that only carry a map's extension but hold a
    // model are left to the model load.
    std::vector<MapSource> externals;
    for (std::size_t i = 2; i < precache.size(); ++i) {
        const std::string& name = precache[i];
        if (name.empty() || name[0] == '*' || !ends_with_bsp(name)) continue;
        auto bytes = file_bytes(fs, name);
        if (!bytes) continue;
        if (ctx.assets && ctx.assets->is_model_file(*bytes)) continue;
        auto map = zformats::bsp_read(*bytes);
        if (!map) {
            print(ctx, fmt::format("{}: {}\n", name, map.error()));
            continue;
        }
        MapSource m{name, std::move(*map), {}, {}};
        if (ctx.assets) {
            m.lighting = ctx.assets->lighting_find(name, m.map, coloured);
            m.replacements = ctx.assets->textures_find(name, m.map, false);
        }
        externals.push_back(std::move(m));
    }

    // 7. The render world.
    std::vector<zframe::ModelId> inline_models;
    std::unordered_map<std::string, zframe::ModelId> external_models;
    if (world && renderer) {
        MapSource main{world_name, std::move(*world), {}, {}};
        if (ctx.assets) {
            main.lighting = ctx.assets->lighting_find(world_name, main.map, coloured);
            main.replacements = ctx.assets->textures_find(world_name, main.map, true);
        }
        std::vector<MapWorldSource> extra;
        extra.reserve(externals.size());
        for (const auto& m : externals) extra.push_back(m.source());
        auto loaded = ctx.renderer->world_load(main.source(), extra);
        if (loaded) {
            inline_models = std::move(loaded->submodels);
            for (std::size_t i = 0; i < externals.size() && i < loaded->extra.size(); ++i)
                external_models[externals[i].name] = loaded->extra[i];
        } else {
            print(ctx, fmt::format("load_world: {}\n", loaded.error()));
        }
        world = std::move(main.map);
    }
    // 8-9. The worldspawn settings, and the world kept with the assets.
    if (world) {
        worldspawn_settings_read(assets, *world);
        assets.world = std::make_shared<const zformats::BspFile>(std::move(*world));
    }

    // 10. The sky: the server's choice, else the map's.
    map_sky_set(ctx, assets, cl.skybox.empty() ? assets.worldspawn_sky : cl.skybox);

    // 11. The models, by precache index.
    assets.model_results.assign(precache.size(), ModelLoadResult{0, 0, kModelFailed});
    if (cl.model_flags.size() < precache.size()) cl.model_flags.resize(precache.size(), 0);
    for (std::size_t i = 2; i < precache.size(); ++i) {
        const std::string& name = precache[i];
        ModelLoadResult r{0, 0, kModelFailed};
        if (!name.empty() && name[0] == '*') {
            auto n = inline_model_number(name);
            if (n && *n >= 1 && *n - 1 < inline_models.size())
                r = ModelLoadResult{inline_models[*n - 1], 0, 0};
        } else if (auto it = external_models.find(name); it != external_models.end()) {
            r = ModelLoadResult{it->second, 0, 0};
        } else {
            if (ctx.assets) r = ctx.assets->model_load(name, replacements, &assets.alias_models);
            if (r.state == kModelFailed && !ends_with_bsp(name))
                print(ctx, fmt::format("couldn't load model {}\n", name));
        }
        if (r.state != kModelFailed) cl.model_flags[i] = r.flags;
        assets.model_results[i] = r;
        assets.models_by_name[name] = r;
    }

    // 12. The sounds, only with a sound system; the sound cache reports its own failures.
    if (ctx.sound) {
        assets.sounds.reserve(cl.sound_precache.size());
        for (const auto& name : cl.sound_precache)
            assets.sounds.push_back(name.empty() ? std::nullopt : zsound::sound_precache(*ctx.sound, name));
    }

    return assets;
}

} // namespace zorva::view
