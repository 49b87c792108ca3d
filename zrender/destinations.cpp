// Destination gathering. Every list here is short (4 first-level views, 8 in all), so sorting in place
// and linear merges are all it needs.
#include "zrender/destinations.h"

#include <algorithm>
#include <cmath>

namespace zrender {

// Quality 0 and 1 cap what the settings ask for, while 2 and above pass it on unchanged. Asked for
// 8 views, depth 5 and distance 10000, quality 1 gives 4, 3 and 4096, and quality 0 gives 2, 1 and
// 2048.
DestinationLimits destination_limits(const zframe::RenderSettings& s) {
    const uint32_t q = std::min(s.portal_quality, 2u);
    // A NaN limit lets nothing through rather than everything.
    const float distance = std::isnan(s.portal_max_distance) ? 0.0f : s.portal_max_distance;
    if (q == 0)
        return {std::min(s.portal_max_views, 2u), s.portal_max_depth != 0 ? 1u : 0u,
                std::min(distance, 2048.0f)};
    if (q == 1)
        return {std::min(s.portal_max_views, 4u), std::min(s.portal_max_depth, 3u),
                std::min(distance, 4096.0f)};
    return {s.portal_max_views, s.portal_max_depth, distance};
}

bool destination_candidate_passes(const DestinationCandidate& c, const Vec3f& eye, const Frustum& frustum,
                                  const Vec3f& distance_eye, const float* max_distance) {
    float front = 0;
    for (int a = 0; a < 3; ++a) front += (eye[a] - c.point[a]) * c.normal[a];
    // Written as a negated test so that a NaN in the eye, point or normal rejects the candidate;
    // `front <= 1` would let it pass.
    if (!(front > 1)) return false;
    if (!frustum_test_box(frustum, c.mins, c.maxs)) return false;
    if (max_distance) {
        float d2 = 0;
        for (int a = 0; a < 3; ++a) d2 += (c.point[a] - distance_eye[a]) * (c.point[a] - distance_eye[a]);
        if (!(d2 < *max_distance * *max_distance)) return false;
    }
    return true;
}

std::vector<ReflectionPlane> reflection_planes_gather(RenderWorld& w, const Vec3f& eye,
                                                      const Frustum& frustum) {
    std::vector<ReflectionPlane> planes;
    // The bounded walk: a damaged tree with a cycle answers leaf 0.
    auto list = world_leaf_surfaces(w, world_leaf_walk(w, eye));
    for (uint32_t s : *list) {
        if (s >= w.surfaces.size() || w.hidden_surfaces.count(s)) continue;
        const WorldSurface& surf = w.surfaces[s];
        if (surf.kind != kSurfaceLiquid) continue;
        const uint32_t t = surf.texture;
        const uint32_t liquid = t < w.texture_kinds.size() ? (w.texture_kinds[t].flags & 15) : 1;
        if (liquid > 1) continue; // lava, slime and teleporters reflect nothing
        // A back-side surface looks the other way along its stored plane. Normal and distance flip
        // together, so the plane stays in place: (0, 0, 1) at 64 becomes (0, 0, -1) at -64, which
        // an eye at height 40 is 24 units in front of.
        const float sign = surf.back_side ? -1.0f : 1.0f;
        Vec3f n{surf.plane[0] * sign, surf.plane[1] * sign, surf.plane[2] * sign};
        float dist = surf.plane[3] * sign;
        // Within about 8 degrees of level, whether the normal points up or down.
        if (!(std::fabs(n[2]) >= 0.99f)) continue;
        if (!(n[0] * eye[0] + n[1] * eye[1] + n[2] * eye[2] - dist > 1)) continue;
        if (!frustum_test_box(frustum, surf.mins, surf.maxs)) continue;
        bool merged = false;
        // Liquid split into several surfaces counts as one plane, so it takes one place in the cut
        // below. The first surface found keeps its normal and distance and only the box grows:
        // heights 64 and 64.3 merge, 64 and 64.5 do not.
        for (ReflectionPlane& p : planes) {
            float dot = p.normal[0] * n[0] + p.normal[1] * n[1] + p.normal[2] * n[2];
            if (dot > 0.999f && std::fabs(p.distance - dist) < 0.5f) {
                for (int a = 0; a < 3; ++a) {
                    p.box.mins[a] = std::min(p.box.mins[a], surf.mins[a]);
                    p.box.maxs[a] = std::max(p.box.maxs[a], surf.maxs[a]);
                }
                merged = true;
                break;
            }
        }
        if (!merged) planes.push_back({n, dist, WorldBox{surf.mins, surf.maxs}});
    }
    // Sorting has to come before the cut, which drops the tail. Equal planes stay in leaf order.
    std::stable_sort(planes.begin(), planes.end(), [&](const ReflectionPlane& a, const ReflectionPlane& b) {
        return box_nearer_to_eye(eye, a.box, b.box);
    });
    if (planes.size() > kMaxReflectionPlanes) planes.resize(kMaxReflectionPlanes);
    return planes;
}

// The three kinds share one budget in this order: 3 portals, 2 reflections and 5 windows give 3
// portals, 1 reflection and no window. Sources count from 0, so the caller's lists must already be
// sorted by importance.
std::vector<DestinationSlot> destinations_first_level(uint32_t portals, uint32_t reflections,
                                                      uint32_t windows) {
    std::vector<DestinationSlot> out;
    for (uint32_t i = 0; i < portals && out.size() < kFirstLevelDestinations; ++i)
        out.push_back({i, DestinationKind::Portal, kNone, 0});
    for (uint32_t i = 0; i < reflections && out.size() < kFirstLevelDestinations; ++i)
        out.push_back({i, DestinationKind::Reflection, kNone, 0});
    for (uint32_t i = 0; i < windows && out.size() < kFirstLevelDestinations; ++i)
        out.push_back({i, DestinationKind::Window, kNone, 0});
    return out;
}

// Walks the list while it grows, so a view lands behind its parent and is itself looked through
// later, until an entry's depth reaches the limit. With a limit of 1, first-level portals are
// expanded and their children are not.
void destinations_nest(std::vector<DestinationSlot>& list, uint32_t depth_limit,
                       const std::function<std::vector<uint32_t>(const DestinationSlot&)>& through) {
    for (size_t i = 0; i < list.size() && list.size() < kMaxDestinations; ++i) {
        // A copy, because push_back below may move the list's storage.
        const DestinationSlot entry = list[i];
        if (entry.kind != DestinationKind::Portal || entry.depth >= depth_limit) continue;
        for (uint32_t source : through(entry)) {
            if (list.size() >= kMaxDestinations) break;
            list.push_back({source, DestinationKind::Portal, static_cast<uint32_t>(i), entry.depth + 1});
        }
    }
}

// The yaw comes from the reversed direction; pitch and roll stay 0 even when the direction climbs.
// For direction (0, 1, 0) and distance 100 the eye sits 100 units along y with a yaw of -90.
IsolationCamera isolation_camera(const Vec3f& base, const Vec3f& d, float distance) {
    IsolationCamera c;
    for (int a = 0; a < 3; ++a) c.origin[a] = base[a] + distance * d[a];
    c.angles = {
        0, static_cast<float>(std::atan2(-double(d[1]), -double(d[0])) * 180.0 / 3.14159265358979323846), 0};
    return c;
}

} // namespace zrender
