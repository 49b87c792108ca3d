/*
 * Works out a player's camera, weapon placement and screen tint from the client state and the view
 * settings. view_apply_damage starts a flash, a kick and direction marks in ViewState;
 * view_calc_offsets then plays out the kick, while view_calc_blend shows and fades the flash and
 * fades the marks. Both of these advance the shared state by dt, so each should run once per frame
 * and view. Settings pass through frame_view_settings_of first, which keeps NaN out of the
 * arithmetic.
 */
#include "src/view/frame_view.h"
#include "src/view/view_settings.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zorva::view {

namespace {

constexpr float kDeg = std::numbers::pi_v<float> / 180.0f;

float dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

constexpr uint32_t kItemInvisibility = 1u << 19;
constexpr uint32_t kItemInvulnerability = 1u << 20;
constexpr uint32_t kItemSuit = 1u << 21;
constexpr uint32_t kItemQuad = 1u << 22;

int32_t stat(const zclient::ClientState& cl, std::size_t i) {
    return cl.stats[i];
}

} // namespace

FrameViewSettings frame_view_settings_of(const ViewSettings& v) {
    // A NaN setting would carry into every camera of the frame: it counts as 0, as an unset cvar does.
    auto n = [](float f) { return std::isnan(f) ? 0.0f : f; };
    FrameViewSettings s;
    s.bob = n(v.bob);
    s.bob_cycle = n(v.bob_cycle);
    s.bob_up = n(v.bob_up);
    s.roll_angle = n(v.roll_angle);
    // Roll speed, kick time and field of view do not fall back to 0: the first two are divisors in
    // view_calc_offsets, and the last goes straight to the camera.
    s.roll_speed = std::isnan(v.roll_speed) ? 1.0f : v.roll_speed;
    s.kick_time = std::isnan(v.kick_time) ? 0.01f : v.kick_time;
    s.kick_roll = n(v.kick_roll);
    s.kick_pitch = n(v.kick_pitch);
    s.fov = std::isnan(v.fov) ? 90.0f : v.fov;
    s.gun_kick = v.gun_kick ? 1.0f : 0.0f;
    s.speed_blur = v.speed_blur ? 1.0f : 0.0f;
    s.draw_view_model = v.view_model;
    s.lerp_models = v.lerp_models ? 1.0f : 0.0f;
    s.lerp_move = v.lerp_move ? 1.0f : 0.0f;
    s.flash_scale = n(v.flash_scale);
    s.idle_scale = n(v.idle_scale);
    s.ipitch_cycle = n(v.idle_cycle_pitch);
    s.iyaw_cycle = n(v.idle_cycle_yaw);
    s.iroll_cycle = n(v.idle_cycle_roll);
    s.ipitch_level = n(v.idle_level_pitch);
    s.iyaw_level = n(v.idle_level_yaw);
    s.iroll_level = n(v.idle_level_roll);
    // The same order as the four shifts in view_calc_blend.
    s.cshift = {n(v.blend_contents), n(v.blend_damage), n(v.blend_bonus), n(v.blend_powerup)};
    return s;
}

FrameViewSettings frame_view_settings_read(const zcore::CvarRegistry& reg, float zoom) {
    return frame_view_settings_of(view_settings_from(reg, zoom, 0));
}

