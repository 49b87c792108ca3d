// Clip-hull faces: the player-size collision hulls rebuilt as faces for the debug view (`r_showclip`).
// Each clip node's plane gets a large square cut down to the node's region and followed down both
// subtrees; pieces with solid space on exactly one side are faces. Clip brushes of the map's brush list
// are added after them.
//
//   HullPlane, Polygon, HullFaceWalk     a plane (normal, distance), a convex polygon, one reconstruction
//   box_planes_build(mins, maxs)         the 6 planes of a box
//   polygon_clip_plane(polygon, plane)   the part inside (n . p - d <= 0.002)
//   plane_square_build(plane, centre, half, clips)   a square on the plane, clipped by every clip plane
//   hull_faces_walk(walk, node, stack)   a node and its subtrees (bounded by the walk's visit budget)
//   hull_face_filter(walk, polygon, front, back, normal, depth)   one polygon followed down the tree
//   ClipHullFaces, clip_hull_faces_build(map, hulls, hull)   the faces of hull 1 or 2 and the clip brushes
//   clip_hull_index(cvars)               the hull `r_showclip` asks for (0: none), capped at 2
#pragma once

#include "zcore/cvar.h"
#include "zcore/mathlib.h"
#include "zformats/bsp.h"
#include "zworld/hull.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zorva::impacts {

struct HullPlane {
    zcore::Vec3 normal;
    float dist = 0;
};
using Polygon = std::vector<zcore::Vec3>;

inline constexpr uint64_t kHullFaceBudget = 1000000;
inline constexpr std::size_t kHullRegionPlanes = 128;

struct HullFaceWalk {
    std::vector<HullPlane> planes;
    std::vector<zworld::ClipNode> clip_nodes;
    std::vector<Polygon> faces;
    uint64_t budget = kHullFaceBudget;
    zcore::Vec3 centre;
    float half_size = 1;
};

std::array<HullPlane, 6> box_planes_build(const zcore::Vec3& mins, const zcore::Vec3& maxs);
Polygon polygon_clip_plane(const Polygon& polygon, const HullPlane& plane);
Polygon plane_square_build(const HullPlane& plane, const zcore::Vec3& centre, float half_size,
                           std::span<const HullPlane> clips);
void hull_faces_walk(HullFaceWalk& walk, int32_t node, std::vector<HullPlane>& stack);
void hull_face_filter(HullFaceWalk& walk, Polygon polygon, int32_t front, int32_t back,
                      const zcore::Vec3& normal, uint32_t depth);

struct ClipHullFaces {
    std::vector<Polygon> faces;
    uint32_t hull = 0; // what the list was built for; 0: nothing built
};

uint32_t clip_hull_index(const zcore::CvarRegistry& cvars);
// Hull 1 or 2 of the world model; another index builds nothing.
ClipHullFaces clip_hull_faces_build(const zformats::BspFile& map, const zworld::HullModel& hulls,
                                    uint32_t hull);

} // namespace zorva::impacts
