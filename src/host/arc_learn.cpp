/*
 * Learns how a weapon throws its projectiles by watching them in flight, then replays that launch
 * to predict arcs. arc_learn_update matches the frame's projectiles by edict with those it tracks,
 * and folds new launches and ended flights into an ArcProfile stored under the weapon model.
 * grenade_arc_simulate flies such a profile in fixed steps. grenade_arc_predict and
 * grenade_arc_path_build scale player velocity and gravity by the profile before they call it.
 * What is learned lives in the caller's ArcLearner.
 */
#include "src/host/arc_learn.h"

#include <algorithm>
#include <cmath>

namespace zorva::host {

namespace {

using zcore::Vec3;

// The flight advances by this many seconds whatever the frame rate is; with gravity 800 one step
// takes about 11.1 off the vertical speed.
constexpr float kStep = 1.0f / 72.0f;

Vec3 add(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 sub(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 mul(Vec3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
float dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
float len(Vec3 a) {
    return std::sqrt(dot(a, a));
}

bool finite_profile(const ArcProfile& p) {
    for (float v : {p.offset_forward, p.offset_right, p.offset_up, p.offset_height, p.speed_forward,
                    p.speed_right, p.speed_up, p.gravity_factor, p.bounce, p.lifetime, p.velocity_factor,
                    p.spread_forward, p.spread_right, p.spread_up})
        if (!std::isfinite(v)) return false;
    return true;
}

// The upper bound also limits the work of a simulated flight: 10 s at 72 steps per second is 720
// steps. An age of 0.05 becomes 0.2.
float lifetime_of(double age) {
    return std::clamp(static_cast<float>(age), 0.2f, 10.0f);
}

std::optional<zserver::ArcTrace> trace(const ArcWorld& w, Vec3 a, Vec3 b, bool missile) {
    if (!w.server) return std::nullopt;
    return zserver::grenade_arc_trace(*w.server, a, b, w.player, missile);
}

} // namespace

void arc_learn_update(ArcLearner& l, std::string_view game_key, const zserver::ArcPlayerState& state,
                      std::optional<std::string_view> weapon_model, float gravity, const ArcWorld& world) {
    if (l.game_key != game_key) {
        l.game_key = std::string(game_key);
        l.profiles.clear();
        l.tracked.clear();
        l.last_time = 0;
    }
    const double dt = state.time - l.last_time;
    if (static_cast<float>(dt) == 0.0f) return;
    l.last_time = state.time;
    // A step backwards or over half a second breaks the link between stored and current positions,
    // so tracking restarts while the profiles stay. last_time has already moved on, so the next
    // frame is measured from here. After a new game key last_time is 0, so a first call at 30 s
    // ends here too.
    if (dt < 0 || dt > 0.5) {
        l.tracked.clear();
        return;
    }
    const float fdt = static_cast<float>(dt);
    for (auto it = l.tracked.begin(); it != l.tracked.end();) {
        const uint32_t n = it->first;
        const bool present = std::any_of(state.projectiles.begin(), state.projectiles.end(),
                                         [n](const zserver::ArcProjectile& p) { return p.edict == n; });
        if (present) {
            ++it;
            continue;
        }
        // Copied before the erase, which destroys the map's element; erase returns the next valid
        // iterator.
        const TrackedProjectile t = it->second;
        it = l.tracked.erase(it);
        const double age = state.time - t.launch_time;
        auto prof = l.profiles.find(t.model);
        if (prof == l.profiles.end()) continue;
        if (t.deviated) {
            prof->second.lifetime = lifetime_of(age);
            continue;
        }
        // An undisturbed flight is extended two frames along its last velocity; meeting entity 0,
        // the world, means it ended on impact. Otherwise an age of at least 1 s counts as its
        // lifetime, and a shorter flight teaches nothing.
        auto hit = trace(world, t.origin, add(t.origin, mul(t.velocity, 2 * fdt)), false);
        if (hit && hit->trace.fraction < 1 && hit->trace.entity == 0u)
            prof->second.stop_on_impact = 1;
        else if (age >= 1.0)
            prof->second.lifetime = lifetime_of(age);
    }
    const zcore::AngleVectors view =
        zcore::angle_vectors(state.view_angles.x, state.view_angles.y, state.view_angles.z);
    for (const auto& p : state.projectiles) {
        if (auto it = l.tracked.find(p.edict); it != l.tracked.end()) {
            TrackedProjectile& t = it->second;
            // In free flight gravity alone changes the velocity, so a difference above 40 from the
            // expected value marks a bounce or a push. The mark stays as long as the projectile is
            // tracked.
            if (!t.deviated) {
                const Vec3 predicted = {t.velocity.x, t.velocity.y,
                                        t.velocity.z - t.gravity_factor * gravity * fdt};
                if (len(sub(p.velocity, predicted)) > 40) t.deviated = 1;
            }
            t.origin = p.origin;
            t.velocity = p.velocity;
            continue;
        }
        if (!weapon_model || len(p.velocity) < 250) continue;
        // Works back to the launch: one frame of gravity is returned to the velocity, then the
        // position moves back one frame along it. Both are then expressed along the view vectors,
        // independent of where the player looked.
        const Vec3 v1 = {p.velocity.x, p.velocity.y, p.velocity.z + p.gravity * gravity * fdt};
        const Vec3 launch = sub(p.origin, mul(v1, fdt));
        const Vec3 d = sub(launch, state.origin);
        const Vec3 off = {dot(view.forward, d), dot(view.right, d), dot(view.up, d)};
        const Vec3 spd = {dot(view.forward, v1), dot(view.right, v1), dot(view.up, v1)};
        const std::string model(*weapon_model);
        ArcProfile next;
        if (auto prof = l.profiles.find(model); prof != l.profiles.end()) {
            const ArcProfile& o = prof->second;
            next = o;
            // The spread follows the largest recent departure from the average, capped at a tenth
            // of the old speed, and fades by 5% a shot. With old speed 600 straight ahead and
            // spread 10, a shot at 650 gives max(9.5, min(50, 60)) = 50, and the average moves to
            // 617.5.
            const float s = 0.1f * len({o.speed_forward, o.speed_right, o.speed_up});
            next.spread_forward =
                std::max(0.95f * o.spread_forward, std::min(std::fabs(spd.x - o.speed_forward), s));
            next.spread_right =
                std::max(0.95f * o.spread_right, std::min(std::fabs(spd.y - o.speed_right), s));
            next.spread_up = std::max(0.95f * o.spread_up, std::min(std::fabs(spd.z - o.speed_up), s));
            next.offset_forward = o.offset_forward + (off.x - o.offset_forward) * 0.35f;
            next.offset_right = o.offset_right + (off.y - o.offset_right) * 0.35f;
            next.offset_up = o.offset_up + (off.z - o.offset_up) * 0.35f;
            next.speed_forward = o.speed_forward + (spd.x - o.speed_forward) * 0.35f;
            next.speed_right = o.speed_right + (spd.y - o.speed_right) * 0.35f;
            next.speed_up = o.speed_up + (spd.z - o.speed_up) * 0.35f;
        } else {
            next.offset_forward = off.x;
            next.offset_right = off.y;
            next.offset_up = off.z;
            next.speed_forward = spd.x;
            next.speed_right = spd.y;
            next.speed_up = spd.z;
        }
        next.gravity_factor = p.gravity;
        next.bounce = p.bounces ? 1.5f : 1.0f;
        // A profile with a value that is not a number would steer every later prediction off the map.
        if (finite_profile(next)) l.profiles[model] = next;
        // The weapon model is kept with the projectile so that its end is credited to the right
        // profile after a weapon change. launch_time is the previous frame's time, matching the
        // step back above.
        l.tracked[p.edict] = TrackedProjectile{model, state.time - dt, p.origin, p.velocity, p.gravity, 0};
    }
}

// Expects velocity and gravity with the profile's factors already applied. The path begins with
// the launch point, so it is never empty, and a contact that ends the flight is its last point.
// hit stays 1 after a bounce even if the lifetime then runs out.
ArcPrediction grenade_arc_simulate(const ArcWorld& world, Vec3 origin, Vec3 angles, Vec3 velocity,
                                   float gravity, const ArcProfile& pr) {
    const zcore::AngleVectors v = zcore::angle_vectors(angles.x, angles.y, angles.z);
    ArcPrediction out;
    Vec3 pos = add(add(add(add(origin, {0, 0, pr.offset_height}), mul(v.forward, pr.offset_forward)),
                       mul(v.right, pr.offset_right)),
                   mul(v.up, pr.offset_up));
    Vec3 vel = add(add(add(velocity, mul(v.forward, pr.speed_forward)), mul(v.right, pr.speed_right)),
                   mul(v.up, pr.speed_up));
    out.path.push_back(pos);
    // Written as a negation so that a NaN lifetime ends here as well.
    if (!(pr.lifetime > 0)) return out;
    const bool missile = pr.trace_mode == 1;
    float t = 0;
    bool done = false;
    while (!done) {
        vel.z -= gravity * kStep;
        float remaining = kStep;
        // One step can bounce several times, as in a corner; after four traces the rest of its
        // motion is dropped.
        for (int traces = 0; traces < 4; ++traces) {
            const Vec3 end = add(pos, mul(vel, remaining));
            if (!world.server) {
                pos = end;
                break;
            }
            auto hit = trace(world, pos, end, missile);
            if (!hit) {
                pos = end;
                break;
            }
            Vec3 n;
            float fraction;
            if (hit->trace.allsolid || hit->trace.startsolid) {
                n = {0, 0, 1};
                fraction = 0;
            } else {
                pos = hit->trace.endpos;
                fraction = hit->trace.fraction;
                if (fraction >= 1) break;
                n = hit->trace.plane_normal;
            }
            out.path.push_back(pos);
            out.hit = 1;
            out.impact_normal = n;
            // b is negative when moving into the surface. Falling at 100 onto a flat floor with
            // bounce 1.5 gives up_after = -100 + 150 = 50, below 60, so the flight rests; at 200
            // it gives 100 and the flight goes on.
            const float b = dot(vel, n);
            const float up_after = vel.z - n.z * b * pr.bounce;
            const bool rests = n.z > 0.7f && (up_after < 60 || pr.bounce == 1.0f);
            const bool stuck = fraction == 0 && remaining == kStep;
            if (pr.stop_on_impact || hit->aimable || rests || stuck) {
                done = true;
                break;
            }
            vel = sub(vel, mul(n, b * pr.bounce));
            remaining *= 1 - fraction;
        }
        if (done) break;
        out.path.push_back(pos);
        t += kStep;
        if (!(t < pr.lifetime)) break;
    }
    return out;
}

ArcPrediction grenade_arc_predict(const ArcWorld& world, Vec3 origin, Vec3 angles, Vec3 player_velocity,
                                  float gravity, const ArcProfile& profile) {
    return grenade_arc_simulate(world, origin, angles, mul(player_velocity, profile.velocity_factor),
                                gravity * profile.gravity_factor, profile);
}

// Flies a nominal arc, then one for each combination of minus and plus the spreads, and returns
// the landing points relative to the nominal one. Three nonzero spreads give 2 x 2 x 2 = 8 arcs; a
// zero spread does not double the count. The result is empty without spread or nominal contact,
// and arcs that meet nothing are left out.
std::vector<Vec3> grenade_arc_path_build(const ArcWorld& world, Vec3 origin, Vec3 angles,
                                         Vec3 player_velocity, float gravity, const ArcProfile& profile) {
    std::vector<Vec3> out;
    const float sf = profile.spread_forward, sr = profile.spread_right, su = profile.spread_up;
    if (sf * sf + sr * sr + su * su < 1e-6f) return out;
    ArcProfile burst = profile;
    burst.stop_on_impact = 1;
    const Vec3 vel = mul(player_velocity, profile.velocity_factor);
    const float g = gravity * profile.gravity_factor;
    const ArcPrediction nominal = grenade_arc_simulate(world, origin, angles, vel, g, burst);
    if (!nominal.hit) return out;
    const Vec3 land = nominal.path.back();
    const auto changes = [](float s) { return s > 0 ? std::vector<float>{-s, s} : std::vector<float>{0}; };
    for (float df : changes(sf))
        for (float dr : changes(sr))
            for (float du : changes(su)) {
                if (out.size() >= 8) return out;
                ArcProfile moved = burst;
                moved.speed_forward += df;
                moved.speed_right += dr;
                moved.speed_up += du;
                const ArcPrediction f = grenade_arc_simulate(world, origin, angles, vel, g, moved);
                if (f.hit) out.push_back(sub(f.path.back(), land));
            }
    return out;
}

std::array<uint8_t, 4> arc_colour(float index, float alpha) {
    static constexpr std::array<std::array<float, 3>, 7> kColours = {{{1, 1, 1},
                                                                      {1, 0.85f, 0.1f},
                                                                      {0.2f, 1, 0.3f},
                                                                      {0.2f, 0.9f, 1},
                                                                      {1, 0.3f, 0.9f},
                                                                      {1, 0, 0},
                                                                      {0.65f, 0.65f, 0.65f}}};
    // The setting is outside input: a NaN or a huge value must not reach the integer conversion as it is.
    const int32_t i = std::clamp(zcore::float_to_int(index), 0, 6);
    // std::clamp passes a NaN through, so it is replaced first. The minimum of 0.05 becomes byte
    // 12, cut down from 12.75.
    const float a = std::isnan(alpha) ? 0.05f : std::clamp(alpha, 0.05f, 1.0f);
    const auto byte = [](float v) {
        return static_cast<uint8_t>(std::trunc(std::clamp(v * 255.0f, 0.0f, 255.0f)));
    };
    const auto& c = kColours[static_cast<size_t>(i)];
    return {byte(c[0]), byte(c[1]), byte(c[2]), byte(a)};
}

} // namespace zorva::host
