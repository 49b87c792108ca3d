// The cable: alternate attack plugs a lead into an electronics panel (or metal, when allowed) within
// 112 units and pulls it out again. The lead wraps around the level's corners as the player moves, holds a
// player who walks past its length back and tears loose 160 units beyond it; attack zaps along the view.
// Every cable reaches the clients as "//vem_cable" lines, all of a frame in one text.
#include "zserver/addons_internal.h"

#include "zserver/messages.h"
#include "zworld/vec.h"
#include "zworld/world.h"

#include <algorithm>
#include <cmath>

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

constexpr size_t kMaxBends = 24;
// Limits the traces spent on one lead in a frame; corners left over are picked up in later frames.
constexpr int kMaxNewBendsPerFrame = 4;
constexpr float kReach = 112, kZapReach = 600, kTearOver = 160;

struct CableSettings {
    bool enabled = false;
    float length = 128;
    bool metal = false;
    float damage = 1;
    uint8_t particles = 4;
};

CableSettings cable_settings(const zcore::CvarRegistry& cvars) {
    CableSettings s;
    s.enabled = addon_cvar_on(cvars, "addon_cable");
    s.length = addon_cvar_clamped(cvars, "addon_cable_length", 128.0f, 4096.0f);
    s.metal = addon_cvar_on(cvars, "addon_cable_metal");
    s.damage = addon_cvar_clamped(cvars, "addon_cable_damage", 1.0f, 500.0f);
    // The count is sent as one byte, hence the cap: damage 1 gives 4 particles, and from 64
    // upwards it stays at 255.
    s.particles = static_cast<uint8_t>(std::min(4.0f * s.damage, 255.0f));
    return s;
}

// The traces also stop at brush entities, but just the world, entity 0, bends a lead. A trace that
// starts in solid proves nothing about a corner and does not count.
bool blocked_by_world(const zworld::Trace& t) {
    return t.fraction < 1.0f && t.entity && *t.entity == 0 && !t.startsolid;
}

// Cable traces see the world and brush entities only, and pass nothing.
zworld::Trace cable_trace(AddonContext& cx, Vec3 from, Vec3 to) {
    return cx.trace(from, to, 1, std::nullopt);
}

Vec3 last_point(const Cable& c) {
    return c.bends.empty() ? c.anchor : c.bends.back().point;
}

// Removes bends from the newest back while the lead has swung straight again. Each bend keeps the
// cross product of its two segments from when it was made. With the previous point at (0,0,0), the
// bend at (10,0,0) and the player once at (10,10,0), that is (0,0,100). At (20,-5,0) it becomes
// (0,0,-50), the dot product turns negative and the bend may go.
void unwrap(AddonContext& cx, Cable& c, Vec3 player) {
    while (!c.bends.empty()) {
        const CableBend& last = c.bends.back();
        Vec3 before = c.bends.size() > 1 ? c.bends[c.bends.size() - 2].point : c.anchor;
        // Still bent the same way round the corner: the bend stays.
        if (vdot(vcross(vsub(last.point, before), vsub(player, last.point)), last.turn) > 0) return;
        // The bend is dropped just when the direct line past it is clear; otherwise the lead would
        // cut through the level.
        if (blocked_by_world(cable_trace(cx, before, player))) return;
        c.bends.pop_back();
    }
}

