/*
 * Moves loose debris in fixed steps, lets shifting brush models carry or wake what touches them,
 * and requests blood trails behind moving pieces. debris_movers_update rebuilds the mover list
 * that debris_motion hands to the collision of pieces and ragdolls alike, so it belongs before
 * debris_motion in a frame. Frame time gathers in the system's accumulator and is spent in whole
 * steps. A piece that settles gets at_rest, which skips its motion and its trail; a mover passing
 * close clears the flag again.
 */
#include "src/debris/motion.h"

#include "src/debris/math/vec.h"
#include "src/debris/ragdoll.h"

#include "zclient/effects.h"

#include <algorithm>
#include <cmath>

namespace zorva::debris {

// Quaternions are x, y, z, w. The direction of spin is the axis and its length the rate in radians
// per second: a spin of (0, 0, pi) over 0.5 s gives theta = pi/2, so the turn is (0, 0, 0.707,
// 0.707), a quarter turn about z.
Quat quat_integrate(const Quat& q, Vec3 spin, float dt) {
    const float w = length(spin);
    const float theta = w * dt;
    // The negated test also catches NaN. Without it, a spin of zero would divide by zero for the
    // axis.
    if (!(theta >= 1e-6f) || !std::isfinite(theta)) return q;
    const Vec3 axis = spin * (1.0f / w);
    const float sh = std::sin(theta * 0.5f), ch = std::cos(theta * 0.5f);
    const float rx = axis.x * sh, ry = axis.y * sh, rz = axis.z * sh, rw = ch;
    // r (x) q: the spin turns the piece in world space.
    Quat out = {rw * q[0] + rx * q[3] + ry * q[2] - rz * q[1], rw * q[1] - rx * q[2] + ry * q[3] + rz * q[0],
                rw * q[2] + rx * q[1] - ry * q[0] + rz * q[3], rw * q[3] - rx * q[0] - ry * q[1] - rz * q[2]};
    // Rescaling on each call stops rounding errors from building up over many steps. A vanishing
    // or NaN length falls back to the identity.
    const float l = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2] + out[3] * out[3]);
    if (!(l >= 1e-12f)) return kQuatIdentity;
    for (float& c : out) c /= l;
    return out;
}

// Velocity changes first and the move uses the new value. Life is taken before the early return,
// so a resting piece still ages.
void debris_step(DebrisPiece& p, float g, const DebrisCollision& c, float dt, bool low_quality) {
    p.life -= dt;
    if (p.at_rest) return;
    if (c.debris_point_contents(p.position)) {
        // The factors are given per 1/60 s and raised to the step's share, so the decay per second
        // doesn't depend on the step: 0.92 for 1/60 s, 0.846 for 1/30 s.
        const float k = std::pow(0.92f, 60 * dt);
        p.velocity.x *= k;
        p.velocity.y *= k;
        p.velocity.z = p.velocity.z * k - 0.1f * g * dt;
        p.spin = p.spin * std::pow(0.95f, 60 * dt);
    } else {
        p.velocity.z -= g * dt;
    }
    const Vec3 target = p.position + p.velocity * dt;
    if (c.debris_point_solid(p.position)) {
        // Inside solid it moves freely, so it can leave the solid.
        p.position = target;
    } else {
        std::optional<Vec3> normal;
        const DebrisTrace t = c.debris_trace(p.position, target);
        if (t.fraction < 1) {
            // The small lift off the surface matters: a piece that began its next step in solid
            // would take the branch above and skip collision.
            p.position = t.end + t.normal * 0.1f;
            normal = t.normal;
        } else {
            p.position = target;
        }
        if (!low_quality) {
            // The trace above moves a bare point; this probe gives the piece its thickness over
            // floors. With radius 4, a flat floor at z = 0 holds the centre at 4, and a slope with
            // normal.z 0.8 holds it 3.2 above the hit.
            const DebrisTrace down = c.debris_trace(p.position, p.position - Vec3{0, 0, p.radius});
            if (down.fraction < 1 && down.normal.z > 0.5f) {
                p.position.z = down.end.z + p.radius * down.normal.z;
                // A surface hit on the way keeps its normal; the floor only fills in when there
                // was none.
                if (!normal) normal = down.normal;
            }
        }
        if (normal) {
            const Vec3 n = *normal;
            const float vn = dot(p.velocity, n);
            if (vn < 0) {
                // The part along the surface keeps 0.7 and the part into it comes back at 0.35. On
                // a floor, (100, 0, -200) has vn = -200 and becomes (70, 0, 70).
                p.velocity = (p.velocity - n * vn) * 0.7f - n * (0.35f * vn);
                p.spin = p.spin * 0.75f;
            }
            // On ground less steep than about 45 degrees a slow piece is stopped outright.
            // Otherwise gravity would feed tiny bounces and the rest test below might not be met.
            if (n.z > 0.7f && length(p.velocity) < 30) {
                p.velocity = {};
                p.spin = p.spin * 0.5f;
            }
        }
    }
    p.orientation = quat_integrate(p.orientation, p.spin, dt);
    // Rest needs speed below 1 and spin below 0.1 for more than 0.3 s without a break, so the
    // brief standstill at the top of a throw doesn't freeze a piece in the air.
    if (dot(p.velocity, p.velocity) < 1 && dot(p.spin, p.spin) < 0.01f) {
        p.rest_timer += dt;
        if (p.rest_timer > 0.3f) {
            p.at_rest = 1;
            p.velocity = {};
            p.spin = {};
        }
    } else {
        p.rest_timer = 0;
    }
}

