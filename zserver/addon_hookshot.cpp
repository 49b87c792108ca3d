// The hookshot: attack throws a hook along the view at 1600 units a second; it holds on the materials the
// settings allow or on a live monster and pulls the player in at 750, and otherwise comes back to the hand.
// Every slot's hook reaches the clients as one "//vem_hook" line a frame while it is out.
#include "zserver/addons_internal.h"

#include "zworld/vec.h"
#include "zworld/world.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zserver {

namespace {

using zcore::Vec3;
using zworld::vadd;
using zworld::vcross;
using zworld::vdot;
using zworld::vlength;
using zworld::vma;
using zworld::vscale;
using zworld::vsub;

// Units a second, each multiplied by the time step: at dt 0.05 a flying hook covers 80 units, a
// returning one 110 and a pulled player 37.5.
constexpr float kFlySpeed = 1600, kReturnSpeed = 2200, kPullSpeed = 750;

// In both held phases the hook's place comes from hook_point through anchor_of and tip is unused,
// so code that wants a position must ask this first.
bool holding(const HookRecord& h) {
    return h.phase == HookPhase::HoldingWorld || h.phase == HookPhase::HoldingEntity;
}

// For a held entity hook_point is an offset from its origin, so the anchor moves along with it:
// origin (100, 0, 0) and offset (0, 0, 20) give (100, 0, 20). The entity's rotation is not
// applied. For the world hook_point is already a map position.
Vec3 anchor_of(AddonContext& cx, const HookRecord& h) {
    if (h.phase == HookPhase::HoldingEntity && h.hooked_entity < cx.count())
        return vadd(cx.ph.vec(h.hooked_entity, cx.f.origin), h.hook_point);
    return h.hook_point;
}

// `from` is taken by value because callers pass the record's own tip, which the reset on the first
// line would wipe through a reference. The reset also drops the held entity and the pull timers.
void retract_from(HookRecord& h, Vec3 from) {
    h = HookRecord{};
    h.phase = HookPhase::Retracting;
    h.tip = from;
}

void hold(HookRecord& h, HookPhase phase, uint32_t entity, Vec3 point) {
    h = HookRecord{};
    h.phase = phase;
    h.hooked_entity = entity;
    h.hook_point = point;
    // The largest float makes the first pull frame look like huge progress, so the stuck timer
    // cannot start before there is a real distance to compare with.
    h.last_distance = std::numeric_limits<float>::max();
}

// A point with no known face is treated as stone. A face of any class outside the three is refused
// even with every setting on.
bool material_allowed(const SurfaceMaterial* face, const HookSettings& s) {
    if (!face) return s.stone;
    switch (face->material_class) {
    case kMaterialWood:
        return s.wood;
    case kMaterialMetal:
        return s.metal;
    case kMaterialStone:
        return s.stone;
    default:
        return false;
    }
}

// Read once a frame for all players, so a changed setting also affects hooks already in flight.
HookSettings hook_settings(const zcore::CvarRegistry& cvars) {
    HookSettings s;
    s.range = addon_cvar_clamped(cvars, "addon_hook_range", 128.0f, 8192.0f);
    s.wood = addon_cvar_on(cvars, "addon_hook_wood");
    s.metal = addon_cvar_on(cvars, "addon_hook_metal");
    s.stone = addon_cvar_on(cvars, "addon_hook_stone");
    s.enemies = addon_cvar_on(cvars, "addon_hook_enemies");
    return s;
}

// One frame of holding. The checks run from cheapest to dearest, and each failure ends in
// hook_release, which replaces the record, so nothing may be written to h after it. Only the
// velocity is set here; the player is not moved.
void pull(AddonContext& cx, HookRecord& h, uint32_t p, float dt) {
    const EntityFieldOffsets& f = cx.f;
    bool on_entity = h.phase == HookPhase::HoldingEntity;
    uint32_t e = h.hooked_entity;
    bool monster = on_entity && cx.valid(e) && (cx.ph.flags(e) & kFlagMonster) != 0;
    // Health counts only for monsters: a held door or lift with health 0 keeps its hook, while a
    // monster lets go as soon as it dies.
    if (on_entity && (!cx.valid(e) || (monster && cx.ph.num(e, f.health) <= 0.0f))) {
        hook_release(cx, h, p, false);
        return;
    }
    Vec3 anchor = anchor_of(cx, h);
    Vec3 origin = cx.ph.vec(p, f.origin);
    // Bigger monsters stop the pull farther out. A box of 32 by 32 by 64 has a diagonal of about
    // 78.4, so the radius is 78.4 * 0.35 + 40, about 67. Everything else uses 36.
    float radius =
        monster ? vlength(vsub(cx.ph.vec(e, f.maxs), cx.ph.vec(e, f.mins))) * 0.35f + 40.0f : 36.0f;
    float dist = vlength(vsub(anchor, origin));
    // Arrival is the only release with a boost. It also keeps dist above 36 further down, where
    // the pull divides by it.
    if (dist <= radius) {
        hook_release(cx, h, p, true);
        return;
    }
    zworld::Trace t = cx.trace(cx.eye(p), anchor, 1, p);
    // The anchor lies on a surface, so a trace that stops within 40 units of it counts as a clear
    // line. Farther off, only the held entity itself may be in the way.
    if (t.fraction < 1.0f && vlength(vsub(t.endpos, anchor)) > 40.0f) {
        bool the_held_one = on_entity && t.entity && *t.entity == e;
        if (!the_held_one) {
            hook_release(cx, h, p, false);
            return;
        }
    }
    // Less than a fifth of the pull speed counts as no progress: a player pinned in a corner lets go.
    float stuck = h.last_distance - dist < 150.0f * dt ? h.stuck_time + dt : 0.0f;
    float pulled = h.pull_time + dt;
    // The stuck timer falls back to 0 on any frame with enough progress, so 0.2 s means without a
    // break; the 3 s limit counts the whole pull. At dt 0.05 enough progress is 7.5 units.
    if (stuck > 0.2f || pulled > 3.0f) {
        hook_release(cx, h, p, false);
        return;
    }
    // Replaces the velocity rather than adding to it, so the speed is 750 at any distance and
    // whatever the player had before is lost.
    cx.ph.set_vec(p, f.velocity, vscale(vsub(anchor, origin), kPullSpeed / dist));
    cx.ph.set_flags(p, cx.ph.flags(p) & ~512);
    h.pull_time = pulled;
    h.stuck_time = stuck;
    h.last_distance = dist;
}

// The hand is worked out anew each frame, so the hook chases a player who moves or turns.
void retract_step(AddonContext& cx, HookRecord& h, uint32_t p, float dt) {
    Vec3 hand = hook_hand_position(cx, p);
    Vec3 to_hand = vsub(hand, h.tip);
    float d = vlength(to_hand);
    float step = kReturnSpeed * dt;
    // Finishing within one step keeps the tip from shooting past the hand and swinging back. The
    // floor of 24 covers tiny time steps and keeps d from being 0 in the division below.
    if (d <= std::max(step, 24.0f)) {
        h = HookRecord{};
        return;
    }
    h.tip = vma(h.tip, step / d, to_hand);
}

// The two holding phases share kind 2, so clients are not told whether the hook is in the world or
// in an entity.
uint8_t line_kind(const HookRecord& h) {
    switch (h.phase) {
    case HookPhase::Idle:
        return 0;
    case HookPhase::Flying:
        return 1;
    case HookPhase::Retracting:
        return 3;
    default:
        return 2;
    }
}

} // namespace

