/*
 * Turns one frame of button, gamepad, touch and mouse state into movement amounts and view-angle
 * deltas, with two kinds of help for aiming at targets. input_build_move drives the rest: it
 * consumes the pending input in InputState, sums what the devices ask for, lets aim_assist_apply
 * adjust the gamepad's share, and finally lets autoaim_update replace the whole turn while it has
 * a target. Both helpers measure from the pitch and yaw passed in, so the deltas belong to those
 * same angles. Pitch grows downwards and yaw grows to the left. Edge bits, timers and locks change
 * with each call, so call it once per frame.
 */
#include "zinput/aim.h"

#include "zinput/keys.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zinput {
namespace {

constexpr float kDeg = 180.0f / std::numbers::pi_v<float>;
constexpr float kRad = std::numbers::pi_v<float> / 180.0f;
constexpr float kRadiansToDegrees = 57.29578f;

using zcore::Vec3;

Vec3 sub(const Vec3& a, const Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
float dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
float length(const Vec3& a) {
    return std::sqrt(dot(a, a));
}
Vec3 centre(const AimTarget& t) {
    return {t.position.x + (t.mins.x + t.maxs.x) * 0.5f, t.position.y + (t.mins.y + t.maxs.y) * 0.5f,
            t.position.z + (t.mins.z + t.maxs.z) * 0.5f};
}
float yaw_to(const Vec3& d) {
    return std::atan2(d.y, d.x) * kDeg;
}
// Degrees above the horizontal. Pitch runs the other way, so callers negate this to get a pitch.
float elevation(const Vec3& d) {
    return std::atan2(d.z, std::hypot(d.x, d.y)) * kDeg;
}
// With no callback set, the line of sight counts as clear.
bool los_clear(const AimContext& c, const Vec3& to) {
    return !c.line_of_sight_clear || c.line_of_sight_clear(c.eye, to);
}

// A device value that is not a number counts as nothing for the frame rather than turning the view
// into NaN.
float finite_or_zero(float v) {
    return std::isfinite(v) ? v : 0.0f;
}

// Positive x moves or turns right, and positive y moves back or looks down.
struct Stick {
    float x = 0, y = 0;
    float len() const { return std::hypot(x, y); }
    bool zero() const { return x == 0 && y == 0; }
};

// Dead zone, outer threshold and response curve; `remapped` is the length before the curve.
Stick stick_response(Stick v, float deadzone, float outer, float exponent, float* remapped) {
    float r = v.len();
    if (remapped) *remapped = 0;
    // Written as a negated comparison so that a NaN length also gives no deflection.
    if (!(r > deadzone)) return {};
    // Rescales so the output starts from 0 at the dead zone's edge and reaches 1 at length 1 -
    // outer. With deadzone 0.2 and outer 0, a length of 0.6 gives 0.4 / 0.8 = 0.5. The 0.0001
    // floor keeps the divisor positive when the two zones meet or overlap.
    float scaled = std::min((r - deadzone) / std::max(1.0f - deadzone - outer, 0.0001f), 1.0f);
    v.x *= scaled / r;
    v.y *= scaled / r;
    if (remapped) *remapped = scaled;
    // The curve divides by the length, so a zero vector has to leave here.
    if (v.zero()) return v;
    float m = v.len();
    // Scaling both axes by the same factor bends the length but keeps the direction: length 0.5
    // with exponent 2 becomes 0.25.
    float k = std::pow(m, exponent) / m;
    return {v.x * k, v.y * k};
}

AimAssistResult reset_aim_assist() {
    return {};
}

} // namespace

// Brings an angle in degrees to the equivalent between -180 and 180, so a difference of two angles
// gives the shorter turn: 190 becomes -170 and -190 becomes 170. Exactly 180 comes out as -180.
float angle_wrap180(float a) {
    float m = std::fmod(a + 180.0f, 360.0f);
    // fmod keeps the sign of its first argument, so negative remainders are moved up a full turn
    // first.
    if (m < 0) m += 360.0f;
    return m - 180.0f;
}

// Estimates the share of the frame the button was down, from its held state and the edges since
// the last call. Held throughout gives 1, pressed during the frame 0.5, tapped and let go 0.25,
// released and pressed again 0.75. Reading clears both edge bits, so a second read in the same
// frame would give a different amount.
float key_button_amount(KeyButton& b) {
    bool held = b.state & KB_HELD;
    bool pressed = b.state & KB_PRESSED;
    bool released = b.state & KB_RELEASED;
    float amount = 0;
    if (!pressed && !released)
        amount = held ? 1.0f : 0.0f;
    else if (pressed && !released)
        amount = held ? 0.5f : 0.0f;
    else if (!pressed && released)
        amount = 0;
    else
        amount = held ? 0.75f : 0.25f;
    b.state &= static_cast<uint8_t>(~(KB_PRESSED | KB_RELEASED));
    return amount;
}

// Tells whether a target can be locked on to: in range, in front, inside the field of view and
// visible. Returns its distance and its angle off the view direction in degrees. Only the centre
// of the box is tested, so a target whose edge alone is on screen fails.
std::optional<TargetCheck> autoaim_target_check(const AimTarget& target, const AimContext& context,
                                                float pitch, float yaw, float fov_x, float fov_y, float range,
                                                bool players) {
    if (target.is_player && !players) return std::nullopt;
    Vec3 c = centre(target);
    Vec3 d = sub(c, context.eye);
    float dist = length(d);
    // The lower bound protects the division by dist below, and the negated form also rejects NaN.
    // A negative range counts as 0 and admits nothing.
    if (!(dist > 0.001f) || dist > std::max(range, 0.0f)) return std::nullopt;
    float p = pitch * kRad, y = yaw * kRad;
    Vec3 forward{std::cos(p) * std::cos(y), std::cos(p) * std::sin(y), -std::sin(p)};
    float depth = dot(d, forward);
    if (!(depth > 0)) return std::nullopt;
    // The offset along the horizontal axis at right angles to the yaw; pitch does not tilt that
    // axis, so it plays no part here.
    float side = std::fabs(d.y * std::cos(y) - d.x * std::sin(y));
    Vec3 up{std::sin(p) * std::cos(y), std::sin(p) * std::sin(y), std::cos(p)};
    float vertical = std::fabs(dot(d, up));
    // Half the field of view gives the widest sideways offset at this depth: at fov_x 90 and depth
    // 100, up to 100 units either side pass. The clamp keeps the half angle below 90 degrees,
    // where the tangent would run off.
    if (side > std::tan(std::clamp(fov_x, 1.0f, 179.0f) * 0.5f * kRad) * depth) return std::nullopt;
    if (vertical > std::tan(std::clamp(fov_y, 1.0f, 179.0f) * 0.5f * kRad) * depth) return std::nullopt;
    if (!los_clear(context, c)) return std::nullopt;
    // Rounding can push depth / dist just above 1, for which acos would return NaN.
    return TargetCheck{dist, std::acos(std::min(depth / dist, 1.0f)) * kDeg};
}

// Picks the target with the lowest score, a blend of weighted distance and angle off the view
// direction. The strength returned falls from 1 when aimed straight at the centre to 0 at the edge
// of the target's window.
std::optional<AimPick> aim_assist_pick(const AimAssistSettings& s, const AimContext& context, float pitch,
                                       float yaw) {
    float p = pitch * kRad, y = yaw * kRad;
    Vec3 forward{std::cos(p) * std::cos(y), std::cos(p) * std::sin(y), -std::sin(p)};
    std::optional<AimPick> best;
    float best_score = 0;
    for (std::size_t i = 0; i < context.targets.size(); ++i) {
        const AimTarget& t = context.targets[i];
        if (t.is_player && !s.target_players) continue;
        Vec3 c = centre(t);
        Vec3 d = sub(c, context.eye);
        float dist = length(d);
        if (!(dist > 0.001f) || !(dist >= 1.0f) || dist > s.range) continue;
        float depth = dot(d, forward);
        if (!(depth > 0)) continue;
        float angle = std::acos(std::min(depth / dist, 1.0f)) * kDeg;
        // The angle that half the box's diagonal covers at this distance, so near targets get a
        // wider window. A 32 x 32 x 56 box has a diagonal of 72, giving 45 degrees at distance 36
        // and about 5.7 at 360. The cone setting is added on top.
        float g = std::atan(length(sub(t.maxs, t.mins)) * 0.5f / dist) * kDeg;
        float window = g + s.cone;
        if (!(angle < window)) continue;
        float score = dist * s.weight_dist / s.range + angle / window;
        // Equal scores keep the earlier target. The line of sight is tested after this, so the
        // callback runs just for candidates that would win.
        if (best && !(score < best_score)) continue;
        if (!los_clear(context, c)) continue;
        float strength = window <= 0 ? 0.0f : std::clamp(1.0f - angle / window, 0.0f, 1.0f);
        best = AimPick{i, strength};
        best_score = score;
    }
    return best;
}

// Works out three effects for the picked target: a slowdown factor for stick turning, a turn that
// follows the target's motion, and a pull towards its centre. The first two scale with strength in
// their own ways, and the pull also works without stick input. Without elapsed time, permission or
// a target the default result goes back.
AimAssistResult aim_assist_apply(const AimAssistSettings& s, const AimContext* context, float pitch,
                                 float yaw, float dt, bool stick_active) {
    AimAssistResult result;
    if (!(dt > 0) || !context || !context->permitted) return result;
    auto pick = aim_assist_pick(s, *context, pitch, yaw);
    if (!pick) return result;
    const AimTarget& t = context->targets[pick->index];
    result.found = true;
    result.target = pick->index;
    result.slowdown = 1.0f - std::clamp(s.slowdown, 0.0f, 1.0f) * pick->strength;
    Vec3 d = sub(centre(t), context->eye);
    if (stick_active) {
        // The target's motion relative to the viewer is carried dt ahead, and the view turns by a
        // share of the angle this would open up. That covers strafing past a still target as well
        // as a moving one.
        Vec3 rel = sub(t.velocity, context->velocity);
        Vec3 ahead{d.x + dt * rel.x, d.y + dt * rel.y, d.z + dt * rel.z};
        // Full following is reached at strength 0.5 already, so it does not weaken until the aim
        // is in the outer half of the window.
        float k = std::clamp(s.rotation, 0.0f, 1.0f) * std::min(2.0f * pick->strength, 1.0f);
        result.yaw = k * angle_wrap180(yaw_to(ahead) - yaw_to(d));
        // The operands are in the opposite order to the yaw line because pitch grows downwards.
        result.pitch = k * (elevation(d) - elevation(ahead));
    }
    if (s.snap > 0) {
        // Closes a fraction of the remaining error per frame: dt 0.02, snap 5 and strength 0.5
        // give 5 percent. The cap at 1 prevents overshoot on a long frame.
        float w = pick->strength * std::min(dt * s.snap, 1.0f);
        result.yaw += w * angle_wrap180(yaw_to(d) - yaw);
        result.pitch += w * (-elevation(d) - pitch);
    }
    return result;
}

// Keeps a lock on one entity and returns the full turn onto its centre, or nothing when the view
// is to be left alone. In toggle mode a press switches the lock-on on or off; otherwise it lasts
// while the button is held. The lock is stored by entity number, not by index, because the target
// list may be ordered differently on the next call.
std::optional<AimDelta> autoaim_update(AutoAimState& a, const AutoAimParams& p, const AimContext* context,
                                       float pitch, float yaw) {
    // The previous button states are saved before the early returns, so a button held while
    // lock-on is disabled does not look freshly pressed afterwards.
    bool prev_lockon = a.prev_lockon;
    bool prev_click = a.prev_click;
    a.prev_lockon = p.lockon;
    a.prev_click = p.click;
    auto unlock = [&] {
        a.locked = false;
        a.target = 0;
    };
    if (!p.enabled || !context || !p.allowed) {
        unlock();
        a.engaged = false;
        a.prev_mode = p.toggle_mode;
        return std::nullopt;
    }
    // Changing the mode drops the lock, since engaged follows different rules in each mode.
    if (p.toggle_mode != a.prev_mode) {
        unlock();
        a.engaged = false;
    }
    a.prev_mode = p.toggle_mode;
    if (p.toggle_mode) {
        if (p.lockon && !prev_lockon) a.engaged = !a.engaged;
    } else {
        a.engaged = p.lockon;
    }
    // waiting survives only while the button stays down from one call to the next; letting go or
    // pressing anew ends it.
    if (!(p.lockon && prev_lockon)) a.waiting = false;
    if (!a.engaged) {
        unlock();
        return std::nullopt;
    }

    auto aim_at = [&](const AimTarget& t) {
        Vec3 d = sub(centre(t), context->eye);
        float target_yaw = yaw_to(d);
        float target_pitch = -elevation(d);
        return AimDelta{angle_wrap180(target_yaw - yaw), angle_wrap180(target_pitch - pitch)};
    };
    auto find = [&](uint32_t entity) -> const AimTarget* {
        for (const AimTarget& t : context->targets)
            if (t.entity == entity) return &t;
        return nullptr;
    };
    auto check = [&](const AimTarget& t) {
        return autoaim_target_check(t, *context, pitch, yaw, p.fov_x, p.fov_y, p.range, p.players);
    };

    if (a.locked) {
        const AimTarget* t = find(a.target);
        // An existing lock needs only presence, range and the player rule. Field of view and line
        // of sight are not checked again, so a target that steps behind cover stays locked.
        bool valid = t && length(sub(centre(*t), context->eye)) <= std::max(p.range, 0.0f) &&
                     (!t->is_player || p.players);
        if (valid) {
            // A click moves the lock to the next higher entity number that passes the full check,
            // and wraps to the lowest. With 3, 5, 7 and 9 eligible and 5 locked, clicks give 7, 9,
            // 3. With no other candidate the lock stays.
            if (p.click && !prev_click) {
                const AimTarget* above = nullptr;
                const AimTarget* lowest = nullptr;
                for (const AimTarget& o : context->targets) {
                    if (o.entity == a.target || !check(o)) continue;
                    if (o.entity > a.target && (!above || o.entity < above->entity)) above = &o;
                    if (!lowest || o.entity < lowest->entity) lowest = &o;
                }
                if (const AimTarget* next = above ? above : lowest) {
                    a.target = next->entity;
                    t = next;
                }
            }
            if (p.toggle_mode || !a.waiting || p.reacquire) return aim_at(*t);
            return std::nullopt;
        }
        // In hold mode without reacquire, losing the target blocks a new lock until the button is
        // let go. In the other cases the search below runs in this same call.
        if (!p.toggle_mode && !p.reacquire) a.waiting = true;
        unlock();
    }

    if (!(p.toggle_mode || !a.waiting || p.reacquire)) return std::nullopt;
    float cone = std::clamp(p.cone, 0.0f, 90.0f);
    const AimTarget* best = nullptr;
    float best_dist = 0;
    for (const AimTarget& t : context->targets) {
        auto c = check(t);
        if (!c) continue;
        // Toggle mode takes only targets near the crosshair, while hold mode accepts the whole
        // field of view.
        if (p.toggle_mode && !(c->angle <= cone)) continue;
        // The nearest target wins, and the lower entity number breaks a tie so that list order
        // does not decide.
        if (!best || c->distance < best_dist || (c->distance == best_dist && t.entity < best->entity)) {
            best = &t;
            best_dist = c->distance;
        }
    }
    if (!best) return std::nullopt;
    a.locked = true;
    a.target = best->entity;
    return aim_at(*best);
}

// Pushing the stick past the dead zone flicks the view to the stick's direction over p.time;
// turning the stick while it is out then turns the view along. Returns this frame's yaw delta. A
// flick that has started runs on after the stick returns to the centre.
float flick_stick_update(float x, float y, FlickState& s, const FlickParams& p, float dt) {
    // Up on the stick becomes 0, right 90 and left -90. Yaw grows to the left, so these angles are
    // subtracted below.
    float c = angle_wrap180(std::atan2(y, x) * kDeg + 90.0f);
    float m = std::hypot(x, y);
    if (s.prev_magnitude <= p.deadzone && m > p.deadzone) {
        s.progress = 0;
        s.target = c;
    } else if (s.prev_magnitude > p.deadzone && m > p.deadzone) {
        float h = angle_wrap180(c - s.prev_angle);
        float n = p.noise_thresh;
        // Small changes are damped to steady a jittery stick: with a threshold of 10, a change of
        // 5 is scaled by 0.95 * 0.25 + 0.05 and counts as 1.4375. c is moved back to match, so the
        // damped remainder is measured again next frame and slow turns are not lost.
        if (n > 0 && std::fabs(h) / n < 1) {
            float q = std::fabs(h) / n;
            h *= 0.95f * q * q + 0.05f;
            c = angle_wrap180(s.prev_angle + h);
        }
        s.pending += h;
    }
    float yaw = 0;
    // Pays out part of the pending rotation to smooth it; an adjust_speed of 0 or less pays it all
    // at once. Amounts up to 0.01 degrees stay pending and add up.
    float q = p.adjust_speed > 0 ? std::min(dt * p.adjust_speed, 1.0f) * s.pending : s.pending;
    if (std::fabs(q) > 0.01f) {
        s.pending -= q;
        yaw = -q;
    }
    s.prev_magnitude = m;
    s.prev_angle = c;
    float r = s.progress;
    // A time of 0 or less completes the flick in one frame.
    float o = p.time > 0 ? std::clamp(dt / p.time + r, 0.0f, 1.0f) : 1.0f;
    s.progress = o;
    // Eases out, with the per-frame shares adding up to the whole target. For a target of 90, time
    // 0.1 and dt 0.05, the first frame turns 67.5 degrees and the second 22.5.
    yaw -= ((1 - r) * (1 - r) - (1 - o) * (1 - o)) * s.target;
    return yaw;
}

InputFrame input_build_move(InputState& st, const zcore::CvarRegistry& cvars, float pitch, float yaw,
                            float dt, const AimContext* context) {
    auto cv = [&](InputCvar c) { return input_cvar(cvars, st, c); };
    auto on = [&](InputCvar c) { return cv(c) != 0; }; // NaN counts as set
    auto held = [&](Button b) { return (st.button(b).state & KB_HELD) != 0; };
    auto amount = [&](Button b) { return key_button_amount(st.button(b)); };
    // Counts a button that was tapped and released between two frames as active once, then clears
    // the press edge.
    auto active = [&](Button b) {
        KeyButton& k = st.button(b);
        bool a = (k.state & (KB_HELD | KB_PRESSED)) != 0;
        k.state &= static_cast<uint8_t>(~KB_PRESSED);
        return a;
    };

    InputFrame f;
    // 1. Buttons.
    float fwd = amount(Button::forward);
    float bck = amount(Button::back);
    f.moveleft = amount(Button::moveleft);
    f.moveright = amount(Button::moveright);
    f.moveup = amount(Button::moveup);
    f.movedown = amount(Button::movedown);
    f.left = amount(Button::left);
    f.right = amount(Button::right);
    f.lookup = amount(Button::lookup);
    f.lookdown = amount(Button::lookdown);
    // With klook held, the forward and back buttons look up and down instead of moving.
    if (held(Button::klook)) {
        f.lookup += fwd;
        f.lookdown += bck;
    } else {
        f.forward = fwd;
        f.back = bck;
    }
    f.speed = held(Button::speed);
    f.strafe = held(Button::strafe);
    f.attack = active(Button::attack);
    f.jump = active(Button::jump);
    f.attack2 = active(Button::attack2);
    f.impulse = st.impulse;
    f.weapon_slot = st.weapon_slot;
    // Cleared once copied, so that an impulse or weapon slot goes out in a single frame.
    st.impulse = 0;
    st.weapon_slot = 0;
    bool mouselook = held(Button::mlook) || on(InputCvar::freelook);

    // 2. Away from the game only the buttons count.
    if (st.key_destination != KEY_GAME) {
        // Drops the lock and the collected mouse motion, so that moving the mouse in a menu does
        // not swing the view on return. The buttons were read above, which keeps their edges from
        // piling up.
        st.autoaim = AutoAimState{};
        st.mouse_delta[0] = st.mouse_delta[1] = 0;
        st.wheel_dir[0] = st.wheel_dir[1] = 0;
        st.wheel_pointer[0] = st.wheel_pointer[1] = 0;
        return f;
    }

    // 3. The selection wheels.
    bool wheel_open = (st.wheel_allowed && held(Button::weaponwheel)) || held(Button::equipwheel);
    if (!wheel_open) {
        st.wheel_dir[0] = st.wheel_dir[1] = 0;
        st.wheel_pointer[0] = st.wheel_pointer[1] = 0;
    }

    // 4. Gamepad.
    float stick_yaw = 0, stick_pitch = 0, extra_yaw = 0, gyro_pitch = 0;
    bool stick_active = false;
    bool swap = on(InputCvar::joy_swapmovelook);
    if (st.pad_connected && on(InputCvar::joy_enable)) {
        Stick left{finite_or_zero(st.pad_axes[0]), finite_or_zero(st.pad_axes[1])};
        Stick right{finite_or_zero(st.pad_axes[2]), finite_or_zero(st.pad_axes[3])};
        Stick move = swap ? right : left;
        Stick look = swap ? left : right;
        if (wheel_open) {
            // The stick pushed further steers the wheel, and below half deflection the last
            // direction stays. big refers to move or look itself, so both may be cleared only
            // after it has been read.
            const Stick& big = move.len() >= look.len() ? move : look;
            if (big.len() > 0.5f) {
                st.wheel_dir[0] = big.x / big.len();
                st.wheel_dir[1] = big.y / big.len();
            }
            move = {};
            look = {};
        }
        // Flick stick applies its own dead zone, so it needs the deflection before the response
        // curve.
        Stick raw_look = look;
        Stick m =
            stick_response(move, cv(InputCvar::joy_deadzone_move), cv(InputCvar::joy_outer_threshold_move),
                           cv(InputCvar::joy_exponent_move), nullptr);
        float a = 0;
        Stick l = stick_response(look, cv(InputCvar::joy_deadzone_look),
                                 cv(InputCvar::joy_outer_threshold_look), cv(InputCvar::joy_exponent), &a);
        // Stick movement adds to the button amounts, so the sum can exceed 1.
        f.forward += std::max(-m.y, 0.0f);
        f.back += std::max(m.y, 0.0f);
        f.moveleft += std::max(-m.x, 0.0f);
        f.moveright += std::max(m.x, 0.0f);
        stick_active = !m.zero() || !l.zero();

        bool gyro_on = false;
        if (on(InputCvar::gyro_enable)) {
            // Mode 1 pauses the gyro while the gyro button is held, mode 2 runs it only while
            // held, and other values leave it on.
            int mode = zcore::float_to_int(cv(InputCvar::gyro_mode));
            if (mode == 1)
                gyro_on = !held(Button::gyroaction);
            else if (mode == 2)
                gyro_on = held(Button::gyroaction);
            else
                gyro_on = true;
        }

        if (on(InputCvar::joy_flick)) {
            FlickParams fp{cv(InputCvar::joy_flick_time), cv(InputCvar::joy_flick_deadzone),
                           cv(InputCvar::joy_flick_noise_thresh), cv(InputCvar::joy_flick_adjust_speed)};
            extra_yaw += flick_stick_update(raw_look.x, raw_look.y, st.flick, fp, dt);
        } else {
            st.flick = FlickState{};
            float accel = cv(InputCvar::joy_accel);
            float mult = 1;
            // The threshold is compared with the deflection before the curve, so changing the
            // exponent does not move it. Dropping below it restarts the delay.
            if (a < cv(InputCvar::joy_accel_threshold) || accel <= 1) {
                st.accel_timer = 0;
            } else {
                st.accel_timer += dt;
                float delay = cv(InputCvar::joy_accel_delay);
                float ramp = cv(InputCvar::joy_accel_ramp);
                // With delay 0.1, ramp 0.5 and a timer of 0.35, k is 0.5, so an accel of 3 doubles
                // the yaw rate. Pitch is not accelerated.
                float k = ramp > 0 ? std::clamp((st.accel_timer - delay) / ramp, 0.0f, 1.0f)
                                   : (st.accel_timer >= delay ? 1.0f : 0.0f);
                mult = 1 + (accel - 1) * k;
            }
            stick_yaw = mult * (-l.x * cv(InputCvar::joy_sensitivity_yaw)) * dt;
            stick_pitch = l.y * cv(InputCvar::joy_sensitivity_pitch) * dt;
            if (on(InputCvar::joy_invert)) stick_pitch = -stick_pitch;
        }

        if (gyro_on) {
            float raw[3] = {finite_or_zero(st.gyro[0]), finite_or_zero(st.gyro[1]),
                            finite_or_zero(st.gyro[2])};
            float deg[3];
            float t = cv(InputCvar::gyro_noise_thresh);
            for (int i = 0; i < 3; ++i) {
                deg[i] = raw[i] * kRadiansToDegrees;
                // Small rates are scaled down in proportion, so sensor noise at rest does not drift the view.
                if (t > 0 && std::fabs(deg[i]) < t) deg[i] *= std::fabs(deg[i]) / t;
            }
            // Turning and rolling the pad both feed the yaw, each with its own sensitivity.
            extra_yaw += deg[1] * cv(InputCvar::gyro_yawsensitivity) * dt +
                         deg[2] * cv(InputCvar::gyro_rollsensitivity) * dt;
            gyro_pitch = -deg[0] * cv(InputCvar::gyro_pitchsensitivity) * dt;
            st.aim_by_stick = stick_active || raw[0] != 0 || raw[1] != 0 || raw[2] != 0;
        } else {
            st.aim_by_stick = stick_active;
        }

        st.aim_assist = reset_aim_assist();
        bool mouse_still = st.mouse_delta[0] == 0 && st.mouse_delta[1] == 0;
        // Assist gives way to the mouse. This reads mouse_delta, so it must run before the mouse
        // step clears it.
        if (mouse_still && st.aim_by_stick && context && on(InputCvar::aim_assist)) {
            AimAssistSettings s{cv(InputCvar::aim_cone),          cv(InputCvar::aim_range),
                                cv(InputCvar::aim_slowdown),      cv(InputCvar::aim_rotation),
                                cv(InputCvar::aim_snap),          cv(InputCvar::aim_weight_dist),
                                on(InputCvar::aim_target_players)};
            st.aim_assist = aim_assist_apply(s, context, pitch, yaw, dt, stick_active);
            // Slows only ordinary stick turning; flick and gyro motion sit in extra_yaw and
            // gyro_pitch and keep their full speed.
            stick_yaw *= st.aim_assist.slowdown;
            stick_pitch *= st.aim_assist.slowdown;
        }
    } else {
        // The result is stored in the state, so without a pad the last pull would otherwise keep
        // turning the view.
        st.aim_assist = reset_aim_assist();
    }

    // 5.
    f.yaw = st.aim_assist.yaw + stick_yaw + extra_yaw;
    f.pitch = st.aim_assist.pitch + stick_pitch + gyro_pitch;

    // 6. Touch.
    if (on(InputCvar::touch_enable)) {
        float s = std::clamp(cv(InputCvar::touch_size), 0.5f, 2.0f);
        // clamp passes a NaN through, so it is caught here.
        if (!std::isfinite(s)) s = 1;
        if (auto stick = touch_stick_point(st.touch)) {
            // Multiplying by the aspect puts x on the same scale as y. Full deflection is 0.12
            // times the size, so at size 1 a drag of 0.06 gives 0.5.
            float dx = (stick->x - stick->start_x) * st.touch_aspect / (0.12f * s);
            float dy = (stick->y - stick->start_y) / (0.12f * s);
            float len = std::hypot(dx, dy);
            if (!(len >= 0.1f)) {
                dx = dy = 0;
            } else if (len > 1) {
                dx /= len;
                dy /= len;
            }
            f.forward += std::max(-dy, 0.0f);
            f.back += std::max(dy, 0.0f);
            f.moveleft += std::max(-dx, 0.0f);
            f.moveright += std::max(dx, 0.0f);
        }
        float tx = st.touch.look_dx, ty = st.touch.look_dy;
        // The swipe is used up here, so it turns the view once. A look_dx of 0.5 at sensitivity 1
        // turns 90 degrees.
        st.touch.look_dx = st.touch.look_dy = 0;
        float sens = cv(InputCvar::touch_sensitivity);
        f.yaw -= tx * sens * 180.0f;
        float tp = ty * sens * 180.0f;
        f.pitch += on(InputCvar::touch_invert) ? -tp : tp;
    }

    // 7. Mouse.
    float mx = st.mouse_delta[0], my = st.mouse_delta[1];
    st.mouse_delta[0] = st.mouse_delta[1] = 0;
    if (wheel_open) {
        st.wheel_pointer[0] += mx;
        st.wheel_pointer[1] += my;
        float len = std::hypot(st.wheel_pointer[0], st.wheel_pointer[1]);
        // The pointer is kept within 120 of the centre, so reversing direction takes effect
        // without first undoing a long overshoot. Within 30 the wheel keeps its last direction.
        if (len > 120) {
            st.wheel_pointer[0] *= 120 / len;
            st.wheel_pointer[1] *= 120 / len;
        }
        if (len > 30) {
            st.wheel_dir[0] = st.wheel_pointer[0] / std::hypot(st.wheel_pointer[0], st.wheel_pointer[1]);
            st.wheel_dir[1] = st.wheel_pointer[1] / std::hypot(st.wheel_pointer[0], st.wheel_pointer[1]);
        }
        // The motion has gone to the wheel and must not turn the view too.
        mx = my = 0;
    }
    float ux = mx, uy = my;
    if (on(InputCvar::m_filter)) {
        ux = (mx + st.prev_mouse[0]) * 0.5f;
        uy = (my + st.prev_mouse[1]) * 0.5f;
    }
    // Keeps the unfiltered motion, so the filter averages just two frames: 10 followed by 0 gives
    // 5 and 5.
    st.prev_mouse[0] = mx;
    st.prev_mouse[1] = my;
    float sens = cv(InputCvar::sensitivity);
    // While strafing, sideways mouse motion becomes sideways movement instead of yaw.
    if (!(f.strafe || (mouselook && on(InputCvar::lookstrafe)))) {
        f.yaw -= ux * sens * cv(InputCvar::m_yaw);
    } else {
        float side = ux * sens * cv(InputCvar::m_side) / 200.0f;
        if (side > 0) f.moveright += side;
        if (side < 0) f.moveleft -= side;
    }
    if (mouselook && !f.strafe) {
        float dp = uy * sens * cv(InputCvar::m_pitch);
        f.pitch += on(InputCvar::m_invert) ? -dp : dp;
    } else {
        float fw = uy * sens * cv(InputCvar::m_forward) / 200.0f;
        if (fw > 0) f.back += fw;
        if (fw < 0) f.forward -= fw;
    }

    // 8. and 9. Lock-on.
    bool lockon = active(Button::lockon);
    AutoAimParams ap;
    // An open wheel disables lock-on, which also drops the current lock.
    ap.enabled = !wheel_open && on(InputCvar::assist_autoaim);
    ap.allowed = st.aim_assist_allowed;
    ap.toggle_mode = on(InputCvar::assist_autoaim_mode);
    ap.reacquire = on(InputCvar::assist_autoaim_reacquire);
    ap.players = st.deathmatch;
    ap.fov_x = st.fov_x;
    ap.fov_y = st.fov_y;
    ap.cone = cv(InputCvar::assist_autoaim_cone);
    ap.range = cv(InputCvar::assist_autoaim_range);
    ap.lockon = lockon;
    // The click comes from the thumb button of whichever stick does the looking.
    ap.click = st.key_down[swap ? K_LTHUMB : K_RTHUMB] != 0;
    // The lock's turn is measured from the incoming angles, so it replaces the summed deltas
    // instead of adding to them. The look and turn buttons are cleared for the same reason, but
    // left and right stay while strafing.
    if (auto aim = autoaim_update(st.autoaim, ap, context, pitch, yaw)) {
        f.yaw = aim->yaw;
        f.pitch = aim->pitch;
        f.lookup = f.lookdown = 0;
        if (!f.strafe) f.left = f.right = 0;
    }
    return f;
}

} // namespace zinput
