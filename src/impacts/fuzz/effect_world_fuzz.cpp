// Maps a downloaded level could hold, read by the map reader from bytes (starting from the effects room):
// every effect-world operation, the teleporter faces and the clip-hull walk end, stay in their lists and
// keep their promises (fractions in 0..1, polygons of 3 or more points, clipped u, v within the decal).
#include "src/impacts/clip_hull.h"
#include "src/impacts/effect_world.h"
#include "src/impacts/surfaces.h"
#include "src/impacts/teleporters.h"

#include "tests/support/fuzz.h"
#include "tests/support/map_builder.h"
#include "zformats/bsp.h"

#include <cmath>

namespace {

using namespace zorva::impacts;

zsupport::FuzzSeeds seeds([] {
    auto tele = zsupport::effects_room_map();
    tele.add_box({150, -64, 0}, {152, 64, 128}, zsupport::kMapWater, "*teleport");
    return zsupport::FuzzInputs{zsupport::effects_room_map().build(), tele.build(),
                                zsupport::box_room_map().brush_list().build()};
});

const zcore::Vec3 kPoints[] = {{0, 0, 24}, {-200, -200, 20}, {120, 0, 40}, {0, 0, 300}, {-300, 0, 10}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto map = zformats::bsp_read(std::span<const uint8_t>(data, size));
    if (!map) return 0;
    const zworld::HullModel hulls = zworld::model_build_hulls(*map);
    std::vector<BrushEntityBox> entities(2);
    for (std::size_t i = 0; i < entities.size(); ++i) {
        entities[i].model = i + 1;
        entities[i].entity = static_cast<uint32_t>(i + 1);
        entities[i].absmin = {-1e4f, -1e4f, -1e4f};
        entities[i].absmax = {1e4f, 1e4f, 1e4f};
    }
    entities[1].rotated = 1;
    entities[1].basis = {zcore::Vec3{0, 1, 0}, zcore::Vec3{-1, 0, 0}, zcore::Vec3{0, 0, 1}};
    EffectWorld world(*map, hulls, entities);
    HitFxSurfaceCache cache;
    for (const auto& a : kPoints)
        for (const auto& b : kPoints) {
            const zpart::FxTrace t = world.fx_trace_line({a.x, a.y, a.z}, {b.x, b.y, b.z});
            ZORVA_FUZZ_CHECK(t.fraction >= 0 && t.fraction <= 1);
            fx_surface_at(world, t);
            hitfx_surface_info(cache, world, t);
        }
    for (const auto& p : kPoints) {
        const uint32_t c = world.fx_point_contents({p.x, p.y, p.z});
        ZORVA_FUZZ_CHECK(c <= 16);
        for (int32_t e : {0, 1, 2}) {
            world.fx_brush_model_origin(e);
            world.decal_project(
                e, {p.x, p.y, p.z}, 64, {0, 0, -1}, e == 1, [&](std::span<const zpart::Vec3> poly) {
                    ZORVA_FUZZ_CHECK(poly.size() >= 3);
                    std::vector<zcore::Vec3> corners;
                    for (const auto& v : poly) corners.push_back({v[0], v[1], v[2]});
                    for (const auto& v : decal_clip_polygon(corners, p, {0, 0, 1}, 8, 0.5f, 1)) {
                        if (!std::isfinite(v.u) || !std::isfinite(v.v)) continue;
                        ZORVA_FUZZ_CHECK(v.u >= -1e-4f && v.u <= 1 + 1e-4f && v.v >= -1e-4f &&
                                         v.v <= 1 + 1e-4f);
                    }
                });
        }
    }
    TeleporterImpacts tele;
    teleporter_impacts_build(tele, *map);
    // The reconstruction with a smaller budget, so one input stays quick; the bound is the same code.
    HullFaceWalk walk;
    for (const auto& p : hulls.planes) walk.planes.push_back({p.normal, p.dist});
    walk.clip_nodes = hulls.clip_nodes;
    walk.budget = 20000;
    walk.half_size = 4096;
    const auto box = box_planes_build({-4096, -4096, -4096}, {4096, 4096, 4096});
    std::vector<HullPlane> stack(box.begin(), box.end());
    hull_faces_walk(walk, hulls.submodels.empty() ? 0 : hulls.submodels[0].head_nodes[1], stack);
    for (const auto& f : walk.faces) ZORVA_FUZZ_CHECK(f.size() >= 3);
    return 0;
}
