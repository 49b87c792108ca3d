// Impact marks: bullet holes, scorches and nails that stay on the world for a while after the shot. The
// frame turns the impact events into marks (through the impact library), watches nails in flight so a
// vanished nail leaves its mark, pins nails on animated creatures, ages the marks, holds their number
// under the limit, lets loose nails fall and draws it all with a small atlas made in code.
//
//   NailSighting, ImpactStore       the marks and what the host keeps of them between frames
//   PoseMesh, PoseMeshes            an entity's posed vertices of this frame, by entity number
//   impact_marks_upkeep(...)        switches, ageing and the limit
//   loose_mark_update(...)          one loose nail: riding its creature, resting or falling
//   impact_atlas_pixels()           96 x 32: bullet hole, soft blot, solid white
//   impact_mark_alpha(lifetime, age)   fades out over the last 5 seconds
//   impact_marks_draw(...)          world marks and nails into the batch
//   MarksFrameIo, impact_marks_frame(...)   the stage
#pragma once

#include "src/view/frame_assembly.h"

#include "src/impacts/hit_sources.h"
#include "src/impacts/impact_marks.h"
#include "src/impacts/pose_models.h"

#include "zclient/client_state.h"
#include "zcore/cvar.h"
#include "zcore/mathlib.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zorva::view {

struct NailSighting {
    Vec3 position, velocity;
};

struct ImpactStore {
    std::deque<impacts::ImpactMark> world_marks;
    // Nails stuck in wood (kind 0), in a creature (1) or loose after a ricochet (2).
    std::deque<impacts::NailImpact> loose_marks;
    // Absent: the model gives no poses (not an alias model, or without death frames); never retried.
    std::unordered_map<zframe::ModelId, std::optional<impacts::PoseModel>> pose_models;
    std::unordered_map<uint32_t, NailSighting> nails_seen, nails_spare;
    std::unordered_set<uint32_t> nails_spent;
    double last_time = 0;
    bool atlas_ready = false;
    zframe::TextureId atlas = 0;
};

struct PoseMesh {
    zframe::ModelId model = 0;
    std::vector<Vec3> vertices;
};
using PoseMeshes = std::unordered_map<uint32_t, PoseMesh>;

// `anchored` answers whether a nail's creature is still there (kind 1); marks of a switch that is off and
// marks aged `lifetime` or more go, then the oldest of either queue while more than `limit` remain.
void impact_marks_upkeep(ImpactStore& store, const impacts::ImpactFlags& on, double now, double lifetime,
                         std::size_t limit, const std::function<bool(const impacts::NailImpact&)>& anchored);

// False drops the mark. `world` traces the fall and finds the brush entities.
bool loose_mark_update(impacts::NailImpact& mark, impacts::EffectWorld& world, const PoseMeshes& poses,
                       float dt, float gravity);

std::vector<uint8_t> impact_atlas_pixels();
uint8_t impact_mark_alpha(double lifetime, double age);
void impact_marks_draw(const ImpactStore& store, double now, double lifetime,
                       std::span<const impacts::BrushEntityBox> brushes, const PoseMeshes& poses,
                       zframe::LineBatch& lines);

struct MarksFrameIo {
    const zcore::CvarRegistry& cvars;
    const zclient::ClientState& client;
    impacts::EffectWorld* world = nullptr; // none before a level loads
    const impacts::HitSources& sources;
    const impacts::AliasModelTable& aliases;
    std::span<const ModelLoadResult> models; // by client model index
    std::span<const uint32_t> packed;        // the frame's pre-posed vertex words
    Vec3 view_origin;
    FrameRenderPort* port = nullptr;
};

// The stage: the frame's impact events become marks, nails in flight are watched, then upkeep, the atlas
// on first need and the drawing; a nail that made its mark is no longer drawn in flight.
void impact_marks_frame(ImpactStore& store, const std::vector<zclient::Impact>& events, MarksFrameIo& io,
                        std::vector<EntityInstance>& instances, zframe::LineBatch& lines);

} // namespace zorva::view
