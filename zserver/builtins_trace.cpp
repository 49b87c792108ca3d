// The builtins that look into the collision world or move entities: traceline, checkclient, walkmove,
// droptofloor, checkbottom, pointcontents, aim, ChangeYaw and movetogoal.
#include "zformats/vis.h"
#include "zserver/addons.h"
#include "zserver/commands.h"
#include "zserver/monster.h"
#include "zserver/physics.h"
#include "zserver/script_host.h"
#include "zserver/server.h"
#include "zvm/builtins.h"
#include "zvm/edict.h"
#include "zworld/vec.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zserver {

namespace {

using zcore::Vec3;
using zvm::Vm;
using zvm::VmResult;
using zworld::vadd;
using zworld::vdot;
using zworld::vma;
using zworld::vnormalize;
using zworld::vscale;
using zworld::vsub;

// These are single bits, tested with & against the flags field after flags_of has turned it into
// an integer.
constexpr int32_t kFlagFly = 1, kFlagSwim = 2, kFlagNoTarget = 128, kFlagOnGround = 512;
constexpr float kDamageAim = 2;
// A sane tree is at most as deep as it has nodes; this bounds a damaged one that loops.
constexpr uint32_t kLeafWalkSteps = 100000;
// How many times one traceline may come out of a portal.
constexpr int kMaxPortalHops = 4;

VmResult<void> fail(const Vm& vm, std::string message) {
    return zvm::vm_error_traced(vm, std::move(message));
}

// Adds a stack trace only when the error has none, so a trace taken closer to the failure is kept.
zvm::VmError traced(const Vm& vm, zvm::VmError err) {
    if (err.trace.empty()) err.trace = zvm::vm_stack_trace(vm);
    return err;
}

bool has_nan(Vec3 v) {
    return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z);
}

zworld::EdictAccess access(ServerVmHost& h, Vm& vm) {
    return zworld::EdictAccess{vm.edicts, h.world_fields};
}

// The empty mins and maxs make this a line and not a swept box. Without a pass entity, no entity
// is exempt from being hit.
zworld::Trace point_trace(ServerVmHost& h, Vm& vm, Vec3 start, Vec3 end, uint8_t type,
                          std::optional<uint32_t> pass) {
    return zworld::world_move(h.world, access(h, vm), start, {}, {}, end, type, pass);
}

// A point trace that comes out of the linked portal when a segment goes into one. The reported fraction is
// over the whole path: each crossing keeps its share of what was left. Behind a portal the shooter is no
// longer passed: a shot can come back through a portal and hit it.
zworld::Trace portal_trace(ServerVmHost& h, Vm& vm, Vec3 start, Vec3 end, uint8_t type, uint32_t pass) {
    zworld::Trace t = point_trace(h, vm, start, end, type, pass);
    const auto& links = h.server.active_portals;
    if (links.empty()) return t;
    float passed = 0;
    bool crossed = false;
    for (int hop = 0; hop < kMaxPortalHops; ++hop) {
        // The flag travels apart from the number because entity 0 is the world: a missing entity
        // also becomes 0 here.
        PortalTrace pt{t.entity.has_value(), t.entity.value_or(0), t.fraction};
        std::optional<PortalContinuation> c = portal_trace_continue(links, start, end, pt);
        if (!c) break;
        // If the first crossing comes at half the path, passed is 0.5. A second at half of the
        // rest makes it 0.75, and a final trace that stops at 0.5 gives 0.75 + 0.25 * 0.5 = 0.875.
        passed += (1 - passed) * c->fraction;
        crossed = true;
        // The end is computed from the new start, so the order of these two lines matters.
        start = c->start;
        end = vadd(start, c->delta);
        t = point_trace(h, vm, start, end, type, std::nullopt);
    }
    // Without a crossing the fraction of the plain trace stands. The min keeps rounding from
    // pushing the result above 1.
    if (crossed) t.fraction = std::min(passed + (1 - passed) * t.fraction, 1.0f);
    return t;
}

// The value is whatever the program left in the global, so callers check or clamp it against the
// slot count before using it as an entity.
uint32_t self_global(const Vm& vm) {
    return zvm::vm_gint(vm, vm.ofs_self);
}

