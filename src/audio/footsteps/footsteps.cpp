/*
 * Turns one player's movement between frames into step and landing sounds. Each update probes the
 * floor for a material, compares the grounded state with the one stored last frame, and either
 * adds to the walked distance, tracks the fall or sounds a landing. The clips are decoded
 * beforehand into the shared state; without them the movement is tracked just the same and nothing
 * is sent. The caller has to update a slot once per frame with a rising clock, since speeds come
 * from the stored position and time.
 */
#include "src/audio/footsteps/footsteps.h"

#include "zsound/category.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace zorva::footsteps {

namespace {

constexpr int32_t kContentsEmpty = -1, kContentsWater = -3, kContentsSlime = -4, kContentsLava = -5,
                  kContentsSky = -6;

zpart::Vec3 fx(zcore::Vec3 v) {
    return {v.x, v.y, v.z};
}

// Maps a contents value to a liquid's material index, or none outside liquids. Values below the
// sky's, such as -9, count as water, while the sky value itself gives none.
std::optional<uint8_t> liquid_material(int32_t contents) {
    switch (contents) {
    case kContentsWater:
        return 4;
    case kContentsSlime:
        return 5;
    case kContentsLava:
        return 6;
    default:
        break;
    }
    if (contents < kContentsSky) return 4; // currents
    return std::nullopt;
}

void play(const zclient::ClientState& client, const zsound::SfxRef& clip, zcore::Vec3 at, float volume,
          float attenuation, zsound::SoundHandle& sound) {
    if (!clip) return;
    // std::clamp returns a NaN unchanged, so it is turned into silence first.
    const float v = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    // Capped before the narrowing cast, so a huge entity number cannot turn negative.
    const auto entity = static_cast<int32_t>(std::min<uint64_t>(client.view_entity, INT32_MAX));
    zsound::mixer_send(sound,
                       zsound::ChannelOp{zsound::Start(entity, 0, {at.x, at.y, at.z}, v, attenuation, clip)});
}

} // namespace

FootstepClips footstep_clips_decode(uint32_t output_rate) {
    FootstepClips c;
    c.rate = output_rate;
    for (uint32_t m = 0; m < kFootstepMaterials; ++m) {
        for (uint32_t v = 0; v < 4; ++v)
            c.steps[m][v] =
                std::make_shared<const zsound::Sfx>(zsound::footstep_variant_decode(m, v, output_rate));
        c.landings[m] = std::make_shared<const zsound::Sfx>(zsound::footstep_sound_decode(m, output_rate));
    }
    return c;
}

// Heights are relative to the player's origin. With the origin 24 above the floor, the feet sample
// lies 2 above it, the head sample 32 above, and the trace runs from 8 above to 5 below.
uint8_t footstep_floor_probe(FootstepWorld& world, const zcore::Vec3& p) {
    // Feet in a liquid: wading when the head is clear, silent when it is under.
    if (auto feet = world.point_contents(fx({p.x, p.y, p.z - 22}))) {
        if (auto liquid = liquid_material(*feet)) {
            auto head = world.point_contents(fx({p.x, p.y, p.z + 8}));
            return head && *head == kContentsEmpty ? *liquid : kFootstepSilent;
        }
    }
    // The floor below the centre, else below the nearest of four corners (a player at a ledge).
    constexpr std::array<std::array<float, 2>, 5> kOffsets{
        {{0, 0}, {10, 10}, {-10, 10}, {10, -10}, {-10, -10}}};
    std::optional<zpart::FxTrace> floor;
    for (const auto& o : kOffsets) {
        const zpart::FxTrace t =
            world.trace(fx({p.x + o[0], p.y + o[1], p.z - 16}), fx({p.x + o[0], p.y + o[1], p.z - 29}));
        // Only a hit on a surface no steeper than about 45 degrees counts as floor. The negated
        // comparisons also reject NaN.
        if (!(t.fraction < 1) || !(t.normal[2] >= 0.7f)) continue;
        if (!floor || t.fraction < floor->fraction) floor = t;
        // Only the centre has a zero x offset, so a hit there ends the search; otherwise all four
        // corners are traced and the smallest fraction, the highest floor, wins.
        if (o[0] == 0) break;
    }
    if (!floor) return kFootstepSilent;
    return world.floor_material(*floor);
}

