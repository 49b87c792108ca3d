// The sticky launcher: attack charges a shot (up to 2 s, faster throws), the bomb sticks to what it meets
// and rides it; alternate attack blows up all of the player's bombs.
#include "zserver/addons_internal.h"
#include "zserver/messages.h"
#include "zvm/edict.h"
#include "zworld/vec.h"

#include <algorithm>
#include <cmath>

namespace zserver {

namespace {

using zcore::Vec3;
using zworld::vadd;
using zworld::vma;
using zworld::vscale;

// A bomb that lands on sky is removed without exploding.
constexpr int32_t kContentsSky = -6;
constexpr int32_t kSolidBsp = 4;

// Turns a finished charge into a bomb. The caller has checked for at least one rocket, so the
// count cannot drop below 0.
void fire(AddonContext& cx, StickyState& state, size_t slot, double elapsed) {
    auto p = static_cast<uint32_t>(slot + 1);
    const EntityFieldOffsets& f = cx.f;
    state.charge[slot].charging = false;
    state.next_fire_time[slot] = cx.now + 0.6;
    float rockets = cx.ph.num(p, f.ammo_rockets) - 1.0f;
    cx.ph.set_num(p, f.ammo_rockets, rockets);
    float weapon = cx.ph.num(p, f.weapon);
    if (weapon == 16.0f || weapon == 32.0f) cx.ph.set_num(p, f.currentammo, rockets);
    // At the limit the first bomb in the list owned by this player makes room, or the first of
    // anyone's if there is none. It is copied and removed before it explodes, because the removal
    // ends the life of the record in the list.
    if (state.stickies.size() >= kMaxStickies) {
        auto it = std::find_if(state.stickies.begin(), state.stickies.end(),
                               [&](const StickyRecord& s) { return s.owner == slot; });
        size_t i = it == state.stickies.end() ? 0 : static_cast<size_t>(it - state.stickies.begin());
        StickyRecord bomb = state.stickies[i];
        sticky_remove_at(state, i);
        sticky_explode(cx, bomb);
    }
    // From 600 for a tap to 1400 at 2 s; a charge of 1 s gives 1000. The upward 200 added below
    // does not depend on the charge.
    float speed = 600.0f + 800.0f * static_cast<float>(std::clamp(elapsed / 2.0, 0.0, 1.0));
    zcore::AngleVectors view = cx.view(p);
    StickyRecord bomb;
    bomb.owner = slot;
    bomb.serial = ++state.last_serial;
    bomb.position = cx.ph.vec(p, f.origin);
    bomb.velocity = vadd(vscale(view.forward, speed), vscale(view.up, 200.0f));
    state.stickies.push_back(bomb);
    cx.sound(p, 1, "weapons/grenade.wav");
}

// One bomb's flight for the frame; false when the bomb is gone.
bool move_bomb(AddonContext& cx, StickyRecord& s, float gravity) {
    const EntityFieldOffsets& f = cx.f;
    if (s.attached) {
        uint32_t e = s.attached_entity;
        bool loose = !cx.valid(e);
        if (!loose && e != 0) {
            int32_t solid = cx.ph.integer(e, f.solid);
            // A brush entity holds its bombs whatever its health. Anything else drops them when it
            // stops being solid or its health runs out.
            loose = solid != kSolidBsp && (solid == 0 || cx.ph.num(e, f.health) <= 0.0f);
        }
        if (!loose) {
            s.position = e == 0 ? s.attach_offset : vadd(s.attach_offset, cx.ph.vec(e, f.origin));
            return true;
        }
        // A loosened bomb starts from rest and falls in this same frame, since the code goes on
        // into the flight below.
        s.attached = 0;
        s.velocity = {};
    }
    s.velocity.z -= gravity * cx.dt;
    Vec3 next = vma(s.position, cx.dt, s.velocity);
    // Slot plus one is the owner's entity, which the trace passes over. The cap keeps a large
    // owner value from wrapping in the 32-bit cast.
    auto pass = static_cast<uint32_t>(std::min<uint64_t>(s.owner, kMaxStickyOwners) + 1);
    zworld::Trace t = cx.trace(s.position, next, 2, pass);
    if (std::fabs(s.position.z) > 16384.0f || t.allsolid) return false;
    if (t.fraction < 1.0f) {
        Vec3 n = t.plane_normal;
        if (cx.contents(vma(t.endpos, -2.0f, n)) == kContentsSky) return false;
        // Rests one unit off the surface, so that later traces from here do not start inside it.
        s.position = vadd(t.endpos, n);
        s.velocity = {};
        s.attached = 1;
        s.attached_entity = t.entity.value_or(0);
        // A map position on the world, an offset from the origin on an entity; the attached branch
        // above reads it the same way.
        s.attach_offset = s.attached_entity == 0
                              ? s.position
                              : zworld::vsub(s.position, cx.ph.vec(s.attached_entity, f.origin));
        return true;
    }
    s.position = next;
    return true;
}

} // namespace

// The damage call needs an entity as its source, so a temporary one is placed at the bomb and
// freed at the end. If none can be allocated, nothing happens at all.
void sticky_explode(AddonContext& cx, const StickyRecord& bomb) {
    Server& sv = cx.sv;
    auto temp = zvm::ED_Alloc(cx.vm);
    if (!temp) return;
    // The attacker is the owner's player while it is one; a bomb whose player is gone blows up for the
    // world rather than for whatever entity took that number.
    uint32_t attacker = 0;
    if (bomb.owner < sv.clients.size()) {
        auto p = static_cast<uint32_t>(bomb.owner + 1);
        if (cx.valid(p)) attacker = p;
    }
    cx.ph.set_vec(*temp, cx.f.origin, bomb.position);
    cx.ph.set_word(*temp, cx.f.owner, attacker);
    float damage = addon_cvar_clamped(sv.cvars, "addon_sticky_damage", 25.0f, 300.0f);
    cx.t_radius_damage_call(*temp, attacker, damage, 0);
    znet::MsgWriter& dg = sv.level.datagram;
    // With the datagram nearly full only the visible explosion is left out; the damage has already
    // been dealt.
    if (dg.data.size() < 63984) {
        znet::msg_write_byte(dg, svc_temp_entity);
        znet::msg_write_byte(dg, te_explosion);
        for (int k = 0; k < 3; ++k) znet::msg_write_coord(dg, bomb.position[k], sv.level.protocol_flags);
    }
    cx.sound(*temp, 0, "weapons/r_exp3.wav");
    // The damage call may already have freed the entity, so it is checked to avoid freeing it
    // twice.
    if (cx.valid(*temp)) sv_free_edict(cx.vm, sv, cx.world, *temp);
}

// Handles charges and presses for every player, then the explosions, then the flight of the bombs
// that remain, and sends the updates last so that they match the final list.
void sticky_step(AddonContext& cx) {
    Server& sv = cx.sv;
    StickyState& state = sv.loaded_map->addons.sticky;
    if (!addon_cvar_on(sv.cvars, "addon_sticky")) {
        if (!state.stickies.empty()) sticky_send_events(state, sv.clients);
        return;
    }
    const EntityFieldOffsets& f = cx.f;
    sticky_ensure_clients(state, sv.clients.size());
    // Bombs go off after the player loop, so those launched this frame are included. A slot listed
    // twice does no harm: the second pass finds no bombs left.
    std::vector<size_t> detonate;
    for (size_t i = 0; i < sv.clients.size(); ++i) {
        auto p = static_cast<uint32_t>(i + 1);
        bool holds = cx.holds(i, kHeldSticky);
        uint16_t b = holds ? cx.buttons(i) : 0;
        if ((b & kButtonAltAttack) && !(state.button_history[i] & kButtonAltAttack)) detonate.push_back(i);
        state.button_history[i] = b;
        StickyCharge& charge = state.charge[i];
        // Death, a weapon switch or running out of rockets cancels a charge without a shot.
        if (!holds || !cx.valid(p) || cx.ph.num(p, f.health) <= 0.0f ||
            !(cx.ph.num(p, f.ammo_rockets) >= 1.0f)) {
            charge.charging = false;
        } else if (charge.charging) {
            double elapsed = cx.now - charge.charge_start;
            // Fires on release or at the full 2 s. With attack still down, a new charge starts
            // once the 0.6 s wait is over.
            if (!((b & kButtonAttack) && elapsed < 2.0)) fire(cx, state, i, elapsed);
        } else if ((b & kButtonAttack) && cx.now >= state.next_fire_time[i]) {
            charge.charging = true;
            charge.charge_start = cx.now;
        }
        if (!sv.clients[i].active) detonate.push_back(i);
    }
    for (size_t slot : detonate)
        for (size_t i = 0; i < state.stickies.size();) {
            if (state.stickies[i].owner != slot) {
                ++i;
                continue;
            }
            // The index stays put after a removal, so the bomb that takes this place is examined
            // too.
            StickyRecord bomb = state.stickies[i];
            sticky_remove_at(state, i);
            sticky_explode(cx, bomb);
        }
    // Without the setting gravity is 0 and bombs fly straight.
    float gravity = zcore::cvar_value(sv.cvars, "sv_gravity").value_or(0.0f);
    for (size_t i = 0; i < state.stickies.size();) {
        if (move_bomb(cx, state.stickies[i], gravity))
            ++i;
        else
            sticky_remove_at(state, i);
    }
    sticky_send_updates(state, sv.clients);
}

} // namespace zserver
