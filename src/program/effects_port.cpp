#include "src/program/effects_port.h"

#include "src/program/host.h"
#include "src/program/paths.h"
#include "src/view/frame_effects.h"

#include "zinput/platform.h"
#include "zserver/local_game.h"

#include <filesystem>
#include <string>

namespace zorva::program {

namespace {

class HostEffectsPort final : public view::EffectsPort {
public:
    explicit HostEffectsPort(Host& host)
        : host_(host), overlay_(zserver::sv_search_path(*host.server)), files_(overlay_) {}

    zpart::EffectLibrary& library() override { return host_.particles.library; }
    zpart::ParticleSystem& system() override { return host_.particles.system; }
    bool& scripts_reloaded() override { return host_.particles.effects_reloaded; }
    zpart::FileSource& files() override { return files_; }
    const zformats::BspFile* map() override { return host_.client_world.map.get(); }
    std::shared_ptr<const zworld::HullModel> hulls() override {
        client_world_hulls(host_.client_world);
        return host_.client_world.hulls;
    }
    const impacts::AliasModelTable& alias_models() override { return host_.map_assets.alias_models; }
    std::vector<view::ParticleRequest>& particle_requests() override { return host_.particle_requests; }
    std::vector<view::TracerShot>& tracer_shots() override { return host_.tracer_shots; }
    void names_refresh(zclient::ClientState& cs) override {
        flagged_names_set(host_.particles.library.effects, cs);
    }

private:
    Host& host_;
    ParticleOverlaySource overlay_;
    ParticleFiles files_;
};

} // namespace

void effects_install(Host& host) {
    host.frame_assembly.stages =
        std::make_unique<view::FrameEffects>(std::make_unique<HostEffectsPort>(host));
    // Shader presets named by a relative path live beside the program.
    const std::string folder = zinput::program_folder();
    host.frame_assembly.shader_presets.folders =
        view::shader_preset_folders(std::filesystem::path(std::u8string(folder.begin(), folder.end())));
}

} // namespace zorva::program
