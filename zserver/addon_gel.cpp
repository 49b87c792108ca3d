// The gel sprayer: bounces off blue gel from the frame's move snapshots, the clients' gel step sounds, the
// firing of blobs and their flight through portals to the splats they leave; and the dodge's view motion.
#include "zserver/addons_internal.h"

#include "zworld/vec.h"
#include "zworld/world.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace zserver {

namespace {

using zcore::Vec3;
using zworld::vadd;
using zworld::vdot;
using zworld::vma;
using zworld::vscale;
using zworld::vsub;

// Bounds the crossings in one frame, so that two portals facing each other cannot keep a fast blob
// looping.
constexpr uint32_t kMaxBlobCrossings = 4;

// Entities with other move types are left alone by the bounce.
bool gel_move_type(int32_t t) {
    return t == kMoveTypeWalk || t == kMoveTypeStep || t == kMoveTypeToss || t == kMoveTypeBounce;
}

// A linear congruential step that relies on unsigned wraparound. Its upper 24 bits fit a float
// exactly, so the result runs from 0 up to but not including 1.
float gel_random(GelState& gel) {
    gel.rng = gel.rng * 1664525u + 1013904223u;
    return static_cast<float>(gel.rng >> 8) / 16777216.0f;
}

// Kind 0 is the blue gel, and a normal above 0.7 means a slope of up to about 45 degrees. The
// pointer is into gel.splats and is valid until that list changes.
const GelSplat* blue_floor(const GelState& gel, Vec3 lo, Vec3 hi) {
    for (const GelSplat& s : gel.splats)
        if (s.normal_z > 0.7f && s.kind == 0 && portal_box_touches(s.surface, lo, hi)) return &s;
    return nullptr;
}

bool finite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Lowers the bottom of a box by two units so that something resting on the floor overlaps the
// splat beneath it.
Vec3 lowered(Vec3 v) {
    return {v.x, v.y, v.z - 2.0f};
}

// Phase 3: a player walking on gel tells the clients to play its step, faster the faster it goes.
void gel_step_lines(AddonContext& cx, GelState& gel) {
    if (gel.splats.empty()) return;
    const EntityFieldOffsets& f = cx.f;
    // The timer list is sized in gel_fire(), which runs later in the frame, so a slot without a
    // timer yet is passed over.
    const size_t n = std::min(cx.sv.clients.size(), gel.next_step_time.size());
    for (size_t i = 0; i < n; ++i) {
        auto p = static_cast<uint32_t>(i + 1);
        if (!cx.valid(p) || !(cx.ph.flags(p) & kEdictFlagOnGround) || !(cx.ph.num(p, f.health) > 0)) continue;
        Vec3 v = cx.ph.vec(p, f.velocity);
        float speed = std::sqrt(v.x * v.x + v.y * v.y);
        // Speed here is horizontal, so falling or riding a lift makes no steps. The negated test
        // also drops a speed that is not a number.
        if (!(speed >= 60.0f) || cx.now < gel.next_step_time[i]) continue;
        Vec3 lo = lowered(cx.ph.vec(p, f.absmin)), hi = cx.ph.vec(p, f.absmax);
        int kind = -1;
        for (const GelSplat& s : gel.splats) {
            if (!(s.normal_z > 0.7f) || !portal_box_touches(s.surface, lo, hi)) continue;
            // Blue wins where splats overlap: the search ends at the first blue one but goes on
            // past others.
            if (s.kind == 0) {
                kind = 0;
                break;
            }
            kind = 1;
        }
        if (kind < 0) continue;
        float base = kind == 0 ? 0.42f : 0.3f;
        // On blue gel, 320 units per second gives a step every 0.42 seconds, 640 gives 0.21, and
        // 160 or slower 0.84. The floor of 0.12 keeps very fast players from flooding the clients.
        float interval = std::max(base * std::min(320.0f / std::max(speed, 160.0f), 2.0f), 0.12f);
        gel.next_step_time[i] = cx.now + interval;
        Vec3 o = cx.ph.vec(p, f.origin);
        addon_queue(gel.pending_lines, AddonLine("//vem_gel s")
                                           .integer(kind)
                                           .fixed(o.x, 1)
                                           .fixed(o.y, 1)
                                           .fixed(lo.z + 2.0f, 1)
                                           .fixed(speed, 0));
    }
}

// Phase 4: one blob per 0.045 s from every slot holding the sprayer's fire.
void gel_fire(AddonContext& cx, GelState& gel) {
    const EntityFieldOffsets& f = cx.f;
    // Has to come before the loop, which indexes next_fire_time by client.
    gel_ensure_clients(gel, cx.sv.clients.size());
    for (size_t i = 0; i < cx.sv.clients.size(); ++i) {
        auto p = static_cast<uint32_t>(i + 1);
        if (!cx.holds(i, kHeldGel) || !cx.valid(p) || !(cx.ph.num(p, f.health) > 0)) continue;
        uint16_t b = cx.buttons(i);
        uint8_t kind;
        // Attack takes precedence when both buttons are held.
        if (b & kButtonAttack)
            kind = 0;
        else if (b & kButtonAltAttack)
            kind = 1;
        else
            continue;
        if (cx.now < gel.next_fire_time[i]) continue;
        // Counted from now, so a frame longer than 0.045 seconds still yields one blob and nothing
        // is made up later.
        gel.next_fire_time[i] = cx.now + 0.045;
        // A full list gives up its oldest blob, so firing does not stall.
        if (gel.blobs.size() >= kMaxGelBlobs) gel.blobs.erase(gel.blobs.begin());
        zcore::AngleVectors view = cx.view(p);
        Vec3 start = vma(vma(cx.eye(p), 12.0f, view.forward), -6.0f, view.up);
        // The first two spread the aim by up to 0.035 each way, about two degrees; the third
        // varies the speed from 874 to about 1026. Half the player's own velocity is added on top.
        float r1 = gel_random(gel) - 0.5f, r2 = gel_random(gel) - 0.5f, r3 = 0.92f + 0.16f * gel_random(gel);
        Vec3 dir = zworld::vnormalize(vma(vma(view.forward, r1 * 0.07f, view.right), r2 * 0.07f, view.up));
        Vec3 velocity = vma(vscale(dir, 950.0f * r3), 0.5f, cx.ph.vec(p, f.velocity));
        // A view or a speed that is no number makes no blob: no client could be told of it.
        if (!finite(start) || !finite(velocity)) continue;
        addon_queue(gel.pending_lines, AddonLine("//vem_gel b")
                                           .integer(static_cast<int64_t>(i))
                                           .integer(kind)
                                           .vec_fixed(start, 1)
                                           .vec_fixed(velocity, 1));
        // The last field lets the blob pass through its owner, next to whom it starts.
        gel.blobs.push_back(GelBlob{i, start, velocity, kind, true});
    }
}

// Where a blob that hit something leaves its splat: on the world it hit, or on the world below the entity
// it hit; nowhere over a pit or on sky.
void gel_splat_at_impact(AddonContext& cx, GelState& gel, const GelBlob& blob, const zworld::Trace& t) {
    Vec3 point = t.endpos, normal = t.plane_normal;
    // A splat is not attached to an entity that may move or vanish. It falls to the world up to
    // 512 units below, and is lost if another entity or nothing is there.
    if (t.entity.value_or(0) != 0) {
        zworld::Trace down = cx.trace(t.endpos, {t.endpos.x, t.endpos.y, t.endpos.z - 512.0f},
                                      zworld::kMoveNoMonsters, std::nullopt);
        if (!(down.fraction < 1.0f) || down.entity.value_or(0) != 0) return;
        point = down.endpos;
        normal = down.plane_normal;
    }
    if (!finite(point) || !finite(normal)) return;
    // Looks two units behind the surface, because the impact point itself lies in front of it.
    if (cx.contents(vma(point, -2.0f, normal)) == zworld::kContentsSky) return;
    // The radius runs from 26 to 40 units.
    float radius = 26.0f + 14.0f * gel_random(gel);
    gel_add_splat(gel, blob.kind, point, normal, radius);
}

// Phase 5: blobs fall, pass through portals and splat where they land.
void gel_fly(AddonContext& cx, GelState& gel, float gravity) {
    const auto& links = cx.sv.active_portals;
    // The index advances just when a blob survives, since erasing one moves the next into its
    // place.
    for (size_t i = 0; i < gel.blobs.size();) {
        GelBlob& b = gel.blobs[i];
        b.velocity.z -= gravity * cx.dt;
        Vec3 from = b.position, move = vscale(b.velocity, cx.dt);
        // Captures from, move and b by reference, so calling it again after a crossing traces the
        // new path.
        auto trace = [&] {
            std::optional<uint32_t> pass;
            // The owner is a client slot and its entity is one higher. The clamp keeps the
            // addition from wrapping round to 0, the world.
            auto owner = static_cast<uint32_t>(std::min<uint64_t>(b.owner, UINT32_MAX - 1) + 1);
            if (b.skip_owner && cx.valid(owner)) pass = owner;
            return cx.trace(from, vadd(from, move), zworld::kMoveMissile, pass);
        };
        zworld::Trace t = trace();
        bool crossed = false;
        for (uint32_t k = 0; k < kMaxBlobCrossings && !links.empty(); ++k) {
            PortalTrace pt{t.fraction < 1.0f, t.entity.value_or(0), t.fraction};
            std::optional<PortalContinuation> c = portal_trace_continue(links, from, vadd(from, move), pt);
            if (!c) break;
            // Past a portal the rest of the move starts at the exit, and the velocity is turned to
            // match.
            from = c->start;
            move = c->delta;
            b.velocity = portal_carry_vector(c->link, b.velocity);
            // Once through a portal, a blob can hit the player who fired it.
            b.skip_owner = false;
            crossed = true;
            t = trace();
        }
        Vec3 to = vadd(from, move);
        // Blobs stuck in solid, too far up or down, or with broken numbers vanish without a splat.
        // The negated height test also catches a value that is not a number.
        if (t.allsolid || !(std::fabs(to.z) <= 16384.0f) || !finite(to) || !finite(b.velocity)) {
            gel.blobs.erase(gel.blobs.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (t.fraction < 1.0f) {
            // Copied first, because b refers into the list and the erase invalidates it.
            GelBlob landed = b;
            gel.blobs.erase(gel.blobs.begin() + static_cast<std::ptrdiff_t>(i));
            gel_splat_at_impact(cx, gel, landed, t);
            continue;
        }
        b.position = to;
        // Clients are told of a flight again just when a portal changed its course, with the new
        // position and velocity.
        if (crossed)
            addon_queue(
                gel.pending_lines,
                AddonLine("//vem_gel t").integer(b.kind).vec_fixed(b.position, 1).vec_fixed(b.velocity, 1));
        ++i;
    }
}

} // namespace

// Compares the velocity in the snapshot, V, with the one the entity has now, v, to learn what the
// move took away. Landing, jump and wall are tried in that order and the first match decides.
// Returns whether the entity was thrown.
bool gel_bounce(SvPhysics& ph, GelState& gel, const Server::GelBounceCandidate& snap) {
    const EntityFieldOffsets& f = ph.f();
    const uint32_t e = snap.edict;
    // The entity may have been freed since the snapshot was taken.
    if (e >= ph.edict_count() || !ph.in_use(e) || !gel_move_type(ph.integer(e, f.movetype))) return false;
    const Vec3 V = snap.velocity, v = ph.vec(e, f.velocity);
    const Vec3 absmin = ph.vec(e, f.absmin), absmax = ph.vec(e, f.absmax);
    const bool player = e >= 1 && e <= ph.sv.clients.size();
    std::optional<Vec3> thrown;
    float speed = 0;
    // Landing: a fall of more than 170 u/s that the floor cut by more than half.
    if (V.z < -170.0f && blue_floor(gel, lowered(absmin), absmax) &&
        ((ph.flags(e) & kEdictFlagOnGround) || v.z > 0.5f * V.z)) {
        // A fall at 200 is thrown back at 450, one at 900 at 900, and nothing faster than 1500.
        // Horizontal speed comes from before the landing.
        speed = std::clamp(-V.z, 450.0f, 1500.0f);
        thrown = Vec3{V.x, V.y, speed};
    }
    // A player jumping off blue gel, judged where the jump started.
    if (!thrown && player && snap.on_ground && V.z < 60.0f && v.z > 150.0f) {
        // The box is rebuilt at the old origin, since the jump has already lifted the current one
        // off the gel.
        Vec3 lo = lowered(vadd(snap.origin, ph.vec(e, f.mins))), hi = vadd(snap.origin, ph.vec(e, f.maxs));
        if (blue_floor(gel, lo, hi)) {
            speed = 680.0f;
            thrown = Vec3{v.x, v.y, 680.0f};
        }
    }
    // A wall: what ran into it fast and was stopped is sent back with 95 % and lifted.
    if (!thrown)
        for (const GelSplat& s : gel.splats) {
            if (s.kind != 0 || !(std::fabs(s.normal_z) < 0.7f)) continue;
            const Vec3 n = s.surface.normal;
            // Negative means moving into the wall; slower than 180 units per second is ignored.
            const float d = vdot(V, n);
            if (!(d < -180.0f)) continue;
            const float into = vdot(v, n);
            // The wall must have taken more than half of that speed: with d = -400, what remains
            // has to be above -200.
            if (!(0.5f * d < into) || !portal_box_touches(s.surface, absmin, absmax)) continue;
            // Cancels what is left of the motion into the wall, then adds the rebound: d = -400
            // sends it out at 380.
            Vec3 w = vma(vma(v, -into, n), -d * 0.95f, n);
            w.z = std::max(w.z, V.z) + (player ? 160.0f : 60.0f);
            speed = -d;
            thrown = w;
            break;
        }
    if (!thrown) return false;
    ph.set_vec(e, f.velocity, *thrown);
    // The entity must stop counting as standing, or ground movement would act on it despite the
    // upward throw.
    ph.set_flags(e, ph.flags(e) & ~kEdictFlagOnGround);
    ph.set_word(e, f.groundentity, 0);
    const Vec3 o = ph.vec(e, f.origin);
    addon_queue(
        gel.pending_lines,
        AddonLine("//vem_gel j").integer(0).fixed(o.x, 1).fixed(o.y, 1).fixed(absmin.z, 1).fixed(speed, 0));
    return true;
}

void addons_frame_fluids(AddonContext& cx) {
    GelState& gel = cx.sv.loaded_map->addons.gel;
    if (!addon_cvar_on(cx.sv.cvars, "addon_gel")) {
        if (!gel.splats.empty()) {
            gel.splats.clear();
            gel.blobs.clear();
            gel.pending_lines.emplace_back("//vem_gel c\n");
            gel_send_updates(gel, cx.sv.clients);
        }
    } else {
        // The exchange empties the list as it is read, so no snapshot is bounced twice.
        for (const Server::GelBounceCandidate& snap : std::exchange(cx.sv.gel_bounce_candidates, {}))
            gel_bounce(cx.ph, gel, snap);
        // Follows the bounces, so a player just thrown is off the ground and makes no step. Firing
        // precedes flight, so a new blob moves in its first frame.
        gel_step_lines(cx, gel);
        gel_fire(cx, gel);
        // Without a gravity setting the blobs fly straight.
        gel_fly(cx, gel, zcore::cvar_value(cx.sv.cvars, "sv_gravity").value_or(0.0f));
    }
    washer_step(cx);
    gel_send_updates(gel, cx.sv.clients);
}

ViewKick addon_view_kick(const DodgeRecord* dodge, double now) {
    if (!dodge || dodge->state == 0) return {};
    // Progress through a motion of 0.65 seconds; outside 0 to 1 there is no kick.
    const double t = (now - dodge->time) / 0.65;
    if (!(t >= 0 && t < 1)) return {};
    const double sine = std::sin(std::numbers::pi * t);
    // The squared sine starts and ends at zero without a jerk. It peaks at 0.325 seconds, where
    // dir_x = 1 gives -65; at 0.1625 seconds it is half that.
    const auto s = static_cast<float>(sine * sine);
    return {-65.0f * dodge->dir_x * s, 30.0f * dodge->dir_y * s, -6.0f * s};
}

} // namespace zserver