// Builds the camera first and the weapon last. The weapon's kind starts at 2 and becomes 0 only
// when one is to be drawn, so the early returns leave a valid camera without a weapon.
void view_calc_offsets(ViewSetup& out, ViewState& vs, const zclient::ClientState& cl, ViewClientFlags& flags,
                       const FrameViewSettings& st, std::span<const ModelLoadResult> models, float dt) {
    out = ViewSetup{};
    out.view.warp_mode = 0;
    out.weapon.kind = 2;
    out.weapon.is_view_model = 1;
    const double time = cl.time;
    Vec3 o, ea;
    uint32_t eflags = 0;
    double frame_end = 0;
    // Without a valid view entity the origin and angles stay zero.
    if (cl.view_entity < cl.entities.size()) {
        const auto& e = cl.entities[cl.view_entity];
        o = e.origin;
        ea = e.angles;
        eflags = e.flags;
        frame_end = e.lerp_finish;
    }
    auto fs = [&](float cycle) { return static_cast<float>(std::sin(time * cycle)); };
    out.view.fov = st.fov;
    // Intermission uses the entity's own angles with the idle sway unscaled. Bob, kicks and stair
    // smoothing are skipped and their state is left untouched.
    if (cl.intermission) {
        out.view.origin = o;
        out.view.angles = {ea.x + st.ipitch_level * fs(st.ipitch_cycle),
                           ea.y + st.iyaw_level * fs(st.iyaw_cycle),
                           ea.z + st.iroll_level * fs(st.iroll_cycle)};
        return;
    }
    const int32_t health = stat(cl, 0);
    const Vec3 vel = cl.velocity;
    if (st.speed_blur != 0 && health >= 1) {
        float speed = std::sqrt(dot(vel, vel));
        // Smooth ramp from 800 to 1200 units above that: a speed of 1400 gives m = 0.5 and a term
        // of 0.5.
        float m = std::clamp((speed - 800.0f) / 1200.0f, 0.0f, 1.0f);
        out.view.speed_term = (3 - 2 * m) * m * m;
    }
    float bob = 0;
    if (st.bob_cycle > 0) {
        double cyc = st.bob_cycle;
        // The phase runs from 0 to 1 and is stretched so that bob_up marks half a sine wave. With
        // a cycle of 0.6 and bob_up 0.5, time 0.75 gives phase 0.25, an angle of pi/2 and the peak
        // of the bob.
        float c = static_cast<float>((time - std::floor(time / cyc) * cyc) / cyc);
        const float pi = std::numbers::pi_v<float>;
        if (c < st.bob_up)
            c = pi * c / st.bob_up;
        else
            c = pi + pi * (c - st.bob_up) / (1 - st.bob_up);
        float s = std::sqrt(vel.x * vel.x + vel.y * vel.y) * st.bob;
        bob = 0.3f * s + 0.7f * s * std::sin(c);
        bob = std::isnan(bob) ? 0.0f : std::clamp(bob, -7.0f, 4.0f);
    }
    auto av = zcore::angle_vectors(ea.x, ea.y, ea.z);
    float side = dot(vel, av.right);
    float a = std::fabs(side);
    // The lean grows with sideways speed up to roll_angle: 100 units/s with a roll speed of 200
    // and an angle of 2 gives 1 degree. A roll speed of 0 takes the second branch and never
    // divides.
    float r = a < st.roll_speed ? a * st.roll_angle / st.roll_speed : st.roll_angle;
    float roll = cl.view_angles.z + (side < 0 ? -r : r);
    float pitch = cl.view_angles.x, yaw = cl.view_angles.y;
    // The kick is applied before time is taken off, so its first frame has full strength; it then
    // fades linearly.
    if (vs.damage_time > 0) {
        pitch += vs.damage_time / st.kick_time * vs.damage_pitch;
        roll += vs.damage_time / st.kick_time * vs.damage_roll;
        vs.damage_time -= dt;
    }
    if (health < 1) roll = 80; // a dead player lies on the side, only the idle sway still moves
    float ip = st.idle_scale * st.ipitch_level * fs(st.ipitch_cycle);
    float iy = st.idle_scale * st.iyaw_level * fs(st.iyaw_cycle);
    float ir = st.idle_scale * st.iroll_level * fs(st.iroll_cycle);
    pitch += ip;
    yaw += iy;
    roll += ir;
    // The weapon's pitch is built from this value, so a punch tilts the camera but not the gun's
    // pitch.
    float pitch_before_punch = pitch;
    if (st.gun_kick != 0) {
        // Moves from the previous punch to the current one over 0.1 s; after 0.05 s it is halfway.
        float f = std::clamp(static_cast<float>((time - cl.punch_time) / 0.1), 0.0f, 1.0f);
        const Vec3 prev = cl.punch[1], cur = cl.punch[0];
        pitch += prev.x + f * (cur.x - prev.x);
        yaw += prev.y + f * (cur.y - prev.y);
        roll += prev.z + f * (cur.z - prev.z);
    }
    out.view.angles = {pitch, yaw, roll};
    // An eye at whole-unit coordinates would lie exactly on planes at whole units; 1/32 moves it
    // off them.
    constexpr float k = 1.0f / 32.0f;
    out.view.origin = {o.x + k, o.y + k, o.z + cl.view_height + bob + k};
    float stair = 0;
    // On a step up the eye climbs at 80 units/s but lags by 12 at most. A step from 0 to 16 with
    // dt 0.025 first gives 2, which is raised to 4, so stair is -12. Falling or moving down
    // follows at once.
    if (cl.on_ground && o.z > vs.old_z) {
        vs.old_z = std::min(o.z, vs.old_z + 80.0f * dt);
        if (o.z - vs.old_z > 12) vs.old_z = o.z - 12;
        stair = vs.old_z - o.z;
        out.view.origin.z += stair;
    } else {
        vs.old_z = o.z;
    }

    const int32_t wmodel = stat(cl, 2);
    bool draw = st.draw_view_model != 0 && health >= 1 && wmodel != 0 && !(cl.items & kItemInvisibility) &&
                wmodel > 0 && static_cast<std::size_t>(wmodel) < models.size() &&
                models[static_cast<std::size_t>(wmodel)].state != kModelFailed;
    if (!draw) return;
    const int32_t wframe = stat(cl, 5);
    const auto model = static_cast<uint64_t>(wmodel);
    // A new frame of the same model blends from the one shown before. A changed model, a restart
    // or kViewNoLerpWeapon sets both frames alike, so nothing blends from a pose that does not
    // belong.
    if (model == vs.weapon_model && !(flags.bits & kViewRestartWeapon)) {
        if (wframe != vs.weapon_frame) {
            if (flags.bits & kViewNoLerpWeapon) {
                vs.weapon_prev_frame = vs.weapon_frame = wframe;
                vs.weapon_frame_time = time - 1;
                flags.bits &= ~(kViewRestartWeapon | kViewNoLerpWeapon);
            } else {
                vs.weapon_prev_frame = vs.weapon_frame;
                vs.weapon_frame = wframe;
                vs.weapon_frame_time = time;
            }
        }
    } else {
        vs.weapon_model = model;
        vs.weapon_prev_frame = vs.weapon_frame = wframe;
        vs.weapon_frame_time = time - 1;
        flags.bits &= ~kViewRestartWeapon;
    }
    float blend = 1;
    if (st.lerp_models != 0) {
        // The blend lasts until the entity's own lerp_finish if flag 0x10 is set and that time
        // lies after the frame's start, otherwise 0.1 s. A frame begun at 10.0 with a finish of
        // 10.2 is at 0.25 by time 10.05.
        double interval =
            ((eflags & 0x10) && vs.weapon_frame_time < frame_end) ? frame_end - vs.weapon_frame_time : 0.1;
        blend = std::clamp(static_cast<float>((time - vs.weapon_frame_time) / interval), 0.0f, 1.0f);
        if (std::isnan(blend)) blend = 1;
    }
    auto& w = out.weapon;
    w.kind = 0;
    w.model = models[static_cast<std::size_t>(wmodel)].handle;
    w.frame = std::max(vs.weapon_frame, 0);
    w.old_frame = std::max(vs.weapon_prev_frame, 0);
    w.frame_blend = blend;
    auto fwd = zcore::angle_vectors(-ea.x, ea.y, 0).forward;
    // Shares the eye's bob and stair offset, so the gun does not slide against the view on steps;
    // a bob of 4 also moves it 1.6 along the view entity's facing.
    w.origin = {o.x + fwd.x * bob * 0.4f, o.y + fwd.y * bob * 0.4f,
                o.z + cl.view_height + bob + fwd.z * bob * 0.4f + stair};
    if (st.draw_view_model == 2 || st.draw_view_model == 3) {
        auto right = zcore::angle_vectors(pitch, yaw, roll).right;
        float d = st.draw_view_model == 2 ? 8.0f : -8.0f;
        w.origin = {w.origin.x + right.x * d, w.origin.y + right.y * d, w.origin.z + right.z * d};
    }
    // Idle sway comes off the yaw again: 90 swayed to 91 leaves the gun at 90. Roll starts from
    // view_angles, so the strafing lean and damage roll do not reach the gun.
    w.angles = {-pitch_before_punch - ip, yaw - iy, cl.view_angles.z - ir};
}

