// The collision queries debris asks of the client's map: the world's point hull and the point hulls of
// the brush entities listed this frame (doors, lifts), which are only ever translated.
//
//   DebrisMover                  one listed brush entity: its model, origin and absolute box
//   DebrisTrace                  fraction, end position and surface normal of a line query
//   hull_walk(nodes, planes, first, p)   the contents at a point, by a walk bounded by the node count
//   DebrisCollision              the map's hulls and this frame's movers (borrowed; owns nothing):
//     debris_trace(start, end)   the first solid surface on the line, world then movers
//     debris_point_solid(p)      inside the world's solid or a mover's
//     debris_point_contents(p)   inside water, slime or lava of the world
//
// Damaged (downloaded) maps: an index outside its table reads as solid, and a node graph that loops ends
// after as many steps as it has nodes, as solid too.
#pragma once

#include "zcore/mathlib.h"
#include "zworld/hull.h"

#include <cstdint>
#include <span>

namespace zorva::debris {

using zcore::Vec3;

struct DebrisMover {
    uint64_t entity = 0;
    uint64_t model = 0; // the N of its model name "*N"
    Vec3 origin, mins, maxs;
};

struct DebrisTrace {
    float fraction = 1;
    Vec3 end, normal;
};

int32_t hull_walk(std::span<const zworld::ClipNode> nodes, std::span<const zworld::Plane> planes,
                  int32_t first, Vec3 p);

struct DebrisCollision {
    const zworld::HullModel* hulls = nullptr; // none: nothing is solid, every line is clear
    std::span<const DebrisMover> movers;

    DebrisTrace debris_trace(Vec3 start, Vec3 end) const;
    bool debris_point_solid(Vec3 p) const;
    bool debris_point_contents(Vec3 p) const;
    // The world's contents at p (0 without hulls), and the two tests above from it, for a caller that
    // asks both of one point: one walk of the world's tree.
    int32_t debris_world_contents(Vec3 p) const;
    bool debris_point_solid(Vec3 p, int32_t world_contents) const;
    static bool debris_liquid(int32_t world_contents);
};

} // namespace zorva::debris
