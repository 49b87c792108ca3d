// Entity interpolation, entity lights and trails.
#include "zclient/relink.h"

#include "zclient/effects.h"

#include <cmath>
#include <numbers>

namespace zclient {

namespace {

// Angles are kept in degrees here, while std::cos and std::sin take radians.
constexpr float kDegToRad = static_cast<float>(std::numbers::pi / 180.0);

// Ties one model flag bit to the two ways its trail can be drawn: the effect name looked up with
// cl_find_effect, and the kind number handed to cl_emit_trail when the timed classic trail is
// used.
struct TrailKind {
    uint32_t flag;
    const char* name;
    uint32_t classic;
};
// The search stops at the first matching row, so order decides for a model with several bits: gib
// plus rocket gives TR_BLOOD.
constexpr TrailKind kTrails[] = {
    {kModelGib, "TR_BLOOD", 2},         {kModelZomGib, "TR_SLIGHTBLOOD", 4},
    {kModelTracer, "TR_WIZSPIKE", 3},   {kModelTracer2, "TR_KNIGHTSPIKE", 5},
    {kModelRocket, "TR_ROCKET", 0},     {kModelGrenade, "TR_GRENADE", 1},
    {kModelTracer3, "TR_VORESPIKE", 6},
};

// One light per bit of an entity's effects; height is added to the origin's z, and radius is a
// base that gets 0 to 31 added at random.
struct LightRow {
    int32_t bit;
    float radius, height;
    std::array<float, 3> color;
};
constexpr LightRow kLights[] = {
    {4, 400, 16, {1, 1, 1}},
    {8, 200, 0, {1, 1, 1}},
    {16, 200, 0, {0.25f, 0.25f, 1}},
    {32, 200, 0, {1, 0.25f, 0.25f}},
};

// Takes the short way round between two angles. Going from 350 to 10 gives -340, which becomes 20.
// Only one turn is corrected, so the input must lie within 540 degrees of zero.
float wrap180(float d) {
    if (d > 180.0f)
        d -= 360.0f;
    else if (d < -180.0f)
        d += 360.0f;
    return d;
}

// Starts a new step at the present origin, so the next timed piece doesn't span ground covered
// while the trail was off or the entity jumped.
void reset_trail(ClientEntity& e) {
    e.trail_time = kTrailStep;
    e.trail_origin = e.origin;
}

// The light lasts only 0.01 s, so it follows the rocket by being set again on every relink.
void rocket_light(ClientState& s, size_t i, Vec3 origin) {
    Dlight& d = cl_alloc_dlight(s, static_cast<int32_t>(i));
    d.origin = origin;
    d.radius = 200;
    d.die = s.time + 0.01;
}

// The timed classic trail: a piece at most once per 1/72 s of client time.
void timed_trail(ClientState& s, size_t i, uint32_t kind) {
    ClientEntity& e = s.entities[i];
    // At 250 frames a second each frame takes 4 ms off a step of about 13.9 ms, so the fourth
    // frame draws one piece covering all the movement since the last reset.
    e.trail_time -= static_cast<float>(s.time - s.old_time);
    if (!(e.trail_time > 0.0f)) {
        Vec3 from = e.trail_origin, to = e.origin;
        cl_emit_trail(s, from, to, kind);
        reset_trail(s.entities[i]);
    }
}

} // namespace

float quantise_angle(double degrees) {
    // 90 degrees gives 16384 and comes back as 90; -90 gives -16384, whose low 16 bits are 49152,
    // so it comes back as 270.
    double scaled = degrees * 65536.0 / 360.0;
    int64_t whole = 0;
    // Casting NaN or a value beyond int64_t is undefined behaviour, so such input keeps whole at 0
    // and yields angle 0.
    if (scaled == scaled && std::fabs(scaled) < 9.0e18) whole = static_cast<int64_t>(scaled);
    return static_cast<float>(static_cast<double>(static_cast<uint16_t>(whole & 0xFFFF)) * (360.0 / 65536.0));
}

void cl_vore_trail(ClientState& s, size_t entity) {
    timed_trail(s, entity, 6);
}

void cl_advance_time(ClientState& s, double frame_time) {
    // Must come before the clock moves: timed_trail takes the frame's length from time minus
    // old_time. While paused the relink still runs, with an unchanged clock.
    s.old_time = s.time;
    if (!s.paused) s.time += frame_time;
    cl_relink_entities(s);
    cl_update_beams(s);
    cl_decay_lights(s);
    cl_run_particles(s);
}

void cl_relink_entities(ClientState& s) {
    const double m0 = s.mtime[0];
    double m1 = s.mtime[1];
    double gap = m0 - m1;
    float f;
    // With nothing to blend between, or blending turned off, the clock jumps to the newest message
    // and f = 1 picks its values.
    if (gap == 0.0 || s.no_lerp) {
        s.time = m0;
        f = 1.0f;
    } else {
        // A long gap is treated as if the older message came 0.1 s before the newest. With
        // messages at 4.5 and 5.0 the older becomes 4.9, so time 4.95 gives a fraction of 0.5.
        if (gap > 0.1) {
            m1 = m0 - 0.1;
            s.mtime[1] = m1;
            gap = 0.1;
        }
        // The fraction is held to 0..1, but the clock is pulled back only when it is off by more
        // than a hundredth of the gap. With a 0.1 s gap ending at 5.0, time 5.0005 is left alone
        // and 5.01 is set to 5.0.
        double fr = (s.time - m1) / gap;
        if (fr < 0.0) {
            if (fr < -0.01) s.time = m1;
            fr = 0.0;
        } else if (fr > 1.0) {
            if (fr > 1.01) s.time = m0;
            fr = 1.0;
        } else if (fr != fr) {
            fr = 1.0;
        }
        // Freezing shows the newest positions, yet the clock corrections above still apply.
        f = s.freeze_lerp ? 1.0f : static_cast<float>(fr);
    }

    s.visible_entities.clear();
    for (int a = 0; a < 3; ++a)
        s.velocity[a] = s.mvelocity[1][a] + f * (s.mvelocity[0][a] - s.mvelocity[1][a]);
    if (s.demo_playback) {
        for (int a = 0; a < 3; ++a) {
            // Demo view angles are blended along the short way too, otherwise crossing 180 degrees
            // would spin the view almost a full turn.
            float d = wrap180(s.demo_view_angles[0][a] - s.demo_view_angles[1][a]);
            s.view_angles[a] = s.demo_view_angles[1][a] + f * d;
        }
    }
    // 100 degrees per second, one turn in 3.6 s. Taken after the clock is corrected, and shared by
    // all rotating models so they turn in step.
    const float rotate = quantise_angle(s.time * 100.0);
    if (s.entities.size() < 2) return;

    for (size_t i = 1; i < s.entities.size(); ++i) {
        ClientEntity& e = s.entities[i];
        if (e.model == 0) continue;
        // The newest message did not mention this entity, so it loses its model and is skipped
        // until it is given one again. The forced-link flag makes a later relink treat its return
        // as a jump.
        if (e.msg_time != m0) {
            e.model = 0;
            e.flags |= kEntLerpReset | kEntLinkForced;
            continue;
        }
        // Kept before the origin is overwritten: effect trails run from here to the new origin.
        const Vec3 old_origin = e.origin;
        if (e.snapped) {
            e.origin = e.msg_origins[0];
            e.angles = e.msg_angles[0];
            reset_trail(e);
        } else {
            float g = f;
            for (int a = 0; a < 3; ++a) {
                float delta = e.msg_origins[0][a] - e.msg_origins[1][a];
                // More than 100 units on one axis between messages counts as a teleport, not
                // movement. g then becomes 1 for every axis and for the angles, so the entity
                // lands whole on its newest position.
                if (delta > 100.0f || delta < -100.0f) {
                    e.flags |= kEntLinkForced;
                    g = 1.0f;
                }
            }
            if (e.flags & kEntStep) g = 1.0f;
            for (int a = 0; a < 3; ++a) {
                e.origin[a] = e.msg_origins[1][a] + g * (e.msg_origins[0][a] - e.msg_origins[1][a]);
                float d = wrap180(e.msg_angles[0][a] - e.msg_angles[1][a]);
                e.angles[a] = e.msg_angles[1][a] + g * d;
            }
            if (e.flags & kEntLinkForced) reset_trail(e);
        }
        const uint32_t mflags = e.model < s.model_flags.size() ? s.model_flags[e.model] : 0;
        if (mflags & kModelRotate) e.angles.y = rotate;

        if (e.effects & 1) cl_entity_particles(s, s.entities[i].origin);
        if (s.entities[i].effects & 2) {
            int32_t r = effect_random(s);
            ClientEntity& en = s.entities[i];
            Vec3 o = en.origin;
            float p = en.angles.x * kDegToRad, y = en.angles.y * kDegToRad;
            Dlight& d = cl_alloc_dlight(s, static_cast<int32_t>(i));
            // Puts the flash 18 units ahead along pitch and yaw and 16 units up; positive pitch
            // looks down, hence the minus on z.
            d.origin = {o.x + 18.0f * std::cos(p) * std::cos(y), o.y + 18.0f * std::cos(p) * std::sin(y),
                        o.z - 18.0f * std::sin(p) + 16.0f};
            d.radius = 200.0f + static_cast<float>(r & 31);
            d.minlight = 32;
            d.die = s.time + 0.1;
            // The player's own flash is marked on the view model, since the view entity is not put
            // in the draw list below.
            if (i == s.view_entity)
                s.view_model.flags |= kEntLerpReset | kEntLightFlash;
            else
                en.flags |= kEntLerpReset | kEntLightFlash;
        }
        for (const LightRow& row : kLights) {
            if (!(s.entities[i].effects & row.bit)) continue;
            int32_t r = effect_random(s);
            Vec3 o = s.entities[i].origin;
            Dlight& d = cl_alloc_dlight(s, static_cast<int32_t>(i));
            d.origin = {o.x, o.y, o.z + row.height};
            d.radius = row.radius + static_cast<float>(r & 31);
            d.color = row.color;
            d.die = s.time + 0.001;
        }

        ClientEntity& en = s.entities[i];
        // After a snap or forced link, old_origin is not where this movement began, and a trail
        // from it would streak across the map.
        const bool fresh_link = en.snapped || (en.flags & kEntLinkForced);
        const uint8_t tflags = i < s.trail_flags.size() ? s.trail_flags[i] : 0;
        const uint16_t effect = en.state.trail_effect;
        const TrailKind* kind = nullptr;
        for (const TrailKind& k : kTrails)
            if (mflags & k.flag) {
                kind = &k;
                break;
            }
        // The trail source is chosen in order: the entity's own precached effect, the model's
        // named effect unless trail flag 1 is set, nothing if any trail flag is set, then the
        // timed classic trail. Branches that skip the timed trail reset it, so it can't later draw
        // the distance missed.
        if (effect != 0 && effect < s.particle_precache.size() && !s.particle_precache[effect].empty()) {
            if (!fresh_link)
                s.effect_requests.push_back(fx::Trail{s.particle_precache[effect], 0, 0.0f, old_origin,
                                                      en.origin, static_cast<int32_t>(i)});
            reset_trail(en);
        } else if (kind && !(tflags & 1) && cl_find_effect(s, kind->name)) {
            if (!fresh_link)
                s.effect_requests.push_back(
                    fx::Trail{kind->name, 0, 0.0f, old_origin, en.origin, static_cast<int32_t>(i)});
            reset_trail(en);
            if (mflags & kModelRocket) rocket_light(s, i, en.origin);
        } else if (tflags != 0) {
            reset_trail(en);
        } else if (kind) {
            if (kind->flag == kModelTracer3)
                cl_vore_trail(s, i);
            else
                timed_trail(s, i, kind->classic);
            if (kind->flag == kModelRocket) rocket_light(s, i, s.entities[i].origin);
        } else {
            reset_trail(en);
        }

        ClientEntity& done = s.entities[i];
        // A snap holds for one relink; the next one blends again unless it is set anew.
        done.snapped = false;
        if (!(done.effects & 128) && i != s.view_entity) s.visible_entities.push_back(i);
    }
}

} // namespace zclient
