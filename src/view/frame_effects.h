// The frame's world effects: the `FrameStages` the program installs in `FrameAssemblyState::stages`.
// It drains the client's temporary entities, impact records and effect requests every frame, feeds the
// particle system and turns its output into the frame's line batch, lights and sounds.
//
//   EffectsPort                 what the stages ask of the program (particle library and system, files,
//                               the client's map and hulls, the host's particle request queue)
//   ImpactRecord, EffectsState  what the stages keep between frames
//   impact_records_upkeep(...)  untaken impact records: at most 1024, none older than 1 s
//   temp_entities_run(...)      each queued temporary entity offered to the impact effects, else run
//   FrameEffects                the stages themselves: impact events, particles, then the hit effects,
//                               sparks and tracers in the effects stage
#pragma once

#include "src/view/effect_world_standins.h"
#include "src/view/frame_assembly.h"
#include "src/view/frame_debris.h"
#include "src/view/frame_hits.h"
#include "src/view/frame_marks.h"
#include "src/view/frame_particles.h"
#include "src/view/frame_tracers.h"

#include "zclient/client_state.h"
#include "zformats/bsp.h"
#include "zpart/file_source.h"
#include "zpart/records.h"
#include "zworld/hull.h"

#include <deque>
#include <memory>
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
    virtual const zworld::HullModel* hulls() = 0;
    virtual std::vector<ParticleRequest>& particle_requests() = 0;
    // The client's hitscan tracer shots, recorded by the event step.
    virtual std::vector<TracerShot>& tracer_shots() = 0;
    // The client's set of defined effect names, rebuilt after the scripts changed.
    virtual void names_refresh(zclient::ClientState&) {}
    // The debris system's frame, with this frame's impacts (the host owns the system); a port without
    // one has the stand-in.
    virtual void debris_update(StandInNotes& notes, bool enabled, const DebrisSettings& settings,
                               std::span<const zclient::Impact>) {
        view::debris_update(notes, enabled, settings);
    }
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
    std::vector<zclient::Impact> frame_impacts; // this frame's impact events, for the marks
    ImpactStore marks;
    HitEffectsState hits;
    TracerState tracers;
    StandInNotes notes;
};

// The client's new impacts join the queue with the client time; the queue then keeps the newest 1024
// records and none older than a second.
void impact_records_upkeep(std::deque<ImpactRecord>& queue, std::vector<zclient::Impact>& fresh, double now);
void temp_entities_run(zclient::ClientState& client, TeleporterImpactContext& context);

class FrameEffects final : public FrameStages {
public:
    explicit FrameEffects(std::unique_ptr<EffectsPort> port) : port_(std::move(port)) {}
    void run(Stage stage, FrameContext& ctx) override;
    EffectsState& state() { return state_; }

private:
    void impact_events(FrameContext& ctx);
    void particles(FrameContext& ctx);
    void effects(FrameContext& ctx);
    void impact_marks(FrameContext& ctx);
    std::unique_ptr<EffectsPort> port_;
    EffectsState state_;
    std::unique_ptr<zpart::FxWorld> world_;
};

} // namespace zorva::view
