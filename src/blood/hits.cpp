// Where blood comes out: test events, the server's blood points moved onto the posed body that bled, and
// shots through gibs, heads and corpses, which the server reports no blood for.
#include "src/blood/internal.h"

#include <cmath>

namespace zorva::blood {

namespace {

// Either bit is enough, because the mask is tested with `!= 0`. In the points pass such a model
// needs an exact crossing, and in the impacts pass a bleeding one may be hit by a shot.
constexpr uint32_t kTrailFlags = 0x04 | 0x20;

// A frame below zero or past the end of the table counts as no death frame, so a bad frame number
// is treated like a living pose.
bool death_group(const BloodModel& m, int32_t frame) {
    return frame >= 0 && static_cast<std::size_t>(frame) < m.death_groups.size() &&
           m.death_groups[static_cast<std::size_t>(frame)] != 0;
}

// The corners of a triangle in a pose; none when an index lies outside it.
std::optional<std::array<Vec3, 3>> corners(const zformats::AliasTriangle& t, std::span<const Vec3> pose) {
    std::array<Vec3, 3> c;
    for (int k = 0; k < 3; ++k) {
        const int32_t i = t.vertices[static_cast<std::size_t>(k)];
        if (i < 0 || static_cast<std::size_t>(i) >= pose.size()) return std::nullopt;
        c[static_cast<std::size_t>(k)] = pose[static_cast<std::size_t>(i)];
    }
    return c;
}

// Projects p onto the line and clamps the result to the two ends. A segment of almost no length
// returns a, which avoids a division by zero.
Vec3 closest_on_segment(Vec3 p, Vec3 a, Vec3 b) {
    const Vec3 e = b - a;
    const float l2 = dot(e, e);
    if (l2 <= 1e-8f) return a;
    return a + e * std::clamp(dot(p - a, e) / l2, 0.0f, 1.0f);
}

// The point of a triangle nearest p: its projection when inside, else the nearest edge point.
Vec3 closest_on_triangle(Vec3 p, const std::array<Vec3, 3>& c, Vec3 n) {
    // n need not have unit length, as dividing by dot(n, n) makes up for it. A triangle with
    // almost no area has no usable normal and goes straight to the edge search.
    if (dot(n, n) > 1e-8f) {
        const Vec3 q = p - n * (dot(p - c[0], n) / dot(n, n));
        bool inside = true;
        for (int k = 0; k < 3; ++k) {
            const Vec3 s = c[static_cast<std::size_t>(k)], e = c[static_cast<std::size_t>((k + 1) % 3)];
            // The test relies on n coming from the same corner order as c. With n reversed, points
            // inside would be taken for points outside. The small negative bound keeps points that
            // lie on an edge.
            if (dot(cross(e - s, q - s), n) < -0.000001f) inside = false;
        }
        if (inside) return q;
    }
    Vec3 best;
    float best_d = std::numeric_limits<float>::infinity();
    bool any = false;
    for (int k = 0; k < 3; ++k) {
        const Vec3 x =
            closest_on_segment(p, c[static_cast<std::size_t>(k)], c[static_cast<std::size_t>((k + 1) % 3)]);
        const Vec3 d = x - p;
        if (!any || dot(d, d) < best_d) {
            best = x;
            best_d = dot(d, d);
            any = true;
        }
    }
    return best;
}

// True when the trace gets all the way, or stops within one unit of the point. The slack is needed
// because the point may lie right at a surface of the world.
bool visible(BloodFrame& f, Vec3 from, Vec3 point) {
    const zpart::FxTrace t = f.world.fx_trace_line(to_fx(from), to_fx(point));
    if (!(t.fraction < 1)) return true;
    const Vec3 d = from_fx(t.end) - point;
    return dot(d, d) <= 1;
}

bool wounds_on(const BloodFrame& f) {
    return f.q.wounds;
}

} // namespace

void blood_hits_from_events(BloodFrame& f, std::vector<BloodHit>& hits) {
    std::vector<BloodEvent> events;
    // The swap empties the queue before the events are handled, so an event is used in one frame
    // only.
    events.swap(f.system.queued);
    for (const BloodEvent& e : events) {
        if (e.burst)
            blood_burst(f, e.position);
        else
            hits.push_back({e.position, normalise(e.position - f.in.view_origin)});
    }
}

// For each reported point, searches the posed triangles of nearby bleeding or head models and
// keeps the nearest place the world does not hide. A point with no such triangle gives no hit.
void blood_hits_from_points(BloodFrame& f, std::vector<BloodHit>& hits) {
    if (f.in.instances.empty() || f.system.models.empty()) return;
    for (const Vec3& p : f.client.blood_points) {
        const Vec3 source = f.services.hit_source_estimate(f.in.view_origin, p);
        const Vec3 n = normalise(p - source);
        // The probe runs 24 units to both sides of p along the estimated shot, so fraction 0.5 is
        // p itself. A fraction of 0.75 gives (0.75 - 0.5) * 48 = 12 units beyond p.
        const Vec3 a = p - n * 24, b = p + n * 24;
        bool taken = false;
        float best_d = 0;
        Vec3 best_point, best_normal;
        std::size_t best_instance = 0;
        for (std::size_t i = 0; i < f.in.instances.size(); ++i) {
            const BloodInstance& inst = f.in.instances[i];
            if (inst.entity == 0 || inst.skip) continue;
            const BloodModel* m = f.model_of(inst.model);
            if (!m || !(m->bleeds || m->is_head)) continue;
            // The margin of 32 matches the farthest fallback distance accepted below (32 * 32 =
            // 1024), so this sphere test does not drop a body the fallback could still use. An
            // infinite radius passes as well.
            const float r = f.entity_radius(inst, *m) + 32;
            const Vec3 off = inst.origin - p;
            if (dot(off, off) > r * r) continue;
            // These instances count only if the probe really crosses a triangle. The others may
            // also take the nearest surface point within 32 units.
            const bool exact_only =
                inst.kind != 0 || (m->model->flags & kTrailFlags) != 0 || death_group(*m, inst.frame);
            const BloodPose& pose = f.pose(i, *m);
            for (const zformats::AliasTriangle& t : m->model->triangles) {
                auto c = corners(t, pose.vertices);
                if (!c) continue;
                Vec3 point, normal;
                const SegmentHit h = f.services.segment_triangle_hit(a, b, *c);
                if (h.hit) {
                    point = p + n * ((h.fraction - 0.5f) * 48);
                    normal = h.normal;
                } else if (exact_only) {
                    continue;
                } else {
                    const Vec3 nn = cross((*c)[1] - (*c)[0], (*c)[2] - (*c)[0]);
                    point = closest_on_triangle(p, *c, nn);
                    const Vec3 d = point - p;
                    if (dot(d, d) > 1024) continue;
                    normal = normalise(nn);
                }
                // A candidate behind a wall, as seen from the reported point, is dropped even if
                // it is the nearest.
                if (!visible(f, p, point)) continue;
                const Vec3 d = point - p;
                const float d2 = dot(d, d);
                // Only a strictly smaller distance replaces the best, so of two equal candidates
                // the first one found stays.
                if (taken && !(d2 < best_d)) continue;
                taken = true;
                best_d = d2;
                best_point = point;
                // Triangle winding may point either way. The normal is turned against the shot so
                // that later offsets move out of the body, towards the source.
                best_normal = dot(normal, n) > 0 ? normal * -1 : normal;
                best_instance = i;
            }
        }
        if (!taken) continue;
        const BloodInstance& inst = f.in.instances[best_instance];
        // A secondary instance takes no wound, and its spray starts 4 units off the surface. With
        // n = (1,0,0) and a normal of (-1,0,0), the direction is (-3,0,0) before normalising, so
        // it goes back towards the source.
        if (inst.secondary) {
            hits.push_back({best_point + best_normal * 4, normalise(best_normal * 2 - n)});
            continue;
        }
        if (wounds_on(f)) {
            // at() finds its entry because the search above posed the winning instance through
            // f.pose, which files the pose under this entity number.
            const BloodPose& pose = f.poses.at(static_cast<int32_t>(inst.entity));
            blood_wounds_add(f, inst.model, inst.entity, pose.vertices, best_point, best_normal,
                             f.q.size * 7);
        }
        hits.push_back({best_point + best_normal * 0.5f, n});
    }
}

// Follows each shot from its estimated source to its impact and takes the first visible triangle
// on the way. Living bleeding bodies are left out here, since their blood comes from the reported
// points.
void blood_hits_from_impacts(BloodFrame& f, std::vector<BloodHit>& hits) {
    for (const zclient::Impact& impact : f.in.impacts) {
        // Impacts of kind 2 are handled in blood_damage_events, which records them as explosions.
        if (impact.kind == 2) continue;
        const Vec3 target = impact.origin;
        const Vec3 s = f.services.hit_source_estimate(f.in.view_origin, target);
        // d keeps its full length, so a hit fraction turns into a point directly as s + d *
        // fraction.
        const Vec3 d = target - s;
        if (f.in.instances.empty() || f.system.models.empty()) continue;
        bool taken = false;
        float best_t = 0;
        Vec3 best_point, best_normal;
        std::size_t best_instance = 0;
        for (std::size_t i = 0; i < f.in.instances.size(); ++i) {
            const BloodInstance& inst = f.in.instances[i];
            if (inst.entity == 0 || inst.skip || inst.secondary) continue;
            const BloodModel* m = f.model_of(inst.model);
            if (!m) continue;
            float reach = 0;
            // Picks how far from the instance origin the shot may pass. An instance of non-zero
            // kind without a positive radius gets infinity, so its triangles are tested wherever
            // it stands.
            if (m->bleeds) {
                if (inst.kind != 0)
                    reach = inst.radius > 0 ? inst.radius + 1 : std::numeric_limits<float>::infinity();
                else if ((m->model->flags & kTrailFlags) != 0 || death_group(*m, inst.frame) || m->is_head)
                    reach = m->radius + 1;
                else
                    continue;
            } else {
                // A model that does not bleed is still tested when it is a head.
                if (!m->is_head) continue;
                reach = f.entity_radius(inst, *m);
            }
            const Vec3 near = dot(d, d) <= 1e-8f ? s : closest_on_segment(inst.origin, s, target);
            const Vec3 off = inst.origin - near;
            if (!(dot(off, off) <= reach * reach)) continue;
            const BloodPose& pose = f.pose(i, *m);
            for (const zformats::AliasTriangle& t : m->model->triangles) {
                auto c = corners(t, pose.vertices);
                if (!c) continue;
                const SegmentHit h = f.services.segment_triangle_hit(s, target, *c);
                // The smallest fraction wins, which is the surface nearest the shooter. Checking
                // it before the trace saves traces for triangles farther along.
                if (!h.hit || (taken && !(h.fraction < best_t))) continue;
                const Vec3 point = s + d * h.fraction;
                if (!visible(f, s, point)) continue;
                taken = true;
                best_t = h.fraction;
                best_point = point;
                best_normal = dot(h.normal, d) > 0 ? h.normal * -1 : h.normal;
                best_instance = i;
            }
        }
        if (!taken) continue;
        const BloodInstance& inst = f.in.instances[best_instance];
        if (wounds_on(f)) {
            const BloodPose& pose = f.poses.at(static_cast<int32_t>(inst.entity));
            blood_wounds_add(f, inst.model, inst.entity, pose.vertices, best_point, best_normal,
                             f.q.size * 7);
        }
        hits.push_back({best_point + best_normal * 0.5f, normalise(d)});
    }
}

} // namespace zorva::blood
