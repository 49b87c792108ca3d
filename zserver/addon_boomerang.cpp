// The boomerang: attack held marks monsters under the crosshair, one per frame; the release throws it to
// each mark in turn (or straight ahead), it stuns whatever it touches and comes back to the hand.
#include "zserver/addons_internal.h"
#include "zworld/vec.h"

#include <algorithm>
#include <cmath>

namespace zserver {

namespace {

using zcore::Vec3;
using zworld::vadd;
using zworld::vdot;
using zworld::vma;
using zworld::vscale;
using zworld::vsub;

bool contains(const std::vector<uint32_t>& list, uint32_t e) {
    return std::find(list.begin(), list.end(), e) != list.end();
}

Vec3 centre(AddonContext& cx, uint32_t e) {
    return vscale(vadd(cx.ph.vec(e, cx.f.absmin), cx.ph.vec(e, cx.f.absmax)), 0.5f);
}

// Entity numbers are the client slot plus one, since entity 0 is the world. The point lies 0.7 of
// the way from the origin to the eye, so a view offset of 22 puts it 15.4 units up. An invalid
// player yields the zero vector, so the result means nothing for one.
Vec3 catch_point(AddonContext& cx, size_t slot) {
    auto p = static_cast<uint32_t>(slot + 1);
    if (!cx.valid(p)) return {};
    return vma(cx.ph.vec(p, cx.f.origin), 0.7f, cx.ph.vec(p, cx.f.view_ofs));
}

float maxs_z(AddonContext& cx, uint32_t e) {
    return e < cx.count() ? cx.ph.vec(e, cx.f.maxs).z : 0.0f;
}

// Sends the slot's whole mark list rather than a change to it, so a call made after the list was
// emptied produces a line with the slot alone.
void queue_marks(AddonContext& cx, BoomerangState& state, size_t slot) {
    AddonLine line("//vem_boom m");
    line.integer(static_cast<int64_t>(slot));
    for (uint32_t e : state.slots[slot].marked) line.integer(e).number(maxs_z(cx, e));
    addon_queue(state.pending_lines, line);
}

// The usable target nearest the crosshair line, relative to how far off it may be.
std::optional<uint32_t> lock_on(AddonContext& cx, uint32_t p) {
    Vec3 eye = cx.eye(p), fw = cx.view(p).forward;
    std::optional<uint32_t> best;
    float best_ratio = 0;
    for (uint32_t e = 1; e < cx.count(); ++e) {
        if (e == p || !cx.live_monster(e)) continue;
        Vec3 c = centre(cx, e);
        // Distance along the view ray to the foot of the perpendicular from the monster's centre.
        // Zero or less is beside or behind the player.
        float t = vdot(vsub(c, eye), fw);
        if (!(t > 0 && t <= 2048.0f)) continue;
        Vec3 lo = cx.ph.vec(e, cx.f.absmin), hi = cx.ph.vec(e, cx.f.absmax);
        // Bigger and more distant monsters get more tolerance. A box 32 wide and 56 high at 500
        // units allows 28 + 4 + 10 = 42 units off the line.
        float allowed = std::max(hi.x - lo.x, hi.z - lo.z) / 2.0f + 4.0f + 0.02f * t;
        float ratio = zworld::vlength(vsub(c, vma(eye, t, fw))) / allowed;
        // The comparison is strict, so a tie keeps the lower entity number, and the negated form
        // also rejects a ratio that is not a number. The trace comes after it, so it runs just for
        // a candidate that would win.
        if (!(ratio <= 1.0f) || (best && !(ratio < best_ratio))) continue;
        zworld::Trace tr = cx.trace(eye, c, 1, p);
        if (!(tr.fraction == 1.0f || (tr.entity && *tr.entity == e))) continue;
        best = e;
        best_ratio = ratio;
    }
    return best;
}

void throw_boomerang(AddonContext& cx, BoomerangSlot& s, size_t slot, BoomerangState& state) {
    auto p = static_cast<uint32_t>(slot + 1);
    Vec3 eye = cx.eye(p);
    zcore::AngleVectors view = cx.view(p);
    Vec3 start = vadd(vadd(vma(eye, 16.0f, view.forward), vscale(view.right, 8.0f)), vscale(view.up, -6.0f));
    BoomerangFlight flight;
    flight.targets = std::move(s.marked);
    // A moved-from vector has no guaranteed contents, so it is emptied explicitly before the
    // caller reports the marks.
    s.marked.clear();
    if (flight.targets.empty()) {
        zworld::Trace t = cx.trace(eye, vma(eye, 640.0f, view.forward), 1, p);
        // Stops 16 units short of whatever the trace hit, or 624 units out when the way is clear.
        flight.aim_point = vma(t.endpos, -16.0f, view.forward);
        flight.free_throw = true;
    }
    // The throw leaves about 29 degrees to the right of the view, and fly() then bends it round
    // towards its aim, which gives the curved path.
    flight.direction = zworld::vnormalize(vma(view.forward, 0.55f, view.right));
    flight.position = start;
    s.flight = std::move(flight);
    addon_queue(state.pending_lines,
                AddonLine("//vem_boom t").integer(static_cast<int64_t>(slot)).vec(start));
}

// Whether the segment a..b touches the box lo..hi (slab test).
bool segment_touches(Vec3 a, Vec3 b, Vec3 lo, Vec3 hi) {
    // t0..t1 is the part of the segment inside the slabs seen so far. Going from x = 0 to 10 with
    // a box from 4 to 6 narrows it to 0.4..0.6; once it is empty the box is missed.
    float t0 = 0, t1 = 1;
    for (int k = 0; k < 3; ++k) {
        float d = b[k] - a[k];
        // A segment parallel to this slab would divide by nearly zero, so it merely has to lie
        // between the two faces.
        if (std::fabs(d) < 0.000001f) {
            if (a[k] < lo[k] || a[k] > hi[k]) return false;
            continue;
        }
        float u0 = (lo[k] - a[k]) / d, u1 = (hi[k] - a[k]) / d;
        if (u0 > u1) std::swap(u0, u1);
        t0 = std::max(t0, u0);
        t1 = std::min(t1, u1);
        if (t0 > t1) return false;
    }
    return true;
}

// Advances one flight by a frame: choose an aim, turn, move, stun what the path crossed, then test
// for the catch. The slot must hold a flight, because the optional is dereferenced unchecked.
void fly(AddonContext& cx, BoomerangState& state, size_t slot, float stun, float speed) {
    BoomerangFlight& fl = *state.slots[slot].flight;
    auto thrower = static_cast<uint32_t>(slot + 1);
    float dt = cx.dt;
    fl.flight_time += dt;
    fl.phase_time += dt;
    // A mark is given up when it dies or after three seconds of chasing. Resetting phase_time
    // gives the next mark its own three seconds; otherwise it would be dropped on the following
    // frame.
    if (!fl.targets.empty() && (!cx.live_monster(fl.targets.front()) || fl.phase_time >= 3.0f)) {
        fl.targets.erase(fl.targets.begin());
        while (!fl.targets.empty() && !cx.live_monster(fl.targets.front()))
            fl.targets.erase(fl.targets.begin());
        fl.phase_time = 0;
    }
    Vec3 aim;
    if (!fl.targets.empty()) {
        aim = centre(cx, fl.targets.front());
    } else if (fl.returning) {
        aim = catch_point(cx, slot);
    } else if (fl.flight_time > 15.0f || !fl.free_throw) {
        // A throw with marks turns home as soon as the list runs out. A free throw gets here after
        // 15 seconds without reaching its aim point.
        fl.returning = true;
        fl.phase_time = 0;
        aim = catch_point(cx, slot);
    } else {
        aim = fl.aim_point;
    }
    Vec3 desired = zworld::vnormalize(vsub(aim, fl.position));
    // A unit vector has a square near 1, so this test passes just a real direction. The turn rate
    // starts at 4 radians per second and gains 6 for each second flown. At 600 units per second
    // the turning circle shrinks from a radius of 150 to 60 after one second, which keeps it from
    // orbiting its aim.
    if (vdot(desired, desired) > 0.5f)
        fl.direction = turn_toward(fl.direction, desired, (6.0f * fl.flight_time + 4.0f) * dt);
    Vec3 next = vma(fl.position, speed * dt, fl.direction);
    // After 1.5 seconds of returning, walls no longer stop it, so it can reach a thrower who has
    // gone round a corner.
    if (!(fl.returning && fl.phase_time > 1.5f)) {
        zworld::Trace t = cx.trace(fl.position, next, 1, std::nullopt);
        if (t.fraction < 1.0f && !t.allsolid) {
            Vec3 n = t.plane_normal;
            float dn = vdot(fl.direction, n);
            Vec3 s = vsub(fl.direction, vscale(n, dn));
            // It slides along the surface, but a nearly head-on hit leaves no sideways part and is
            // reflected instead: direction (1,0,0) against normal (-1,0,0) becomes (-1,0,0).
            fl.direction =
                vdot(s, s) > 0.01f ? zworld::vnormalize(s) : vsub(fl.direction, vscale(n, 2.0f * dn));
            // One unit off the surface, so that the next trace does not begin on it. The rest of
            // this frame's travel is given up.
            next = vadd(t.endpos, n);
        }
    }
    for (uint32_t e = 1; e < cx.count(); ++e) {
        // The hits list limits each monster to one stun per flight, whether it was marked or
        // merely in the way.
        if (e == thrower || contains(fl.hits, e) || !cx.live_monster(e)) continue;
        Vec3 lo = vsub(cx.ph.vec(e, cx.f.absmin), {6, 6, 6});
        Vec3 hi = vadd(cx.ph.vec(e, cx.f.absmax), {6, 6, 6});
        // The whole path is tested and not just its end, since at 2000 units per second a 0.05
        // second frame covers 100 units and could jump over a monster.
        if (!segment_touches(fl.position, next, lo, hi)) continue;
        fl.hits.push_back(e);
        double until = cx.now + stun;
        auto it = std::find_if(state.stuns.begin(), state.stuns.end(),
                               [&](const BoomerangStun& s) { return s.entity == e; });
        if (it != state.stuns.end()) {
            // One entry per monster, and a new hit may lengthen a stun but not shorten it.
            it->until = std::max(it->until, until);
            until = it->until;
        } else {
            state.stuns.push_back({e, until});
        }
        monster_stun_apply(cx, e, until);
        addon_queue(state.pending_lines,
                    AddonLine("//vem_boom s").integer(e).number(stun).number(cx.ph.vec(e, cx.f.maxs).z));
    }
    fl.position = next;
    // Also discards a mark that was struck earlier on the way to another one, once it reaches the
    // front of the list.
    if (!fl.targets.empty() && contains(fl.hits, fl.targets.front())) {
        fl.targets.erase(fl.targets.begin());
        fl.phase_time = 0;
    }
    bool caught = false;
    if (fl.returning) {
        // The eight-second limit ends a return that cannot get within 40 units of the hand.
        caught = zworld::vlength(vsub(catch_point(cx, slot), fl.position)) < 40.0f || fl.phase_time > 8.0f;
    } else if (fl.targets.empty() && fl.free_throw &&
               zworld::vlength(vsub(fl.aim_point, fl.position)) < 32.0f) {
        fl.returning = true;
        fl.phase_time = 0;
        // A free throw at a nearby wall may turn round already within reach, so the catch is
        // tested in the same frame.
        caught = zworld::vlength(vsub(catch_point(cx, slot), fl.position)) < 40.0f;
    }
    if (caught) {
        // fl refers into this optional and must not be used after the reset.
        state.slots[slot].flight.reset();
        addon_queue(state.pending_lines, AddonLine("//vem_boom c").integer(static_cast<int64_t>(slot)));
    } else {
        addon_queue(state.pending_lines,
                    AddonLine("//vem_boom f").integer(static_cast<int64_t>(slot)).vec(fl.position));
    }
}

} // namespace

// Rotates unit vector c towards unit vector d by at most m radians. From (1,0,0) towards (0,1,0)
// with m = 0.5 the result is about (0.878, 0.479, 0).
Vec3 turn_toward(Vec3 c, Vec3 d, float m) {
    // Rounding can push the dot product slightly past 1, where acos gives no number.
    float x = std::clamp(vdot(c, d), -1.0f, 1.0f);
    float a = std::acos(x);
    if (m >= a) return d;
    Vec3 p = vsub(d, vscale(c, x));
    // Opposite directions leave no perpendicular part to turn along, so a horizontal one is made
    // from c.
    if (vdot(p, p) < 0.00000001f) p = {c.y, -c.x, 0};
    if (a < 0.0001f) return d;
    p = zworld::vnormalize(p);
    return zworld::vnormalize(vadd(vscale(c, std::cos(m)), vscale(p, std::sin(m))));
}

void monster_stun_apply(AddonContext& cx, uint32_t e, double until) {
    if (e >= cx.count()) return;
    float next = cx.ph.num(e, cx.f.nextthink);
    // Delays the pending think until the stun ends. A nextthink of zero or less means nothing is
    // scheduled, and it is left so.
    if (next > 0 && until > static_cast<double>(next))
        cx.ph.set_num(e, cx.f.nextthink, static_cast<float>(until));
    Vec3 v = cx.ph.vec(e, cx.f.velocity);
    v.x = v.y = 0;
    // Flyers and swimmers hang still. Others may go on falling but not rise: -100 stays, 200
    // becomes 0.
    v.z = (cx.ph.flags(e) & (kEdictFlagFly | kEdictFlagSwim)) ? 0.0f : std::min(v.z, 0.0f);
    cx.ph.set_vec(e, cx.f.velocity, v);
}

void boomerang_step(AddonContext& cx) {
    Server& sv = cx.sv;
    BoomerangState& state = sv.loaded_map->addons.boomerang;
    bool enabled = addon_cvar_on(sv.cvars, "addon_boomerang");
    if (!enabled) {
        // While switched off, the step keeps running until flights, marks and stuns have drained,
        // so clients hear how each throw ended.
        bool busy = !state.stuns.empty() ||
                    std::any_of(state.slots.begin(), state.slots.end(),
                                [](const BoomerangSlot& s) { return s.flight || !s.marked.empty(); });
        if (!busy) return;
    }
    float stun = addon_cvar_clamped(sv.cvars, "addon_boomerang_stun", 0.5f, 30.0f);
    float speed = addon_cvar_clamped(sv.cvars, "addon_boomerang_speed", 200.0f, 2000.0f);
    state.slots.resize(sv.clients.size());

    for (size_t i = 0; i < state.slots.size(); ++i) {
        BoomerangSlot& s = state.slots[i];
        auto p = static_cast<uint32_t>(i + 1);
        bool selected = enabled && cx.holds(i, kHeldBoomerang);
        // Buttons read as zero when the boomerang is not in hand, so switching away with attack
        // held counts as a release and throws.
        uint16_t b = selected ? cx.buttons(i) : 0;
        uint16_t prev = s.button_history;
        s.button_history = b;
        if (!sv.clients[i].active) {
            if (s.flight) {
                s.flight.reset();
                addon_queue(state.pending_lines, AddonLine("//vem_boom c").integer(static_cast<int64_t>(i)));
            }
            s.marked.clear();
            continue;
        }
        size_t before = s.marked.size();
        std::erase_if(s.marked, [&](uint32_t e) { return !cx.live_monster(e); });
        bool changed = s.marked.size() != before;
        if ((b & kButtonAltAttack) && !s.marked.empty()) {
            s.marked.clear();
            changed = true;
        }
        // Nothing can be marked while the boomerang is out. If the best target is already marked,
        // none is added, even when another lies near the crosshair.
        if ((b & kButtonAttack) && !s.flight && s.marked.size() < kMaxBoomerangMarks && cx.valid(p))
            if (auto e = lock_on(cx, p); e && !contains(s.marked, *e)) {
                s.marked.push_back(*e);
                changed = true;
            }
        bool released = (prev & kButtonAttack) && !(b & kButtonAttack);
        if (!selected && !s.marked.empty() && !released) {
            s.marked.clear();
            queue_marks(cx, state, i);
        } else if (released && !s.flight) {
            if (cx.valid(p)) throw_boomerang(cx, s, i, state);
            // The throw has taken the marks, so this sends the emptied list.
            queue_marks(cx, state, i);
        } else if (changed) {
            queue_marks(cx, state, i);
        }
    }

    // Flights move after every slot's input, so a fresh throw already travels in its first frame.
    for (size_t i = 0; i < state.slots.size(); ++i)
        if (state.slots[i].flight) fly(cx, state, i, stun, speed);

    std::erase_if(state.stuns,
                  [&](const BoomerangStun& s) { return !cx.live_monster(s.entity) || s.until <= cx.now; });
    // Stuns are reapplied each frame, because a monster may have been pushed or have scheduled a
    // new think since the last one.
    for (const BoomerangStun& s : state.stuns) monster_stun_apply(cx, s.entity, s.until);
    addon_flush_text(state, sv.clients);
}

} // namespace zserver
