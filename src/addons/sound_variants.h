// The add-on weapons' and the goggles' sounds, synthesised at the output rate: each family keeps its
// variants with the rate they were made for and makes the whole set again when the rate changes (sounds
// still playing keep their old samples).
//
//   SoundVariantCache                       one family's variants and their rate
//   rail_sound_variant_get / gel_sound_cache_get / gel_sound_cache_get2 / cable_sound_variant_get
//                                           (cache, rate, variant)   the variant, none for an index past
//                                           the family's set
//   boomerang_sound_play / hookshot_sound_play / gel_sound_play / portal_sound_play   a start event
//   goggles_toggle_sound_synth(on, rate)    "goggles/on" or "goggles/off"
//   GogglesSounds, goggles_sound_play(state, on, origin, handle)
//   AddonSoundCaches                        the client's caches of the seven add-on families
#pragma once

#include "zsound/sound.h"

#include <cstdint>
#include <vector>

namespace zorva::addons {

struct SoundVariantCache {
    uint32_t rate = 0;
    std::vector<zsound::SfxRef> variants;
};

zsound::SfxRef rail_sound_variant_get(SoundVariantCache& cache, uint32_t rate, uint32_t variant);
zsound::SfxRef gel_sound_cache_get(SoundVariantCache& cache, uint32_t rate, uint32_t variant);
zsound::SfxRef gel_sound_cache_get2(SoundVariantCache& cache, uint32_t rate, uint32_t variant);
zsound::SfxRef boomerang_sound_variant_get(SoundVariantCache& cache, uint32_t rate, uint32_t variant);
zsound::SfxRef hookshot_sound_variant_get(SoundVariantCache& cache, uint32_t rate, uint32_t variant);
// The cable's three tones: 0 out, 1 taken back, 2 a one-shot.
zsound::SfxRef cable_sound_variant_get(SoundVariantCache& cache, uint32_t rate, uint32_t variant);
// kind 0..3, side 0..1.
zsound::SfxRef portal_sound_variant_get(SoundVariantCache& cache, uint32_t rate, uint32_t kind,
                                        uint32_t side);

// Each sends one start event (entity -1, channel 0) and does nothing without a sound handle.
void boomerang_sound_play(SoundVariantCache& cache, uint32_t variant, const zsound::Vec3& origin,
                          zsound::SoundHandle* sound);
void hookshot_sound_play(SoundVariantCache& cache, uint32_t variant, const zsound::Vec3& origin,
                         zsound::SoundHandle* sound);
void gel_sound_play(SoundVariantCache& cache, zsound::SoundHandle* sound, const zsound::Vec3& origin);
void portal_sound_play(SoundVariantCache& cache, uint32_t kind, uint32_t side, const zsound::Vec3& origin,
                       zsound::SoundHandle* sound);

zsound::Sfx goggles_toggle_sound_synth(bool on, uint32_t rate);

struct GogglesSounds {
    SoundVariantCache cache; // 0 off, 1 on
};
void goggles_sound_play(GogglesSounds& state, bool on, const zsound::Vec3& origin,
                        zsound::SoundHandle* sound);

struct AddonSoundCaches {
    SoundVariantCache boomerang, hookshot, rail, gel, washer, portal;
    SoundVariantCache cable_tones; // made again when the mixer's rate differs from theirs
};

} // namespace zorva::addons
