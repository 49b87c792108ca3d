#include "src/program/map_load.h"

#include "src/program/host.h"

#include "zcore/cvar.h"
#include "zcore/lang.h"
#include "zformats/entity_text.h"
#include "zformats/izm.h"
#include "zformats/lit.h"
#include "zformats/md3.h"
#include "zformats/mdl.h"
#include "zformats/spr.h"
#include "zrender/world.h"
#include "zserver/local_game.h"
#include "zui/console.h"

#include <fmt/format.h>

#include <chrono>
#include <cstring>
#include <utility>

namespace zorva::program {

namespace {

void print(Host& host, std::string_view text) {
    zui::console_print(host.console, text);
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
std::optional<zformats::BspFile> map_read(Host& host, const zcore::SearchPath& fs, std::string_view name) {
    auto bytes = file_bytes(fs, name);
    if (!bytes) return std::nullopt;
    auto map = zformats::bsp_read(*bytes);
    if (!map) {
        print(host, fmt::format("{}: {}\n", name, map.error()));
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

    zrender::WorldSource source() const {
        zrender::WorldSource s;
        s.map = &map;
        s.replacements = replacements;
        if (lighting.rgb) s.rgb = std::span<const uint8_t>(*lighting.rgb);
        if (lighting.e5bgr9) s.e5bgr9 = std::span<const uint32_t>(*lighting.e5bgr9);
        if (lighting.directions) s.direction = std::span<const uint8_t>(*lighting.directions);
        return s;
    }
};

// Replacement textures are looked up by the weapon-visuals code, which the program does not have yet:
// every texture keeps the map's own pixels, and the load says so once.
std::vector<zframe::ExternalTexture> external_texture_find(const zformats::BspFile& map) {
    return std::vector<zframe::ExternalTexture>(map.textures.size());
}
constexpr std::string_view kNoReplacementTextures = "external_texture_find is not available yet\n";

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
    if (auto fog = zformats::entity_get(ws, "fog")) assets.fog = zrender::fog_parse(*fog);
    assets.liquid_alphas.water = liquid_alpha(ws, "wateralpha");
    assets.liquid_alphas.lava = liquid_alpha(ws, "lavaalpha");
    assets.liquid_alphas.slime = liquid_alpha(ws, "slimealpha");
    assets.liquid_alphas.tele = liquid_alpha(ws, "telealpha");
    if (auto sky = zformats::entity_get(ws, "sky"))
        assets.worldspawn_sky = *sky;
    else if (auto name = zformats::entity_get(ws, "skyname"))
        assets.worldspawn_sky = *name;
}

// Installs the named sky box (none for an empty name or one whose faces are missing) and keeps what
// was installed.
void sky_set(Host& host, ClientMapAssets& assets, const std::string& name) {
    assets.installed_sky.clear();
    if (!host.renderer) return;
    std::optional<zrender::SkyBoxFaces> faces;
    if (!name.empty()) faces = zrender::render_load_skybox(zserver::sv_search_path(*host.server), name);
    auto set = zrender::render_set_sky(*host.renderer, faces);
    if (!set) {
        print(host, fmt::format("sky: {}\n", set.error()));
        return;
    }
    if (faces) assets.installed_sky = name;
}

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

} // namespace

ModelMagic model_magic_of(std::span<const uint8_t> bytes) {
    if (bytes.size() >= 16 && std::memcmp(bytes.data(), "VUZEDIDADAZUDAR\0", 16) == 0) return ModelMagic::izm;
    if (bytes.size() < 4) return ModelMagic::none;
    if (std::memcmp(bytes.data(), "KXPO", 4) == 0) return ModelMagic::alias;
    if (std::memcmp(bytes.data(), "KXSP", 4) == 0) return ModelMagic::sprite;
    if (std::memcmp(bytes.data(), "KXP3", 4) == 0) return ModelMagic::md3;
    return ModelMagic::none;
}

ModelLoadResult model_load_by_magic(const zcore::SearchPath& fs, zrender::Renderer* renderer,
                                    std::string_view name, bool replacements) {
    // Replacement formats for classic models are not searched yet: each name loads its own file.
    (void)replacements;
    const ModelLoadResult failed{0, 0, kModelFailed};
    if (!renderer) return failed;
    auto bytes = file_bytes(fs, name);
    if (!bytes) return failed;
    switch (model_magic_of(*bytes)) {
    case ModelMagic::alias: {
        auto model = zformats::mdl_read(*bytes);
        if (!model) return failed;
        auto id = zrender::render_register_alias_model(*renderer, *model, {});
        if (!id) return failed;
        return ModelLoadResult{*id, 1, 0, model->flags};
    }
    case ModelMagic::sprite: {
        auto sprite = zformats::spr_read(*bytes);
        if (!sprite) return failed;
        auto id = zrender::render_register_sprite(*renderer, *sprite);
        if (!id) return failed;
        return ModelLoadResult{*id, 2, 0, 0};
    }
    case ModelMagic::md3: {
        auto model = zformats::md3_read(*bytes);
        if (!model) return failed;
        auto id = zrender::render_register_mesh(*renderer, *model, {});
        if (!id) return failed;
        return ModelLoadResult{*id, 1, 0, model->flags};
    }
    case ModelMagic::izm: {
        auto model = zformats::izm_read(*bytes);
        if (!model) return failed;
        auto id = zrender::render_register_izm(*renderer, *model, {});
        if (!id) return failed;
        return ModelLoadResult{*id, 1, 0, model->flags};
    }
    case ModelMagic::none:
        break;
    }
    return failed;
}

MapLighting map_lighting_files_find(const zcore::SearchPath& fs, std::string_view map_path, bool coloured) {
    MapLighting out;
    std::string_view stem = map_path;
    if (ends_with_bsp(stem)) stem.remove_suffix(4);
    // A companion counts only from the map's own game directory or a later one, so an old .lit cannot
    // colour a mod's new map of the same name.
    if (coloured) {
        if (auto bytes = zcore::fs_load_if_not_older(fs, map_path, fmt::format("{}.lit", stem))) {
            if (auto lit = zformats::lit_read(*bytes)) {
                if (auto* rgb = std::get_if<zformats::LitRgb>(&*lit)) out.rgb = std::move(rgb->bytes);
                if (auto* hdr = std::get_if<zformats::LitHdr>(&*lit)) out.e5bgr9 = std::move(hdr->words);
            }
        }
    }
    if (auto bytes = zcore::fs_load_if_not_older(fs, map_path, fmt::format("{}.dlit", stem)))
        if (auto dlit = zformats::dlit_read(*bytes)) out.directions = std::move(dlit->directions);
    return out;
}

ModelLoadResult MapModelLoader::load(std::string_view name) {
    const auto& by_name = host_.map_assets.models_by_name;
    if (auto it = by_name.find(std::string(name)); it != by_name.end()) return it->second;
    return model_load_by_magic(zserver::sv_search_path(*host_.server), host_.renderer.get(), name,
                               host_.map_assets.replacement_models);
}

void cl_map_assets_clear(Host& host) {
    // No level: the console's status line and the shell's ZORVA_MAP lose the map name with it.
    host.map_name.clear();
    host.console.shell_map.clear();
    host.map_assets = ClientMapAssets{};
    host.client_world = ClientWorld{};
    host.frame_assembly.model_table.clear();
    host.frame_assembly.model_cache.entries.clear();
}

void cl_load_map(Host& host) {
    zclient::ClientState& cl = host.client.state;
    const zcore::SearchPath& fs = zserver::sv_search_path(*host.server);
    const auto& cvars = host.cvars;

    // 1-2. A new level: the old level's sounds stop. (The death prompt is not part of the program yet.)
    if (host.sound) {
        zsound::mixer_send(*host.sound, zsound::ChannelOp{zsound::StopAll{}});
        zsound::mixer_send(*host.sound, zsound::ChannelOp{zsound::ClearStatics{}});
    }
    const auto started = std::chrono::steady_clock::now();
    const bool coloured = cvar_on(cvars, "r_coloredlight", 1);
    const bool replacements = cvar_on(cvars, "r_enhancedmodels", 1);

    // The level's name from now on: the console's status line shows it, and the shell exports it.
    host.map_name = cl.map_name;
    host.console.shell_map = host.map_name;

    ClientMapAssets assets;
    assets.map_name = cl.map_name;
    assets.replacement_models = replacements;
    const auto& precache = cl.model_precache;

    // 5. The world map. The local server does not hand over the map it parsed, so it is read again.
    const std::string world_name = precache.size() >= 2 ? precache[1] : std::string();
    std::optional<zformats::BspFile> world = map_read(host, fs, world_name);

    // 6. Map files named as models, each read once; files that only carry a map's extension but hold a
    // model are left to the model load.
    std::vector<MapSource> externals;
    for (std::size_t i = 2; i < precache.size(); ++i) {
        const std::string& name = precache[i];
        if (name.empty() || name[0] == '*' || !ends_with_bsp(name)) continue;
        auto bytes = file_bytes(fs, name);
        if (!bytes) continue;
        if (model_magic_of(*bytes) != ModelMagic::none) continue;
        auto map = zformats::bsp_read(*bytes);
        if (!map) {
            print(host, fmt::format("{}: {}\n", name, map.error()));
            continue;
        }
        MapSource m{name, std::move(*map), {}, {}};
        m.lighting = map_lighting_files_find(fs, name, coloured);
        m.replacements = external_texture_find(m.map);
        externals.push_back(std::move(m));
    }

    if (world || !externals.empty()) print(host, kNoReplacementTextures);

    // 7. The render world.
    std::vector<zframe::ModelId> inline_models;
    std::unordered_map<std::string, zframe::ModelId> external_models;
    if (world && host.renderer) {
        MapSource main{world_name, std::move(*world), map_lighting_files_find(fs, world_name, coloured), {}};
        main.replacements = external_texture_find(main.map);
        std::vector<zrender::WorldSource> extra;
        extra.reserve(externals.size());
        for (const auto& m : externals) extra.push_back(m.source());
        auto loaded = zrender::world_load(*host.renderer, main.source(), extra);
        if (loaded) {
            inline_models = std::move(loaded->submodels);
            for (std::size_t i = 0; i < externals.size() && i < loaded->extra.size(); ++i)
                external_models[externals[i].name] = loaded->extra[i];
        } else {
            print(host, fmt::format("load_world: {}\n", loaded.error()));
        }
        world = std::move(main.map);
    }
    // Every model the renderer had went with the old world; the frame's by-name cache goes with them.
    host.frame_assembly.model_cache.entries.clear();

    // 8-9. The worldspawn settings, and the world kept with the assets.
    if (world) {
        worldspawn_settings_read(assets, *world);
        assets.world = std::make_shared<const zformats::BspFile>(std::move(*world));
    }

    // 10. The sky: the server's choice, else the map's.
    sky_set(host, assets, cl.skybox.empty() ? assets.worldspawn_sky : cl.skybox);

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
            r = model_load_by_magic(fs, host.renderer.get(), name, replacements);
            if (r.state == kModelFailed && !ends_with_bsp(name))
                print(host, fmt::format("couldn't load model {}\n", name));
        }
        if (r.state != kModelFailed) cl.model_flags[i] = r.flags;
        assets.model_results[i] = r;
        assets.models_by_name[name] = r;
    }