void footsteps_update(FootstepState& state, uint32_t slot, const zclient::ClientState& client,
                      FootstepWorld& world, float volume, double now, bool local,
                      zsound::SoundHandle& sound) {
    if (slot >= kFootstepSlots) return;
    FootstepPlayer& pl = state.players[slot];
    // Off the level or dead, the slot forgets its motion, so the next live frame only records a
    // position. The step count and last sound time stay.
    if (client.signon != 4 || client.intermission != 0 || client.stats[0] <= 0) {
        pl.has_position = 0;
        pl.distance = 0;
        pl.lowest_vertical_speed = 0;
        pl.on_ground = 0;
        return;
    }
    if (client.view_entity >= client.entities.size()) return;
    // A clock that went back (a new level starts its own) leaves no sound ahead of it to wait for.
    if (pl.last_sound_time > now) pl.last_sound_time = -std::numeric_limits<double>::infinity();
    const zcore::Vec3 p = client.entities[client.view_entity].origin;
    if (!pl.has_position) {
        pl.last_position = p;
        pl.last_time = now;
        pl.has_position = 1;
        pl.on_ground = footstep_floor_probe(world, p) != kFootstepSilent;
        return;
    }
    const zcore::Vec3 last = pl.last_position;
    // A clock running backwards gives 0 and leaves below before anything is divided by dt; a long
    // stall counts as a quarter second.
    const double dt = std::clamp(now - pl.last_time, 0.0, 0.25);
    pl.last_position = p;
    pl.last_time = now;
    if (!(dt > 0.0001)) return;
    const float dx = p.x - last.x, dy = p.y - last.y, dz = p.z - last.z;
    const float m = std::sqrt(dx * dx + dy * dy);
    if (!(std::fabs(dz) <= 160) || !(m <= 120)) {
        // A teleport: the motion history starts over.
        pl.distance = 0;
        pl.lowest_vertical_speed = 0;
        pl.on_ground = footstep_floor_probe(world, p) != kFootstepSilent;
        return;
    }
    const uint8_t material = footstep_floor_probe(world, p);
    const bool grounded = material != kFootstepSilent;
    const float attenuation = local ? 0.0f : 1.2f;
    const zcore::Vec3 at{p.x, p.y, p.z - 24};
    const FootstepClips* clips = state.clips && state.clips->rate ? &*state.clips : nullptr;
    // The fastest descent is kept, not the latest: falling 30 units in 0.1 s records -300, which
    // survives a slower frame before touchdown.
    if (!grounded) pl.lowest_vertical_speed = std::min(pl.lowest_vertical_speed, static_cast<float>(dz / dt));
    if (pl.on_ground && grounded) {
        const auto speed = static_cast<float>(m / dt);
        if (speed > 42) {
            pl.distance += m;
            // At 320 units a second a stride of 77.08 takes about 0.24 s. At 400 it takes about
            // 0.19 s, so the 0.22 s gap sets the pace and the distance runs past the stride
            // meanwhile.
            const float stride = speed > 260 ? 77.08f : 82.0f;
            if (pl.distance >= stride && now - pl.last_sound_time >= 0.22) {
                if (clips && material < kFootstepMaterials)
                    play(client, clips->steps[material][pl.step_count % 4], at,
                         std::clamp(speed / 280.0f, 0.55f, 1.0f) * volume * 0.48f, attenuation, sound);
                ++pl.step_count;
                pl.distance = 0;
                pl.last_sound_time = now;
            }
        }
    } else if (!pl.on_ground && grounded) {
        const float v = pl.lowest_vertical_speed;
        // A fall at -300 gives 150 / 380, about 0.39, which is raised to 0.45; full strength comes
        // at -530.
        if (v <= -190 && now - pl.last_sound_time >= 0.16) {
            if (clips && material < kFootstepMaterials)
                play(client, clips->landings[material], at,
                     std::clamp((-150 - v) / 380.0f, 0.45f, 1.0f) * volume * 0.65f, attenuation, sound);
            pl.last_sound_time = now;
            pl.distance = 0;
        }
        // Cleared after quiet landings too, or an old fall would make the next small hop sound
        // heavy.
        pl.lowest_vertical_speed = 0;
    }
    pl.on_ground = grounded;
}

} // namespace zorva::footsteps
