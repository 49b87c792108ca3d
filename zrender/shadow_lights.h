// The shadow-casting lights of a frame and the world surfaces each can reach. The shadow passes project
// with the face matrices of the realtime light block (rtlight.h), which the lit shaders sample by.
//
//   ShadowLight                    one shadowed light as the shadow-map pass draws it
//   shadow_lights_build            a record per shadowed selected light
//   shadow_face_touches            whether a caster's sphere reaches into a face's view
#pragma once

#include "zrender/rtlight.h"
#include "zrender/world_draw.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zrender {

struct ShadowLight {
    BrushInstance instance;
    std::array<Mat4, 6> faces{}; // the faces' view-projections, as the light block holds them
    std::array<float, 3> origin{};
    float radius = 0;
    uint32_t entity = 0;
    uint32_t first_layer = 0;
};

// liquid_alphas: water, lava, slime, teleporter.
std::vector<ShadowLight> shadow_lights_build(RenderWorld* world, std::span<const SelectedLight> lights,
                                             ArenaWriter& arena, double time,
                                             const std::array<float, 4>& liquid_alphas);

// Whether a sphere reaches into the clip volume of a face's view-projection (conservatively: a sphere
// that misses is wholly outside it, so leaving it out of that face changes none of its depths).
bool shadow_face_touches(const Mat4& face, const std::array<float, 3>& centre, float radius);

} // namespace zrender
