// Portal travel: walkers, flyers and tossed things that moved into a placed portal this frame come out of
// its other end with their velocity and view turned; and the fall damage of monsters, which portals can
// drop from any height.
#include "zserver/addons_internal.h"
#include "zworld/vec.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zserver {

namespace {

using zcore::Vec3;
using zworld::vadd;
using zworld::vdot;
using zworld::vscale;
using zworld::vsub;

// Tested against the entity's current move type; anything else stays where it is even when it
// touches a portal.
bool travels(int32_t type) {
    return type == kMoveTypeWalk || type == kMoveTypeStep || type == kMoveTypeFly || type == kMoveTypeToss ||
           type == kMoveTypeBounce;
}

// One direction of travel through a pair. The pointers lead into the portal state, so they last
// only as long as its list of pairs is not resized; the step builds them afresh.
struct PortalEntry {
    uint64_t pair = 0;
    uint8_t end = 0; // the entry end
    const PortalEnd* entry = nullptr;
    const PortalEnd* exit = nullptr;
};

// Kept until all entities are handled, then turned into effect lines.
struct Crossing {
    uint64_t pair = 0;
    uint8_t end = 0;
    Vec3 from, to;
};

// How far a box reaches from its centre along n. With half sizes (16, 16, 28) it is 16 towards a
// wall and 28 towards a floor.
float extent(Vec3 n, Vec3 h) {
    return std::fabs(n.x) * h.x + std::fabs(n.y) * h.y + std::fabs(n.z) * h.z;
}

// Whether a box with centre c and half size h, moving with v, enters through end e.
bool enters(const PortalEnd& e, Vec3 c, Vec3 h, Vec3 v, bool on_ground) {
    Vec3 d = vsub(c, e.origin);
    float dist = vdot(d, e.n), ext = extent(e.n, h), vn = vdot(v, e.n);
    bool near;
    // Something moving in faster than 1 unit a second enters once its box is within 4 units of the
    // plane. Anything slower enters only a floor portal, and only while on the ground, so a player
    // standing on one drops in.
    if (vn < -1.0f)
        near = dist <= ext + 4.0f;
    else
        near = e.n.z > 0.7f && dist <= ext + 4.0f && on_ground;
    // The box must not be wholly behind the plane, and its centre, not its whole width, must lie
    // within the 56 by 96 opening.
    return near && dist > -ext && std::fabs(vdot(d, e.v)) <= 28.0f && std::fabs(vdot(d, e.u)) <= 48.0f;
}

// A direction seen from the entry, given to the exit: mirrored across, pushed out of the exit's front.
Vec3 turned(Vec3 x, const PortalEnd& in, const PortalEnd& out) {
    // Components along v and n change sign and the one along u stays, which amounts to a half turn
    // about u. Moving into the entry at 300 means leaving the exit at 300.
    Vec3 r = vscale(out.v, -vdot(x, in.v));
    r = vadd(r, vscale(out.n, -vdot(x, in.n)));
    return vadd(r, vscale(out.u, vdot(x, in.u)));
}

// Degrees truncated toward 0, in 0..360.
float whole_degrees(double radians) {
    double d = std::trunc(radians * 180.0 / std::numbers::pi);
    if (d < 0) d += 360.0;
    return static_cast<float>(d);
}

// Pitch counts downwards here: a positive angle gives a negative z.
Vec3 forward_of(Vec3 angles) {
    double p = angles.x * std::numbers::pi / 180.0, y = angles.y * std::numbers::pi / 180.0;
    return {static_cast<float>(std::cos(p) * std::cos(y)), static_cast<float>(std::cos(p) * std::sin(y)),
            static_cast<float>(-std::sin(p))};
}

void turn_facing(AddonContext& cx, uint32_t e, int32_t type, const PortalEnd& in, const PortalEnd& out) {
    const EntityFieldOffsets& f = cx.f;
    bool walker = type == kMoveTypeWalk;
    Vec3 fw = turned(forward_of(cx.ph.vec(e, walker ? f.v_angle : f.angles)), in, out);
    float yaw = 0, pitch = 0;
    // Straight up or down has no yaw to compute, so yaw is set to 0 and pitch directly.
    if (fw.x == 0 && fw.y == 0) {
        pitch = fw.z > 0 ? 90.0f : 270.0f;
    } else {
        yaw = whole_degrees(std::atan2(fw.y, fw.x));
        pitch = whole_degrees(std::atan2(fw.z, std::sqrt(double{fw.x} * fw.x + double{fw.y} * fw.y)));
    }
    if (walker) {
        cx.ph.set_vec(e, f.angles, {0, yaw, 0});
        // whole_degrees counts upwards over 0 to 360, while v_angle counts downwards around 0: 270
        // becomes 90 and 30 becomes -30.
        cx.ph.set_vec(e, f.v_angle, {pitch > 180.0f ? 360.0f - pitch : -pitch, yaw, 0});
        cx.ph.set_num(e, f.fixangle, 1.0f);
    } else {
        // Things other than walkers only turn about the vertical; their pitch and roll are kept.
        Vec3 a = cx.ph.vec(e, f.angles);
        a.y = yaw;
        cx.ph.set_vec(e, f.angles, a);
    }
}

} // namespace

