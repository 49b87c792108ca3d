/*
 * Settles the goggles mode for a frame and, in thermal mode, writes heat classes into the
 * instances. The class of each model comes from a map that outlives the frame and is rebuilt when
 * the level name or the number of known models changes.
 */
#include "src/view/frame_addons_goggles.h"

#include <algorithm>

namespace zorva::view {

namespace {

void class_map_rebuild(GogglesClassMap& map, const GogglesInputs& in, uint64_t stamp) {
    map.map_name = std::string(in.map_name);
    map.stamp = stamp;
    map.classes.clear();
    ++map.builds;
    auto heat = [&](std::string_view name) -> uint8_t { return in.heat_class ? in.heat_class(name) : 0; };
    const std::size_t n = std::min(in.models.size(), in.model_names.size());
    for (std::size_t i = 0; i < n; ++i)
        if (in.models[i].state != kModelFailed) map.classes[in.models[i].handle] = heat(in.model_names[i]);
    // The name cache is a hash map: its entries go in name order, so the map never depends on its order.
    std::vector<const NamedModel*> cached;
    for (const auto& c : in.cached)
        if (c.result.state != kModelFailed) cached.push_back(&c);
    std::sort(cached.begin(), cached.end(), [](auto* a, auto* b) { return a->name < b->name; });
    // The model table was entered first and wins over the cache; among cached names sharing a
    // handle, the first in name order wins.
    for (const NamedModel* c : cached)
        if (!map.classes.contains(c->result.handle)) map.classes.emplace(c->result.handle, heat(c->name));
}

} // namespace

uint8_t goggles_frame(GogglesClassMap& map, const GogglesInputs& in, std::span<EntityInstance> instances) {
    if (in.intermission) return 0;
    // Outside thermal mode the low bit alone counts, so 3 gives 1, and the instances stay
    // untouched.
    if (in.mode != 2) return in.mode & 1;
    const uint64_t stamp = static_cast<uint64_t>(in.models.size()) + in.cached.size();
    // The initial stamp, UINT64_MAX, matches no real count, which forces the first build.
    if (in.map_name != map.map_name || stamp != map.stamp) class_map_rebuild(map, in, stamp);
    for (EntityInstance& e : instances) {
        if (map.classes.empty()) {
            if (e.is_view_model != 1) e.goggles_class = e.highlight ? 3 : 0;
            continue;
        }
        if (e.is_view_model != 0) continue;
        // A highlight overrides the model's own class.
        if (e.highlight) {
            e.goggles_class = 3;
            continue;
        }
        auto it = map.classes.find(e.model);
        e.goggles_class = it == map.classes.end() ? 0 : it->second;
    }
    return 2;
}

} // namespace zorva::view