// Where a new bend goes: just off the corner that came between the last bend and the player.
Vec3 bend_point(AddonContext& cx, const Cable& c, Vec3 q, Vec3 player, const zworld::Trace& hit) {
    // Used when the corner cannot be located: two units off the face that was hit.
    Vec3 fallback = vma(hit.endpos, 2.0f, hit.plane_normal);
    Vec3 prev = c.previous_player;
    if (blocked_by_world(cable_trace(cx, q, prev))) return fallback; // already behind the corner
    // Bisects the player's move since last frame between a position still visible from q and one
    // that is hidden. Twelve halvings narrow it to 1/4096 of the move.
    float clear = 0, blocked = 1;
    Vec3 step = vsub(player, prev);
    for (int k = 0; k < 12; ++k) {
        float mid = (clear + blocked) * 0.5f;
        if (blocked_by_world(cable_trace(cx, q, vma(prev, mid, step))))
            blocked = mid;
        else
            clear = mid;
    }
    // The ray to the first hidden position grazes the corner, so its end point tells how far along
    // the lead the corner lies.
    zworld::Trace edge = cable_trace(cx, q, vma(prev, blocked, step));
    if (!blocked_by_world(edge)) return fallback;
    Vec3 d = vsub(vma(prev, clear, step), q);
    float dd = std::max(vdot(d, d), 0.000001f);
    // Projects that hit onto the last clear line, where the bend cannot be inside the wall. With d
    // = (100,0,0) and a hit 40 units along, s is 0.4.
    float s = std::clamp(vdot(vsub(edge.endpos, q), d) / dd, 0.0f, 1.0f);
    Vec3 back = vsub(prev, player);
    // The part of the player's backward motion that is perpendicular to the lead points away from
    // the corner, towards the side the player came from. Motion straight along the lead has no
    // such part, and the surface normal stands in.
    Vec3 side = vsub(back, vscale(d, vdot(back, d) / dd));
    float side2 = vdot(side, side);
    Vec3 out = side2 <= 0.000001f ? edge.plane_normal : vscale(side, 1.0f / std::sqrt(side2));
    return vadd(vma(q, s, d), vscale(out, 2.0f));
}

// Adds bends until the player is in a straight line from the last one. It relies on
// previous_player still holding last frame's position.
void wrap(AddonContext& cx, Cable& c, Vec3 player) {
    for (int made = 0; made < kMaxNewBendsPerFrame && c.bends.size() < kMaxBends; ++made) {
        Vec3 q = last_point(c);
        zworld::Trace t = cable_trace(cx, q, player);
        if (!blocked_by_world(t)) return;
        Vec3 point = bend_point(cx, c, q, player, t);
        Vec3 turn = vcross(vsub(point, q), vsub(player, point));
        // A bend on top of the last point, or one without a turn, is refused: it would use up a
        // place without going round anything, and unwrap() could not tell which way it bent.
        if (vlength(vsub(point, q)) < 1.0f || vdot(turn, turn) < 0.0001f) return;
        c.bends.push_back({point, turn});
    }
}

// Measured along the bends to the player's origin, so going round a corner uses up lead.
float cable_length(const Cable& c, Vec3 player) {
    float length = 0;
    Vec3 from = c.anchor;
    for (const CableBend& b : c.bends) {
        length += vlength(vsub(b.point, from));
        from = b.point;
    }
    return length + vlength(vsub(player, from));
}

void try_plug_in(AddonContext& cx, CableState& state, size_t slot, uint32_t p, const CableSettings& s) {
    Vec3 eye = cx.eye(p);
    Vec3 reach = vma(eye, kReach, cx.view(p).forward);
    zworld::Trace t = cx.trace(eye, reach, 1, p);
    bool hit = t.fraction < 1.0f;
    if (hit && !t.startsolid && t.entity) {
        uint32_t e = *t.entity;
        std::optional<uint64_t> model;
        // The world is model 0. Another entity qualifies with a solid value of 4 and a brush model
        // of its own.
        if (e == 0)
            model = 0;
        else if (cx.valid(e) && cx.ph.num(e, cx.f.solid) == 4.0f)
            model = addon_brush_model(cx, e);
        if (model) {
            // Surfaces are looked up in the model's own space, so a moved entity's origin is
            // subtracted from the hit point.
            Vec3 origin = e == 0 ? Vec3{} : cx.ph.vec(e, cx.f.origin);
            const SurfaceMaterial* face = surface_face_at_point(cx.sv.loaded_map->addons.materials, *model,
                                                                vsub(t.endpos, origin), t.plane_normal);
            if (face && (face->electronics || (s.metal && face->material_class == kMaterialMetal))) {
                Cable c;
                c.anchor = t.endpos;
                c.attached = e != 0;
                c.socket_entity = e;
                // Stored relative to the entity so that the socket can follow it. For the world
                // the origin is zero and the offset is the point itself.
                c.socket_offset = vsub(t.endpos, origin);
                c.socket_normal = t.plane_normal;
                // Gives the first wrap() a known starting position to search from.
                c.previous_player = cx.ph.vec(p, cx.f.origin);
                // Both timers are due at once, so the first zap hurts and hums without delay.
                c.next_damage_time = c.next_hum_time = cx.now;
                state.cables[slot] = std::move(c);
                return;
            }
        }
    }
    // Reached on every refusal, whether nothing was in reach or the surface was unsuitable. Kind 2
    // reports the point that was tried.
    if (auto line = cable_line_format(slot, 2, false, hit ? t.endpos : reach, hit ? t.plane_normal : Vec3{},
                                      {}, 0, {}))
        state.line_text += *line;
}

