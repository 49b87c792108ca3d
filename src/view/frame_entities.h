// The entity instances of one view: visible entities, the own body, static entities and temporary model
// placements, with frame and movement interpolation kept per view.
//
//   EntityGatherInputs                          the switches and tables a gathering reads
//   view_entities_gather(vs, cl, in, out)       appends the view's instances to `out`
//   entity_lerp_transform(e, lerp, time, move)  one entity's interpolated origin and angles
//   instance_alpha(byte)                        0 opaque, 1..255 from transparent to opaque
#pragma once

#include "src/view/frame_models.h"
#include "src/view/frame_view.h"

#include <span>
#include <utility>
#include <vector>

namespace zorva::view {

struct EntityGatherInputs {
    bool lerp_models = true;
    bool lerp_move = true;
    std::span<const ModelLoadResult> models;
    ModelCache* cache = nullptr;
    ModelLoader* loader = nullptr;
    // The temporary model placements of the client (model name, origin, angles).
    std::span<const zclient::BeamSegment> placements;
};

std::pair<Vec3, Vec3> entity_lerp_transform(zclient::ClientEntity& e, EntityLerp& lerp, double time,
                                            bool lerp_move);
void view_entities_gather(ViewState& vs, zclient::ClientState& cl, const EntityGatherInputs& in,
                          std::vector<EntityInstance>& out);
float instance_alpha(uint8_t a);

inline constexpr uint32_t kLerpMove = 0x01;
inline constexpr uint32_t kLerpResetFrame = 0x02;
inline constexpr uint32_t kLerpSnapFrame = 0x04;
inline constexpr uint32_t kLerpTeleport = 0x08;
inline constexpr uint32_t kLerpMessageInterval = 0x10;

} // namespace zorva::view
