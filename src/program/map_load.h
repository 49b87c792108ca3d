// The client's new-map load.
//
//   ClientMapAssets                 the level's client assets; the host holds one, replaced whole by each
//   load model_magic_of(bytes)           which model format a file's first bytes name, if any
//   model_load_by_magic(fs, r, name, replacements)   one model file parsed by its magic and registered
//   map_lighting_files_find(fs, map, coloured)       the .lit and .dlit files beside a map
//   MapModelLoader                  the frame's loader of models placed by name: the level's, then the files
//   cl_load_map(host)               reads the level the client state names (world, models, sounds), hands the
//                                   world to the renderer and installs the level's client assets; run by the
//                                   client event step for a new level and by demo seeking
//   cl_map_assets_clear(host)       the empty record a disconnect leaves, and no model table for the frame
#pragma once

#include "src/program/frame_models.h"
#include "src/program/frame_settings.h"
#include "src/program/frame_view.h"

#include "zcore/fs.h"
#include "zformats/bsp.h"
#include "zrender/renderer.h"
#include "zsound/sound.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zorva::program {

struct Host;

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
    std::array<float, 4> fog{}; // density, red, green, blue
    SkyWind sky_wind;
    bool replacement_models = false;
};

enum class ModelMagic : uint8_t { none, alias, sprite, md3, izm };
ModelMagic model_magic_of(std::span<const uint8_t> bytes);

// Without a renderer nothing can be registered and every load fails.
ModelLoadResult model_load_by_magic(const zcore::SearchPath& fs, zrender::Renderer* renderer,
                                    std::string_view name, bool replacements);

struct MapLighting {
    std::optional<std::vector<uint8_t>> rgb;
    std::optional<std::vector<uint32_t>> e5bgr9;
    std::optional<std::vector<uint8_t>> directions;
};
MapLighting map_lighting_files_find(const zcore::SearchPath& fs, std::string_view map_path, bool coloured);

class MapModelLoader final : public ModelLoader {
public:
    explicit MapModelLoader(Host& host) : host_(host) {}
    ModelLoadResult load(std::string_view name) override;

private:
    Host& host_;
};

void cl_load_map(Host& host);
void cl_map_assets_clear(Host& host);

} // namespace zorva::program