// The mover's box is already at its new place and d is the way it came, so subtracting d gives the
// old box. Both count: a lift top sinking from 64 to 56 leaves a piece of radius 4 at z = 68
// outside the new box, but the old top accepts 60 to 74, so it is carried down.
uint8_t mover_contact_test(const DebrisMover& m, Vec3 d, Vec3 p, float r) {
    const Vec3 omin = m.mins - d, omax = m.maxs - d;
    if ((m.mins.x - r <= p.x && p.x <= m.maxs.x + r && m.mins.y - r <= p.y && p.y <= m.maxs.y + r &&
         m.mins.z - r <= p.z && p.z <= m.maxs.z + r) ||
        (omin.x - 2 <= p.x && p.x <= omax.x + 2 && omin.y - 2 <= p.y && p.y <= omax.y + 2 &&
         omax.z - 4 <= p.z && p.z <= omax.z + r + 6))
        return kMoverCarried;
    // The span of both boxes plus a margin. Such neighbours are woken but not moved, so that a
    // piece whose support slid away can fall.
    if (std::min(omin.x, m.mins.x) - 16 <= p.x && p.x <= std::max(omax.x, m.maxs.x) + 16 &&
        std::min(omin.y, m.mins.y) - 16 <= p.y && p.y <= std::max(omax.y, m.maxs.y) + 16 &&
        std::min(omin.z, m.mins.z) - 16 <= p.z && p.z <= std::max(omax.z, m.maxs.z) + 24)
        return kMoverNear;
    return kMoverUnaffected;
}

// "*12" gives 12 and "*+7" gives 7; "*", "*1x" and a number beyond 64 bits give nothing.
std::optional<uint64_t> inline_model_index(std::string_view name) {
    if (!name.starts_with('*')) return std::nullopt;
    name.remove_prefix(1);
    if (name.starts_with('+')) name.remove_prefix(1);
    if (name.empty()) return std::nullopt;
    uint64_t n = 0;
    for (const char c : name) {
        if (c < '0' || c > '9') return std::nullopt;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tested before the multiplication, because unsigned arithmetic would wrap silently.
        if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
        n = n * 10 + digit;
    }
    return n;
}