// A point 16 units ahead of the eye, 4 to the right and 6 down, along the view axes. It is both
// where a shot starts and where a retracting hook ends.
Vec3 hook_hand_position(AddonContext& cx, uint32_t p) {
    zcore::AngleVectors v = cx.view(p);
    return vadd(vadd(vma(cx.eye(p), 16.0f, v.forward), vscale(v.right, 4.0f)), vscale(v.up, -6.0f));
}

std::optional<uint64_t> addon_brush_model(AddonContext& cx, uint32_t e) {
    int32_t index = cx.ph.integer(e, cx.f.modelindex);
    if (index < 0 || static_cast<uint64_t>(index) >= cx.world.models.size()) return std::nullopt;
    const zworld::ModelEntry& m = cx.world.models[static_cast<size_t>(index)];
    // Only the map's own brush models have faces in the material table; a model of another map file
    // (an ammo box) has none.
    if (!m.model || m.model != cx.world.map) return std::nullopt;
    return m.submodel;
}

// Sweeps the tip over one step and settles the phase: keep flying, hold or retract. retract_from
// and hold overwrite the record, so each of those paths returns at once.
void hook_fly_step(AddonContext& cx, HookRecord& hook, uint32_t p, const HookSettings& s, float dt) {
    // The last step is cut to the range left: range 1000 with 960 travelled gives 40 rather than
    // 80. The floor of 0 matters when the range setting drops below what the hook has already
    // travelled.
    float step = std::max(std::min(kFlySpeed * dt, s.range - hook.travelled), 0.0f);
    Vec3 next = vma(hook.tip, step, hook.direction);
    zworld::Trace t = cx.trace(hook.tip, next, 0, p);
    if (t.startsolid) {
        retract_from(hook, hook.tip);
        return;
    }
    if (t.fraction < 1.0f) {
        Vec3 at = t.endpos;
        if (!t.entity || *t.entity >= cx.count()) {
            retract_from(hook, at);
            return;
        }
        uint32_t e = *t.entity;
        const SurfaceMaterialTable& table = cx.sv.loaded_map->addons.materials;
        // Entity 0 is the world: its faces are model 0 of the table and the hit point needs no
        // conversion.
        if (e == 0) {
            if (material_allowed(surface_face_at_point(table, 0, at, t.plane_normal), s))
                hold(hook, HookPhase::HoldingWorld, 0, at);
            else
                retract_from(hook, at);
            return;
        }
        // Serves twice: as the hold point that rides the entity, and as the point for the face
        // lookup, since a brush model's faces are compared relative to the entity's origin.
        Vec3 offset = vsub(at, cx.ph.vec(e, cx.f.origin));
        // Monsters are decided by the enemies setting and their health alone; the material
        // settings play no part.
        if (cx.ph.flags(e) & kFlagMonster) {
            if (s.enemies && cx.ph.num(e, cx.f.health) > 0.0f)
                hold(hook, HookPhase::HoldingEntity, e, offset);
            else
                retract_from(hook, at);
            return;
        }
        if (cx.ph.num(e, cx.f.solid) != 4.0f) {
            retract_from(hook, at);
            return;
        }
        std::optional<uint64_t> model = addon_brush_model(cx, e);
        // Without a map brush model the index lies past the end of any table, so the lookup gives
        // null and the stone setting decides.
        const SurfaceMaterial* face =
            surface_face_at_point(table, model.value_or(UINT64_MAX), offset, t.plane_normal);
        if (material_allowed(face, s))
            hold(hook, HookPhase::HoldingEntity, e, offset);
        else
            retract_from(hook, at);
        return;
    }
    hook.tip = next;
    hook.travelled += step;
    // The half unit of slack absorbs rounding in the summed steps, so the hook turns back in the
    // frame that uses up its range.
    if (hook.travelled >= s.range - 0.5f) retract_from(hook, hook.tip);
}

