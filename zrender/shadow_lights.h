// The shadow-casting lights of a frame and the world surfaces each can reach. The shadow passes project
// with the face matrices of the realtime light block (rtlight.h), which the lit shaders sample by.
//
//   ShadowLight                    one shadowed light as the shadow-map pass draws it
//   shadow_lights_build            a record per shadowed selected light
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
    std::array<float, 3> origin{};
    float radius = 0;
    uint32_t entity = 0;
    uint32_t first_layer = 0;
};

// liquid_alphas: water, lava, slime, teleporter.
std::vector<ShadowLight> shadow_lights_build(RenderWorld* world, std::span<const SelectedLight> lights,
                                             ArenaWriter& arena, double time,
                                             const std::array<float, 4>& liquid_alphas);

} // namespace zrender
