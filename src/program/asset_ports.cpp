/*
 * Connects the map load and the frame's visible weapons to the asset library. Map lookups run over
 * the search path given at construction, whereas the weapon update reads the host's renderer,
 * palette, model table and server search path at each call. The weapon object is created on first
 * request and then kept by the host, so its state and rig cache last across frames until cleared.
 */
#include "src/program/asset_ports.h"

#include "src/assets/map_files.h"
#include "src/assets/model_load.h"
#include "src/assets/zrender_port.h"
#include "src/program/host.h"

#include "zserver/local_game.h"

namespace zorva::program {

bool ProgramMapAssets::is_model_file(std::span<const uint8_t> bytes) {
    return assets::model_magic_of(bytes) != assets::ModelMagic::none;
}

view::ModelLoadResult ProgramMapAssets::model_load(std::string_view name, bool replacements,
                                                   impacts::AliasModelTable* aliases) {
    return assets::model_load_by_magic(fs_, port_, name, replacements, aliases);
}

view::MapLighting ProgramMapAssets::lighting_find(std::string_view map_path, const zformats::BspFile& map,
                                                  bool coloured) {
    std::vector<std::string> refused;
    // The refusals are collected either way; without a console they are dropped, and the lighting
    // found is still returned.
    auto found = assets::map_lighting_files_find(fs_, map_path, map, coloured, &refused);
    if (console_)
        for (const std::string& line : refused) zui::console_print(*console_, line);
    return found;
}

std::vector<zframe::ExternalTexture>
ProgramMapAssets::textures_find(std::string_view map_path, const zformats::BspFile& map, bool is_world) {
    return assets::external_texture_find(fs_, map_path, map, is_world);
}

void ProgramVwep::frame_begin(bool enabled, const std::optional<std::vector<std::string>>& server_models) {
    state.enabled = enabled;
    state.server_models = server_models;
}

void ProgramVwep::update(uint64_t entity, const zclient::ClientState& cl,
                         std::vector<view::EntityInstance>& out) {
    if (!state.enabled) return;
    assets::ZrenderModelPort port(host_.renderer, host_.palette);
    if (!port.available()) return;
    vwep::vwep_update(state, entity, cl, host_.frame_assembly.model_table, rigs,
                      zserver::sv_search_path(*host_.server), port, out);
}

void ProgramVwep::clear() {
    vwep::vwep_state_clear(state);
    rigs = {};
}

ProgramVwep& program_vwep(Host& host) {
    auto& fa = host.frame_assembly;
    if (!fa.vwep_port) fa.vwep_port = std::make_unique<ProgramVwep>(host);
    // The downcast holds only while the port stored in this slot is a ProgramVwep, the type made
    // on the line above.
    return static_cast<ProgramVwep&>(*fa.vwep_port);
}

void vwep_clear(Host& host) {
    program_vwep(host).clear();
}

} // namespace zorva::program
