// The power washer: a jet or a fan of five jets from every slot that sprays, pushing what they hit,
// washing gel off walls and floors and bending flying projectiles, which then belong to the sprayer.
#include "zserver/addons_internal.h"

#include "zworld/vec.h"
#include "zworld/world.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <span>

namespace zserver {

namespace {

using zcore::Vec3;
using zworld::vadd;
using zworld::vdot;
using zworld::vma;
using zworld::vscale;
using zworld::vsub;

// A ray is cut into this many equal pieces, so its polyline has 13 points. A jet's piece is about
// 46.7 units long (560 / 12), a fan's about 26.7 (320 / 12).
constexpr int kSegments = 12;
constexpr float kBendReach = 30.0f;

// The span doesn't own its numbers: it views kJet or kFan, which live as long as the program.
struct SprayMode {
    std::span<const float> yaw_offsets;
    // The force is in units per second gained per second, since push_entity multiplies it by the
    // frame time. The margin is added to a part of a gel splat's radius in wash.
    float range, force, wash_margin;
};

constexpr std::array<float, 1> kJet = {0.0f};
constexpr std::array<float, 5> kFan = {-14.0f, -7.0f, 0.0f, 7.0f, 14.0f};

// Flying missiles are left out: the stream bends those but doesn't push them. A bouncing entity is
// in both groups, so one ray can push it and also turn it.
bool pushed_move_type(int32_t t) {
    return t == kMoveTypeWalk || t == kMoveTypeStep || t == kMoveTypeToss || t == kMoveTypeBounce;
}

// Whole degrees in 0..360, as a missile's angles are kept.
float whole_degrees(double radians) {
    // The fraction is cut towards zero before the wrap: -45.7 degrees becomes -45 and then 315.
    double d = std::trunc(radians * 180.0 / std::numbers::pi);
    return static_cast<float>(d < 0 ? d + 360.0 : d);
}

// Speeds up an entity along the flat direction of the stream, up to 650 units per second in that
// direction, and lifts it off the ground if it stood there.
void push_entity(AddonContext& cx, uint32_t e, Vec3 segment_dir, float force) {
    const EntityFieldOffsets& f = cx.f;
    if (!pushed_move_type(cx.ph.integer(e, f.movetype))) return;
    // A push of 0 sprays without pushing: nothing is lifted either.
    if (!(force > 0)) return;
    // Height is dropped so that aiming down still drives the target away from the sprayer. A ray
    // that is almost vertical has no flat direction to normalise, so its own direction is used.
    Vec3 dir{segment_dir.x, segment_dir.y, 0};
    float flat = zworld::vlength(dir);
    dir = flat > 0.0001f ? vscale(dir, 1.0f / flat) : segment_dir;
    Vec3 v = cx.ph.vec(e, f.velocity);
    float along = vdot(dir, v);
    // Only the missing speed is added. With a force of 3200 and a frame of 0.05 s the gain is 160,
    // but an entity already moving at 600 gets just 50. One faster than 650 isn't slowed.
    if (along < 650.0f) v = vma(v, std::min(650.0f - along, force * cx.dt), dir);
    // The flag and the ground entity are cleared together, so the entity doesn't still count as
    // standing. A rise faster than 110 is kept.
    if (cx.ph.flags(e) & kEdictFlagOnGround) {
        v.z = std::max(v.z, 110.0f);
        cx.ph.set_flags(e, cx.ph.flags(e) & ~kEdictFlagOnGround);
        cx.ph.set_word(e, f.groundentity, 0);
    }
    cx.ph.set_vec(e, f.velocity, v);
    cx.ph.link(e, false);
}

// Removes every splat whose centre lies near the point and queues a line with its serial. With the
// jet's margin of 44, a splat of radius 40 goes when its centre is closer than 40 * 0.6 + 44 = 68
// units.
void wash(GelState& gel, Vec3 point, float margin) {
    // The index moves on only when nothing was erased, because erasing shifts the next splat into
    // the same place. The serial must be read before the erase, as the reference is no longer
    // valid after it.
    for (size_t i = 0; i < gel.splats.size();) {
        const GelSplat& s = gel.splats[i];
        if (zworld::vlength(vsub(s.surface.centre, point)) < s.surface.radius * 0.6f + margin) {
            addon_queue(gel.pending_lines, AddonLine("//vem_gel d").integer(s.serial));
            gel.splats.erase(gel.splats.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

// Turns every rocket, grenade or other flying missile near the stream towards the stream's direction.
void bend_projectiles(AddonContext& cx, uint32_t player, std::span<const Vec3> polyline) {
    const EntityFieldOffsets& f = cx.f;
    // The weight of the stream's direction against the missile's own. It grows with the frame
    // time, 1.8 at 0.05 s, and stays at 3 from 1/12 s upwards.
    const float turn = 3.0f * std::min(cx.dt * 12.0f, 1.0f);
    // Slot 0, the world, is never a candidate.
    for (uint32_t e = 1; e < cx.count(); ++e) {
        if (e == player || !cx.ph.in_use(e)) continue;
        int32_t type = cx.ph.integer(e, f.movetype);
        if (type != kMoveTypeFlyMissile && type != kMoveTypeBounce) continue;
        Vec3 o = cx.ph.vec(e, f.origin);
        // The first piece within reach turns the missile and ends the search, so one ray bends it
        // once. The five rays of a fan can each bend it in the same step.
        for (size_t k = 0; k + 1 < polyline.size(); ++k) {
            Vec3 a = polyline[k], seg = vsub(polyline[k + 1], a);
            // The floor keeps the division defined when a ray is stopped right at the start of a
            // piece and that piece has no length.
            float len2 = std::max(vdot(seg, seg), 0.000001f);
            float t = std::clamp(vdot(vsub(o, a), seg) / len2, 0.0f, 1.0f);
            if (!(zworld::vlength(vsub(o, vma(a, t, seg))) <= kBendReach)) continue;
            Vec3 v = cx.ph.vec(e, f.velocity);
            // A slow projectile leaves the stream at 300 at least; a faster one keeps its speed
            // and changes only its direction.
            float speed = std::max(zworld::vlength(v), 300.0f);
            // At full weight, a missile crossing the stream at a right angle mixes one part of its
            // own direction with three of the stream's, and so turns by about 72 degrees.
            Vec3 dir = zworld::vnormalize(vma(zworld::vnormalize(v), turn, zworld::vnormalize(seg)));
            v = vscale(dir, speed);
            cx.ph.set_vec(e, f.velocity, v);
            if (type == kMoveTypeFlyMissile) {
                Vec3 angles;
                // With no flat speed there is no yaw to work out, so it is set to 0. Here pitch
                // counts upwards as positive: a missile falling at 45 degrees gets 315.
                if (v.x == 0.0f && v.y == 0.0f)
                    angles = {v.z > 0 ? 90.0f : 270.0f, 0.0f, 0.0f};
                else
                    angles = {whole_degrees(std::atan2(v.z, std::sqrt(v.x * v.x + v.y * v.y))),
                              whole_degrees(std::atan2(v.y, v.x)), 0.0f};
                cx.ph.set_vec(e, f.angles, angles);
            }
            // Bouncing projectiles change owner too, though their angles are left alone.
            cx.ph.set_word(e, f.owner, player);
            break;
        }
    }
}

// One ray of the spray: traced in twelve steps up to its range; returns its end point.
Vec3 spray_ray(AddonContext& cx, uint32_t player, Vec3 nozzle, Vec3 dir, const SprayMode& m) {
    std::array<Vec3, kSegments + 1> points;
    for (int k = 0; k <= kSegments; ++k)
        points[static_cast<size_t>(k)] = vma(nozzle, m.range * static_cast<float>(k) / kSegments, dir);
    // The end point if nothing stops the ray.
    Vec3 end = points[kSegments];
    size_t used = kSegments + 1;
    GelState& gel = cx.sv.loaded_map->addons.gel;
    for (size_t k = 0; k < kSegments; ++k) {
        // The sprayer is passed over, so the ray can't stop on the player who holds the nozzle.
        zworld::Trace t = cx.trace(points[k], points[k + 1], zworld::kMoveNormal, player);
        if (!(t.fraction < 1.0f)) continue;
        end = t.endpos;
        // The polyline is cut at the hit, so projectiles behind the wall aren't bent. A hit in the
        // third piece (k = 2) leaves four points, which is three pieces.
        points[k + 1] = end;
        used = k + 2;
        // A hit without an entity counts as the world. Brush-model entities are washed like the
        // world and not pushed.
        uint32_t hit = t.entity.value_or(0);
        if (hit == 0 || (cx.valid(hit) && cx.ph.integer(hit, cx.f.solid) == zworld::kSolidBsp))
            wash(gel, end, m.wash_margin);
        else if (cx.valid(hit))
            push_entity(cx, hit, dir, m.force);
        break;
    }
    bend_projectiles(cx, player, std::span<const Vec3>(points.data(), used));
    return end;
}

} // namespace

// Runs one step of spraying for all clients. The text lines are gathered first and sent at the
// end, so each spawned client gets the lines of every slot.
void washer_step(AddonContext& cx) {
    Server& sv = cx.sv;
    if (!addon_cvar_on(sv.cvars, "addon_washer")) return;
    const float push = addon_cvar_clamped(sv.cvars, "addon_washer_push", 0.0f, 4.0f);
    const EntityFieldOffsets& f = cx.f;
    std::vector<uint8_t>& modes = sv.loaded_map->addons.washer.spray_mode;
    if (modes.size() < sv.clients.size()) modes.resize(sv.clients.size(), 0);
    std::vector<std::string> lines;
    for (size_t i = 0; i < sv.clients.size(); ++i) {
        // Client slot i plays entity i + 1, as entity 0 is the world.
        auto p = static_cast<uint32_t>(i + 1);
        uint16_t b = cx.buttons(i);
        if (!cx.holds(i, kHeldWasher) || !cx.valid(p) || !(cx.ph.num(p, f.health) > 0) ||
            !(b & (kButtonAttack | kButtonAltAttack))) {
            // The line with mode 0 goes out once, on the step where spraying ends; the stored mode
            // is then 0 and later idle steps stay silent.
            if (modes[i] != 0)
                addon_queue(lines, AddonLine("//vem_water").integer(static_cast<int64_t>(i)).integer(0));
            modes[i] = 0;
            continue;
        }
        // The jet wins when both buttons are held.
        const uint8_t mode = (b & kButtonAttack) ? 1 : 2;
        modes[i] = mode;
        // A push setting of 0 makes the force 0, yet the rays still wash gel and bend projectiles.
        const SprayMode m = mode == 1 ? SprayMode{kJet, 560.0f, 3200.0f * push, 44.0f}
                                      : SprayMode{kFan, 320.0f, 1100.0f * push, 40.0f};
        zcore::AngleVectors view = cx.view(p);
        Vec3 nozzle = vma(vma(cx.eye(p), 14.0f, view.forward), -7.0f, view.up);
        Vec3 angles = cx.ph.vec(p, f.v_angle);
        // A view pitch is positive when looking down, hence the minus sign on the vertical part
        // below.
        double pitch = angles.x * std::numbers::pi / 180.0;
        AddonLine line("//vem_water");
        line.integer(static_cast<int64_t>(i)).integer(mode);
        for (float offset : m.yaw_offsets) {
            // Only the yaw is spread, so the fan lies flat: with a view yaw of 90 its rays go out
            // at 76, 83, 90, 97 and 104 degrees.
            double yaw = (static_cast<double>(angles.y) + offset) * std::numbers::pi / 180.0;
            Vec3 dir{static_cast<float>(std::cos(yaw) * std::cos(pitch)),
                     static_cast<float>(std::sin(yaw) * std::cos(pitch)),
                     static_cast<float>(-std::sin(pitch))};
            // Each ray adds its end point, so a line carries one point for the jet and five for
            // the fan.
            line.vec_fixed(spray_ray(cx, p, nozzle, dir, m), 1);
        }
        addon_queue(lines, line);
    }
    for (Client& c : sv.clients)
        if (c.spawned)
            for (const std::string& l : lines) addon_write_stufftext(c, l);
}

} // namespace zserver
