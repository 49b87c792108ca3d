// Hit-stop: a single-player hit that freezes the world for a split second, with an optional camera jolt.
//
//   HitStopSettings, hit_stop_settings_read(cvars)   the addon_hitstop_* settings, clamped
//   hit_stop_passes(settings, event)                 the weapon, target and damage filters
//   hit_stop_freeze(settings, event)                 the seconds a hit freezes (0: none)
//   hitstop_allowed(host)                            the shared condition of the event and the hold
//   hitstop_on_event(host, event)                    the client event step's handling of one report
#pragma once

#include "zclient/client_state.h"
#include "zcore/cvar.h"

#include <cstdint>

namespace zorva::program {

struct Host;

struct HitStopSettings {
    int32_t weapons = 0;     // 0 all, 1 melee, 2 ranged, 3 explosives
    bool tough_only = false; // only targets of at least `tough` health
    int32_t tough = 100;
    int32_t min_damage = 10;
    float duration_ms = 60, scale_damage = 3, kill_bonus = 2, cooldown_ms = 150, max_ms = 250;
    float shake = 0;
    bool reduce_motion = false;
};

HitStopSettings hit_stop_settings_read(const zcore::CvarRegistry& cvars);
bool hit_stop_passes(const HitStopSettings& s, const zclient::ev::HitStop& e);
double hit_stop_freeze(const HitStopSettings& s, const zclient::ev::HitStop& e);

bool hitstop_allowed(Host& host);
void hitstop_on_event(Host& host, const zclient::ev::HitStop& e);

} // namespace zorva::program