// Takes the entities recorded for this frame, finds the first portal each one enters, tries a few
// places at the exit, and on success turns velocity and facing. The effect lines are queued once
// everything has moved.
void portal_travel_step(AddonContext& cx) {
    Server& sv = cx.sv;
    const EntityFieldOffsets& f = cx.f;
    // Players giving no movement input. It is used at floor exits, where they should rise straight
    // up.
    std::vector<uint32_t> no_steer;
    for (size_t i = 0; i < sv.clients.size(); ++i)
        if (sv.clients[i].cmd.forward == 0.0f && sv.clients[i].cmd.side == 0.0f)
            no_steer.push_back(static_cast<uint32_t>(i + 1));
    // The list is emptied even when the step returns early below, so an entity is skipped only in
    // the frame it was already moved in.
    std::vector<uint32_t> ported = std::exchange(sv.portal_moved_this_frame, {});
    auto& candidates = sv.portal_premove_positions;
    if (candidates.empty()) return;

    PortalState& portals = sv.loaded_map->addons.portals;
    std::vector<PortalEntry> entries;
    for (size_t p = 0; p < portals.pairs.size(); ++p) {
        const PortalPair& pair = portals.pairs[p];
        // A pair with a single end leads nowhere. With both placed it is entered twice, once for
        // each direction.
        if (!pair.ends[0].placed || !pair.ends[1].placed) continue;
        entries.push_back({p, 0, &pair.ends[0], &pair.ends[1]});
        entries.push_back({p, 1, &pair.ends[1], &pair.ends[0]});
    }

    std::vector<Crossing> crossings;
    for (const Server::PremovePosition& cand : candidates) {
        uint32_t e = cand.edict;
        if (std::find(ported.begin(), ported.end(), e) != ported.end() || !cx.valid(e)) continue;
        int32_t type = cx.ph.integer(e, f.movetype);
        if (!travels(type)) continue;
        Vec3 mins = cx.ph.vec(e, f.mins), maxs = cx.ph.vec(e, f.maxs), origin = cx.ph.vec(e, f.origin);
        Vec3 h = vscale(vsub(maxs, mins), 0.5f);
        // The box centre relative to the origin, which need not be zero: a box from -24 to 32 in z
        // has it at 4. Portal tests work on the centre, and mid is taken off again when the origin
        // is written.
        Vec3 mid = vscale(vadd(mins, maxs), 0.5f);
        Vec3 c = vadd(origin, mid);
        bool on_ground = (cx.ph.flags(e) & kEdictFlagOnGround) != 0;
        // The recorded velocity, not the entity's present one, both decides the entry and is
        // carried through the portal.
        Vec3 v = cand.velocity;
        const PortalEntry* hit = nullptr;
        for (const PortalEntry& entry : entries)
            if (enters(*entry.entry, c, h, v, on_ground)) {
                hit = &entry;
                break;
            }
        if (!hit) continue;
        const PortalEnd& in = *hit->entry;
        const PortalEnd& out = *hit->exit;

        Vec3 d = vsub(c, in.origin);
        // Sets the box 1 unit clear of the exit plane: a half height of 28 on a floor exit puts
        // its centre 29 above.
        float push = extent(out.n, h) + 1.0f;
        // First the same spot mirrored, as in turned, then the portal's centre, then 16 and 32
        // units up along u and 16 down.
        const std::array<std::array<float, 2>, 5> tries{
            {{-vdot(d, in.v), vdot(d, in.u)}, {0, 0}, {0, 16}, {0, 32}, {0, -16}}};
        bool placed = false;
        for (const auto& t : tries) {
            float a = std::clamp(t[0], -28.0f, 28.0f), b = std::clamp(t[1], -48.0f, 48.0f);
            Vec3 at = vadd(vadd(vadd(out.origin, vscale(out.v, a)), vscale(out.u, b)), vscale(out.n, push));
            // The entity is really moved for each test, so a full failure has to put the old
            // origin back.
            cx.ph.set_vec(e, f.origin, vsub(at, mid));
            if (!cx.ph.test_position(e).stuck) {
                placed = true;
                break;
            }
        }
        if (!placed) {
            cx.ph.set_vec(e, f.origin, origin);
            continue;
        }

        Vec3 nv = turned(v, in, out);
        if (out.n.z > 0.7f) {
            if (std::find(no_steer.begin(), no_steer.end(), e) != no_steer.end())
                nv = vscale(out.n, vdot(nv, out.n));
            float s = vdot(nv, out.n);
            // Leaving a floor portal takes at least 360 outwards: 200 is topped up by 160.
            // Sideways speed is untouched by this.
            if (s < 360.0f) nv = vadd(nv, vscale(out.n, 360.0f - s));
        } else {
            float s = vdot(nv, out.n);
            if (s < 60.0f) nv = vadd(nv, vscale(out.n, 60.0f - s));
        }
        cx.ph.set_vec(e, f.velocity, nv);
        turn_facing(cx, e, type, in, out);
        // The flag and the ground entity are cleared together, so the entity does not count as
        // standing on what it left behind.
        cx.ph.set_flags(e, cx.ph.flags(e) & ~kEdictFlagOnGround);
        cx.ph.set_word(e, f.groundentity, 0);
        crossings.push_back({hit->pair, hit->end, in.origin, out.origin});
        cx.ph.link(e, true);
    }
    candidates.clear();
    for (const Crossing& x : crossings)
        addon_queue(portals.pending_lines, AddonLine("//vem_portalfx")
                                               .integer(static_cast<int64_t>(x.pair))
                                               .integer(x.end)
                                               .integer(2)
                                               .vec(x.from)
                                               .vec(x.to));
}