    // 12. The sounds, only with a sound system; the sound cache reports its own failures.
    if (host.sound) {
        assets.sounds.reserve(cl.sound_precache.size());
        for (const auto& name : cl.sound_precache)
            assets.sounds.push_back(name.empty() ? std::nullopt : zsound::sound_precache(*host.sound, name));
    }

    // 13-14. The new record; the map's fog only where neither the server nor `fog` set one.
    // The client steps (prediction, sound, automap) walk and trace the same map.
    host.client_world = ClientWorld{assets.world, nullptr, {}};
    host.map_assets = std::move(assets);
    auto& fa = host.frame_assembly;
    fa.model_table = host.map_assets.model_results;
    fa.sky_wind = host.map_assets.sky_wind;
    if (!fa.model_loader) fa.model_loader = std::make_unique<MapModelLoader>(host);
    if (cl.fog == std::array<float, 4>{} && cl.fog_time == 0) {
        cl.fog = host.map_assets.fog;
        cl.fog_time = 0;
    }

    // 15-16. The view starts over.
    view_state_reset(fa.main_view);
    for (auto& vs : fa.split_views) view_state_reset(vs);
    fa.client_flags = {};

    // 17. The client-side program: none runs, so there is nothing to shut down.
    if (!cvar_on(cvars, "cl_nocszc", 0) && cvar_on(cvars, "pr_checkextension", 1))
        print(host, "cszc_load is not available yet\n");

    // 18. Per-map client state, and the level's damage record: known from the start of a level, or from
    // the marker of the save it was loaded from.
    cl.temp_entity_points.clear();
    const bool from_save = std::exchange(host.level_from_save, false);
    host.level_damage_tracked = host.pending_level_damage.has_value() || !from_save;
    if (host.pending_level_damage == host::LevelDamage::hurt) cl.damage_taken = true;
    host.pending_level_damage.reset();

    // 19.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::string elapsed = fmt::format("{:.2f}", seconds);
    print(host, zcore::lang_format(zcore::lang_translate(zcore::lang_current(), "loaded {} in {}s\n"),
                                   {host.map_assets.map_name, elapsed}));
}

} // namespace zorva::program
