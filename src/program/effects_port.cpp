#include "src/program/effects_port.h"

#include "src/program/host.h"
#include "src/program/paths.h"
#include "src/view/frame_effects.h"

#include "zserver/local_game.h"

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
    const zworld::HullModel* hulls() override { return client_world_hulls(host_.client_world); }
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
}

} // namespace zorva::program
