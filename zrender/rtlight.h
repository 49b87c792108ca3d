// The realtime light block the world and model shaders read, and the six face matrices of a shadowed
// light's cube shadow map.
//
//   SelectedLight                 one realtime light as dlights_select chose it
//   RtLightEntry, RtLightBlock   the 4624-byte block (binding 10)
//   rtlight_block_build      the block for the frame's lights
//   rtlight_face_matrices    +x, -x, +y, -y, +z, -z view-projections, depth 0 at 4 units, 1 at the radius
#pragma once

#include "zrender/view.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zrender {

inline constexpr uint32_t kRtMaxLights = 32;
inline constexpr uint32_t kRtMaxFaceMatrices = 48;
inline constexpr uint64_t kRtLightBlockOffset = 532480; // within the frame arena

struct SelectedLight {
    uint32_t shadow = 0;
    uint32_t first_face = 0; // first shadow layer: 6 x the position in the selection
    std::array<float, 3> origin{};
    float radius = 0;
    float min_light = 0;
    std::array<float, 3> colour{};
    int32_t entity = 0;
};
static_assert(sizeof(SelectedLight) == 44);

struct RtLightEntry {
    std::array<float, 3> origin{};
    float radius = 0;
    std::array<float, 3> colour{};
    float min_light = 0;
    int32_t first_face = 0; // -1 for a light without shadow; unused entries stay all zero
    std::array<uint32_t, 3> zero{};
};
static_assert(sizeof(RtLightEntry) == 48);

struct RtLightBlock {
    uint32_t count = 0;
    uint32_t shadow_quality = 0;
    uint32_t shadow_size = 16;
    uint32_t zero = 0;
    std::array<RtLightEntry, kRtMaxLights> lights{};
    std::array<Mat4, kRtMaxFaceMatrices> faces{};
};
static_assert(sizeof(RtLightBlock) == 4624);
static_assert(offsetof(RtLightBlock, faces) == 1552);

std::array<Mat4, 6> rtlight_face_matrices(const std::array<float, 3>& origin, float radius);
RtLightBlock rtlight_block_build(std::span<const SelectedLight> lights, uint32_t shadow_quality,
                                 uint32_t shadow_size);

} // namespace zrender