struct Zap {
    bool on = false;
    Vec3 end;
};

// Runs on each frame attack is held with the lead plugged in. The beam's end is returned every
// time, while sounds and damage keep their own timers.
Zap zap(AddonContext& cx, Cable& c, uint32_t p, uint16_t previous_buttons, const CableSettings& s) {
    Vec3 eye = cx.eye(p);
    zworld::Trace t = cx.trace(eye, vma(eye, kZapReach, cx.view(p).forward), 0, p);
    // The starting sound belongs to the frame in which attack went down.
    if (!(previous_buttons & kButtonAttack)) cx.sound(p, 0, "weapons/lstart.wav");
    if (cx.now >= c.next_hum_time) {
        c.next_hum_time = cx.now + 0.6;
        cx.sound(p, 0, "weapons/lhit.wav");
    }
    if (cx.now >= c.next_damage_time) {
        // The timer moves on even if the beam hits nothing that can be hurt. At damage 1 this
        // makes at most ten points per second.
        c.next_damage_time = cx.now + 0.1;
        if (t.fraction < 1.0f && t.entity && *t.entity != 0 && cx.valid(*t.entity) &&
            cx.ph.num(*t.entity, cx.f.takedamage) != 0.0f) {
            znet::MsgWriter& dg = cx.sv.level.datagram;
            // When the datagram is nearly full the particles are skipped, but the damage is still
            // dealt.
            if (dg.data.size() <= 63982) {
                znet::msg_write_byte(dg, svc_particle);
                for (int k = 0; k < 3; ++k)
                    znet::msg_write_coord(dg, t.endpos[k], cx.sv.level.protocol_flags);
                znet::msg_write_byte(dg, 0);
                znet::msg_write_byte(dg, 0);
                znet::msg_write_byte(dg, 127);
                znet::msg_write_byte(dg, s.particles);
                znet::msg_write_byte(dg, 225);
            }
            cx.t_damage_call(*t.entity, p, p, s.damage);
        }
    }
    return {true, t.endpos};
}

} // namespace

// The callers here use kind 0 for a lead that came out, 1 for one that is plugged in and 2 for a
// refused attempt. The bends go last because their number varies. No result means that no line is
// sent.
std::optional<std::string> cable_line_format(uint64_t slot, uint8_t kind, bool zap, Vec3 a, Vec3 b, Vec3 c,
                                             float length, const std::vector<CableBend>& bends) {
    AddonLine line("//vem_cable");
    line.integer(static_cast<int64_t>(slot)).integer(kind).integer(zap ? 1 : 0);
    line.vec_fixed(a, 1).vec_fixed(b, 3).vec_fixed(c, 1).fixed(length, 0);
    for (const CableBend& bend : bends) line.vec_fixed(bend.point, 1);
    return line.done();
}

