/*
 * Turns one frame of the local player's state into strafe angles and jump timing, and draws both
 * as a bar with texts. hud_movement_sample gates the frame, then runs jump_timing_update and
 * bearing_and_arcs, leaving their results in a MovementSample the caller keeps. The timing is a
 * state machine over that sample and counts calls, so it needs one call per frame. hud_draw_strafe
 * only reads the sample, and hud_movement_preview supplies one that did not come from sampling.
 */
#include "src/hud/movement.h"

#include "zcore/lang.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

namespace zorva::hud {

namespace {

constexpr float kDegrees = 180.0f / std::numbers::pi_v<float>;
constexpr HudRgba kGold{1.0f, 0.77f, 0.35f, 1.0f}, kGreen{0.25f, 0.77f, 0.55f, 1.0f}, kWhite{1, 1, 1, 1};

uint32_t bump(uint32_t v) {
    return v == std::numeric_limits<uint32_t>::max() ? v : v + 1;
}

// A flags field as its bits; a value that is no whole number in range has none.
uint32_t bits_of(float v) {
    if (!(v >= 0 && v < 4294967296.0f)) return 0;
    return static_cast<uint32_t>(v);
}

// Brings an angle into -180 up to, but not including, 180. std::fmod keeps the sign of its input,
// hence the added turn: -270 becomes -90, then 270, and returns 90.
float wrap180(float a) {
    a = std::fmod(a + 180, 360);
    if (a < 0) a += 360;
    return a - 180;
}

void reset(MovementSample& s) {
    s.early_pending = 0;
    s.jump_kind = 2;
    s.angles = {};
    s.ground_frames = s.air_frames = 0;
    s.initialised = s.last_on_ground = s.last_jump_held = false;
    s.valid = false;
}

} // namespace

StrafeAngles bearing_and_arcs(std::array<float, 2> velocity, std::array<float, 2> wish, float wish_speed,
                              float accel) {
    const float v = std::hypot(velocity[0], velocity[1]);
    // The negated comparisons also catch NaN, and a speed of at least 1 bounds the divisions by v.
    // The default result returned here has mode 2.
    if (!(accel > 0) || !(wish_speed > 0) || !std::isfinite(wish_speed) || !(v >= 1) || !std::isfinite(v) ||
        !std::isfinite(wish[0]) || !std::isfinite(wish[1]))
        return {};
    StrafeAngles out;
    if (wish[0] != 0 || wish[1] != 0) {
        out.mode = 1;
        out.wish_angle =
            wrap180((std::atan2(wish[1], wish[0]) - std::atan2(velocity[1], velocity[0])) * kDegrees);
    } else {
        out.mode = 0;
    }
    const float w = std::min(wish_speed, 30.0f);
    // These are the angles from the velocity at which the speed along the wish direction equals w,
    // then w - accel (not below 0), then minus the smaller of w and accel / 2. With v 390, w 30
    // and accel 44 they are about 85.6, 90 and 93.2 degrees. The clamps keep std::acos in its
    // domain when v is below w.
    out.gain_start = std::acos(std::min(w / v, 1.0f)) * kDegrees;
    out.gain_best = std::acos(std::min(std::max(w - accel, 0.0f) / v, 1.0f)) * kDegrees;
    out.gain_end = std::acos(std::max(-std::min(w, accel / 2) / v, -1.0f)) * kDegrees;
    return out;
}

// The first call after a reset only records the state, since a landing or take-off shows between
// two frames. The landing frame is not counted in ground_frames: leaving on the very next frame,
// rising with jump held, reads 0, and two ground frames later reads 2.
void jump_timing_update(MovementSample& s, bool g, bool j, bool r) {
    if (!s.initialised) {
        s.initialised = true;
    } else if (s.last_on_ground) {
        if (g) {
            s.ground_frames = bump(s.ground_frames);
        } else {
            if (j && r) {
                s.jump_kind = 1;
                s.jump_frames = s.ground_frames;
            }
            s.ground_frames = 0;
        }
    } else if (!g) {
        s.air_frames = bump(s.air_frames);
        if (j && !s.last_jump_held) {
            s.early_pending = 1;
            s.early_press_frame = s.air_frames;
        }
    } else {
        if (j && !s.last_jump_held) {
            s.jump_kind = 0;
            s.jump_frames = 1;
        } else if (s.early_pending) {
            // A press on the landing frame is the 1 above, so one in the last airborne frame gives
            // 2. Pressed at air frame 5 with the last at 15 gives 12 and counts; one frame more
            // leaves the older reading. In 32 bits the sum could wrap once air_frames sticks at
            // its maximum.
            const uint64_t n = uint64_t{s.air_frames} - s.early_press_frame + 2;
            if (n <= 12) {
                s.jump_kind = 0;
                s.jump_frames = static_cast<uint32_t>(n);
            }
        }
        s.air_frames = 0;
        s.early_pending = 0;
    }
    s.last_on_ground = g;
    s.last_jump_held = j;
}

void hud_movement_sample(MovementSample& s, const std::optional<MovementPlayer>& player, bool enabled) {
    if (!enabled || !player) return reset(s);
    const MovementPlayer& p = *player;
    const uint32_t flags = bits_of(p.flags);
    // A failed gate forgets the timing too, so the next accepted frame starts it afresh and no
    // jump spans the gap.
    if (!(p.health > 0) || p.movetype != 3 || (flags & 2048) || !(p.waterlevel < 2)) return reset(s);
    jump_timing_update(s, (flags & 512) != 0, (p.buttons & 2) != 0, p.velocity.z > 0);
    const zcore::AngleVectors av = zcore::angle_vectors(p.angles.x, p.angles.y, p.angles.z);
    float fmove = p.forward_move;
    const float smove = p.side_move;
    if (p.time < p.teleport_time && fmove < 0) fmove = 0;
    const std::array<float, 2> wish{av.forward.x * fmove + av.right.x * smove,
                                    av.forward.y * fmove + av.right.y * smove};
    const float len = std::hypot(wish[0], wish[1]);
    // Without movement input max_speed is used, so the arcs can still be worked out for mode 0.
    const float wish_speed = len > 0 && len < p.max_speed ? len : p.max_speed;
    const float accel = wish_speed * p.accelerate * p.frame_time;
    s.angles = bearing_and_arcs({p.velocity.x, p.velocity.y}, wish, wish_speed, accel);
    s.valid = true;
}

MovementSample hud_movement_preview() {
    MovementSample s;
    s.valid = true;
    // The wish angle is negative, so strafe_caption takes -90 as the best angle: the difference
    // rounds to -15 and reads "15° →".
    s.angles = {1, -75.0686f, std::acos(30.0f / 390) * kDegrees, 90, std::acos(-22.0f / 390) * kDegrees};
    s.jump_kind = 1;
    s.jump_frames = 0;
    s.initialised = true;
    return s;
}

std::string strafe_caption(const StrafeAngles& a) {
    if (a.mode == 2 || !(a.mode & 1)) return zcore::tr("\u2014");
    const float best = a.wish_angle < 0 ? -a.gain_best : a.gain_best;
    const float d = std::round(wrap180(best - a.wish_angle));
    if (!std::isfinite(d)) return zcore::tr("\u2014");
    const auto n = static_cast<int32_t>(std::clamp(d, -180.0f, 180.0f));
    return zcore::tr(n == 0 ? std::string("0°") : n > 0 ? fmt::format("← {}°", n) : fmt::format("{}° →", -n));
}

std::pair<std::string, HudRgba> strafe_timing_text(const MovementSample& s) {
    std::string value;
    HudRgba colour = kGold;
    if (s.jump_kind == 0) {
        value = fmt::format("\u2212{}f", s.jump_frames);
    } else if (s.jump_kind == 1 && s.jump_frames > 0) {
        value = fmt::format("+{}f", std::min<uint32_t>(s.jump_frames, 9999));
    } else if (s.jump_kind == 1) {
        value = "0f";
        colour = kGreen;
    } else {
        value = "\u2014";
        colour = kWhite;
    }
    return {zcore::tr(fmt::format("{}  {}", zcore::tr("Jump Timing"), value)), colour};
}

void hud_draw_strafe(zui::DrawContext& ctx, const HudElement& e, float w, float h, const MovementSample& s,
                     uint8_t tag) {
    if (tag == 2 || (tag == 0 && !s.valid)) return;
    if (e.background) zui::draw_fill(ctx, 0, 0, w, h, {0, 0, 0, 0.45f});
    const float c = w / 2, r = c - 5;
    zui::draw_fill(ctx, c - r, 13, 2 * r, 4, {0.31f, 0.34f, 0.38f, 0.85f});
    for (float tick : {c - r, c - r / 2, c, c + r / 2, c + r})
        zui::draw_fill(ctx, tick - 0.25f, 12, 0.5f, 6, kWhite);
    const StrafeAngles& a = s.angles;
    if (a.mode != 2) {
        // An angle a sits at c + a / 180 * r: with w 190, c is 95 and r is 90, so 30 degrees lands
        // at 110. On the negative side x2 lies left of x0, hence std::min and std::fabs.
        for (float side : {1.0f, -1.0f}) {
            const float x0 = c + side * a.gain_start / 180 * r, x2 = c + side * a.gain_end / 180 * r;
            zui::draw_fill(ctx, std::min(x0, x2), 13, std::fabs(x2 - x0), 4, kGreen);
            zui::draw_fill(ctx, c + side * a.gain_best / 180 * r - 0.5f, 11, 1, 8, kGold);
        }
        if (a.mode & 1) {
            const float xw = c + a.wish_angle / 180 * r;
            zui::draw_fill(ctx, xw - 0.5f, 10, 1, 10, kWhite);
            zui::draw_fill(ctx, xw - 1.5f, 18, 3, 1, kWhite);
        }
    }
    const std::string caption = strafe_caption(a);
    zui::draw_text(ctx, c - zui::draw_text_width(ctx.font.get(), ctx.scale, caption, 7.5f) / 2, 2, caption,
                   7.5f, kWhite);
    const std::string ground = s.last_on_ground ? fmt::format("{}  {}f", zcore::tr("Ground"),
                                                              std::min<uint32_t>(s.ground_frames, 9999))
                                                : zcore::tr("Airborne");
    zui::draw_text(ctx, 5, 22, ground, 7.5f, kWhite);
    const auto [timing, colour] = strafe_timing_text(s);
    zui::draw_text(ctx, w - 5 - zui::draw_text_width(ctx.font.get(), ctx.scale, timing, 7.5f), 22, timing,
                   7.5f, colour);
}

} // namespace zorva::hud
