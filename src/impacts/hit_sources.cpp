/*
 * Keeps a short memory of moving projectiles and muzzle flashes, and uses it to guess where a hit
 * came from. The refresh rebuilds the movers and ages the shots; the estimate only reads them, so
 * it must run after the refresh. A matching mover outranks any shot, and both are checked against
 * the world's point hull when collision data is present.
 */
#include "src/impacts/hit_sources.h"

#include "src/debris/math/vec.h"

#include <algorithm>

namespace zorva::impacts {

namespace {

// The world's point hull from the start to the end: the end reached, or the start when the line began
// (or stayed) in solid.
Vec3 world_line_end(const zworld::HullModel& hulls, Vec3 start, Vec3 end) {
    zworld::Hull h;
    h.clip_nodes = hulls.hull0_nodes;
    h.planes = hulls.planes;
    h.first_clip_node = hulls.submodels.empty() ? 0 : hulls.submodels[0].head_nodes[0];
    zworld::Trace t = zworld::trace_new(end);
    zworld::hull_recursive_check(h, h.first_clip_node, 0, 1, start, end, t);
    if (t.startsolid || t.allsolid) return start;
    return t.endpos;
}

} // namespace

void hit_sources_refresh(HitSources& s, const zclient::ClientState& client,
                         std::span<const uint8_t> model_kinds, double now) {
    s.fast_movers.clear();
    // The negated test also drops a shot whose age is not a number.
    std::erase_if(s.recent_shots, [&](const RecentShot& r) { return !(now - r.time < 0.15); });
    const double dt = client.mtime[0] - client.mtime[1];
    for (std::size_t i = 0; i < client.entities.size(); ++i) {
        const zclient::ClientEntity& e = client.entities[i];
        // An entity missing from the latest message has stale origins, so it gives neither shot
        // nor mover.
        if (e.model == 0 || e.msg_time != client.mtime[0]) continue;
        const bool view = i == client.view_entity;
        if (e.effects & 2) {
            // Dropping the entity's earlier shot first keeps at most one per entity, the newest.
            std::erase_if(s.recent_shots, [&](const RecentShot& r) { return r.entity == i; });
            RecentShot shot;
            shot.has_position = view ? 0 : 1;
            if (!view) shot.position = {e.origin.x, e.origin.y, e.origin.z + 16};
            shot.time = now;
            shot.entity = i;
            s.recent_shots.push_back(shot);
        }
        if (view) continue;
        if (e.model >= model_kinds.size() || model_kinds[e.model] != 1) continue;
        Vec3 velocity{};
        const Vec3 moved = e.msg_origins[0] - e.msg_origins[1];
        // Too short or long an interval, or a jump over 400 units, leaves the velocity zero.
        // Moving 30 units in 0.05 s gives 600 and passes the 250 threshold below.
        if (dt >= 0.001 && dt < 0.5 && length(moved) <= 400) velocity = moved * static_cast<float>(1.0 / dt);
        if (length(velocity) > 250) s.fast_movers.push_back({e.origin, velocity});
    }
}

Vec3 hit_source_estimate(const HitSources& s, const Vec3& fallback, const Vec3& p) {
    const FastMover* mover = nullptr;
    float mover_distance = 0;
    for (const auto& m : s.fast_movers) {
        const Vec3 d = p - m.position;
        const float dist = length(d);
        // The point must be within 160 units and no more than 16 behind the mover along its path.
        if (!(dist < 160) || !(dot(d, m.velocity) > -16 * length(m.velocity))) continue;
        if (!mover || dist < mover_distance) {
            mover = &m;
            mover_distance = dist;
        }
    }
    if (mover) {
        const Vec3 n = normalise(mover->velocity);
        if (!s.collision) return p - n * 512;
        return world_line_end(*s.collision, p - n * 2, p - n * 512);
    }
    const Vec3* taken = nullptr;
    float taken_d2 = 0;
    for (const auto& shot : s.recent_shots) {
        const Vec3& c = shot.has_position ? shot.position : fallback;
        const Vec3 to = c - p;
        if (!(length(to) > 56)) continue;
        if (!s.collision) return c;
        const Vec3 end = world_line_end(*s.collision, c, p);
        // A start in solid comes back unchanged, over 56 units from the point, so it fails here
        // too.
        if (!(length(end - p) < 24)) continue;
        const float d2 = dot(to, to);
        if (!taken || d2 < taken_d2) {
            taken = &c;
            taken_d2 = d2;
        }
    }
    return taken ? *taken : fallback;
}

} // namespace zorva::impacts
