/*
 * Answers separate questions of a frame: which lights shine, what contents a point lies in, how
 * far a hit tilts and shifts the view, and whether extra views are needed. The functions share no
 * state and do not call one another. The two contents walks are not interchangeable: they differ
 * in how they treat a point on a plane, in arithmetic and in the answer for a bad index.
 */
#include "src/view/frame_lights.h"

#include "src/view/frame_settings.h"

#include <cmath>
#include <numbers>

namespace zorva::view {

void frame_lights_gather(std::span<const zclient::Dlight> dlights, double time,
                         std::span<const zframe::DynamicLight> addon,
                         std::vector<zframe::DynamicLight>& out) {
    for (const auto& d : dlights) {
        // The negated tests also drop NaN values; a light whose die equals the time still shines.
        if (!(d.die >= time) || !(d.radius > 0)) continue;
        zframe::DynamicLight l;
        l.origin = {d.origin.x, d.origin.y, d.origin.z};
        l.radius = d.radius;
        l.minimum_light = d.minlight;
        l.colour = d.color;
        l.entity = std::max(d.key, 0);
        out.push_back(l);
    }
    out.insert(out.end(), addon.begin(), addon.end());
}

int32_t contents_client_world(const ClientWorldTree& t, Vec3 p) {
    auto leaf_contents = [&](std::size_t leaf) {
        return leaf < t.leaves.size() ? t.leaves[leaf].contents : -1;
    };
    int64_t node = 0;
    // A walk without a loop visits each node at most once before its leaf, so this cap only ends a
    // tree whose children lead back.
    for (std::size_t steps = 0; steps <= t.nodes.size(); ++steps) {
        // A negative child is a leaf counted from -1: -1 is leaf 0 and -3 is leaf 2.
        if (node < 0) return leaf_contents(static_cast<std::size_t>(-node - 1));
        if (static_cast<std::size_t>(node) >= t.nodes.size()) return leaf_contents(0);
        const auto& n = t.nodes[static_cast<std::size_t>(node)];
        if (n.plane >= t.planes.size()) return leaf_contents(0);
        const auto& pl = t.planes[n.plane];
        float d = pl.normal.x * p.x + pl.normal.y * p.y + pl.normal.z * p.z - pl.dist;
        node = d <= 0 ? n.children[1] : n.children[0];
    }
    return leaf_contents(0); // the walk went round: as out of range
}

int32_t contents_server_hull(std::span<const zworld::ClipNode> nodes, std::span<const zworld::Plane> planes,
                             Vec3 p) {
    int64_t node = 0;
    for (std::size_t steps = 0; steps <= nodes.size(); ++steps) {
        if (node < 0) {
            auto c = static_cast<int32_t>(node);
            return (c <= -9 && c >= -14) ? -3 : c;
        }
        if (static_cast<std::size_t>(node) >= nodes.size()) return -2;
        const auto& n = nodes[static_cast<std::size_t>(node)];
        if (n.plane >= planes.size()) return -2;
        const auto& pl = planes[n.plane];
        double d;
        if (pl.type >= 0 && pl.type <= 2)
            d = static_cast<double>(p[pl.type]) - pl.dist;
        else
            d = static_cast<double>(pl.normal.x) * p.x + static_cast<double>(pl.normal.y) * p.y +
                static_cast<double>(pl.normal.z) * p.z - pl.dist;
        // A point exactly on the plane goes to children[0] here, but to children[1] in
        // contents_client_world.
        node = d < 0 ? n.children[1] : n.children[0];
    }
    return -2;
}

HitStopKick hit_stop_kick(const HitStopRecord& r, double server_time) {
    HitStopKick k;
    if (r.kind != 1) return k;
    double t = (server_time - r.start) / 0.65;
    if (!(t >= 0 && t < 1)) return k;
    // The squared sine rises from 0 and returns to it: 0.325 s after the start t is 0.5, s is 1
    // and the roll is -6.
    float s = std::sin(std::numbers::pi_v<float> * static_cast<float>(t));
    s *= s;
    k.roll = -6 * s;
    k.offset_first = -65 * r.first * s;
    k.offset_second = 30 * r.second * s;
    return k;
}

bool extra_views_needed(bool portals_open, const zcore::CvarRegistry& cvars) {
    if (portals_open) return true;
    // A cvar without a value counts as off.
    auto enhanced = zcore::cvar_value(cvars, "r_enhancedwater");
    auto refl = zcore::cvar_value(cvars, "r_water_reflections");
    return enhanced && *enhanced != 0 && !std::isnan(*enhanced) && refl && settings_round(*refl) >= 1;
}

} // namespace zorva::view
