// The frame's world effects: the `FrameStages` the program installs in `FrameAssemblyState::stages`.
// It drains the client's temporary entities, impact records and effect requests every frame, offers
// impacts to the teleporter faces, feeds the particle system, places and draws impact marks and nails,
// hit sparks and tracers, and hides explosion sprites a teleporter swallowed.
//
//   EffectsPort                 what the stages ask of the program (particle library and system, files,
//                               the client's map and hulls, the level's alias models, the host's queues)
//   ImpactRecord, EffectsState  what the stages keep between frames
//   impact_records_upkeep(...)  untaken impact records: at most 1024, none older than 1 s
//   temp_entities_run(...)      each queued temporary entity offered to the teleporter faces, else run
//   teleporter_windows_upkeep(...)   ripples kept 0.65 s while windows are on, explosions 0.6 s
//   explosion_sprite_visible(...)    false for an explosion sprite where a teleporter took an explosion
//   FrameEffects                the stages themselves: impact events, debris (and hit sources),
//                               particles, hit effects and tracers, impact marks, explosion sprites
#pragma once

#include "src/view/frame_assembly.h"
#include "src/view/frame_debris.h"
#include "src/view/frame_hits.h"
#include "src/view/frame_marks.h"
#include "src/view/frame_particles.h"
#include "src/view/frame_tracers.h"

#include "src/impacts/effect_world.h"
#include "src/impacts/hit_sources.h"
#include "src/impacts/teleporters.h"

#include "zclient/client_state.h"
#include "zformats/bsp.h"
#include "zpart/file_source.h"
#include "zpart/records.h"
#include "zworld/hull.h"

#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zorva::view {

class EffectsPort {
public:
    virtual ~EffectsPort() = default;
    virtual zpart::EffectLibrary& library() = 0;
    virtual zpart::ParticleSystem& system() = 0;
    virtual bool& scripts_reloaded() = 0;
    virtual zpart::FileSource& files() = 0;
    virtual const zformats::BspFile* map() = 0;
    virtual std::shared_ptr<const zworld::HullModel> hulls() = 0;
    // The level's parsed alias models by handle, which nails stick in.
    virtual const impacts::AliasModelTable& alias_models() = 0;
    virtual std::vector<ParticleRequest>& particle_requests() = 0;
    // The client's hitscan tracer shots, recorded by the event step.
    virtual std::vector<TracerShot>& tracer_shots() = 0;
    // The client's set of defined effect names, rebuilt after the scripts changed.
    virtual void names_refresh(zclient::ClientState&) {}
    // The hit sources the debris system shares with the frame's effects; none: the frame keeps its own.
    virtual impacts::HitSources* shared_hit_sources() { return nullptr; }
    // The host's debris, drawn after its update; none: no debris instances.
    virtual debris::DebrisSystem* debris_system() { return nullptr; }
    // The debris system's frame, with this frame's impacts (the host owns the system); a port without
    // one has no debris to move.
    virtual void debris_update(bool /*enabled*/, const DebrisSettings&, std::span<const zclient::Impact>) {}
    // The blood system's frame over this frame's instances, impacts and lines (the host owns the system);
    // a port without one draws no blood.
    virtual void blood_frame(FrameContext&, impacts::EffectWorld*, const impacts::HitSources&,
                             std::span<const zclient::Impact>) {}
};

struct ImpactRecord {
    zclient::Impact impact;
    double time = 0;
};

inline constexpr std::size_t kMaxImpactRecords = 1024;
inline constexpr double kImpactRecordLife = 1.0;

struct EffectsState {
    ParticleFrameState particles;
    std::string map_name; // the level the client's transient lists belong to
    std::deque<ImpactRecord> impact_records;
    double last_impact_time = 0;
    std::vector<zclient::Impact> frame_impacts; // this frame's impact events no teleporter took
    std::vector<zcore::Vec3> frame_shots;       // this frame's gunshot impacts, for the tracers
    impacts::TeleporterImpacts teleporters;
    impacts::HitSources hit_sources;
    ImpactStore marks;
    HitEffectsState hits;
    TracerState tracers;
};

// The client's new impacts join the queue with the client time; the queue then keeps the newest 1024
// records and none older than a second.
void impact_records_upkeep(std::deque<ImpactRecord>& queue, std::vector<zclient::Impact>& fresh, double now);
void temp_entities_run(zclient::ClientState& client, impacts::TeleporterContext& context);
void teleporter_windows_upkeep(impacts::TeleporterImpacts& state, bool windows, double now);
bool explosion_sprite_visible(const zclient::ClientState& client, uint32_t entity,
                              const std::deque<impacts::TeleporterExplosion>& recent);

class FrameEffects final : public FrameStages {
public:
    explicit FrameEffects(std::unique_ptr<EffectsPort> port) : port_(std::move(port)) {}
    void run(Stage stage, FrameContext& ctx) override;
    EffectsState& state() { return state_; }

private:
    impacts::HitSources& hit_sources() {
        impacts::HitSources* shared = port_->shared_hit_sources();
        return shared ? *shared : state_.hit_sources;
    }
    void impact_events(FrameContext& ctx);
    void debris(FrameContext& ctx);
    void particles(FrameContext& ctx);
    void effects(FrameContext& ctx);
    void impact_marks(FrameContext& ctx);
    void explosion_sprites(FrameContext& ctx);
    // The frame's effect world over the client's map and this frame's brush entities, built once per
    // frame; none before a level loads.
    impacts::EffectWorld* world(FrameContext& ctx);
    std::unique_ptr<EffectsPort> port_;
    EffectsState state_;
    std::shared_ptr<const zworld::HullModel> hulls_;
    std::vector<impacts::BrushEntityBox> entities_;
    std::optional<impacts::EffectWorld> world_;
    uint64_t world_frame_ = 0;
};

} // namespace zorva::view
