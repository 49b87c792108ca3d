// Footsteps: each local player's steps and landings, matched to the floor material, sent to the mixer.
//
//   FootstepPlayer, FootstepState      the six local players' slots and the decoded clip set
//   FootstepClips, footstep_clips_decode(rate)   4 step clips and 1 landing clip per material
//   FootstepWorld                      the floor as the footsteps see it (the program fills it from the
//                                      effect world and the surface classes)
//   footstep_floor_probe(world, p)     the material under a player (0..6), or kFootstepSilent
//   footsteps_update(state, slot, client, world, volume, now, local, sound)   one player's frame
#pragma once

#include "zclient/client_state.h"
#include "zcore/mathlib.h"
#include "zpart/runtime.h"
#include "zsound/sound.h"

#include <array>
#include <cstdint>
#include <optional>

namespace zorva::footsteps {

inline constexpr uint8_t kFootstepSilent = 255; // no floor found, or the head under a liquid
inline constexpr std::size_t kFootstepSlots = 6;
inline constexpr std::size_t kFootstepMaterials = 7; // stone, metal, wood, dirt, water, slime, lava

struct FootstepPlayer {
    uint32_t has_position = 0;
    zcore::Vec3 last_position;
    double last_time = 0;
    uint64_t step_count = 0;
    double last_sound_time = 0;
    float distance = 0;              // walked horizontally since the last step sound
    float lowest_vertical_speed = 0; // the most negative z speed seen in the air
    uint8_t on_ground = 0;
};

struct FootstepClips {
    uint32_t rate = 0;
    std::array<std::array<zsound::SfxRef, 4>, kFootstepMaterials> steps;
    std::array<zsound::SfxRef, kFootstepMaterials> landings;
};

FootstepClips footstep_clips_decode(uint32_t output_rate);

struct FootstepState {
    std::array<FootstepPlayer, kFootstepSlots> players{};
    std::optional<FootstepClips> clips;
};

class FootstepWorld {
public:
    virtual ~FootstepWorld() = default;
    virtual zpart::FxTrace trace(const zpart::Vec3& start, const zpart::Vec3& end) = 0;
    // The footstep material (0..6) of the surface under a hit: stone where no texture is found.
    virtual uint8_t floor_material(const zpart::FxTrace& hit) = 0;
    // The contents value of the world's point hull at a point; none where the walk meets a bad index
    // or a looping tree.
    virtual std::optional<int32_t> point_contents(const zpart::Vec3& point) = 0;
};

uint8_t footstep_floor_probe(FootstepWorld& world, const zcore::Vec3& position);

// `volume` is `s_footsteps_volume` as the host frame held it (0.1..1.5). Slots above 5 do nothing.
void footsteps_update(FootstepState& state, uint32_t slot, const zclient::ClientState& client,
                      FootstepWorld& world, float volume, double now, bool local, zsound::SoundHandle& sound);

} // namespace zorva::footsteps
