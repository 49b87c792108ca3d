/*
 * Traces a moving box through the running map and its linked entities and reports the nearest
 * obstruction. A move is first clipped against entity 0, and that trace then goes down the
 * area-node tree in a MoveClip, where each candidate that is hit sooner replaces it. Every single
 * clip is reduced to tracing a point through a hull or to a brush tree trace. The world and the
 * entity store are only read, and candidates come from the area lists, so entities must be linked
 * before a move can meet them.
 */
#include "zworld/pmove.h"
#include "zworld/vec.h"
#include "zworld/world.h"

namespace zworld {

namespace {

// Boxes that only share a face meet. Written out without branches: this test runs once per candidate
// of every list walk.
bool boxes_meet(Vec3 amin, Vec3 amax, Vec3 bmin, Vec3 bmax) {
    // Comparisons with NaN are false, so a NaN bound counts as meeting, the same rule area_scan
    // keeps.
    return !((amin.x > bmax.x) | (bmin.x > amax.x) | (amin.y > bmax.y) | (bmin.y > amax.y) |
             (amin.z > bmax.z) | (bmin.z > amax.z));
}

Trace trace_hull(const Hull& hull, Vec3 offset, Vec3 start, Vec3 end) {
    Trace t = trace_new(end);
    hull_recursive_check(hull, hull.first_clip_node, 0.0f, 1.0f, vsub(start, offset), vsub(end, offset), t);
    // A full trace keeps the world-space end given to trace_new; only a shortened one ends in hull
    // space and must be moved back.
    if (t.fraction != 1.0f) t.endpos = vadd(t.endpos, offset);
    return t;
}

uint64_t model_index_of(float f) {
    if (!(f > 0)) return 0; // negative and NaN
    // Casting a float of 2^64 or more is undefined, so it becomes an index that fails the caller's
    // size check.
    if (f >= 18446744073709551616.0f) return UINT64_MAX;
    return static_cast<uint64_t>(f);
}

Trace clip_brush_model(const HullModel& m, uint64_t s, Vec3 origin, Vec3 start, Vec3 mins, Vec3 maxs,
                       Vec3 end) {
    Vec3 size = vsub(maxs, mins);
    if (m.brush_trees) {
        bool use_tree;
        if (size == Vec3{0, 0, 0}) {
            use_tree = m.hull0_nodes.empty();
        } else if (size == Vec3{32, 32, 56} || size == Vec3{64, 64, 88}) {
            size_t h = size.x == 32 ? 1 : 2;
            // The tree replaces the clip hull when there are no clip nodes or the submodel's head
            // is negative and so names no node.
            use_tree = m.clip_nodes.empty() ||
                       (s < m.submodels.size() && m.submodels[static_cast<size_t>(s)].head_nodes[h] < 0);
        } else {
            use_tree = true;
        }
        if (use_tree) {
            // An empty result falls through to the hulls below.
            if (auto t = world_trace_model(m, s, origin, start, mins, maxs, end)) return *t;
        }
    }
    int h = size.x < 3 ? 0 : (size.x <= 32 ? 1 : 2);
    Hull hull = model_hull(m, s, h);
    // Aligns the mover's mins with the hull's. With clip_mins.x -16, mins.x 0 and origin.x 100 the
    // offset is 84, so a start at 200 is traced from 116.
    Vec3 offset = vadd(vsub(hull.clip_mins, mins), origin);
    return trace_hull(hull, offset, start, end);
}

} // namespace

// Entity 0 uses the map and a kSolidBsp entity its model; anything else, including an entity whose
// model is not in the table, is clipped as a box.
Trace world_clip_move_to_entity(const World& world, const EdictAccess& ents, uint32_t e, Vec3 start,
                                Vec3 mins, Vec3 maxs, Vec3 end) {
    const ServerFieldOffsets& f = ents.fields;
    bool in_range = e < ents.edict_count();
    Trace t;
    bool done = false;
    if (e == 0 && world.map) {
        Vec3 o = in_range ? ents.vec(0, f.origin) : Vec3{};
        t = clip_brush_model(*world.map, 0, o, start, mins, maxs, end);
        done = true;
    } else if (e != 0 && in_range && ents.integer(e, f.solid) == kSolidBsp) {
        uint64_t mi = model_index_of(ents.number(e, f.modelindex));
        if (mi < world.models.size() && world.models[static_cast<size_t>(mi)].model) {
            const ModelEntry& me = world.models[static_cast<size_t>(mi)];
            t = clip_brush_model(*me.model, me.submodel, ents.vec(e, f.origin), start, mins, maxs, end);
            done = true;
        }
    }
    if (!done) {
        Vec3 emins = in_range ? ents.vec(e, f.mins) : Vec3{};
        Vec3 emaxs = in_range ? ents.vec(e, f.maxs) : Vec3{};
        Vec3 origin = in_range ? ents.vec(e, f.origin) : Vec3{};
        // Growing the entity by the mover's extents lets the mover be traced as a point: -16..16
        // against a mover of -16..16 gives -32..32.
        BoxHull box(vsub(emins, maxs), vsub(emaxs, mins));
        t = trace_hull(box.hull(), origin, start, end);
    }
    if (t.fraction < 1.0f || t.startsolid) t.entity = e;
    return t;
}

// Recurses into the child above the plane and loops into the one below. The clip is shared by the
// whole walk, so a hit found in one node shortens what later nodes must beat.
void world_clip_to_links(const World& world, const EdictAccess& ents, uint32_t node, MoveClip& clip) {
    const ServerFieldOffsets& f = ents.fields;
    const uint32_t count = ents.edict_count();
    for (;;) {
        uint32_t head = 2 * node + 1;
        if (node >= kAreaNodes || head >= world.links.size()) world_structure_fault();
        // The bounds kept in the dense list reject nearly every candidate without touching the store.
        const Vec3 boxmins = clip.boxmins, boxmaxs = clip.boxmaxs;
        const AreaList& list = world.area_lists[head];
        for (size_t i = area_next_meeting(list, 0, boxmins, boxmaxs); i < list.size();
             i = area_next_meeting(list, i + 1, boxmins, boxmaxs)) {
            uint32_t t = list.edict[i];
            // The mover itself always meets its own box: ruled out before any read of the store.
            if (t >= count || (clip.pass && t == *clip.pass)) continue;
            int32_t solid = ents.integer(t, f.solid);
            if (solid == kSolidNot || solid == kSolidTrigger) continue;
            if (clip.type == kMoveNoMonsters && solid != kSolidBsp) continue;
            // The list holds the bounds from link time; this tests the current ones, and can only
            // drop candidates.
            if (!boxes_meet(ents.vec(t, f.absmin), ents.vec(t, f.absmax), clip.boxmins, clip.boxmaxs))
                continue;
            if (clip.pass) {
                uint32_t p = *clip.pass;
                bool p_in = p < count;
                // Only the x word of size is read: a mover with width passes through entities of
                // zero width.
                if (p_in && ents.number(p, f.size) != 0.0f && ents.number(t, f.size) == 0.0f) continue;
                // Nothing can worsen an allsolid trace. After a return from a recursive call the
                // caller still visits its lower child, where this test ends the scan again.
                if (clip.trace.allsolid) return;
                uint32_t towner = ents.word(t, f.owner);
                if (towner >= count) towner = 0;
                uint32_t powner = p_in ? ents.word(p, f.owner) : 0;
                if (powner >= count) powner = 0;
                // Ownership excuses both ways: a missile passes its owner, and the owner passes
                // the missile.
                if (towner == p || powner == t) continue;
            } else if (clip.trace.allsolid) {
                return;
            }
            bool monster = (ents.integer(t, f.flags) & kFlagMonster) != 0;
            Trace tr = world_clip_move_to_entity(world, ents, t, clip.start, monster ? clip.mins2 : clip.mins,
                                                 monster ? clip.maxs2 : clip.maxs, clip.end);
            // With 0.6 held, a hit at 0.4 replaces it and one at 0.7 does not, unless that trace
            // began in solid.
            if (tr.allsolid || tr.startsolid || tr.fraction < clip.trace.fraction) {
                tr.entity = t;
                if (clip.trace.startsolid) {
                    clip.trace = tr;
                    // Once any accepted trace started in solid, the flag must survive a later
                    // replacement that did not.
                    clip.trace.startsolid = true;
                } else {
                    clip.trace = tr;
                }
            }
        }
        const AreaNode& n = world.nodes[node];
        if (n.axis == -1) return;
        if (n.axis < 0 || n.axis > 2) world_structure_fault();
        // With dist 0, a box spanning 10..20 visits only the upper child and -5..5 visits both.
        if (clip.boxmaxs[n.axis] > n.dist) world_clip_to_links(world, ents, n.child0, clip);
        if (!(clip.boxmins[n.axis] < n.dist)) return;
        node = n.child1;
    }
}

Trace world_move(const World& world, const EdictAccess& ents, Vec3 start, Vec3 mins, Vec3 maxs, Vec3 end,
                 uint8_t type, std::optional<uint32_t> pass) {
    MoveClip clip;
    // Clipping to the world first gives entities a fraction to beat.
    clip.trace = world_clip_move_to_entity(world, ents, 0, start, mins, maxs, end);
    clip.start = start;
    clip.end = end;
    clip.mins = mins;
    clip.maxs = maxs;
    clip.type = type;
    clip.pass = pass;
    if (type == kMoveMissile) {
        // Missiles meet monsters with a 30-unit box, but everything else with their own size.
        clip.mins2 = {-15, -15, -15};
        clip.maxs2 = {15, 15, 15};
    } else {
        clip.mins2 = mins;
        clip.maxs2 = maxs;
    }
    // Covers the whole path plus one unit: x from 0 to 100 with extents of -16..16 gives -17..117.
    clip.boxmins = vsub(vadd(vmin(start, end), clip.mins2), {1, 1, 1});
    clip.boxmaxs = vadd(vadd(vmax(start, end), clip.maxs2), {1, 1, 1});
    world_clip_to_links(world, ents, 0, clip);
    return clip.trace;
}

EntityPosition world_test_entity_position(const World& world, const EdictAccess& ents, uint32_t e) {
    const ServerFieldOffsets& f = ents.fields;
    bool in = e < ents.edict_count();
    Vec3 o = in ? ents.vec(e, f.origin) : Vec3{};
    Vec3 mins = in ? ents.vec(e, f.mins) : Vec3{};
    Vec3 maxs = in ? ents.vec(e, f.maxs) : Vec3{};
    // A move of zero length, passing e so that it cannot block itself. Blocker 0 can mean the
    // world or no entity, so read it only when stuck is set.
    Trace t = world_move(world, ents, o, mins, maxs, o, kMoveNormal, e);
    return {t.startsolid, t.entity.value_or(0)};
}

} // namespace zworld