void cable_step(AddonContext& cx) {
    Server& sv = cx.sv;
    CableState& state = sv.loaded_map->addons.cable;
    CableSettings s = cable_settings(sv.cvars);
    size_t n = sv.clients.size();
    state.cables.resize(n);
    state.button_history.resize(n, 0);
    // Switched off, the step still runs while a cable is out so that each one is torn loose and told.
    if (!s.enabled && std::none_of(state.cables.begin(), state.cables.end(),
                                   [](const std::optional<Cable>& c) { return c.has_value(); }))
        return;
    const EntityFieldOffsets& f = cx.f;
    std::vector<Zap> zaps(n);

    for (size_t i = 0; i < n; ++i) {
        auto p = static_cast<uint32_t>(i + 1);
        const Client& client = sv.clients[i];
        bool holding = s.enabled && client.active && client.spawned && cx.valid(p) &&
                       cx.ph.num(p, f.health) > 0.0f && cx.holds(i, kHeldCable);
        // Buttons count as released while the cable is not held, so the history starts afresh when
        // it is taken up again.
        uint16_t b = holding ? cx.buttons(i) : 0;
        uint16_t before = state.button_history[i];
        // Acts on the press alone; a held button would otherwise plug in and pull out on alternate
        // frames.
        bool plug = (b & kButtonAltAttack) && !(before & kButtonAltAttack);
        state.button_history[i] = b;
        std::optional<Cable>& slot = state.cables[i];
        if (!slot) {
            if (plug) try_plug_in(cx, state, i, p, s);
            continue;
        }
        Cable& c = *slot;
        bool broken = !holding || (c.attached && !cx.valid(c.socket_entity));
        // The anchor is worked out anew each frame so that it travels with a moving entity.
        // Existing bends stay where they are in the world.
        c.anchor = c.attached && c.socket_entity < cx.count()
                       ? vadd(cx.ph.vec(c.socket_entity, f.origin), c.socket_offset)
                       : c.socket_offset;
        // A player entity that is gone leaves the lead where it was; it is torn loose below anyway.
        Vec3 player = cx.valid(p) ? cx.ph.vec(p, f.origin) : c.previous_player;
        // Unwrapping goes first, so that wrap() starts from the last bend that still matters.
        unwrap(cx, c, player);
        wrap(cx, c, player);
        // Must follow wrap(), which needs the old position to find the corner.
        c.previous_player = player;
        float over = cable_length(c, player) - s.length;
        // With a length of 128 the lead tears once it measures more than 288 units.
        if (plug || broken || over > kTearOver) {
            if (auto line = cable_line_format(i, 0, false, c.anchor, {}, {}, 0, {})) state.line_text += *line;
            // c refers into this optional, so nothing below may run for the slot after the reset.
            slot.reset();
            continue;
        }
        // The pull is towards the last bend, not the socket, as a taut lead round a corner would
        // pull.
        Vec3 end = last_point(c);
        Vec3 away = vsub(player, end);
        float d = vlength(away);
        // Below one unit the direction is unreliable and the division could blow up.
        if (d >= 1.0f && over > 0.0f) {
            Vec3 u = vscale(away, 1.0f / d);
            Vec3 v = cx.ph.vec(p, f.velocity);
            float outward = vdot(v, u);
            if (outward > 0) v = vma(v, -outward, u);
            // Outward speed is cancelled first, then the player is drawn back at 10 units per
            // second for each unit over: 20 over gives 200, and from 50 over it stays at 500.
            v = vma(v, -std::min(10.0f * over, 500.0f), u);
            cx.ph.set_vec(p, f.velocity, v);
        }
        // Without attack the timer is at least brought up to now but not moved earlier, so tapping
        // the button cannot beat the 0.1 second spacing.
        if (b & kButtonAttack)
            zaps[i] = zap(cx, c, p, before, s);
        else
            c.next_damage_time = std::max(c.next_damage_time, cx.now);
    }

    // Starts with the lines for refused and torn leads gathered above, then adds one for every
    // cable still out. The clear leaves the moved-from string in a known state.
    std::string text = std::move(state.line_text);
    state.line_text.clear();
    for (size_t i = 0; i < n; ++i) {
        const std::optional<Cable>& c = state.cables[i];
        if (!c) continue;
        if (auto line = cable_line_format(i, 1, zaps[i].on, c->anchor, c->socket_normal,
                                          zaps[i].on ? zaps[i].end : Vec3{}, s.length, c->bends))
            text += *line;
    }
    if (text.empty()) return;
    for (Client& client : sv.clients)
        if (client.spawned) addon_write_stufftext(client, text);
}

} // namespace zserver