// Ends a hold and starts the retraction. Horizontal speed is kept. An upward 400 becomes 180
// without the boost and 360 with it; with the boost a fall of any speed becomes a rise of 180.
void hook_release(AddonContext& cx, HookRecord& hook, uint32_t p, bool boost) {
    // Must be read before retract_from clears the record it is computed from.
    Vec3 anchor = anchor_of(cx, hook);
    Vec3 v = cx.ph.vec(p, cx.f.velocity);
    v.z = boost ? std::max(0.45f * v.z, 0.0f) + 180.0f : 0.45f * v.z;
    cx.ph.set_vec(p, cx.f.velocity, v);
    retract_from(hook, anchor);
}

// The point must be in the model's own space. Of all faces that pass, the one whose plane is
// nearest wins, and the first one on a tie.
const SurfaceMaterial* surface_face_at_point(const SurfaceMaterialTable& table, uint64_t model, Vec3 point,
                                             Vec3 normal) {
    if (model >= table.size()) return nullptr;
    const SurfaceMaterial* best = nullptr;
    float best_off = 0;
    for (const SurfaceMaterial& face : table[static_cast<size_t>(model)]) {
        float off = std::fabs(vdot(face.normal, point) - face.dist);
        // The point may be 1 unit off the plane, and the normals may differ by about 25 degrees
        // (cosine 0.9). The negated comparisons also reject NaN.
        if (!(off <= 1.0f) || !(vdot(face.normal, normal) >= 0.9f) || face.polygon.size() < 3) continue;
        // Inside when every edge that is not right under the point has it on the same side; within half
        // a unit of an edge counts as on the face.
        int side = 0;
        bool inside = true;
        for (size_t k = 0; k < face.polygon.size() && inside; ++k) {
            Vec3 a = face.polygon[k], b = face.polygon[(k + 1) % face.polygon.size()];
            Vec3 edge = vsub(b, a);
            // Signed distance from the edge's line within the face's plane. For an edge (0,0,0) to
            // (10,0,0), normal +z and point (5,3,0) the product is 30, and 30 / 10 gives 3. The
            // floor on the length guards against edges of length zero.
            float s = vdot(face.normal, vcross(edge, vsub(point, a))) / std::max(vlength(edge), 0.001f);
            if (std::fabs(s) < 0.5f) continue;
            int sign = s > 0 ? 1 : -1;
            // The first clear edge sets the side that the others must match, so polygons of either
            // winding work.
            if (side == 0) side = sign;
            inside = sign == side;
        }
        if (!inside) continue;
        if (!best || off < best_off) {
            best = &face;
            best_off = off;
        }
    }
    return best;
}