void debris_movers_update(DebrisSystem& s, const DebrisFrameInput& in, const DebrisQualityProfile& profile) {
    std::vector<DebrisMover> previous;
    // The old list is taken out first, so each early return below leaves no movers behind, and the
    // next active frame has nothing stale to compare with.
    previous.swap(s.movers);
    if (!s.world || !profile.movers || !in.client) return;
    const zclient::ClientState& cl = *in.client;
    for (const uint64_t e : cl.visible_entities) {
        if (e >= cl.entities.size()) continue;
        if (e < cl.debris_hidden.size() && cl.debris_hidden[static_cast<std::size_t>(e)]) continue;
        const zclient::ClientEntity& ent = cl.entities[static_cast<std::size_t>(e)];
        // The boxes are only shifted by the origin, which would not fit a turned model.
        if (ent.angles.x != 0 || ent.angles.y != 0 || ent.angles.z != 0) continue;
        if (ent.model >= cl.model_precache.size()) continue;
        const auto n = inline_model_index(cl.model_precache[static_cast<std::size_t>(ent.model)]);
        // Submodel 0 is the world itself, not a mover.
        if (!n || *n == 0 || *n >= s.world->submodels.size()) continue;
        if (!finite(ent.origin)) continue;
        const zworld::SubModel& sm = s.world->submodels[static_cast<std::size_t>(*n)];
        s.movers.push_back({e, *n, ent.origin, ent.origin + sm.mins, ent.origin + sm.maxs});
    }
    if (s.movers.empty() || previous.empty()) return;
    for (const DebrisMover& m : s.movers) {
        // Entity and model must both match, so an entity number reused for another model isn't
        // read as movement.
        const auto old = std::find_if(previous.begin(), previous.end(), [&](const DebrisMover& o) {
            return o.entity == m.entity && o.model == m.model;
        });
        if (old == previous.end()) continue;
        const Vec3 delta = m.origin - old->origin;
        const float d2 = dot(delta, delta);
        // Still, or a jump of more than 64 units (a teleported door): nothing rides along.
        if (d2 < 1e-6f || d2 > 4096) continue;
        for (Ragdoll& rd : s.ragdolls)
            for (std::size_t i = 0; i < rd.positions.size() && i < rd.radii.size(); ++i) {
                const uint8_t r = mover_contact_test(m, delta, rd.positions[i], rd.radii[i]);
                if (r == kMoverCarried) {
                    rd.positions[i] = rd.positions[i] + delta;
                    // Shifting previous by the same amount leaves the link's implied velocity
                    // unchanged; moving the position alone would fling the body.
                    rd.previous[i] = rd.previous[i] + delta;
                    rd.pose_dirty = 1;
                }
                if (r != kMoverUnaffected) {
                    rd.asleep = 0;
                    rd.sleep_timer = 0;
                }
            }
        for (DebrisPiece& p : s.pieces) {
            const uint8_t r = mover_contact_test(m, delta, p.position, p.radius);
            if (r == kMoverCarried) p.position = p.position + delta;
            if (r != kMoverUnaffected) {
                p.at_rest = 0;
                p.rest_timer = 0;
            }
        }
    }
}

void debris_motion(DebrisSystem& s, const DebrisFrameInput& in, const DebrisQualityProfile& profile) {
    // A frame counts for 0.1 s at most, and for nothing if the time isn't finite.
    const float elapsed = std::isfinite(s.elapsed) ? std::clamp(s.elapsed, 0.0f, 0.1f) : 0.0f;
    // Bounds the work of a slow frame; time above the cap is dropped. With a step of 1/60 and
    // max_steps 4, a 0.1 s frame keeps about 0.067 s.
    s.accumulator = std::min(s.accumulator + elapsed, static_cast<float>(profile.max_steps) * s.step);
    // A step of zero would never drain the accumulator, and the loop below would not end.
    if (!(s.step > 0)) return;
    const DebrisCollision collision{s.world.get(), s.movers};
    while (s.accumulator >= s.step) {
        s.accumulator -= s.step;
        for (Ragdoll& r : s.ragdolls) ragdoll_step(r, collision, in.gravity, profile);
        for (DebrisPiece& p : s.pieces) debris_step(p, in.gravity, collision, s.step, profile.low_quality);
    }
}

void debris_trails(DebrisSystem& s, zclient::ClientState& cl) {
    const bool scripted = zclient::cl_find_effect(cl, "TR_BLOOD");
    for (std::size_t i = 0; i < s.pieces.size(); ++i) {
        DebrisPiece& p = s.pieces[i];
        if (!p.bleeds || p.at_rest) continue;
        const Vec3 d = p.position - p.last_trail;
        // last_trail advances only when a trail is sent, so slow movement adds up until it passes
        // 3 units.
        if (!(dot(d, d) > 9)) continue;
        if (scripted) {
            zclient::fx::Trail t;
            t.name = "TR_BLOOD";
            // The key keeps each piece's trail continuous from frame to frame.
            t.entity = static_cast<int32_t>(kDebrisTrailKey + static_cast<uint32_t>(i));
            t.start = p.last_trail;
            t.end = p.position;
            cl.effect_requests.emplace_back(std::move(t));
        } else {
            zclient::cl_emit_trail(cl, p.last_trail, p.position, 2);
        }
        p.last_trail = p.position;
    }
}

} // namespace zorva::debris
