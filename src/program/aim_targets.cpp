/*
 * Gathers the targets for aim assist, together with a test of whether one can be seen.
 * aim_context_build is the entry: it lists living players and monsters from the server running in
 * this process, collects the placed brush models from the client, removes those that are targets
 * themselves and wraps the rest in a sight test. Health, bounds and velocity come from the
 * server's entities, while positions come from the client where it shows the entity. Without world
 * hulls there is no context; without a running map the target list is empty.
 */
#include "src/program/aim_targets.h"

#include "src/program/host.h"
#include "src/program/settings.h"

#include "zcore/model_name.h"
#include "zserver/local_game.h"
#include "zvm/vm.h"
#include "zworld/hull.h"

#include <algorithm>
#include <memory>

namespace zorva::program {

namespace {

// The sum is made in 64 bits, so a huge offset can't wrap round and pass.
std::optional<uint32_t> field_of(const zvm::Vm& vm, std::string_view name, uint32_t words) {
    const zvm::ProgsDef* d = zvm::progs_find_field(vm.progs, name);
    // A field whose words would reach past the entity is no field at all.
    if (!d || static_cast<uint64_t>(d->offset) + words > vm.edicts.fields_per_edict()) return std::nullopt;
    return d->offset;
}

zcore::Vec3 vector_at(const zvm::Vm& vm, uint32_t e, uint32_t ofs) {
    return {vm.edicts.word_float(e, ofs), vm.edicts.word_float(e, ofs + 1), vm.edicts.word_float(e, ofs + 2)};
}

// A start inside solid counts as blocked, whatever the fraction says.
bool hull_clear(const zworld::Hull& hull, const zcore::Vec3& from, const zcore::Vec3& to) {
    const zworld::Trace t = zworld::hull_trace_line(hull, from, to);
    return t.fraction >= 1 && !t.allsolid && !t.startsolid;
}

// Projects the offset onto the model's axes, which works as a rotation only if they are unit
// length and perpendicular. With origin (100, 0, 0), forward (0, 1, 0) and left (-1, 0, 0), the
// point (110, 0, 0) becomes (0, -10, 0).
zcore::Vec3 into_model(const view::BrushPlacement& b, const zcore::Vec3& p) {
    const zcore::Vec3 d{p.x - b.origin.x, p.y - b.origin.y, p.z - b.origin.z};
    auto dot = [&](const zcore::Vec3& r) { return r.x * d.x + r.y * d.y + r.z * d.z; };
    return {dot(b.forward), dot(b.left), dot(b.up)};
}

// A candidate drawn with a brush model of the map (a monster built from brushes) is what the assist looks
// for, not a wall in its way: its own solid holds the centre every sight line to it ends at, so that
// model never blocks the view.
void drop_target_models(view::BrushPlacements& placements, const std::vector<zinput::AimTarget>& targets,
                        const zclient::ClientState& cs) {
    std::vector<uint64_t> own;
    for (const zinput::AimTarget& t : targets) {
        if (t.entity >= cs.entities.size()) continue;
        const uint64_t m = cs.entities[t.entity].model;
        if (m == 0 || m >= cs.model_precache.size()) continue;
        if (const auto n = zcore::inline_model_number(cs.model_precache[m])) own.push_back(*n);
    }
    // Matches by model number, so every placement of that model goes.
    std::erase_if(placements.list, [&](const view::BrushPlacement& b) {
        return std::find(own.begin(), own.end(), b.model) != own.end();
    });
}

} // namespace

std::vector<zinput::AimTarget> aim_targets_collect(const Host& host) {
    std::vector<zinput::AimTarget> out;
    const zserver::Server& sv = *host.server;
    const zvm::Vm* vm = zserver::sv_loaded_vm(sv);
    if (!vm || !zserver::sv_map_running(sv)) return out;
    const auto flags = field_of(*vm, "flags", 1), health = field_of(*vm, "health", 1);
    const auto origin = field_of(*vm, "origin", 3), mins = field_of(*vm, "mins", 3);
    const auto maxs = field_of(*vm, "maxs", 3), velocity = field_of(*vm, "velocity", 3);
    // The loop dereferences all six offsets, so one absent field means no targets.
    if (!flags || !health || !origin || !mins || !maxs || !velocity) return out;
    const zclient::ClientState& cs = host.client.state;
    const uint64_t slots = zserver::sv_slot_count(sv);
    // Entity 0 is the world, and the view entity is the player who is aiming.
    for (uint32_t k = 1; k < vm->edicts.slot_count(); ++k) {
        if (!vm->edicts.in_use(k) || k == cs.view_entity) continue;
        // The negated test also skips a health of NaN.
        if (!(vm->edicts.word_float(k, *health) > 0)) continue;
        const float f = vm->edicts.word_float(k, *flags);
        // f == f is false for NaN, which must not reach the integer cast.
        const bool monster = f == f && (static_cast<int64_t>(f) & 0x20) != 0;
        // Slots from 1 to the slot count belong to players; beyond them only monsters are taken.
        if (!monster && k > slots) continue;
        zinput::AimTarget t;
        t.entity = k;
        // Where the client shows it, when the client has it with a model.
        if (k < cs.entities.size() && cs.entities[k].model != 0)
            t.position = cs.entities[k].origin;
        else
            t.position = vector_at(*vm, k, *origin);
        t.mins = vector_at(*vm, k, *mins);
        t.maxs = vector_at(*vm, k, *maxs);
        t.velocity = vector_at(*vm, k, *velocity);
        t.is_player = !monster;
        out.push_back(t);
    }
    return out;
}

bool line_of_sight_clear(const view::BrushPlacements& placements, const zcore::Vec3& from,
                         const zcore::Vec3& to) {
    if (!placements.map) return true;
    const zworld::HullModel& map = *placements.map;
    if (!hull_clear(zworld::model_hull(map, 0, 0), from, to)) return false;
    // The line is moved into each model's own space, as the hulls are stored unplaced.
    for (const view::BrushPlacement& b : placements.list)
        if (!hull_clear(zworld::model_hull(map, b.model, 0), into_model(b, from), into_model(b, to)))
            return false;
    return true;
}

std::optional<zinput::AimContext> aim_context_build(Host& host, bool with_targets) {
    const zworld::HullModel* hulls = client_world_hulls(host.client_world);
    if (!hulls) return std::nullopt;
    const zclient::ClientState& cs = host.client.state;
    zinput::AimContext ctx;
    if (with_targets) ctx.targets = aim_targets_collect(host);
    // Shared with the function object below, so the list lives on after this function returns.
    auto placements =
        std::make_shared<view::BrushPlacements>(view::brush_placements_collect(host.client_world.hulls, cs));
    drop_target_models(*placements, ctx.targets, cs);
    ctx.line_of_sight_clear = [placements](const zcore::Vec3& from, const zcore::Vec3& to) {
        return line_of_sight_clear(*placements, from, to);
    };
    // If the view entity is not in the table, the eye keeps its default.
    if (cs.view_entity < cs.entities.size()) {
        ctx.eye = cs.entities[cs.view_entity].origin;
        ctx.eye.z += cs.view_height;
    }
    ctx.velocity = cs.predicted_velocity;
    const auto dm = zcore::cvar_value(host.cvars, "deathmatch");
    // Allowed when deathmatch is unset or 0; otherwise sv_aimassist has to be on.
    ctx.permitted = !dm || *dm == 0 || cvar_flag(host.cvars, "sv_aimassist");
    return ctx;
}

} // namespace zorva::program
