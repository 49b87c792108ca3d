// The frame's brush entities (doors, lifts, platforms: entities whose model is "*N") as the effect world
// traces them.
//
//   BrushModelNumbers                  N of each entity's "*N" model name, read once per model index
//   BrushEntityBox                     model, entity, origin, rotation and the world-space box
//   ModelBounds                        one model's mins and maxs as the client loaded them
//   brush_entities_collect(cl, bounds) the entities the latest message carried, in entity order
//   brush_entities_of(hulls, cl)       the same, with each model's bounds taken from the map's hulls
// Model names come through zcore::inline_model_number, the one reader of "*N".
#pragma once

#include "zclient/client_state.h"
#include "zcore/mathlib.h"
#include "zworld/hull.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zorva::impacts {

// Model names read once per collect for the first model indices (where a map's brush models and the
// common models sit), so the walk over thousands of entities does not read a name per entity.
class BrushModelNumbers {
public:
    explicit BrushModelNumbers(const zclient::ClientState& client);
    std::optional<uint64_t> of(const zclient::ClientEntity& e) const;

private:
    static constexpr std::size_t kCached = 512;
    // No map has this many models; "*18446744073709551615" is refused by the model count anyway.
    static constexpr uint64_t kNone = UINT64_MAX;
    const zclient::ClientState& client_;
    std::array<uint64_t, kCached> numbers_;
    std::size_t cached_ = 0;
};

struct BrushEntityBox {
    uint32_t rotated = 0;               // 1: placed with a rotation, `basis` holds it
    std::array<zcore::Vec3, 3> basis{}; // forward, right, up
    uint64_t model = 0;                 // submodel index
    uint32_t entity = 0;
    zcore::Vec3 origin, absmin, absmax;
};

struct ModelBounds {
    zcore::Vec3 mins, maxs;
};

std::vector<BrushEntityBox> brush_entities_collect(const zclient::ClientState& client,
                                                   std::span<const ModelBounds> bounds, uint64_t model_count);
std::vector<BrushEntityBox> brush_entities_of(const zworld::HullModel& hulls,
                                              const zclient::ClientState& client);

} // namespace zorva::impacts