// Several hits in one frame add up in the flash and the direction marks, while the kick is
// replaced by that of the last hit.
void view_apply_damage(ViewState& vs, const zclient::ClientState& cl, const FrameViewSettings& st,
                       int32_t armour, int32_t blood, Vec3 from) {
    vs.face_time = cl.time + 0.2;
    // Armour 10 and blood 30 give 20, which adds 60 to the flash; small hits still count as 10.
    float count = std::max(static_cast<float>(blood) * 0.5f + static_cast<float>(armour) * 0.5f, 10.0f);
    vs.damage_shift[3] = std::clamp(vs.damage_shift[3] + 3 * count, 0.0f, 150.0f);
    if (armour > blood)
        vs.damage_shift = {200, 100, 100, vs.damage_shift[3]};
    else if (armour != 0)
        vs.damage_shift = {220, 50, 50, vs.damage_shift[3]};
    else
        vs.damage_shift = {255, 0, 0, vs.damage_shift[3]};
    // Without a valid view entity the flash remains, but there is no origin to measure a direction
    // from.
    if (cl.view_entity >= cl.entities.size()) return;
    const auto& e = cl.entities[cl.view_entity];
    Vec3 d{from.x - e.origin.x, from.y - e.origin.y, from.z - e.origin.z};
    float dist = std::sqrt(dot(d, d));
    if (dist > 0) d = {d.x / dist, d.y / dist, d.z / dist};
    float w = static_cast<float>(std::max(armour + blood, 0)) / 80.0f;
    // A source closer than one unit has no useful direction, so all four marks rise alike; 40
    // points of damage add 0.5 to each.
    if (!(dist >= 1)) {
        for (auto& v : vs.damage_dir) v += w;
    } else {
        // The marks are front, right, back and left relative to the view yaw. At yaw 0, a hit from
        // +y gives right = -1 and so raises the left mark.
        float y = cl.view_angles.y * kDeg;
        float front = d.x * std::cos(y) + d.y * std::sin(y);
        float right = d.x * std::sin(y) - d.y * std::cos(y);
        vs.damage_dir[0] += w * std::max(front, 0.0f);
        vs.damage_dir[1] += w * std::max(right, 0.0f);
        vs.damage_dir[2] += w * std::max(-front, 0.0f);
        vs.damage_dir[3] += w * std::max(-right, 0.0f);
    }
    for (auto& v : vs.damage_dir) v = std::min(v, 0.85f);
    auto av = zcore::angle_vectors(e.angles.x, e.angles.y, e.angles.z);
    vs.damage_roll = count * dot(d, av.right) * st.kick_roll;
    vs.damage_pitch = count * dot(d, av.forward) * st.kick_pitch;
    vs.damage_time = st.kick_time;
}

