// A small collision world for the particle runtime's tests: a floor at z = 0 (solid below), a wall at
// x = 64 (solid beyond), a water box, brush entity 3 standing 10 units along x, and the surface polygons
// decal_project offers (by default the floor and the wall; tests replace or extend them).
#pragma once

#include "zpart/runtime.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace zsupport {

struct FakeSurface {
    int32_t entity = 0;
    zpart::Vec3 normal{};            // the surface's facing, for the cull switch
    std::vector<zpart::Vec3> points; // wound so their cross product points into the surface
};

class FakeFxWorld final : public zpart::FxWorld {
public:
    FakeFxWorld();

    bool fx_world_ready() override { return ready; }
    zpart::FxTrace fx_trace_line(const zpart::Vec3& start, const zpart::Vec3& end) override;
    uint32_t fx_point_contents(const zpart::Vec3& point) override;
    std::optional<zpart::Vec3> fx_brush_model_origin(int32_t entity) override;
    void decal_project(int32_t entity, const zpart::Vec3& centre, float radius, const zpart::Vec3& normal,
                       bool cull, const zpart::DecalPolygonCallback& polygon) override;

    // The polygon of `n` points on a circle of radius 16 around (0, 0, 0.5): the floor's size guard.
    static FakeSurface ring_polygon(std::size_t n);

    bool ready = true;
    float floor_z = 0, wall_x = 64;
    zpart::Vec3 water_mins{-512, 256, 0}, water_maxs{-256, 512, 128};
    zpart::Vec3 brush3_origin{10, 0, 0};
    std::vector<FakeSurface> surfaces;
    uint64_t traces = 0;
    uint64_t projects = 0;
    // The last decal_project call.
    int32_t last_entity = -1;
    zpart::Vec3 last_centre{}, last_normal{};
    bool last_cull = false;
};

// A decal of size `size` centred at `origin` on a surface facing +z, in the coordinates of `entity` (0
// the world, else a brush entity's own).
zpart::DecalInfo floor_decal(zpart::EffectId effect, zpart::Vec3 origin, float size, int32_t entity = 0);

// The sum of a frame's geometry folded into one 64-bit FNV-1a hash (vertices, indices, batches).
uint64_t geometry_hash(const zpart::ParticleGeometry& g);

} // namespace zsupport