int32_t flags_of(const Vm& vm, const EntityFieldOffsets& f, uint32_t e) {
    return edict_int(vm.edicts, e, f.flags);
}

Vec3 view_point(const Vm& vm, const EntityFieldOffsets& f, uint32_t e) {
    return vadd(edict_vec3(vm.edicts, e, f.origin), edict_vec3(vm.edicts, e, f.view_ofs));
}

std::vector<uint8_t> vis_row(const VisData& vis, Vec3 point) {
    std::optional<uint32_t> leaf = sv_point_leaf(vis.hulls.get(), point);
    // With no leaf, or with leaf 0, the row has every bit set, so every leaf counts as visible.
    // The size rounds up to whole bytes: 20 leaves need (20 + 7) / 8 = 3.
    if (!leaf || *leaf == 0) return std::vector<uint8_t>((static_cast<size_t>(vis.visleafs) + 7) / 8, 0xff);
    int32_t offset = *leaf < vis.leaf_offsets.size() ? vis.leaf_offsets[*leaf] : -1;
    return zformats::bsp_decompress_vis(vis.bytes, offset, vis.visleafs);
}

// Picks the next living client without the no-target flag, going round from the last choice. With
// 4 clients and 3 chosen last, it tries 4, 1 and 2. If none fits, it ends on 3 again without
// testing it, so pf_checkclient has to check the result itself.
void choose_check_client(Server& sv, const Vm& vm) {
    const EntityFieldOffsets& f = sv.level.fields;
    const zpool::EdictStore& s = vm.edicts;
    CheckClientState& cc = sv.level.check_client;
    // At least 1 even with no clients, which keeps the clamp range valid and lets the loop end.
    const auto c = static_cast<uint32_t>(std::max<size_t>(sv.clients.size(), 1));
    const uint32_t check = std::clamp<uint32_t>(cc.client, 1, c);
    uint32_t i = check;
    while (true) {
        i = i == c ? 1 : i + 1;
        if (i == check) break;
        // The negated comparison also skips a client whose health is NaN.
        if (!s.in_use(i) || !(edict_float(s, i, f.health) > 0.0f)) continue;
        if (flags_of(vm, f, i) & kFlagNoTarget) continue;
        break;
    }
    // The row belongs to the chosen client's eye point, so row, client and time are replaced
    // together and stay fixed until the next choice.
    cc.row = vis_row(sv.level.vis, view_point(vm, f, i));
    cc.client = i;
    cc.time = vm.vm_time;
}

// The movement routines work on the VM and world of this call: while a map's spawn functions run,
// those are the map being built.
SvPhysics physics_for(ServerVmHost& h, Vm& vm) {
    return SvPhysics(h.server, h, vm, h.world);
}

// Only the exact value 2 counts; an entity that takes damage but has another value is no target
// for pf_aim.
bool takes_aim(const zpool::EdictStore& s, const EntityFieldOffsets& f, uint32_t e) {
    return edict_float(s, e, f.takedamage) == kDamageAim;
}

} // namespace

// Copies a trace into the globals the program reads after a traceline. Flags become 1 or 0,
// vectors fill three consecutive globals, and a trace that hit no entity reports entity 0.
void sv_set_trace_globals(const Server& sv, Vm& vm, const zworld::Trace& t) {
    const GlobalOffsets& g = sv.level.globals;
    auto flag = [&](uint64_t ofs, bool v) {
        zvm::vm_set_gfloat(vm, static_cast<uint32_t>(ofs), v ? 1.0f : 0.0f);
    };
    auto vec = [&](uint64_t ofs, Vec3 v) {
        for (uint32_t k = 0; k < 3; ++k)
            zvm::vm_set_gfloat(vm, static_cast<uint32_t>(ofs + k), v[static_cast<int>(k)]);
    };
    flag(g.trace_allsolid, t.allsolid);
    flag(g.trace_startsolid, t.startsolid);
    zvm::vm_set_gfloat(vm, static_cast<uint32_t>(g.trace_fraction), t.fraction);
    flag(g.trace_inwater, t.inwater);
    flag(g.trace_inopen, t.inopen);
    vec(g.trace_endpos, t.endpos);
    vec(g.trace_plane_normal, t.plane_normal);
    zvm::vm_set_gfloat(vm, static_cast<uint32_t>(g.trace_plane_dist), t.plane_dist);
    zvm::vm_set_gint(vm, static_cast<uint32_t>(g.trace_ent), t.entity.value_or(0));
}

