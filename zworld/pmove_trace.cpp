/*
 * Sweeps the player's box through a list of solids as if it were a point, because each solid is
 * first widened by the player's size. The nearest hit over the whole list feeds the rest: ground
 * detection is a one-unit trace down, and the slide move repeats traces and clips the velocity
 * against the planes it meets. Both movement functions read and change the PmoveState they are
 * given.
 */
#include "zworld/pmove.h"

#include "zworld/vec.h"

namespace zworld {

namespace {

// These must match the box that hull 1 was widened by, or box solids would stop the player at
// another distance than brush walls.
constexpr Vec3 kPlayerMins{-16, -16, -24};
constexpr Vec3 kPlayerMaxs{16, 16, 32};

// A box solid grows by the opposite player corner: -16..16 in x becomes -32..32, and -24..32 in z
// becomes -56..56. The returned hull only views the nodes and planes held in box, so box must
// outlive it.
Hull physent_hull(const PhysEnt& pe, BoxHull& box) {
    if (pe.kind == kPhysEntBrush) {
        if (pe.model) return model_hull(*pe.model, pe.submodel, 1);
        Hull none; // a brush entry without a model is empty space
        none.first_clip_node = kContentsEmpty;
        return none;
    }
    box = BoxHull(vsub(pe.box_mins, kPlayerMaxs), vsub(pe.box_maxs, kPlayerMins));
    return box.hull();
}

} // namespace

BoxHull::BoxHull(Vec3 hmins, Vec3 hmaxs) {
    // Children are {front, back}. Even nodes test a max face, where the front is outside; odd
    // nodes test a min face, where the back is. Only a point inside all six reaches -2, solid.
    nodes = {{{{-1, 1}, 0}, {{2, -1}, 1}, {{-1, 3}, 2}, {{4, -1}, 3}, {{-1, 5}, 4}, {{-2, -1}, 5}}};
    planes = {{{{1, 0, 0}, hmaxs.x, 0},
               {{1, 0, 0}, hmins.x, 0},
               {{0, 1, 0}, hmaxs.y, 1},
               {{0, 1, 0}, hmins.y, 1},
               {{0, 0, 1}, hmaxs.z, 2},
               {{0, 0, 1}, hmins.z, 2}}};
}

Hull BoxHull::hull() const {
    Hull h;
    h.clip_nodes = nodes;
    h.planes = planes;
    h.first_clip_node = 0;
    return h;
}

PmoveTrace pmove_player_trace(std::span<const PhysEnt> physents, Vec3 start, Vec3 end) {
    PmoveTrace best;
    best.endpos = end;
    for (size_t i = 0; i < physents.size(); ++i) {
        const PhysEnt& pe = physents[i];
        BoxHull box({}, {});
        Hull hull = physent_hull(pe, box);
        Trace t = trace_new(end);
        hull_recursive_check(hull, hull.first_clip_node, 0.0f, 1.0f, vsub(start, pe.origin),
                             vsub(end, pe.origin), t);
        bool replace = false;
        if (t.allsolid || t.startsolid) {
            t.startsolid = true;
            // An all-solid hull trace can still report fraction 1, so it is forced to 0 here to
            // win over farther hits.
            t.fraction = 0;
            t.endpos = vadd(t.endpos, pe.origin);
            replace = best.fraction > 0;
        } else {
            if (t.fraction < 1.0f) t.endpos = vadd(t.endpos, pe.origin);
            // The comparison is strict, so on a tie the earlier entry stays: 0.25 from entries 0
            // and 3 gives entity 0.
            replace = t.fraction < best.fraction;
        }
        if (replace) {
            best.fraction = t.fraction;
            best.endpos = t.endpos;
            best.plane_normal = t.plane_normal;
            best.allsolid = t.allsolid;
            best.startsolid = t.startsolid;
            best.entity = static_cast<int32_t>(i);
        }
    }
    return best;
}

bool pmove_test_position(std::span<const PhysEnt> physents, Vec3 p) {
    for (const PhysEnt& pe : physents) {
        BoxHull box({}, {});
        Hull hull = physent_hull(pe, box);
        // A negative first node is already a contents value, not an index, so it is judged without
        // a lookup.
        int32_t node = hull.first_clip_node;
        if (node == kContentsSolid) return false;
        if (node < 0) continue;
        if (hull_point_contents(hull, node, vsub(p, pe.origin)) == kContentsSolid) return false;
    }
    return true;
}

void pmove_categorize_position(PmoveState& s) {
    // Without this limit a fresh jump, still within a unit of the floor, would be snapped back
    // down.
    if (s.velocity.z > 180) {
        s.onground = -1;
    } else {
        PmoveTrace tr = pmove_player_trace(s.physents, s.origin, vsub(s.origin, {0, 0, 1}));
        // A trace that hits nothing leaves a zero normal, which also fails the slope test and
        // means airborne.
        s.onground = tr.plane_normal.z < 0.7f ? -1 : tr.entity;
        if (s.onground != -1) {
            s.waterjumptime = 0;
            if (!tr.startsolid && !tr.allsolid) s.origin = tr.endpos;
        }
    }
    s.waterlevel = 0;
    s.watertype = kContentsEmpty;
    if (s.physents.empty() || s.physents[0].kind != kPhysEntBrush || !s.physents[0].model) return;
    Hull h0 = model_hull(*s.physents[0].model, 0, 0);
    h0.first_clip_node = 0;
    // hull_point_contents reads a broken node as solid, which is not water, so the test ends there.
    const float heights[3] = {-24 + 1, 4, 22};
    for (int i = 0; i < 3; ++i) {
        // With liquid up to z 96, an origin at z 80 samples 57, 84 and 102, giving level 2. The
        // origin used is the one already snapped to the floor.
        int32_t c = hull_point_contents(h0, 0, {s.origin.x, s.origin.y, s.origin.z + heights[i]});
        if (c > kContentsWater) return;
        if (i == 0) s.watertype = c;
        s.waterlevel = i + 1;
    }
}

void pmove_fly_move(PmoveState& s) {
    Vec3 primal = s.velocity;
    float time_left = s.frametime;
    Vec3 planes[5];
    int numplanes = 0;
    for (int bump = 0; bump < 4; ++bump) {
        Vec3 end = vma(s.origin, time_left, s.velocity);
        PmoveTrace tr = pmove_player_trace(s.physents, s.origin, end);
        if (tr.startsolid || tr.allsolid) {
            s.velocity = {};
            return;
        }
        if (tr.fraction > 0) {
            s.origin = tr.endpos;
            // Planes only constrain the spot where they were touched, so any progress drops them.
            numplanes = 0;
        }
        if (tr.fraction == 1.0f) break;
        if (numplanes == 5) {
            s.velocity = {};
            break;
        }
        planes[numplanes++] = tr.plane_normal;
        Vec3 v{};
        bool found = false;
        for (int i = 0; i < numplanes; ++i) {
            // Clipping restarts from the entry velocity: (200, 100, 0) against normal (-1, 0, 0)
            // becomes (0, 100, 0). A candidate is kept only if it does not run into another held
            // plane.
            v = vsub(primal, vscale(planes[i], vdot(primal, planes[i])));
            for (int a = 0; a < 3; ++a)
                if (v[a] > -0.1f && v[a] < 0.1f) v[a] = 0;
            bool all = true;
            for (int j = 0; j < numplanes; ++j)
                if (j != i && vdot(v, planes[j]) < 0) {
                    all = false;
                    break;
                }
            if (all) {
                found = true;
                break;
            }
        }
        if (found) {
            s.velocity = v;
        } else {
            if (numplanes != 2) {
                s.velocity = {};
                break;
            }
            // Two planes that block each other's candidates leave only the crease between them to
            // slide along.
            Vec3 dir = vcross(planes[0], planes[1]);
            s.velocity = vscale(dir, vdot(dir, v));
        }
        // Turning back against the entry velocity would make the player jitter in corners.
        if (vdot(s.velocity, primal) <= 0) {
            s.velocity = {};
            break;
        }
        // A hit at fraction 0.25 of 0.05 s leaves 0.0375 s for the next bump.
        time_left -= time_left * tr.fraction;
    }
    // A water jump keeps its velocity even after sliding, so that it can carry the player over the
    // ledge.
    if (s.waterjumptime != 0) s.velocity = primal;
}

} // namespace zworld
