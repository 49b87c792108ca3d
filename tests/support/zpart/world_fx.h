// The particle runtime's world view over a real collision world: a map from tests/support's builder,
// traced and probed through its hull 0 (model_build_hulls), with decal_project walking the world model's
// faces. No brush entities.
#pragma once

#include "tests/support/map_builder.h"
#include "zformats/bsp.h"
#include "zpart/runtime.h"
#include "zworld/hull.h"

namespace zsupport {

class WorldFx final : public zpart::FxWorld {
public:
    explicit WorldFx(const MapBuilder& map);

    bool fx_world_ready() override { return true; }
    zpart::FxTrace fx_trace_line(const zpart::Vec3& start, const zpart::Vec3& end) override;
    uint32_t fx_point_contents(const zpart::Vec3& point) override;
    std::optional<zpart::Vec3> fx_brush_model_origin(int32_t) override { return std::nullopt; }
    void decal_project(int32_t entity, const zpart::Vec3& centre, float radius, const zpart::Vec3& normal,
                       bool cull, const zpart::DecalPolygonCallback& polygon) override;

    zformats::BspFile bsp;
    zworld::HullModel hulls;
    uint64_t traces = 0;
};

} // namespace zsupport