// Walks the node tree from node 0 down to a leaf. An index outside the tables, a missing model or
// too many steps gives no leaf, which vis_row treats as seeing everything and pf_checkclient as
// seeing nothing.
std::optional<uint32_t> sv_point_leaf(const zworld::HullModel* hulls, Vec3 p) {
    if (!hulls) return std::nullopt;
    const zworld::HullModel& m = *hulls;
    int32_t node = 0;
    for (uint32_t step = 0; step < kLeafWalkSteps; ++step) {
        // Negative children encode leaves: -1 is leaf 0 and -5 is leaf 4. Widening first matters
        // because the lowest int32_t has no positive counterpart.
        if (node < 0) return static_cast<uint32_t>(-static_cast<int64_t>(node) - 1);
        const auto n = static_cast<size_t>(node);
        if (n >= m.node_children.size() || n >= m.hull0_nodes.size()) return std::nullopt;
        const size_t pi = m.hull0_nodes[n].plane;
        if (pi >= m.planes.size()) return std::nullopt;
        const zworld::Plane& plane = m.planes[pi];
        // Child 0 is the side in front of the plane. A point exactly on the plane goes to child 1.
        node = m.node_children[n][plane.dist < vdot(plane.normal, p) ? 0 : 1];
    }
    return std::nullopt;
}

VmResult<void> pf_traceline(ServerVmHost& h, Vm& vm) {
    Vec3 start = zvm::vm_parm_vector(vm, 0), end = zvm::vm_parm_vector(vm, 1);
    if (has_nan(start)) start = {};
    if (has_nan(end)) end = {};
    // The whole integer counts: 257 is no move type of its own, and no pellet's either.
    const int32_t nomonsters = zcore::float_to_int(zvm::vm_parm_float(vm, 2));
    // The comparison happens before narrowing, because a direct cast to uint8_t would turn 257
    // into 1.
    const uint8_t type = nomonsters == 1 || nomonsters == 2 ? static_cast<uint8_t>(nomonsters) : 0;
    auto pass = pf_arg_entity_at(vm, 3);
    if (!pass) return traced(vm, pass.error());

    zworld::Trace t;
    // The add-on gets first refusal on the shot and sees the unreduced integer. Whichever branch
    // runs, its trace goes through the same globals below.
    if (addon_shotgun_spawn_pellets(h, vm, {start, end, nomonsters, *pass})) {
        // The pellet deals the damage when it touches something: the program sees a shot that hit nothing.
        t.fraction = 1;
        t.allsolid = false;
        t.endpos = end;
        t.inopen = true;
    } else if (!h.server.active_portals.empty() && addons_allowed(h.server)) {
        t = portal_trace(h, vm, start, end, type, *pass);
    } else {
        t = point_trace(h, vm, start, end, type, *pass);
    }
    sv_set_trace_globals(h.server, vm, t);
    return {};
}

// Returns the current check client if the caller's eye point lies in a leaf that client can see,
// otherwise 0. The choice lasts at least 0.1 seconds, so all callers in between test the same
// client.
VmResult<void> pf_checkclient(ServerVmHost& h, Vm& vm) {
    Server& sv = h.server;
    const EntityFieldOffsets& f = sv.level.fields;
    const zpool::EdictStore& s = vm.edicts;
    if (vm.vm_time - sv.level.check_client.time >= 0.1) choose_check_client(sv, vm);

    const CheckClientState& cc = sv.level.check_client;
    const uint32_t e = cc.client;
    // Tested on every call and not just when choosing, since the client may have died or left its
    // slot since then.
    if (e >= s.slot_count() || !s.in_use(e) || edict_float(s, e, f.health) <= 0.0f) {
        zvm::vm_return_int(vm, 0);
        return {};
    }
    const uint32_t count = s.slot_count();
    const uint32_t self = std::min(self_global(vm), count == 0 ? 0 : count - 1);
    std::optional<uint32_t> leaf = sv_point_leaf(sv.level.vis.hulls.get(), view_point(vm, f, self));
    bool seen = false;
    if (leaf && *leaf >= 1) {
        // Leaf 0 has no bit, so the row starts at leaf 1. Leaf 10 is bit 9: byte 1, mask 2.
        const uint32_t bit = *leaf - 1;
        seen = bit / 8 < cc.row.size() && (cc.row[bit / 8] & (1u << (bit & 7)));
    }
    zvm::vm_return_int(vm, seen ? static_cast<int32_t>(e) : 0);
    return {};
}

