// Sound categories, for the per-category volumes, and the footstep clips the program carries.
//
//   SoundCategory, sound_category(name)       ambient, weapons, monsters, world or interface by path
//   FootstepClip, FootstepMaterial, footstep_materials()   the built-in Ogg Vorbis clips (generated)
//   footstep_variant_decode(material, variant, rate)       "footsteps/<material>_<variant & 3>"
//   footstep_sound_decode(material, rate)                  "footsteps/<material>_land"
//   clip_decode(name, bytes, rate)            any compressed clip to a mono Sfx at the output rate
#pragma once

#include "zsound/sound.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zsound {

enum SoundCategory : uint8_t {
    kCategoryAmbient = 0,
    kCategoryWeapons = 1,
    kCategoryMonsters = 2,
    kCategoryWorld = 3,
    kCategoryInterface = 4,
};

SoundCategory sound_category(std::string_view name);

struct FootstepClip {
    const uint8_t* data = nullptr;
    std::size_t size = 0;
};

struct FootstepMaterial {
    std::string_view name;
    FootstepClip land;
    std::array<FootstepClip, 4> steps;
};

inline constexpr std::size_t kFootstepMaterials = 7; // stone, metal, wood, dirt, water, slime, lava

// The seven materials in index order; the clips are made by the build (tools/footstep_gen.cpp).
std::span<const FootstepMaterial> footstep_materials();

// A material index beyond the table gives an empty sound.
Sfx footstep_variant_decode(uint32_t material, uint32_t variant, uint32_t output_rate);
Sfx footstep_sound_decode(uint32_t material, uint32_t output_rate);

Sfx clip_decode(std::string name, std::span<const uint8_t> bytes, uint32_t output_rate);

} // namespace zsound