// Once a frame: bring the per-slot arrays to the client count, advance each player's hook by its
// phase, then send the lines. Sending comes last so that clients see this frame's result.
void hookshot_step(AddonContext& cx) {
    Server& sv = cx.sv;
    HookState& state = sv.loaded_map->addons.hook;
    size_t n = sv.clients.size();
    state.hooks.resize(n);
    state.button_history.resize(n, 0);
    state.sent_kind.resize(n, 0);
    // Its own time step from the server clock, so a hook's flight does not follow a stretched frame.
    float dt = static_cast<float>(std::clamp(cx.now - state.last_time, 0.0, 0.1));
    // The true time is stored although the step is clamped, so after a long pause a hook advances
    // by 0.1 s at most and never catches up the rest. A clock that went back gives a step of 0.
    state.last_time = cx.now;
    bool enabled = addon_cvar_on(sv.cvars, "addon_hookshot");
    HookSettings s = hook_settings(sv.cvars);

    for (size_t i = 0; i < n; ++i) {
        auto p = static_cast<uint32_t>(i + 1);
        HookRecord& h = state.hooks[i];
        const Client& c = sv.clients[i];
        if (!c.active || !c.spawned) {
            // Clears the slot so that its next player inherits neither a hook nor a held button.
            state.button_history[i] = 0;
            h = HookRecord{};
            continue;
        }
        bool selected = enabled && cx.holds(i, kHeldHookshot);
        // Not holding the hookshot reads as no buttons. Switching to it with attack already down
        // therefore counts as a fresh press and fires.
        uint16_t b = selected ? cx.buttons(i) : 0;
        auto pressed = static_cast<uint16_t>(b & ~state.button_history[i]);
        // Stored before the health check, so that the history goes on following the buttons while
        // the player is dead.
        state.button_history[i] = b;
        if (!cx.valid(p) || !(cx.ph.num(p, cx.f.health) > 0.0f)) {
            h = HookRecord{};
            continue;
        }
        switch (h.phase) {
        case HookPhase::Idle:
            if (pressed & kButtonAttack) {
                h.phase = HookPhase::Flying;
                h.tip = hook_hand_position(cx, p);
                h.direction = cx.view(p).forward;
                h.travelled = 0;
                // The hook flies its first step in the frame of the press, so a wall right ahead
                // is hit at once.
                hook_fly_step(cx, h, p, s, dt);
            }
            break;
        // Flight does not look at `selected`: a hook already out flies on after a weapon switch.
        // If it then catches, the holding case lets go on the next frame.
        case HookPhase::Flying:
            hook_fly_step(cx, h, p, s, dt);
            break;
        case HookPhase::HoldingWorld:
        case HookPhase::HoldingEntity:
            // Only a new press lets go; keeping attack down since the shot does not.
            if (selected && !(pressed & (kButtonAttack | kButtonAltAttack)))
                pull(cx, h, p, dt);
            else
                hook_release(cx, h, p, false);
            break;
        case HookPhase::Retracting:
            retract_step(cx, h, p, dt);
            break;
        }
    }

    std::string text;
    for (size_t i = 0; i < n; ++i) {
        const HookRecord& h = state.hooks[i];
        uint8_t kind = line_kind(h);
        // An idle hook gets one last line of kind 0, which tells clients to drop it, and then
        // nothing until it is fired again.
        if (kind == 0 && state.sent_kind[i] == 0) continue;
        state.sent_kind[i] = kind;
        Vec3 at = kind == 0 ? Vec3{} : holding(h) ? anchor_of(cx, h) : h.tip;
        if (auto line = AddonLine("//vem_hook").integer(static_cast<int64_t>(i)).integer(kind).vec(at).done())
            text += *line;
    }
    if (text.empty()) return;
    for (Client& c : sv.clients)
        if (c.spawned) addon_write_stufftext(c, text);
}

} // namespace zserver
