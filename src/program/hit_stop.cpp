#include "src/program/hit_stop.h"

#include "src/program/host.h"

#include "zserver/addons.h"
#include "zserver/local_game.h"

#include <algorithm>
#include <cmath>

namespace zorva::program {

namespace {

// The lower bound first, so that a negative value (and NaN) becomes it.
float held(const zcore::CvarRegistry& cvars, std::string_view name, float fallback, float lo, float hi) {
    float v = zcore::cvar_value(cvars, name).value_or(fallback);
    if (!(v >= lo)) v = lo;
    return std::min(v, hi);
}

int32_t held_whole(const zcore::CvarRegistry& cvars, std::string_view name, float fallback, float lo,
                   float hi) {
    return static_cast<int32_t>(std::min(std::trunc(held(cvars, name, fallback, lo, 1e9f)), hi));
}

bool on(const zcore::CvarRegistry& cvars, std::string_view name) {
    return zcore::cvar_value(cvars, name).value_or(0) != 0;
}

// A recording the player asked for (`record`, a ZorvaWorld demo) must not hold the game still: the demo
// would show the frozen frames as play. The automatic per-level demo records every ordinary level in the
// background, so counting it would leave hit-stop doing nothing under the default settings.
bool demo_recording(const Host& host) {
    return host.demo_rec.manual || host.zw_demo.has_value();
}

} // namespace

HitStopSettings hit_stop_settings_read(const zcore::CvarRegistry& cvars) {
    HitStopSettings s;
    s.weapons = held_whole(cvars, "addon_hitstop_weapons", 0, 0, 3);
    s.tough_only = on(cvars, "addon_hitstop_targets");
    s.tough = held_whole(cvars, "addon_hitstop_tough", 100, 1, 1000);
    s.min_damage = held_whole(cvars, "addon_hitstop_min_damage", 10, 1, 100);
    s.duration_ms = held(cvars, "addon_hitstop_duration", 60, 0, 250);
    s.scale_damage = held(cvars, "addon_hitstop_scale_damage", 3, 0, 50);
    s.kill_bonus = held(cvars, "addon_hitstop_kill_bonus", 2, 1, 4);
    s.cooldown_ms = held(cvars, "addon_hitstop_cooldown", 150, 0, 1000);
    s.max_ms = held(cvars, "addon_hitstop_max", 250, 0, 1000);
    s.shake = held(cvars, "addon_hitstop_shake", 0, 0, 1);
    s.reduce_motion = on(cvars, "a11y_reducemotion");
    return s;
}

bool hit_stop_passes(const HitStopSettings& s, const zclient::ev::HitStop& e) {
    // The weapon class each setting lets through: melee 1, ranged 0, explosives 2.
    static constexpr uint8_t kClassOf[] = {0, 1, 0, 2};
    if (s.weapons > 0 && e.category != kClassOf[std::min(s.weapons, 3)]) return false;
    if (s.tough_only && e.health < s.tough) return false;
    return e.damage >= s.min_damage;
}

double hit_stop_freeze(const HitStopSettings& s, const zclient::ev::HitStop& e) {
    double freeze = s.duration_ms / 1000.0 + (s.scale_damage / 1000.0) * e.damage / 10.0;
    if (e.killed) freeze *= s.kill_bonus;
    return std::min(freeze, s.max_ms / 1000.0);
}

bool hitstop_allowed(Host& host) {
    const zserver::Server& sv = *host.server;
    return host.client.local_slot && host.split_players.empty() && !host.demo_playing && !host.demo.loaded &&
           !demo_recording(host) && !host.client.connection && zserver::sv_slot_count(sv) == 1 &&
           zserver::sv_map_running(sv) && zserver::addons_allowed(sv) && on(host.cvars, "addon_hitstop") &&
           !on(host.cvars, "deathmatch");
}

void hitstop_on_event(Host& host, const zclient::ev::HitStop& e) {
    zclient::ClientState& cs = host.client.state;
    if (!hitstop_allowed(host) || cs.stats[0] <= 0) return;
    const HitStopSettings s = hit_stop_settings_read(host.cvars);
    if (!hit_stop_passes(s, e)) return;
    Host::HitStopHold& hs = host.hit_stop_hold;
    const double now = host.realtime;
    // Kills freeze even within the cooldown of an earlier hit.
    if (hs.cooldown > now && !e.killed) return;
    const double freeze = hit_stop_freeze(s, e);
    if (!(freeze > 0)) return;
    if (hs.map != cs.map_name) hs = Host::HitStopHold{cs.map_name, 0, 0};
    hs.end = std::max(hs.end, now + freeze);
    hs.cooldown = now + s.cooldown_ms / 1000.0;
    if (s.shake > 0 && !s.reduce_motion) {
        const auto r = static_cast<float>(std::sin(now * 977.0));
        cs.punch[0] = {0, 0, 0};
        cs.punch[1] = {-2 * s.shake, 3 * s.shake * r, -1.5f * s.shake * r};
        cs.punch_time = cs.time;
    }
}

} // namespace zorva::program
