// Shadow-casting lights. A light sees the surfaces of its own leaf that it can reach: those its sphere
// crosses the plane of and whose box lies within its radius.
#include "zrender/shadow_lights.h"

#include <algorithm>
#include <cmath>

namespace zrender {

std::vector<ShadowLight> shadow_lights_build(RenderWorld* w, std::span<const SelectedLight> lights,
                                             ArenaWriter& arena, double time,
                                             const std::array<float, 4>& liquid_alphas) {
    std::vector<ShadowLight> out;
    for (const SelectedLight& l : lights) {
        if (!l.shadow) continue;
        ShadowLight s;
        s.origin = l.origin;
        s.radius = l.radius;
        s.entity = static_cast<uint32_t>(l.entity);
        s.first_layer = l.first_face;
        s.faces = rtlight_face_matrices(l.origin, l.radius);
        if (w) {
            // The bounded walk: a damaged tree with a cycle answers leaf 0.
            uint32_t leaf = world_leaf_walk(*w, l.origin);
            auto list = world_leaf_surfaces(*w, leaf);
            std::vector<uint32_t> kept;
            const float r2 = l.radius * l.radius;
            for (uint32_t n : *list) {
                if (n >= w->surfaces.size()) continue;
                const WorldSurface& surf = w->surfaces[n];
                const auto& p = surf.plane;
                float d = p[0] * l.origin[0] + p[1] * l.origin[1] + p[2] * l.origin[2] - p[3];
                if (!(l.radius > std::fabs(d))) continue;
                float sq = 0;
                for (int a = 0; a < 3; ++a) {
                    float c = std::clamp(l.origin[a], surf.mins[a], surf.maxs[a]);
                    sq += (l.origin[a] - c) * (l.origin[a] - c);
                }
                if (sq <= r2) kept.push_back(n);
            }
            LightmapUpdateSet unused;
            lightmap_update_set_reset(unused, static_cast<uint32_t>(w->lightmap_blocks.size()));
            s.instance = brush_instance_build(*w, arena, kept, false, time, liquid_alphas, 1.0f,
                                              Mat4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, unused);
        }
        out.push_back(std::move(s));
    }
    return out;
}

bool shadow_face_touches(const Mat4& face, const std::array<float, 3>& centre, float radius) {
    // Column-major: row i of the matrix is face[i], face[4 + i], face[8 + i], face[12 + i].
    auto row = [&](int i) { return std::array<double, 4>{face[i], face[4 + i], face[8 + i], face[12 + i]}; };
    const auto x = row(0), y = row(1), z = row(2), w = row(3);
    // -w <= x <= w, -w <= y <= w, 0 <= z <= w.
    const std::array<std::array<double, 4>, 6> planes{{
        {w[0] + x[0], w[1] + x[1], w[2] + x[2], w[3] + x[3]},
        {w[0] - x[0], w[1] - x[1], w[2] - x[2], w[3] - x[3]},
        {w[0] + y[0], w[1] + y[1], w[2] + y[2], w[3] + y[3]},
        {w[0] - y[0], w[1] - y[1], w[2] - y[2], w[3] - y[3]},
        z,
        {w[0] - z[0], w[1] - z[1], w[2] - z[2], w[3] - z[3]},
    }};
    // A margin keeps rounding from leaving out a sphere that grazes a plane; NaN keeps the caster.
    const double r = double(radius) * 1.001 + 0.01;
    for (const auto& p : planes) {
        const double n = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        const double d = p[0] * centre[0] + p[1] * centre[1] + p[2] * centre[2] + p[3];
        if (d < -r * n) return false;
    }
    return true;
}

} // namespace zrender
