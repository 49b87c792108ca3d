// The frame's aids to the player, the modder and the profiler: the personal-best ghost, the grenade-arc
// preview (in the effects stage), the debug overlays (clip hull, triggers, point-file trail, entity boxes)
// and the performance and speed samples. `FrameAids` wraps the program's other stages and runs its own after
// theirs.
//
//   AidsPort      what the aids ask of the program: the local game, the demo and split-screen state,
//                 the add-on weapon in hand, the client's map and hulls, the point-file trail, the
//                 performance sources
//   AidsState     what they keep between frames
//   FrameAids     the stages: ghost, effects (arc), debug_overlays, perf_samples
#pragma once

#include "src/view/frame_aids_arc.h"
#include "src/view/frame_aids_debug.h"
#include "src/view/frame_aids_ghost.h"
#include "src/view/frame_aids_perf.h"
#include "src/view/frame_assembly.h"

#include "src/host/arc_learn.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zorva::view {

class AidsPort : public PerfSources {
public:
    // The running local game, or none (remote play, no map).
    virtual const zserver::Server* local_server() { return nullptr; }
    // The running local game has only local players: no client joined it from elsewhere.
    virtual bool local_players_only() { return true; }
    // Connected to a server of either network protocol.
    virtual bool network_client() { return false; }
    virtual bool demo_playing() { return false; }
    // A split-screen player is still joining.
    virtual bool split_waiting() { return false; }
    // The active game folders joined with ",", the key the learned profiles belong to.
    virtual std::string game_key() { return "kx1"; }
    // The add-on weapon in hand (2 sticky launcher, 5 gel sprayer, 255 none) and, while the sticky
    // launcher charges, the server time the charge began.
    virtual uint8_t addon_in_hand() { return 255; }
    virtual std::optional<double> charge_start() { return std::nullopt; }
    virtual const zformats::BspFile* map() { return nullptr; }
    virtual const zworld::HullModel* hulls() { return nullptr; }
    virtual std::span<const zcore::Vec3> point_trail() { return {}; }
    // The skill the running local game was started with; none for another game.
    virtual std::optional<int32_t> game_skill() { return std::nullopt; }
    // The user's folder of the current game folder, where personal bests are kept.
    virtual std::optional<std::filesystem::path> user_folder() { return std::nullopt; }
    // Where the centre speed text goes this frame (none: it is not drawn).
    virtual void speed_text_set(std::optional<std::string>) {}
};

struct AidsState {
    GhostState ghost;
    GrenadeArcState arc;
    host::ArcLearner learner;
    DebugOverlayState debug;
    PerfStats perf;
    SpeedMeter speed;
};

class FrameAids final : public FrameStages {
public:
    FrameAids(std::unique_ptr<FrameStages> inner, std::unique_ptr<AidsPort> port)
        : inner_(std::move(inner)), port_(std::move(port)) {}
    void run(Stage stage, FrameContext& ctx) override;
    AidsState& state() { return state_; }
    FrameStages* inner() { return inner_.get(); }

private:
    void ghost(FrameContext& ctx);
    void grenade_arc(FrameContext& ctx);
    void debug_overlays(FrameContext& ctx);
    void perf_samples(FrameContext& ctx);
    std::unique_ptr<FrameStages> inner_;
    std::unique_ptr<AidsPort> port_;
    AidsState state_;
};

} // namespace zorva::view
