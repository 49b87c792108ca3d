// Brush-model surfaces for the game program's surface queries.
//
//   Surface, SurfaceRange, SurfaceSet   one map file's faces as polygons, and each submodel's face range
//   SurfaceRef                          one model index's set and submodel (empty for non-brush models)
//   model_surfaces_build(map)           the set of a parsed map file
//   surface_get / surface_point_get     a submodel's surface or vertex, or none when out of range
//   surface_nearest_point               the point of a surface nearest to a point, within a squared limit
//   surface_find_nearest                the nearest surface of a submodel within 16 units
//   surface_clipped_point               the nearest point of a surface, or the point itself
//   surface_point_attribute             position, texture axes, normal or texture coordinates of a vertex
//
// Nothing here fails: missing models, surfaces, points, textures and planes give zero or fallback values.
#pragma once

#include "zcore/mathlib.h"
#include "zformats/bsp.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zserver {

struct Surface {
    std::vector<zcore::Vec3> vertices;
    std::string texture_name;
    zcore::Vec3 s_axis;
    float s_offset = 0;
    zcore::Vec3 t_axis;
    float t_offset = 0;
    float texture_width = 16;
    float texture_height = 16;
    zcore::Vec3 normal{0, 0, 1};
    float dist = 0;
    uint8_t back_side = 0;
};

struct SurfaceRange {
    uint64_t first = 0;
    uint64_t count = 0;
};

struct SurfaceSet {
    std::vector<Surface> surfaces;
    std::vector<SurfaceRange> submodels;
};

struct SurfaceRef {
    std::shared_ptr<const SurfaceSet> set;
    uint64_t submodel = 0;
};

struct NearestPoint {
    float distance_squared = 0;
    zcore::Vec3 point;
};

SurfaceSet model_surfaces_build(const zformats::BspFile& map);
const Surface* surface_get(const SurfaceSet& set, uint64_t submodel, uint64_t surface);
std::optional<zcore::Vec3> surface_point_get(const SurfaceSet& set, uint64_t submodel, uint64_t surface,
                                             uint64_t point);
std::optional<NearestPoint> surface_nearest_point(const Surface& surface, zcore::Vec3 p, float limit);
std::optional<uint64_t> surface_find_nearest(const SurfaceSet& set, uint64_t submodel, zcore::Vec3 p);
zcore::Vec3 surface_clipped_point(const SurfaceRef* ref, int64_t surface, zcore::Vec3 p);
zcore::Vec3 surface_point_attribute(const SurfaceSet& set, uint64_t submodel, uint64_t surface,
                                    uint64_t point, uint32_t attribute);

} // namespace zserver
