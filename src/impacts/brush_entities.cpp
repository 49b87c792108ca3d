/*
 * Gathers the brush entities of the current message and gives each a world-space box for traces to
 * test first. brush_entities_of copies the submodel bounds and hands them to
 * brush_entities_collect, which looks up every candidate's submodel number through a
 * BrushModelNumbers built for that one call.
 */
#include "src/impacts/brush_entities.h"

#include "zcore/model_name.h"

#include <algorithm>
#include <cmath>

namespace zorva::impacts {

// Slots from cached_ upwards stay unwritten, so of() has to compare with cached_ before it reads
// numbers_.
BrushModelNumbers::BrushModelNumbers(const zclient::ClientState& client) : client_(client) {
    cached_ = std::min(client.model_precache.size(), kCached);
    for (std::size_t i = 0; i < cached_; ++i) {
        auto n = zcore::inline_model_number(client.model_precache[i]);
        numbers_[i] = n ? *n : kNone;
    }
}

std::optional<uint64_t> BrushModelNumbers::of(const zclient::ClientEntity& e) const {
    if (e.model < cached_) {
        const uint64_t n = numbers_[e.model];
        if (n == kNone) return std::nullopt;
        return n;
    }
    // Indices past the cached range are parsed on demand, and one outside the precache list yields
    // nothing.
    if (e.model >= client_.model_precache.size()) return std::nullopt;
    return zcore::inline_model_number(client_.model_precache[e.model]);
}

namespace {

float vec_length(zcore::Vec3 v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

} // namespace

std::vector<BrushEntityBox> brush_entities_collect(const zclient::ClientState& client,
                                                   std::span<const ModelBounds> bounds,
                                                   uint64_t model_count) {
    std::vector<BrushEntityBox> out;
    const uint64_t count = std::min<uint64_t>(model_count, bounds.size());
    const BrushModelNumbers numbers(client);
    for (std::size_t i = 0; i < client.entities.size(); ++i) {
        const auto& e = client.entities[i];
        // Model 0 means no model, and an older msg_time means the latest message did not carry the
        // entity.
        if (e.model == 0 || e.msg_time != client.mtime[0]) continue;
        auto n = numbers.of(e);
        // count is the smaller of model_count and bounds.size(), which keeps bounds[*n] in range.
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
            // A rotated box becomes a cube around the origin. With mins (0,0,0) and maxs (3,4,0),
            // r is 5 and each side lies 5 units out.
            const float lmax = vec_length(b.maxs), lmin = vec_length(b.mins);
            // std::max would return a NaN lmax, while a NaN lmin already loses the comparison.
            const float r = std::isnan(lmax) ? lmin : std::max(lmax, lmin);
            box.absmin = {e.origin.x - r, e.origin.y - r, e.origin.z - r};
            box.absmax = {e.origin.x + r, e.origin.y + r, e.origin.z + r};
            box.rotated = 1;
            const auto v = zcore::angle_vectors(e.angles.x, e.angles.y, e.angles.z);
            box.basis = {v.forward, v.right, v.up};
        }
        out.push_back(box);
    }
    return out;
}

std::vector<BrushEntityBox> brush_entities_of(const zworld::HullModel& hulls,
                                              const zclient::ClientState& client) {
    std::vector<ModelBounds> bounds;
    bounds.reserve(hulls.submodels.size());
    for (const auto& m : hulls.submodels) bounds.push_back({m.mins, m.maxs});
    return brush_entities_collect(client, bounds, bounds.size());
}

} // namespace zorva::impacts
