// Dynamic lights: the lightmap update parameters, the update list and its dispatch chunks, the choice of
// realtime lights, and the realtime light sum the shaders compute (as a CPU reference).
//
//   LightmapUpdateParams, lightmap_update_params_build   style scales, lightmap lights, header words
//   lightmap_update_list           the set's marked blocks in ascending order
//   lightmap_dispatch_chunks       workgroup counts of at most 65535 per dispatch
//   LightView, dlights_select      up to 32 realtime lights by score, the first few shadowed
//   realtime_light_diffuse         the diffuse term of one light at a surface
//   LuxelLight, lightmap_luxel     what the lightmap shader writes for one luxel (the reference it is tested
//   by)
#pragma once

#include "zframe/render_types.h"
#include "zrender/descriptors.h"
#include "zrender/rtlight.h"
#include "zrender/world.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zrender {

inline constexpr uint32_t kLightmapMaxLights = 64;

struct LightmapLight {
    std::array<float, 3> origin{};
    float radius = 0;
    std::array<float, 3> colour{};
    float minimum_light = 0;
};

struct LightmapUpdateParams {
    std::array<float, 256> style_scales{};
    uint32_t light_count = 0;
    int32_t direction_layer_offset = 0;
    uint32_t hdr = 0;
    uint32_t zero = 0;
    std::array<LightmapLight, kLightmapMaxLights> lights{};
};
static_assert(sizeof(LightmapUpdateParams) == 3088);

// styles: the frame's style table (256 values); direction_layers: the world's page count when it has
// direction samples, else 0.
LightmapUpdateParams lightmap_update_params_build(std::span<const float, 256> styles,
                                                  std::span<const zframe::DynamicLight> dlights,
                                                  const zframe::RenderSettings& settings,
                                                  int32_t direction_layers);

std::vector<uint32_t> lightmap_update_list(LightmapUpdateSet& set);
std::vector<uint32_t> lightmap_dispatch_chunks(uint64_t blocks);

struct LightView {
    std::array<float, 3> eye{};
    Frustum frustum;
};
// shadow_capacity: the shadow array's light count when shadows are on and the array exists, else 0.
std::vector<SelectedLight> dlights_select(std::span<const LightView> views,
                                          std::span<const zframe::DynamicLight> dlights,
                                          const zframe::RenderSettings& settings, uint32_t shadow_capacity);

struct LuxelLight {
    std::array<float, 4> colour{};    // (r, g, b, 1)
    std::array<float, 4> direction{}; // normalised with w 1, or all zero
};
// Samples past the ends of the lists count as zero, so a damaged block reads nothing it does not own.
LuxelLight lightmap_luxel(const LightmapBlock& block, std::span<const uint32_t> samples,
                          std::span<const uint32_t> directions, const LightmapUpdateParams& params,
                          uint32_t x, uint32_t y);

// c: the cosine between the surface normal and the direction to the light.
float realtime_light_diffuse(float c);

} // namespace zrender
