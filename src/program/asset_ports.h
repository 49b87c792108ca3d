// The model-assets library (src/assets) behind the new-map load's port.
//
//   ProgramMapAssets    the new-map load's models, lighting files and replacement textures
//   ProgramVwep         the frame's visible weapons (src/vwep) with their state and rig cache; emptied by
//                       every map load and disconnect (vwep_clear)
#pragma once

#include "src/view/frame_entities.h"
#include "src/view/map_load.h"
#include "src/view/model_port.h"
#include "src/vwep/vwep.h"

#include "zcore/fs.h"
#include "zui/console.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace zorva::program {

class ProgramMapAssets final : public view::MapAssetFinder {
public:
    // Lighting files refused for a map are reported on `console` when one is given.
    ProgramMapAssets(const zcore::SearchPath& fs, view::ModelRenderPort* port,
                     zui::Console* console = nullptr)
        : fs_(fs), port_(port), console_(console) {}
    bool is_model_file(std::span<const uint8_t> bytes) override;
    view::ModelLoadResult model_load(std::string_view name, bool replacements,
                                     impacts::AliasModelTable* aliases = nullptr) override;
    view::MapLighting lighting_find(std::string_view map_path, const zformats::BspFile& map,
                                    bool coloured) override;
    std::vector<zframe::ExternalTexture> textures_find(std::string_view map_path,
                                                       const zformats::BspFile& map, bool is_world) override;

private:
    const zcore::SearchPath& fs_;
    view::ModelRenderPort* port_;
    zui::Console* console_;
};

struct Host;

class ProgramVwep final : public view::VwepPort {
public:
    explicit ProgramVwep(Host& host) : host_(host) {}
    void frame_begin(bool enabled, const std::optional<std::vector<std::string>>& server_models) override;
    void update(uint64_t entity, const zclient::ClientState& cl,
                std::vector<view::EntityInstance>& out) override;
    void clear();

    vwep::VwepState state;
    vwep::VwepRigCache rigs;

private:
    Host& host_;
};

// The host's visible weapons, made on first use.
ProgramVwep& program_vwep(Host& host);
void vwep_clear(Host& host);

} // namespace zorva::program
