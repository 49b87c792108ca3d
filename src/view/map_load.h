// The client's new-map load: the level's files read, parsed and handed to the renderer through a port.
//
//   ClientMapAssets                 the level's client assets; the host holds one, replaced whole by each
//   load MapWorldSource, MapWorldModels, MapRenderPort   what the load asks of the renderer (the program's
//   port
//                                   is the renderer itself; without one nothing registers)
//   MapLighting, MapAssetFinder     the models, lighting files and replacement textures of a level, found
//                                   by the model-assets library (src/assets) behind a port the program fills
//   MapLoadContext, map_assets_load(ctx)   reads the level the client state names (world, models, sounds),
//                                   hands the world to the renderer and gives the level's client assets;
//                                   the host installs them (src/program/client_map.h)
//   view_state_reset(vs)            the view state a new level starts with
#pragma once

#include "src/view/frame_models.h"
#include "src/view/frame_settings.h"
#include "src/view/frame_view.h"

#include "zclient/client_state.h"
#include "zcore/cvar.h"
#include "zcore/fs.h"
#include "zcore/result.h"
#include "zformats/bsp.h"
#include "zframe/render_types.h"
#include "zsound/sound.h"
#include "zui/console.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zorva::view {

struct ClientMapAssets {
    std::string map_name;
    std::vector<ModelLoadResult> model_results;        // by model-precache index; failed where nothing loaded
    std::vector<std::optional<zsound::SfxRef>> sounds; // by sound-precache index; empty without sound
    std::string worldspawn_sky;
    std::string installed_sky;
    std::shared_ptr<const zformats::BspFile> world; // shared with the client steps' `ClientWorld`
    MapLiquidAlphas liquid_alphas;
    // The models placed by name each frame use these first (MapModelLoader), and the frame's cache of
    // the others is emptied with each load, because the renderer drops every model with the world.
    std::unordered_map<std::string, ModelLoadResult> models_by_name;
    impacts::AliasModelTable alias_models; // the level's parsed alias models by handle, for the effects
    std::array<float, 4> fog{};            // density, red, green, blue
    SkyWind sky_wind;
    bool replacement_models = false;
};

// One map file for the renderer's world load: the parsed map, its replacement textures and its external
// lighting; the spans point into the caller's records.
struct MapWorldSource {
    const zformats::BspFile* map = nullptr;
    std::span<const zframe::ExternalTexture> replacements;
    std::optional<std::span<const uint8_t>> rgb;
    std::optional<std::span<const uint32_t>> e5bgr9;
    std::optional<std::span<const uint8_t>> direction;
};
struct MapWorldModels {
    std::vector<zframe::ModelId> submodels; // the main map's submodels 1, 2, ...
    std::vector<zframe::ModelId> extra;     // one per extra file, in argument order
};

class MapRenderPort {
public:
    virtual ~MapRenderPort() = default;
    // False without a renderer: the load then reads the level's files but hands nothing over.
    virtual bool available() const = 0;
    virtual zcore::Result<MapWorldModels> world_load(const MapWorldSource& main,
                                                     std::span<const MapWorldSource> extra) = 0;
    // Installs the sky box of that name from gfx/env (no sky for an empty name or missing faces); true
    // when a sky box was installed.
    virtual zcore::Result<bool> sky_set(const zcore::SearchPath& fs, std::string_view name) = 0;
};

// The lighting that goes with one map file: each array absent when nothing was found for it.
struct MapLighting {
    std::optional<std::vector<uint8_t>> rgb;
    std::optional<std::vector<uint32_t>> e5bgr9;
    std::optional<std::vector<uint8_t>> directions;
};

// What the load asks of the model-assets library; without one no model loads and every map keeps its
// own lighting lumps and pictures.
class MapAssetFinder {
public:
    virtual ~MapAssetFinder() = default;
    // Whether a file's first bytes name a model format (a model saved under a map's extension).
    virtual bool is_model_file(std::span<const uint8_t> bytes) = 0;
    // A registered classic alias model is kept in `aliases` under its handle when one is given.
    virtual ModelLoadResult model_load(std::string_view name, bool replacements,
                                       impacts::AliasModelTable* aliases = nullptr) = 0;
    virtual MapLighting lighting_find(std::string_view map_path, const zformats::BspFile& map,
                                      bool coloured) = 0;
    virtual std::vector<zframe::ExternalTexture>
    textures_find(std::string_view map_path, const zformats::BspFile& map, bool is_world) = 0;
};

// What the new-map load reads and writes: the client state (its model flags and fog), the game's files,
// the settings, the console for its reports, the renderer (null: none) and the sound system (null: none).
struct MapLoadContext {
    zclient::ClientState& client;
    const zcore::SearchPath& fs;
    const zcore::CvarRegistry& cvars;
    zui::Console& console;
    MapRenderPort* renderer = nullptr;
    zsound::SoundHandle* sound = nullptr;
    MapAssetFinder* assets = nullptr;
    // The world map the local server parsed and handed over; none: the load reads the file.
    std::optional<zformats::BspFile> taken_world;
};

// Steps 1 to 12 of the load: the old level's sounds stop, the world and the map files named as models are
// read and handed to the renderer, the worldspawn settings and the sky are taken, the models and sounds
// of the precache lists load. The frame's by-name model cache must be emptied by the caller, as every
// model went with the old world.
ClientMapAssets map_assets_load(MapLoadContext& ctx);

void view_state_reset(ViewState& vs);

} // namespace zorva::view
