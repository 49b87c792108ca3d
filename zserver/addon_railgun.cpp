// The railgun: while attack is held it fires every 1.5 s, 2 cells a shot, an instant beam that pierces up
// to 16 damageable entities and hurts each once; without cells it clicks every 0.5 s.
#include "zserver/addons_internal.h"

#include <algorithm>

namespace zserver {

namespace {

using zcore::Vec3;
using zworld::vadd;
using zworld::vma;
using zworld::vscale;

// An entity met after the sixteenth ends the beam unhurt, like a wall.
constexpr size_t kMaxRailHits = 16;

struct RailHit {
    uint32_t entity = 0;
    Vec3 point;
};

// A line that could not be built is dropped without sending anything.
void write_to_spawned(Server& sv, const std::optional<std::string>& line) {
    if (!line) return;
    for (Client& c : sv.clients)
        if (c.spawned) addon_write_stufftext(c, *line);
}

} // namespace

// For each player ready to fire: trace the beam and collect the hits, take the cells, send the
// line, and only then deal the damage. Damage can change the entities, so the list of hits is
// complete before the first call.
void railgun_step(AddonContext& cx) {
    Server& sv = cx.sv;
    if (!addon_cvar_on(sv.cvars, "addon_railgun")) return;
    float damage = addon_cvar_clamped(sv.cvars, "addon_rail_damage", 1.0f, 1000.0f);
    const EntityFieldOffsets& f = cx.f;
    std::vector<double>& next = sv.loaded_map->addons.rail.next_fire_time;
    // New slots start at 0 and may fire at once.
    next.resize(sv.clients.size(), 0);
    for (size_t i = 0; i < sv.clients.size(); ++i) {
        auto p = static_cast<uint32_t>(i + 1);
        if (!cx.holds(i, kHeldRailgun) || !(cx.buttons(i) & kButtonAttack) || cx.now < next[i] ||
            !cx.valid(p) || !(cx.ph.num(p, f.health) > 0))
            continue;
        Vec3 eye = cx.eye(p);
        zcore::AngleVectors view = cx.view(p);
        // Only for drawing; the beam itself starts at the eye.
        Vec3 muzzle = vadd(vadd(vma(eye, 16.0f, view.forward), view.right), vscale(view.up, -7.0f));
        float cells = cx.ph.num(p, f.ammo_cells);
        // A dry shot still sends a line, marked 0 and with the muzzle as both ends, and costs a
        // wait of 0.5 s.
        if (!(cells >= 2)) {
            next[i] = cx.now + 0.5;
            write_to_spawned(sv, AddonLine("//vem_rail")
                                     .integer(static_cast<int64_t>(i))
                                     .integer(0)
                                     .vec(muzzle)
                                     .vec(muzzle)
                                     .vec({})
                                     .done());
            continue;
        }
        next[i] = cx.now + 1.5;
        Vec3 start = eye, end = vma(eye, 8192.0f, view.forward), beam_end, normal;
        uint32_t pass = p;
        std::vector<RailHit> hits;
        // Each pass either adds a new entity or stops, so there are at most 17 traces. The next
        // trace starts at the hit point and ignores only the entity just hit.
        while (true) {
            zworld::Trace t = cx.trace(start, end, 0, pass);
            beam_end = t.endpos;
            if (t.fraction >= 1.0f || !t.entity) {
                normal = {};
                break;
            }
            uint32_t e = *t.entity;
            normal = t.plane_normal;
            bool known =
                std::any_of(hits.begin(), hits.end(), [&](const RailHit& h) { return h.entity == e; });
            // Since only the last entity is ignored, overlapping boxes can bring up an earlier one
            // again; stopping there keeps each to one hit and ends the loop.
            if (e == 0 || cx.ph.num(e, f.takedamage) == 0.0f || hits.size() >= kMaxRailHits || known) break;
            hits.push_back({e, t.endpos});
            start = t.endpos;
            pass = e;
        }
        float new_cells = cells - 2;
        // currentammo is lowered only when it equals the cell count, as it may be showing another
        // ammo type: with 50 cells and 50 shown both become 48, while a shown 7 stays.
        if (cx.ph.num(p, f.currentammo) == cells) cx.ph.set_num(p, f.currentammo, new_cells);
        cx.ph.set_num(p, f.ammo_cells, new_cells);
        AddonLine line("//vem_rail");
        line.integer(static_cast<int64_t>(i)).integer(1).vec(muzzle).vec(beam_end).vec(normal);
        for (const RailHit& h : hits) line.vec(h.point);
        write_to_spawned(sv, line.done());
        if (cx.t_damage)
            for (const RailHit& h : hits)
                if (cx.valid(h.entity) && cx.ph.num(h.entity, f.takedamage) != 0.0f)
                    cx.t_damage_call(h.entity, p, p, damage);
    }
}

} // namespace zserver
