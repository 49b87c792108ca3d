/*
 * Lists the client's entities that use one of the map's submodels, each with its rotation axes,
 * and holds the map alongside.
 */
#include "src/view/brush_sets.h"

#include "src/impacts/brush_entities.h"

namespace zorva::view {

BrushPlacements brush_placements_collect(std::shared_ptr<const zworld::HullModel> map,
                                         const zclient::ClientState& client) {
    BrushPlacements out;
    out.map = std::move(map);
    const uint64_t models = out.map ? out.map->submodels.size() : 0;
    const impacts::BrushModelNumbers numbers(client);
    for (const auto& e : client.entities) {
        auto n = numbers.of(e);
        // Number 0 is the world itself. Without a map the count is 0, so everything is skipped and
        // the list stays empty.
        if (!n || *n == 0 || *n >= models) continue;
        if (out.list.empty()) out.list.reserve(4);
        const auto v = zcore::angle_vectors(e.angles.x, e.angles.y, e.angles.z);
        out.list.push_back({*n, e.origin, v.forward, {-v.right.x, -v.right.y, -v.right.z}, v.up});
    }
    return out;
}

} // namespace zorva::view
