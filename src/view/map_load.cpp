#include "src/view/map_load.h"

#include "zcore/cvar.h"
#include "zformats/entity_text.h"
#include "zformats/lit.h"
#include "zframe/render_text.h"

#include <fmt/format.h>

#include <cstring>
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

// Installs the named sky box (none for an empty name or one whose faces are missing) and keeps what
// was installed.
void sky_set(MapLoadContext& ctx, ClientMapAssets& assets, const std::string& name) {
    assets.installed_sky.clear();
    if (!ctx.renderer || !ctx.renderer->available()) return;
    auto set = ctx.renderer->sky_set(ctx.fs, name);
    if (!set) {
        print(ctx, fmt::format("sky: {}\n", set.error()));
        return;
    }
    if (*set) assets.installed_sky = name;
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

ModelMagic model_magic_of(std::span<const uint8_t> bytes) {
    if (bytes.size() >= 16 && std::memcmp(bytes.data(), "VUZEDIDADAZUDAR\0", 16) == 0) return ModelMagic::izm;
    if (bytes.size() < 4) return ModelMagic::none;
    if (std::memcmp(bytes.data(), "KXPO", 4) == 0) return ModelMagic::alias;
    if (std::memcmp(bytes.data(), "KXSP", 4) == 0) return ModelMagic::sprite;
    if (std::memcmp(bytes.data(), "KXP3", 4) == 0) return ModelMagic::md3;
    return ModelMagic::none;
}

ModelLoadResult model_load_by_magic(const zcore::SearchPath& fs, MapRenderPort* port, std::string_view name,
                                    bool replacements) {
    // Replacement formats for classic models are not searched yet: each name loads its own file.
    (void)replacements;
    const ModelLoadResult failed{0, 0, kModelFailed};
    if (!port || !port->available()) return failed;
    auto bytes = file_bytes(fs, name);
    if (!bytes) return failed;
    switch (model_magic_of(*bytes)) {
    case ModelMagic::alias: {
        auto model = zformats::mdl_read(*bytes);
        if (!model) return failed;
        auto id = port->register_alias(*model);
        if (!id) return failed;
        return ModelLoadResult{*id, 1, 0, model->flags};
    }
    case ModelMagic::sprite: {
        auto sprite = zformats::spr_read(*bytes);
        if (!sprite) return failed;
        auto id = port->register_sprite(*sprite);
        if (!id) return failed;
        return ModelLoadResult{*id, 2, 0, 0};
    }
    case ModelMagic::md3: {
        auto model = zformats::md3_read(*bytes);
        if (!model) return failed;
        auto id = port->register_md3(*model);
        if (!id) return failed;
        return ModelLoadResult{*id, 1, 0, model->flags};
    }
    case ModelMagic::izm: {
        auto model = zformats::izm_read(*bytes);
        if (!model) return failed;
        auto id = port->register_izm(*model);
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

ClientMapAssets map_assets_load(MapLoadContext& ctx) {
    zclient::ClientState& cl = ctx.client;
    const zcore::SearchPath& fs = ctx.fs;
    const auto& cvars = ctx.cvars;
    const bool renderer = ctx.renderer && ctx.renderer->available();

    // 1-2. A new level: the old level's sounds stop. (The death prompt is not part of the program yet.)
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

    // 5. The world map. The local server does not hand over the map it parsed, so it is read again.
    const std::string world_name = precache.size() >= 2 ? precache[1] : std::string();
    std::optional<zformats::BspFile> world = map_read(ctx, fs, world_name);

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
            print(ctx, fmt::format("{}: {}\n", name, map.error()));
            continue;
        }
        MapSource m{name, std::move(*map), {}, {}};
        m.lighting = map_lighting_files_find(fs, name, coloured);
        m.replacements = external_texture_find(m.map);
        externals.push_back(std::move(m));
    }

    if (world || !externals.empty()) print(ctx, kNoReplacementTextures);

    // 7. The render world.
    std::vector<zframe::ModelId> inline_models;
    std::unordered_map<std::string, zframe::ModelId> external_models;
    if (world && renderer) {
        MapSource main{world_name, std::move(*world), map_lighting_files_find(fs, world_name, coloured), {}};
        main.replacements = external_texture_find(main.map);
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
    sky_set(ctx, assets, cl.skybox.empty() ? assets.worldspawn_sky : cl.skybox);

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
            r = model_load_by_magic(fs, ctx.renderer, name, replacements);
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
