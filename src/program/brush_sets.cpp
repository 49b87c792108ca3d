/*
 * Picks out the client entities whose model is an inline model of the map and describes them in
 * two forms: placements with axes for the map's hulls, and boxes in world space. Both turn the
 * entity's precached model name into a submodel number first, and entities without one are passed
 * over.
 */
#include "src/program/brush_sets.h"

#include "zcore/model_name.h"

#include <algorithm>
#include <cmath>

namespace zorva::program {

namespace {

std::optional<uint64_t> entity_model(const zclient::ClientState& client, const zclient::ClientEntity& e) {
    // The index is checked first because an entity may refer to a model beyond the precache list.
    if (e.model >= client.model_precache.size()) return std::nullopt;
    return zcore::inline_model_number(client.model_precache[e.model]);
}

float length(zcore::Vec3 v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

} // namespace

BrushPlacements brush_placements_collect(std::shared_ptr<const zworld::HullModel> map,
                                         const zclient::ClientState& client) {
    BrushPlacements out;
    out.map = std::move(map);
    const uint64_t models = out.map ? out.map->submodels.size() : 0;
    for (const auto& e : client.entities) {
        auto n = entity_model(client, e);
        // Submodel 0 is the world itself and needs no placement. Without a map the count is 0 and
        // the result is empty.
        if (!n || *n == 0 || *n >= models) continue;
        if (out.list.empty()) out.list.reserve(4);
        const auto v = zcore::angle_vectors(e.angles.x, e.angles.y, e.angles.z);
        // The middle axis is the negated right vector, so it points left.
        out.list.push_back({*n, e.origin, v.forward, {-v.right.x, -v.right.y, -v.right.z}, v.up});
    }
    return out;
}

std::vector<BrushEntityBox> brush_entities_collect(const zclient::ClientState& client,
                                                   std::span<const ModelBounds> bounds,
                                                   uint64_t model_count) {
    std::vector<BrushEntityBox> out;
    const uint64_t count = std::min<uint64_t>(model_count, bounds.size());
    for (std::size_t i = 0; i < client.entities.size(); ++i) {
        const auto& e = client.entities[i];
        // An entity not updated by the latest server message is left out, as its position is
        // stale.
        if (e.model == 0 || e.msg_time != client.mtime[0]) continue;
        auto n = entity_model(client, e);
        if (!n || *n >= count) continue;
        const ModelBounds& b = bounds[*n];
        BrushEntityBox box;
        box.model = *n;
        box.entity = static_cast<uint32_t>(i);
        box.origin = e.origin;
        if (e.angles.x == 0 && e.angles.y == 0 && e.angles.z == 0) {
            box.absmin = {e.origin.x + b.mins.x, e.origin.y + b.mins.y, e.origin.z + b.mins.z};
            box.absmax = {e.origin.x + b.maxs.x, e.origin.y + b.maxs.y, e.origin.z + b.maxs.z};
        } else {
            const float lmax = length(b.maxs), lmin = length(b.mins);
            // std::max would return a NaN first argument, so that case falls back to the other
            // length; a NaN second argument already loses to the first.
            const float r = std::isnan(lmax) ? lmin : std::max(lmax, lmin);
            box.absmin = {e.origin.x - r, e.origin.y - r, e.origin.z - r};
            box.absmax = {e.origin.x + r, e.origin.y + r, e.origin.z + r};
            box.rotated = 1;
            const auto v = zcore::angle_vectors(e.angles.x, e.angles.y, e.angles.z);
            // Here the right vector is stored as it is, unlike in the placements. The basis is
            // filled for rotated boxes only.
            box.basis = {v.forward, v.right, v.up};
        }
        out.push_back(box);
    }
    return out;
}

} // namespace zorva::program
