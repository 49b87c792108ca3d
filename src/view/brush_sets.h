// The moving brush models of the frame (doors, lifts, platforms: entities whose model is "*N"), from one
// player's client state.
//
//   BrushPlacement, BrushPlacements    model, origin and rotation basis, with the map's hulls held
//   brush_placements_collect(map, cl)  every such entity, for line-of-sight tests
//   BrushEntityBox                     model, entity, origin and the world-space box
//   ModelBounds                        one model's mins and maxs as the client loaded them
//   brush_entities_collect(cl, bounds) the entities the latest message carried, for effects and sound
// Model names come through zcore::inline_model_number, the one reader of "*N".
#pragma once

#include "zclient/client_state.h"
#include "zcore/mathlib.h"
#include "zworld/hull.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace zorva::view {

struct BrushPlacement {
    uint64_t model = 0;
    zcore::Vec3 origin, forward, left, up;
};

struct BrushPlacements {
    std::vector<BrushPlacement> list;
    std::shared_ptr<const zworld::HullModel> map;
};

struct BrushEntityBox {
    uint32_t rotated = 0;
    std::array<zcore::Vec3, 3> basis{}; // forward, right, up
    uint64_t model = 0;
    uint32_t entity = 0;
    zcore::Vec3 origin, absmin, absmax;
};

struct ModelBounds {
    zcore::Vec3 mins, maxs;
};

BrushPlacements brush_placements_collect(std::shared_ptr<const zworld::HullModel> map,
                                         const zclient::ClientState& client);
std::vector<BrushEntityBox> brush_entities_collect(const zclient::ClientState& client,
                                                   std::span<const ModelBounds> bounds, uint64_t model_count);

} // namespace zorva::view