VmResult<void> pf_walkmove(ServerVmHost& h, Vm& vm) {
    const uint32_t self = self_global(vm);
    if (self >= vm.edicts.slot_count()) return fail(vm, "walkmove: bad self");
    // An entity that is neither flying, swimming nor on the ground cannot take a step, and the
    // program gets 0.
    if (!(flags_of(vm, h.server.level.fields, self) & (kFlagFly | kFlagSwim | kFlagOnGround))) {
        zvm::vm_return_float(vm, 0.0f);
        return {};
    }
    const float dist = zvm::vm_parm_float(vm, 1);
    // Degrees to radians, computed in double and narrowed once at the end: 90 becomes about
    // 1.5708.
    const auto yaw =
        static_cast<float>(static_cast<double>(zvm::vm_parm_float(vm, 0)) * std::numbers::pi * 2 / 360);
    SvPhysics ph = physics_for(h, vm);
    bool moved = sv_move_step(ph, self, {std::cos(yaw) * dist, std::sin(yaw) * dist, 0}, true);
    // Touch functions run by the move may have changed self.
    zvm::vm_set_gint(vm, vm.ofs_self, self);
    zvm::vm_return_float(vm, moved ? 1.0f : 0.0f);
    return {};
}

// Sweeps the entity's box down 256 units and puts it where the box stops. It returns 0 and leaves
// the entity alone if nothing was hit or the box is stuck in solid.
VmResult<void> pf_droptofloor(ServerVmHost& h, Vm& vm) {
    const EntityFieldOffsets& f = h.server.level.fields;
    const uint32_t self = self_global(vm);
    if (self >= vm.edicts.slot_count()) return fail(vm, "droptofloor: bad self");
    const Vec3 origin = edict_vec3(vm.edicts, self, f.origin);
    const Vec3 end{origin.x, origin.y, origin.z - 256};
    zworld::Trace t = zworld::world_move(h.world, access(h, vm), origin, edict_vec3(vm.edicts, self, f.mins),
                                         edict_vec3(vm.edicts, self, f.maxs), end, zworld::kMoveNormal, self);
    if (t.fraction == 1.0f || t.allsolid) {
        zvm::vm_return_float(vm, 0.0f);
        return {};
    }
    edict_write_vec3(vm, self, f.origin, t.endpos);
    // Linking must follow the origin write, because the collision world finds an entity by where
    // it was last linked.
    sv_link_edict(h, vm, self);
    edict_field_set(vm.edicts, f.flags, self, static_cast<float>(flags_of(vm, f, self) | kFlagOnGround));
    edict_set_word(vm.edicts, self, f.groundentity, t.entity.value_or(0));
    zvm::vm_return_float(vm, 1.0f);
    return {};
}

VmResult<void> pf_checkbottom(ServerVmHost& h, Vm& vm) {
    auto e = pf_arg_entity(vm);
    if (!e) return traced(vm, e.error());
    SvPhysics ph = physics_for(h, vm);
    zvm::vm_return_float(vm, sv_check_bottom(ph, *e) ? 1.0f : 0.0f);
    return {};
}

VmResult<void> pf_pointcontents(ServerVmHost& h, Vm& vm) {
    zvm::vm_return_float(
        vm, static_cast<float>(zworld::world_point_contents(h.world, zvm::vm_parm_vector(vm, 0))));
    return {};
}