// Works across two frames: the end of the step notes each airborne monster's vertical speed, and
// the next step hurts those that have landed since, as the landing itself has already taken the
// speed away.
void monster_fall_step(AddonContext& cx) {
    std::vector<MonsterFall>& falls = cx.sv.loaded_map->addons.monster_falls;
    if (!addon_cvar_on(cx.sv.cvars, "addon_portalgun")) {
        // Dropped while the setting is off, so that old speeds cause no damage when it is turned
        // on again.
        falls.clear();
        return;
    }
    std::vector<std::pair<uint32_t, float>> hurt;
    // Damage starts at 5 for a fall of 650 and adds 1 for every 10 beyond: at 850 it is 200 / 10 +
    // 5 = 25.
    for (const MonsterFall& m : falls)
        if (cx.valid(m.entity) && (cx.ph.flags(m.entity) & kEdictFlagOnGround) && m.fall_speed <= -650.0f)
            hurt.emplace_back(m.entity, (-650.0f - m.fall_speed) / 10.0f + 5.0f);
    if (cx.t_damage)
        for (const auto& [e, damage] : hurt)
            if (cx.valid(e) && cx.ph.num(e, cx.f.health) > 0.0f) cx.t_damage_call(e, 0, 0, damage);
    falls.clear();
    for (uint32_t e = 1; e < cx.count(); ++e) {
        if (!cx.ph.in_use(e)) continue;
        // The masked flags must equal the monster flag exactly, so a monster with any other bit of
        // the mask set is left out.
        if ((cx.ph.flags(e) & 0x223) != kFlagMonster) continue;
        falls.push_back({e, cx.ph.vec(e, cx.f.velocity).z});
    }
}

} // namespace zserver
