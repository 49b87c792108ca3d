// Surface classes: what a world surface is made of, from its texture name alone, and the mean colour
// hit effects tint their particles with.
//
//   SurfaceClass                       metal .. none (codes 0..7)
//   surface_class_from_texture(name)   the first rule that applies wins (sky, trigger/clip, liquids, wood,
//                                      metal beginnings, metal words, ground words, stone)
//   is_wood_texture(name)              wood words, or a name beginning "door03" / "door04"
//   kFootstep*, footstep_material_of(class)   the footstep material of a class (255: no sound)
//   HitFxSurfaceCache, HitFxSurface, hitfx_surface_info(cache, world, hit)   class and mean colour of a hit
#pragma once

#include "src/impacts/effect_world.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zorva::impacts {

enum class SurfaceClass : uint8_t {
    metal = 0,
    stone = 1,
    wood = 2,
    ground = 3,
    water = 4,
    slime = 5,
    lava = 6,
    none = 7
};

SurfaceClass surface_class_from_texture(std::string_view name);
bool is_wood_texture(std::string_view name);

// Footstep materials, by the names the clips are filed under ("stone", "metal", ...).
inline constexpr uint8_t kFootstepStone = 0, kFootstepWater = 4, kFootstepSlime = 5, kFootstepLava = 6,
                         kFootstepNone = 255;
uint8_t footstep_material_of(SurfaceClass c);

struct HitFxSurfaceCache {
    std::optional<std::vector<uint8_t>> palette; // 256 RGB triples; used with 768 bytes or more
    std::unordered_map<std::string, std::array<uint8_t, 3>> colours;
};

struct HitFxSurface {
    SurfaceClass surface = SurfaceClass::stone;
    uint8_t r = 120, g = 115, b = 105;
    // Class in bits 0-7, red 8-15, green 16-23, blue 24-31.
    uint32_t packed() const {
        return static_cast<uint32_t>(surface) | uint32_t{r} << 8 | uint32_t{g} << 16 | uint32_t{b} << 24;
    }
};

HitFxSurface hitfx_surface_info(HitFxSurfaceCache& cache, const EffectWorld& world,
                                const zpart::FxTrace& hit);

} // namespace zorva::impacts
