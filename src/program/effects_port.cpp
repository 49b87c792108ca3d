/*
 * Connects the view's effects stage to the state the program keeps in Host. The install function
 * puts an effects object into the frame assembly's stages, and that object reaches particles,
 * debris, hit sources and map data through a port holding a reference to the host. Most port
 * methods hand out the host's own objects, so the effects code changes them in place. The debris
 * update instead gathers its settings, world and models into one input, along with a services
 * object for files and model registration.
 */
#include "src/program/effects_port.h"

#include "src/program/blood_frame.h"
#include "src/program/host.h"
#include "src/program/paths.h"
#include "src/view/frame_effects.h"

#include "src/debris/debris.h"

#include "zcore/fs.h"
#include "zinput/platform.h"
#include "zrender/renderer.h"
#include "zserver/local_game.h"

#include <filesystem>
#include <string>
#include <vector>

namespace zorva::program {

namespace {

// What the debris system asks of the program: the game's files (a model or box name reaches files only
// through the game file system), the renderer and the hit sources beside it.
class HostDebrisServices final : public debris::DebrisServices {
public:
    explicit HostDebrisServices(Host& host) : host_(host) {}

    // The search path is asked of the server on each call. A failed load becomes an empty
    // optional, so the caller learns that there are no bytes but not why.
    std::optional<std::vector<uint8_t>> load_file(std::string_view name) override {
        auto bytes = zcore::fs_load_file(zserver::sv_search_path(*host_.server), name);
        if (!bytes) return std::nullopt;
        return std::move(*bytes);
    }
    zcore::Result<uint32_t> register_alias_model(const zformats::AliasModel& model) override {
        if (!host_.renderer) return zcore::Error{"no renderer"};
        return zrender::render_register_alias_model(*host_.renderer, model, {});
    }
    zcore::Vec3 hit_source_estimate(const zcore::Vec3& fallback, const zcore::Vec3& point) override {
        return impacts::hit_source_estimate(host_.hit_sources, fallback, point);
    }
    // The frame's effects refresh the shared hit sources right after the debris, every frame.
    void hit_sources_refresh(const zclient::ClientState&, double) override {}
    // Goes through the frame assembly's model cache and loader. Without a loader the answer is an
    // empty optional; otherwise the result's own state field says how the lookup went.
    std::optional<debris::DebrisModelResult> model_for_name(std::string_view name) override {
        auto& fa = host_.frame_assembly;
        if (!fa.model_loader) return std::nullopt;
        const view::ModelLoadResult r = view::model_for_name(fa.model_cache, *fa.model_loader, name);
        return debris::DebrisModelResult{r.handle, r.type, r.state, r.flags};
    }

private:
    Host& host_;
};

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
        // This call comes first because the hulls returned are read from the same client world
        // after it.
        client_world_hulls(host_.client_world);
        return host_.client_world.hulls;
    }
    const impacts::AliasModelTable& alias_models() override { return host_.map_assets.alias_models; }
    std::vector<view::ParticleRequest>& particle_requests() override { return host_.particle_requests; }
    std::vector<view::TracerShot>& tracer_shots() override { return host_.tracer_shots; }
    void names_refresh(zclient::ClientState& cs) override {
        flagged_names_set(host_.particles.library.effects, cs);
    }
    impacts::HitSources* shared_hit_sources() override { return &host_.hit_sources; }
    void debris_update(bool enabled, const view::DebrisSettings& s,
                       std::span<const zclient::Impact> impacts) override {
        zclient::ClientState& cl = host_.client.state;
        debris::DebrisFrameInput in;
        in.max_ragdolls = s.max_ragdolls;
        in.force = s.force;
        in.quality = s.quality;
        in.ragdoll_start = s.ragdoll_start;
        // Bodies stay entities: the ragdolls and the kill lift are off in the assembled program.
        in.ragdolls = 0;
        in.kill_lift = 0;
        in.gibs = s.gibs;
        in.shrapnel = s.shrapnel;
        in.movers = s.movers;
        in.client = &cl;
        client_world_hulls(host_.client_world);
        in.world = host_.client_world.hulls;
        // The list is refilled on each update in the order of the map's model results, so entry 2
        // here describes result 2 there. Clearing keeps the vector's capacity for the next frame.
        models_.clear();
        for (const auto& r : host_.map_assets.model_results)
            models_.push_back({r.handle, r.type, r.state, r.flags});
        in.models = models_;
        in.impacts = impacts;
        in.services = &services_;
        in.view_origin = s.view_origin;
        in.gravity = s.gravity;
        debris::debris_update(host_.debris, enabled, in);
    }
    debris::DebrisSystem* debris_system() override { return &host_.debris; }
    void blood_frame(view::FrameContext& ctx, impacts::EffectWorld* world, const impacts::HitSources& sources,
                     std::span<const zclient::Impact> impacts) override {
        blood_frame_run(host_, ctx, world, sources, impacts);
    }

private:
    // Members are initialised in declaration order: the host reference must precede the services
    // built from it, and the overlay must precede the files that take it.
    Host& host_;
    HostDebrisServices services_{host_};
    std::vector<debris::DebrisModelResult> models_;
    ParticleOverlaySource overlay_;
    ParticleFiles files_;
};

} // namespace

// The server must exist before this call, since the port's constructor dereferences it. The
// renderer and the model loader may come later, as they are tested at each use. The port refers
// back to the host, so the host must stay at its address while these stages live.
void effects_install(Host& host) {
    host.frame_assembly.stages =
        std::make_unique<view::FrameEffects>(std::make_unique<HostEffectsPort>(host));
    // Shader presets named by a relative path live beside the program.
    const std::string folder = zinput::program_folder();
    // The char8_t string makes the path read the folder as UTF-8; a plain char string would be
    // read in the platform's native narrow encoding, which can garble non-ASCII folder names on
    // Windows.
    host.frame_assembly.shader_presets.folders =
        view::shader_preset_folders(std::filesystem::path(std::u8string(folder.begin(), folder.end())));
}

} // namespace zorva::program
