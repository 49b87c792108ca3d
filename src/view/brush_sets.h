// The moving brush models of the frame (doors, lifts, platforms: entities whose model is "*N"), from one
// player's client state.
//
//   BrushPlacement, BrushPlacements    model, origin and rotation basis, with the map's hulls held
//   brush_placements_collect(map, cl)  every such entity, for line-of-sight tests
// The effects' and the sound's list (BrushEntityBox, brush_entities_collect) is src/impacts/brush_entities.h.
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

BrushPlacements brush_placements_collect(std::shared_ptr<const zworld::HullModel> map,
                                         const zclient::ClientState& client);

} // namespace zorva::view
