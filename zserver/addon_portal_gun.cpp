// The portal gun: attack shoots end 0 of the player's pair, alternate attack end 1. A shot holds where
// it meets a flat piece of world with room for a 56 by 96 portal, away from the other portals.
#include "zserver/addons_internal.h"
#include "zworld/vec.h"

#include <array>
#include <cmath>

namespace zserver {

namespace {

using zcore::Vec3;
using zworld::vadd;
using zworld::vdot;
using zworld::vma;
using zworld::vscale;
using zworld::vsub;

// A portal needs both: fire wants solid just behind the surface and fit wants empty just in front
// of it.
constexpr int32_t kContentsEmpty = -1, kContentsSolid = -2;

struct FireRequest {
    size_t slot = 0;
    uint8_t end = 0;
};

// Zero stays zero, which fit relies on: a sample on an axis pushes only along the other axis.
float sign(float v) {
    return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f);
}

float horizontal_distance(Vec3 a, Vec3 b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

// The monster whose feet the floor shot meets: the portal goes centred under it.
std::optional<Vec3> monster_under_aim(AddonContext& cx, uint32_t p, Vec3 eye, Vec3 fw, Vec3 at) {
    zworld::Trace view = cx.trace(eye, at, 0, p);
    // With no entity met, seen is 0, which matches no candidate because the loop starts at 1.
    uint32_t seen = view.entity.value_or(0);
    std::optional<Vec3> best;
    float best_distance = 0;
    for (uint32_t e = 1; e < cx.count(); ++e) {
        if (!cx.ph.in_use(e) || e == p || !(cx.ph.flags(e) & kFlagMonster)) continue;
        Vec3 m = cx.ph.vec(e, cx.f.origin);
        Vec3 mins = cx.ph.vec(e, cx.f.mins), maxs = cx.ph.vec(e, cx.f.maxs);
        // The bottom of the box must be within 4 units of the floor's height, so monsters in the
        // air or on another level are passed over.
        if (!(std::fabs(m.z + mins.z - at.z) <= 4.0f)) continue;
        if (!((m.x - eye.x) * fw.x + (m.y - eye.y) * fw.y + (at.z - eye.z) * fw.z > 0)) continue;
        float distance = horizontal_distance(m, at);
        // Half the wider side plus 16: a monster 32 units wide is picked up within 32 units of the
        // aim point. The one directly in view is exempt from this limit, but still has to be the
        // nearest to win.
        float reach = std::max(maxs.x - mins.x, maxs.y - mins.y) / 2.0f + 16.0f;
        if (e != seen && !(distance <= reach)) continue;
        if (best && !(distance < best_distance)) continue;
        // Keeps the floor's height, not the monster's origin, so that the centre stays on the
        // aimed plane.
        best = Vec3{m.x, m.y, at.z};
        best_distance = distance;
    }
    return best;
}

// Moves the centre away from failing samples until all nine pass; none when it cannot.
std::optional<Vec3> fit(AddonContext& cx, Vec3 c, Vec3 n, Vec3 u, Vec3 s) {
    // Offsets along s and u: the centre, the middles of the four sides and the four corners of the
    // 56 by 96 rectangle.
    static constexpr std::array<std::array<float, 2>, 9> kSamples{
        {{0, 0}, {28, 0}, {-28, 0}, {0, 48}, {0, -48}, {28, 48}, {-28, 48}, {28, -48}, {-28, -48}}};
    // Each failed try moves the centre 8 units and the first one tests it unmoved, so the accepted
    // centre is at most 7 * 8 = 56 units from where it began.
    for (int attempt = 0; attempt < 8; ++attempt) {
        Vec3 push;
        bool all = true;
        float plane = vdot(c, n);
        for (const auto& [a, b] : kSamples) {
            Vec3 q = vadd(vadd(c, vscale(s, a)), vscale(u, b));
            bool ok = cx.contents(vma(q, 2.0f, n)) == kContentsEmpty;
            if (ok) {
                // From 4 units in front to 4 behind, the ray must hit the world with the same
                // normal and within 0.5 of the plane. This turns down ledges, steps and surfaces
                // that belong to other entities.
                zworld::Trace t = cx.trace(vma(q, 4.0f, n), vma(q, -4.0f, n), 1, std::nullopt);
                ok = t.fraction < 1.0f && t.entity.value_or(0) == 0 && vdot(t.plane_normal, n) >= 0.999f &&
                     std::fabs(vdot(t.endpos, n) - plane) <= 0.5f;
            }
            if (ok) {
                // Room in front: nothing may stand between 32 units and 1 unit out. Stopping at 1
                // keeps the wall itself from counting.
                zworld::Trace t = cx.trace(vma(q, 32.0f, n), vma(q, 1.0f, n), 1, std::nullopt);
                ok = t.fraction == 1.0f && !t.startsolid;
            }
            if (!ok) {
                all = false;
                // If the samples at a = 28 with b = 0, 48 and -48 fail, the s parts add up to -3
                // and the u parts cancel, so the centre moves 8 units along -s.
                push = vsub(push, vadd(vscale(s, sign(a)), vscale(u, sign(b))));
            }
        }
        if (all) return c;
        // Opposite failures cancel out, as when both sides are blocked, and the centre sample
        // alone gives no push. There is then no direction to try.
        if (vdot(push, push) < 0.0001f) return std::nullopt;
        c = vma(c, 8.0f, zworld::vnormalize(push));
    }
    return std::nullopt;
}

bool overlaps(const PortalState& portals, size_t slot, uint8_t end, Vec3 c, Vec3 n, Vec3 u, Vec3 s) {
    for (size_t p = 0; p < portals.pairs.size(); ++p)
        for (uint8_t k = 0; k < 2; ++k) {
            // The end being placed is skipped because the new portal replaces it; the pair's other
            // end is still checked.
            if (p == slot && k == end) continue;
            const PortalEnd& o = portals.pairs[p].ends[k];
            if (!o.placed || !(vdot(o.n, n) > 0.99f)) continue;
            Vec3 d = vsub(o.origin, c);
            // Both portals reach 28 by 48 from their centres, so centres 56 apart along s or 96
            // along u just touch and are allowed.
            if (std::fabs(vdot(d, n)) < 2.0f && std::fabs(vdot(d, s)) < 56.0f &&
                std::fabs(vdot(d, u)) < 96.0f)
                return true;
        }
    return false;
}

// The aim runs from the eye, while the muzzle point only feeds the effect line. Each shot of a
// valid player queues that line, hit or miss; only a shot that fits and overlaps no other portal
// changes the pair.
void fire(AddonContext& cx, PortalState& portals, const FireRequest& req) {
    auto p = static_cast<uint32_t>(req.slot + 1);
    if (!cx.valid(p)) return;
    Vec3 eye = cx.eye(p);
    zcore::AngleVectors view = cx.view(p);
    Vec3 fw = view.forward;
    Vec3 muzzle = vadd(vadd(vma(eye, 40.0f, fw), vscale(view.right, 5.0f)), vscale(view.up, -8.0f));
    zworld::Trace aim = cx.trace(eye, vma(eye, 8192.0f, fw), 1, p);
    Vec3 at = aim.endpos, n = aim.plane_normal;

    std::optional<Vec3> placed_at;
    Vec3 u, s;
    if (aim.fraction < 1.0f && aim.entity.value_or(0) == 0 && !aim.startsolid &&
        cx.contents(vma(at, -2.0f, n)) == kContentsSolid) {
        // On floors and ceilings the portal's long axis follows the view flattened into the
        // surface. Looking straight down leaves almost nothing of it, and the x axis stands in,
        // since a zero vector cannot be normalized.
        if (std::fabs(n.z) > 0.7f) {
            u = vsub(fw, vscale(n, vdot(fw, n)));
            u = vdot(u, u) < 0.0001f ? Vec3{1, 0, 0} : zworld::vnormalize(u);
        } else {
            // On walls u is the up direction laid into the surface. For n = (1, 0, 0) it is (0, 0,
            // 1), and s below becomes (0, 1, 0).
            u = zworld::vnormalize(vsub(Vec3{0, 0, 1}, vscale(n, n.z)));
        }
        s = zworld::vcross(u, n);
        Vec3 c = at;
        if (n.z > 0.99f)
            if (auto under = monster_under_aim(cx, p, eye, fw, at)) c = *under;
        placed_at = fit(cx, c, n, u, s);
        // Tested after fit, because fit may have moved the centre towards another portal.
        if (placed_at && overlaps(portals, req.slot, req.end, *placed_at, n, u, s)) placed_at.reset();
    }
    addon_queue(portals.pending_lines, AddonLine("//vem_portalfx")
                                           .integer(static_cast<int64_t>(req.slot))
                                           .integer(req.end)
                                           .integer(placed_at ? 1 : 0)
                                           .vec(muzzle)
                                           .vec(placed_at.value_or(at)));
    if (placed_at) portal_place(portals, req.slot, req.end, PortalEnd{1, *placed_at, n, u, s});
}

} // namespace

// Collects the frame's presses first, then fires them in slot order, so that a later shot is
// checked against portals placed by earlier ones. The updates go last and see the final pairs.
void portal_gun_step(AddonContext& cx) {
    Server& sv = cx.sv;
    PortalState& portals = sv.loaded_map->addons.portals;
    portal_resize(portals, sv.clients.size());
    std::vector<FireRequest> requests;
    for (size_t i = 0; i < sv.clients.size(); ++i) {
        uint16_t b = cx.holds(i, kHeldPortalGun) ? cx.buttons(i) : 0;
        auto pressed = static_cast<uint16_t>(b & ~portals.button_history[i]);
        // Kept up to date even while the portal gun is switched off by its setting, so a button
        // held through the change does not fire when it comes back on.
        portals.button_history[i] = b;
        if (pressed & kButtonAttack) requests.push_back({i, 0});
        if (pressed & kButtonAltAttack) requests.push_back({i, 1});
        // A player who has left loses both ends, since a pair belongs to a slot and would pass to
        // whoever takes it next.
        if (!sv.clients[i].active && (portals.pairs[i].ends[0].placed || portals.pairs[i].ends[1].placed)) {
            portal_place(portals, i, 0, PortalEnd{});
            portal_place(portals, i, 1, PortalEnd{});
        }
    }
    if (addon_cvar_on(sv.cvars, "addon_portalgun"))
        for (const FireRequest& req : requests) fire(cx, portals, req);
    portal_send_updates(portals, sv.clients);
    portal_collect_active(portals, sv);
}

} // namespace zserver