// An out-of-range self is ignored here and in pf_movetogoal, while pf_walkmove and pf_droptofloor
// raise an error.
VmResult<void> pf_changeyaw(ServerVmHost& h, Vm& vm) {
    const uint32_t self = self_global(vm);
    if (self >= vm.edicts.slot_count()) return {};
    SvPhysics ph = physics_for(h, vm);
    sv_change_yaw(ph, self);
    return {};
}

VmResult<void> pf_movetogoal(ServerVmHost& h, Vm& vm) {
    const uint32_t self = self_global(vm);
    if (self >= vm.edicts.slot_count()) return {};
    SvPhysics ph = physics_for(h, vm);
    sv_move_to_goal(ph, self, zvm::vm_parm_float(vm, 0));
    // The move can run program code that changes self, so the caller's value is put back.
    zvm::vm_set_gint(vm, vm.ofs_self, self);
    return {};
}

// Returns the direction to shoot in. If the straight line already hits a valid target, that is
// forward unchanged; otherwise the visible target closest to forward is used.
VmResult<void> pf_aim(ServerVmHost& h, Vm& vm) {
    auto shooter = pf_arg_entity(vm);
    if (!shooter) return traced(vm, shooter.error());
    const Server& sv = h.server;
    const EntityFieldOffsets& f = sv.level.fields;
    const zpool::EdictStore& s = vm.edicts;
    const bool teamplay = zcore::cvar_value(sv.cvars, "teamplay").value_or(0.0f) != 0.0f;
    const float own_team = edict_float(s, *shooter, f.team);
    // Team 0 means no team, so two entities with team 0 are not mates even in teamplay.
    auto team_mate = [&](uint32_t e) {
        return teamplay && own_team > 0 && edict_float(s, e, f.team) == own_team;
    };

    const Vec3 origin = edict_vec3(s, *shooter, f.origin);
    const Vec3 start{origin.x, origin.y, origin.z + 20};
    const Vec3 forward = globals_read_vec3(vm, static_cast<uint32_t>(sv.level.globals.v_forward));
    auto result = [&](Vec3 v) {
        zvm::vm_return_vector(vm, v.x, v.y, v.z);
        return VmResult<void>{};
    };

    zworld::Trace t = point_trace(h, vm, start, vma(start, 2048, forward), zworld::kMoveNormal, *shooter);
    if (t.entity && takes_aim(s, f, *t.entity) && !team_mate(*t.entity)) return result(forward);

    std::optional<uint32_t> best;
    // The cvar is a cosine, so higher means a narrower cone. At 0.93 a target at 0.90 is skipped,
    // and one at 0.95 raises the bar to 0.95 for the rest. Equal cosines pass, so the later entity
    // wins a tie.
    float best_cos = zcore::cvar_value(sv.cvars, "sv_aim").value_or(0.0f);
    for (uint32_t e = 1; e < s.slot_count(); ++e) {
        if (e == *shooter || !takes_aim(s, f, e) || team_mate(e)) continue;
        // The centre of the box relative to the origin: a height range from -24 to 40 gives 8.
        const Vec3 mid = vscale(vadd(edict_vec3(s, e, f.mins), edict_vec3(s, e, f.maxs)), 0.5f);
        const Vec3 target = vadd(edict_vec3(s, e, f.origin), mid);
        const float c = vdot(vnormalize(vsub(target, start)), forward);
        if (c < best_cos) continue;
        // The trace comes after the cheaper angle test. A target counts only if the line reaches
        // that very entity, so one behind a wall or another entity is passed over.
        zworld::Trace to = point_trace(h, vm, start, target, zworld::kMoveNormal, *shooter);
        if (to.entity == e) {
            best = e;
            best_cos = c;
        }
    }
    if (!best) return result(forward);
    const Vec3 d = vsub(edict_vec3(s, *best, f.origin), origin);
    const float along = vdot(d, forward);
    // Only the vertical aim is corrected; the heading stays that of forward. With forward (1, 0,
    // 0) and d (100, 10, 50), along is 100 and the result is (100, 0, 50) normalized, about
    // (0.894, 0, 0.447).
    return result(vnormalize({forward.x * along, forward.y * along, d.z}));
}

} // namespace zserver