void view_calc_blend(std::array<float, 4>& out, ViewState& vs, uint32_t items, bool intermission,
                     int32_t contents, float dt, float flash_scale, const std::array<float, 4>& mult) {
    std::array<float, 4> shifts[4];
    // These values count as -3 and so take the default shift.
    if (contents <= -9 && contents >= -14) contents = -3;
    switch (contents) {
    case -5:
        shifts[0] = {255, 80, 0, 150};
        break;
    case -4:
        shifts[0] = {0, 25, 5, 150};
        break;
    case -1:
    case -2:
    case -6:
        shifts[0] = vs.custom_shift;
        break;
    default:
        shifts[0] = {130, 80, 50, 128};
        break;
    }
    shifts[1] = vs.damage_shift;
    shifts[2] = vs.bonus_shift;
    // Only one power-up tints the screen, the first match in this order.
    if (items & kItemQuad)
        shifts[3] = {0, 0, 255, 30};
    else if (items & kItemSuit)
        shifts[3] = {0, 255, 0, 20};
    else if (items & kItemInvisibility)
        shifts[3] = {100, 100, 100, 100};
    else if (items & kItemInvulnerability)
        shifts[3] = {255, 255, 0, 30};
    else
        shifts[3] = {0, 0, 0, 0};
    float flash = std::clamp(flash_scale, 0.0f, 1.0f);
    // Starts at 1: a flash scale of 0 removes the damage, bonus and power-up tints but keeps that
    // of the contents.
    for (int i = 1; i < 4; ++i) shifts[i][3] *= flash;
    float r = 0, g = 0, b = 0, alpha = 0;
    for (int i = 0; i < 4; ++i) {
        float m = intermission ? mult[0] : mult[static_cast<std::size_t>(i)];
        float w = shifts[i][3] * m / 255.0f;
        if (!(w > 0)) continue;
        // Each shift is laid over the earlier ones. Two with weight 0.5 give alpha 0.75, and k =
        // 0.5 / 0.75 lends the later colour two thirds. Skipping weights that are not positive
        // keeps this division away from a zero alpha.
        alpha += (1 - alpha) * w;
        float k = w / alpha;
        r = r * (1 - k) + shifts[i][0] * k;
        g = g * (1 - k) + shifts[i][1] * k;
        b = b * (1 - k) + shifts[i][2] * k;
        // Intermission shows just the first visible shift, scaled by the contents multiplier.
        if (intermission) break;
    }
    out = {r / 255.0f, g / 255.0f, b / 255.0f, std::clamp(alpha, 0.0f, 1.0f)};
    // Fading comes after the blend, so a new flash is shown at full strength once. A damage flash
    // at its limit of 150 takes one second to fade, and a mark at 0.85 about 1.3 s.
    vs.damage_shift[3] = std::max(vs.damage_shift[3] - 150.0f * dt, 0.0f);
    for (auto& v : vs.damage_dir) v = std::max(v - 0.65f * std::max(dt, 0.0f), 0.0f);
    vs.bonus_shift[3] = std::max(vs.bonus_shift[3] - 100.0f * dt, 0.0f);
}

} // namespace zorva::view
