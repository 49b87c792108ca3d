// What the client event step does for player 1 through the program: the server's sounds and music,
// the view's damage kick and bonus flash, the level's resets, and the event step's companions (hit
// marker and damage rumble; hit-stop, captions and level statistics have files of their own).
//
//   event_start_sound(host, event)          a precached sound at an entity's channel
//   event_named_sound(host, name, origin)   a sound the parser names, without an entity
//   event_local_sound / event_stop_sound / event_static_sound / event_music_pause
//   event_music_track(host, track)          the CD track, through the soundtrack player
//   event_view_damage(host, cl, armour, blood, origin)   the kick and flash of player 1's view
//   event_bonus_flash(host)                 the bonus colour shift of player 1's view
//   event_addon_effect(host, event)         an add-on effect line into the host's effect tables
//   HitMarkerState, hit_feedback_apply(host, strongest)  the marker and the hit or kill sound
//   hit_marker_arm(marker, kill, now)       the marker alone (an extra split-screen player's)
//   damage_rumble(host, total)              a gamepad rumble that grows with the damage
//   damage_rumble_strengths(total, amount)  its low and high motor and its length
//   new_level_resets(host)                  the level-bound client state, before the new map loads
#pragma once

#include "zclient/client_state.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace zorva::program {

struct Host;
struct RumbleRequest;

void event_start_sound(Host& host, const zclient::ev::StartSound& e);
void event_named_sound(Host& host, std::string_view name, const zcore::Vec3& origin);
void event_local_sound(Host& host, uint64_t sound);
void event_stop_sound(Host& host, int32_t entity, int32_t channel);
void event_static_sound(Host& host, const zclient::ev::SpawnStaticSound& e);
void event_music_pause(Host& host, bool paused);
void event_music_track(Host& host, uint8_t track);
void event_view_damage(Host& host, const zclient::ClientState& cl, int32_t armour, int32_t blood,
                       const zcore::Vec3& origin);
void event_bonus_flash(Host& host);
// The add-on effect lines (portal gun, railgun, hookshot, cable, boomerang, gel, washer): addon_fx.h.
void event_addon_effect(Host& host, const zclient::ClientEvent& e);

struct HitMarkerState {
    double marker_until = 0;
    double next_sound_time = 0;
    bool kill = false;
};

// Arms a marker with a hit or a kill at host time `now`; false when a kill marker still showing keeps
// the hit from it (and from its sound). An extra split-screen player's marker is armed alone: the
// client step plays its sounds.
bool hit_marker_arm(HitMarkerState& marker, bool kill, double now);
// `strongest`: absent none, false a hit, true a kill.
void hit_feedback_apply(Host& host, std::optional<bool> strongest);

struct DamageRumble {
    uint16_t low = 0, high = 0;
    uint32_t duration_ms = 0;
};
DamageRumble damage_rumble_strengths(int32_t total, float amount);
void damage_rumble(Host& host, int32_t total);

void new_level_resets(Host& host);

} // namespace zorva::program
