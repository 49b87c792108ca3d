// The shadow-casting lights of a frame: the world surfaces each can reach, its six face matrices and the
// faces' uniform blocks.
//
//   ShadowLight                    one shadowed light as the shadow-map pass draws it
//   shadow_lights_build            a record per shadowed selected light
//   shadow_face_blocks             per face, a copy of the first view's block with the face's matrix
#pragma once

#include "zrender/rtlight.h"
#include "zrender/view_uniforms.h"
#include "zrender/world_draw.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zrender {

struct ShadowLight {
    BrushInstance instance;
    std::array<Mat4, 6> faces{};
    std::array<uint32_t, 6> face_offsets{}; // the faces' uniform blocks in the arena, 0 when left out
    std::array<float, 3> origin{};
    float radius = 0;
    uint32_t entity = 0;
    uint32_t first_layer = 0;
};

// liquid_alphas: water, lava, slime, teleporter.
std::vector<ShadowLight> shadow_lights_build(RenderWorld* world, std::span<const SelectedLight> lights,
                                             ArenaWriter& arena, double time,
                                             const std::array<float, 4>& liquid_alphas);
// Each block reserves the 2048 bytes that binding 0's range reads; a face that does not fit keeps 0.
void shadow_face_blocks(std::span<ShadowLight> lights, const ViewUniforms& first_view, ArenaWriter& arena);

} // namespace zrender
