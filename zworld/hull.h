// Clipping hulls of a map, point contents and line traces through a hull.
//
//   Plane, ClipNode, SubModel, HullModel   the shared collision data of one map (immutable once built)
//   Hull                                   a view of one hull handed to the trace
//   model_build_hulls(bsp)                 a parsed map to its HullModel
//   model_hull(model, submodel, h)         hull 0, 1 or 2 of a submodel
//   hull_point_contents(hull, node, p)     contents at a point
//   hull_recursive_check(...)              the line trace every box trace ends in
//   hull_trace_line(hull, start, end)      a fresh trace from the hull's first clip node
//   hull_touched_leafs / hull_box_visible  leaves a box touches; whether a box shows in a visibility row
//   world_trace_model(...)                 a box trace through a model's brush tree, when it has them
//
// Damaged maps: out-of-range node or plane indices and node graphs that loop count as solid in contents and
// traces, and end the branch in leaf walks; every walk is bounded by the node count.
#pragma once

#include "zcore/mathlib.h"
#include "zformats/bsp.h"
#include "zworld/brush.h"
#include "zworld/trace.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zworld {

struct Plane {
    zcore::Vec3 normal;
    float dist = 0.0f;
    int32_t type = 0; // 0, 1, 2: the normal is that axis; anything else a general plane
};

struct ClipNode {
    std::array<int32_t, 2> children{}; // front (distance >= 0), back; negative is a contents value
    uint32_t plane = 0;
};

struct SubModel {
    std::array<int32_t, 4> head_nodes{};
    zcore::Vec3 mins, maxs, origin;
};

struct HullModel {
    std::vector<Plane> planes;
    std::vector<ClipNode> hull0_nodes;
    std::vector<ClipNode> clip_nodes;
    std::vector<std::array<int32_t, 2>> node_children; // as in the map: node, or -1 - leaf
    std::vector<int32_t> leaf_contents;
    std::vector<SubModel> submodels;
    std::optional<std::vector<BrushTree>> brush_trees;
};

struct Hull {
    std::span<const ClipNode> clip_nodes;
    std::span<const Plane> planes;
    int32_t first_clip_node = 0;
    zcore::Vec3 clip_mins, clip_maxs;
};

inline constexpr float kDistEpsilon = 0.03125f;
// Walks longer than this (or than the node count) can only come from a looping node graph.
inline constexpr uint32_t kMaxWalkDepth = 4096;
// BRUSHLIST model numbers past this (and past the submodel count) are dropped when building.
inline constexpr uint32_t kMaxBrushTreeModels = 4096;

inline constexpr std::array<zcore::Vec3, 3> kHullMins{{{0, 0, 0}, {-16, -16, -24}, {-32, -32, -24}}};
inline constexpr std::array<zcore::Vec3, 3> kHullMaxs{{{0, 0, 0}, {16, 16, 32}, {32, 32, 64}}};

HullModel model_build_hulls(const zformats::BspFile& map);
Hull model_hull(const HullModel& model, uint64_t submodel, int hull);

float plane_distance(const Plane& plane, zcore::Vec3 p);
// 1 front only, 2 back only, 3 both.
int box_on_plane_side(zcore::Vec3 mins, zcore::Vec3 maxs, const Plane& plane);

int32_t hull_point_contents(const Hull& hull, int32_t node, zcore::Vec3 p);
bool hull_recursive_check(const Hull& hull, int32_t num, float p1f, float p2f, zcore::Vec3 p1, zcore::Vec3 p2,
                          Trace& trace);
Trace hull_trace_line(const Hull& hull, zcore::Vec3 start, zcore::Vec3 end);
void hull_touched_leafs(const HullModel& model, int32_t node, zcore::Vec3 mins, zcore::Vec3 maxs,
                        std::vector<uint32_t>& out, size_t limit);
bool hull_box_visible(const HullModel& model, int32_t node, zcore::Vec3 mins, zcore::Vec3 maxs,
                      std::span<const uint8_t> row);

std::optional<Trace> world_trace_model(const HullModel& model, uint64_t submodel, zcore::Vec3 origin,
                                       zcore::Vec3 start, zcore::Vec3 mins, zcore::Vec3 maxs,
                                       zcore::Vec3 end);

} // namespace zworld
