// The entity instances of one view: visible entities, the own body, static entities and temporary model
// placements, with frame and movement interpolation kept per view.
//
//   EntityGatherInputs                          the switches and tables a gathering reads
//   VwepPort                                    the visible weapons, run after each body instance
//   view_entities_gather(vs, cl, in, out)       appends the view's instances to `out`
//   entity_lerp_transform(e, lerp, time, move)  one entity's interpolated origin and angles
//   instance_alpha(byte)                        0 opaque, 1..255 from transparent to opaque
//   model_suppression_build(bindings, names, out)   the models an effect binding hides, by model index
#pragma once

#include "src/view/frame_models.h"
#include "src/view/frame_view.h"

#include "zpart/records.h"

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace zorva::view {

// The program's visible weapons (src/vwep): after the instance of entity n has been pushed last, it may
// change that instance's model and append the weapon's instance.
class VwepPort {
public:
    virtual ~VwepPort() = default;
    // The frame's switch and the local server's weapon model names (absent without one).
    virtual void frame_begin(bool enabled, const std::optional<std::vector<std::string>>& server_models) = 0;
    virtual void update(uint64_t entity, const zclient::ClientState& cl,
                        std::vector<EntityInstance>& out) = 0;
};

struct EntityGatherInputs {
    bool lerp_models = true;
    bool lerp_move = true;
    std::span<const ModelLoadResult> models;
    ModelCache* cache = nullptr;
    ModelLoader* loader = nullptr;
    // The temporary model placements of the client (model name, origin, angles).
    std::span<const zclient::BeamSegment> placements;
    VwepPort* vwep = nullptr;
};

std::pair<Vec3, Vec3> entity_lerp_transform(zclient::ClientEntity& e, EntityLerp& lerp, double time,
                                            bool lerp_move);
void view_entities_gather(ViewState& vs, zclient::ClientState& cl, const EntityGatherInputs& in,
                          std::vector<EntityInstance>& out);
float instance_alpha(uint8_t a);

// One byte per entry of the client's model list, 1 where the model's effect binding replaces it (flag
// bit 0 of the last effect binding for its name): the entities of such a model are not drawn, while
// their effects still run. Empty when no binding replaces a model.
void model_suppression_build(std::span<const zpart::ModelEffectBinding> bindings,
                             std::span<const std::string> model_names, std::vector<uint8_t>& out);

inline constexpr uint32_t kLerpMove = 0x01;
inline constexpr uint32_t kLerpResetFrame = 0x02;
inline constexpr uint32_t kLerpSnapFrame = 0x04;
inline constexpr uint32_t kLerpTeleport = 0x08;
inline constexpr uint32_t kLerpMessageInterval = 0x10;

} // namespace zorva::view
