// Brush trees: the convex brushes of one brush model under a bounding-box tree, for exact box traces.
//
//   CollisionBrush, BrushPlane, BrushNode, BrushTree
//   brush_tree_new(brushes)                      build a model's tree from its brush list
//   brush_tree_build(brushes, start, end, nodes) one subtree (in-place selection on the split axis)
//   brush_trace(tree, start, mins, maxs, end)    a box trace in the tree's own coordinates
//   brush_clip_box(...)                          clip a box move against one brush
#pragma once

#include "zcore/mathlib.h"
#include "zformats/bsp.h"
#include "zworld/trace.h"

#include <cstdint>
#include <span>
#include <vector>

namespace zworld {

struct BrushPlane {
    zcore::Vec3 normal;
    float dist = 0.0f;
};

struct CollisionBrush {
    zcore::Vec3 mins, maxs;
    int32_t contents = 0;
    uint32_t first_plane = 0;
    uint16_t plane_count = 0;
};

struct BrushNode {
    zcore::Vec3 mins, maxs;
    uint32_t first = 0;  // leaf: first brush; interior: first child node
    uint32_t count = 0;  // 1..4 brushes in a leaf, 0 for an interior node
    uint32_t second = 0; // interior: second child node
};

struct BrushTree {
    std::vector<CollisionBrush> brushes;
    std::vector<BrushPlane> planes;
    std::vector<BrushNode> nodes;
};

BrushTree brush_tree_new(std::span<const zformats::BrushListBrush> brushes);
uint32_t brush_tree_build(std::span<CollisionBrush> brushes, uint32_t start, uint32_t end,
                          std::vector<BrushNode>& nodes);
Trace brush_trace(const BrushTree& tree, zcore::Vec3 start, zcore::Vec3 mins, zcore::Vec3 maxs,
                  zcore::Vec3 end);
void brush_clip_box(const CollisionBrush& brush, std::span<const BrushPlane> planes, zcore::Vec3 start,
                    zcore::Vec3 mins, zcore::Vec3 maxs, zcore::Vec3 end, Trace& trace);

} // namespace zworld
