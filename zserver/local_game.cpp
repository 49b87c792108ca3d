/*
 * Answers questions about a Server's running game for code that holds only the Server: debug
 * boxes, aim and arc traces, player state, slots and settings, plus a few small changes to clients
 * and level. Edict readers check for a loaded map first, some through running, which also wants
 * the level active, and give an empty result otherwise. The player in client slot s is edict s +
 * 1, because edict 0 is the world. The two box walks keep their position in a caller's variable
 * and yield one entry a call; the functions returning vectors loop over them.
 */
#include "zserver/local_game.h"

#include "zserver/delta.h"
#include "zserver/entity_send.h"
#include "zserver/game_commands.h"
#include "zserver/script_host.h"
#include "zserver/server.h"
#include "zvm/edict.h"
#include "zvm/progs.h"
#include "zvm/strings.h"
#include "zworld/hull.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace zserver {

namespace {

bool running(const Server& sv) {
    return sv.loaded_map && sv.level.active;
}

// Dereferences loaded_map without a test, so callers check it first.
const zpool::EdictStore& store(const Server& sv) {
    return sv.loaded_map->vm->edicts;
}

// The collision world's view of the edicts; it only reads through it here.
struct ReadAccess {
    explicit ReadAccess(const Server& sv)
        : fields(sv_world_fields(sv.level.fields)), ents{const_cast<zpool::EdictStore&>(store(sv)), fields} {}
    // Must stay declared above ents: members are built in declaration order, and ents is built
    // from this one.
    zworld::ServerFieldOffsets fields;
    zworld::EdictAccess ents;
};

// Looks the field up by name on each call, since a game program need not define it; none means the
// field does not exist, which differs from a stored 0.
std::optional<float> field_by_name(const zvm::Vm& vm, uint32_t e, std::string_view name) {
    const zvm::ProgsDef* d = zvm::progs_find_field(vm.progs, name);
    if (!d) return std::nullopt;
    return edict_float(vm.edicts, e, d->offset);
}

// A trace that hit nothing or the world (edict 0) never counts. With exactly_two, takedamage must
// be 2; otherwise any nonzero value will do, so an entity with 1 passes only the looser test.
bool takes_aim(const Server& sv, const zworld::Trace& t, bool exactly_two) {
    if (!t.entity || *t.entity == 0) return false;
    float td = edict_float(store(sv), *t.entity, sv.level.fields.takedamage);
    return exactly_two ? td == 2.0f : td != 0.0f;
}

} // namespace

// The field holds a string handle, not text. A missing field and a handle that does not resolve
// both give an empty string.
std::string ed_string_field_by_name(const zvm::Vm& vm, uint32_t e, std::string_view name) {
    const zvm::ProgsDef* d = zvm::progs_find_field(vm.progs, name);
    if (!d) return {};
    auto handle = static_cast<int32_t>(edict_word(vm.edicts, e, d->offset));
    auto text = zvm::PR_GetString(vm.strings, handle);
    if (!text) return {};
    return text_from_bytes_lossy(*text);
}

bool sv_bbox_entry_next(const Server& sv, BboxWalk& walk, BboxDebugEntry& out) {
    if (!sv.loaded_map) return false;
    const zvm::Vm& vm = *sv.loaded_map->vm;
    const zpool::EdictStore& s = vm.edicts;
    const EntityFieldOffsets& f = sv.level.fields;
    const uint32_t count = s.slot_count();
    while (walk.next < count) {
        // The position moves on before the checks, so skipped edicts are not looked at again and
        // the next call resumes after the one returned.
        const uint32_t n = walk.next++;
        if (!s.in_use(n) || n == walk.leave_out) continue;
        // Starts from a fresh entry so that links and model kind from the previous edict do not
        // carry over; the caller reuses one object and moves from it.
        out = BboxDebugEntry{};
        out.edict = n;
        out.classname = zvm::ed_classname(vm, n);
        out.target = ed_string_field_by_name(vm, n, "target");
        out.targetname = ed_string_field_by_name(vm, n, "targetname");
        for (uint64_t ofs : walk.link_fields) {
            uint32_t to = edict_word(s, n, ofs);
            // Keeps only links worth drawing: not to the world, the entity itself, the edict left
            // out, a number past the end or a freed slot.
            if (to != 0 && to != n && to != walk.leave_out && to < count && s.in_use(to))
                out.links.push_back(to);
        }
        zcore::Vec3 o = edict_vec3(s, n, f.origin), mn = edict_vec3(s, n, f.mins),
                    mx = edict_vec3(s, n, f.maxs);
        out.mins = {o.x + mn.x, o.y + mn.y, o.z + mn.z};
        out.maxs = {o.x + mx.x, o.y + mx.y, o.z + mx.z};
        out.health = edict_float(s, n, f.health);
        out.nextthink = edict_float(s, n, f.nextthink);
        out.point = mn == mx;

        const auto& infos = sv.level.model_info;
        int32_t m = edict_int(s, n, f.modelindex);
        // Index 0 means no model. With that, an index out of range or an empty info slot,
        // model_kind keeps its default.
        if (m > 0 && static_cast<size_t>(m) < infos.size() && infos[static_cast<size_t>(m)]) {
            const ModelInfo& info = *infos[static_cast<size_t>(m)];
            std::string_view name = info.name;
            if (info.brush)
                out.model_kind = 1;
            else if (name.ends_with(".spr") || name.ends_with(".spr32"))
                out.model_kind = 3;
            else
                out.model_kind = 2;
        }

        if (walk.use_view) {
            const auto& records = sv.level.edict_leafs;
            const std::vector<uint32_t>* leafs = n < records.size() ? &records[n].leafs : nullptr;
            // A list of 1 to 31 leafs is tested bit by bit: leaf 13 is bit 5 of byte 1. An empty
            // list, or one of 32 or more, does not decide anything, and the box itself is tested
            // against the world hulls instead.
            if (leafs && !leafs->empty() && leafs->size() < 32) {
                out.in_view = false;
                for (uint32_t l : *leafs)
                    if (l / 8 < walk.visible.size() && (walk.visible[l / 8] & (1u << (l & 7))))
                        out.in_view = true;
            } else {
                const auto& hulls = sv.level.vis.hulls;
                out.in_view = hulls && zworld::hull_box_visible(*hulls, 0, out.mins, out.maxs, walk.visible);
            }
        }
        return true;
    }
    return false;
}

std::vector<BboxDebugEntry> sv_debug_bboxes(const Server& sv, uint32_t leave_out,
                                            const BboxViewRequest& view) {
    std::vector<BboxDebugEntry> out;
    // Counts slots, not connected players, so a server with two or more slots gets no boxes even
    // if one player is on it.
    if (!running(sv) || sv.clients.size() >= 2) return out;
    const zvm::Vm& vm = *sv.loaded_map->vm;
    BboxWalk walk;
    walk.leave_out = leave_out;
    walk.use_view = view.use_view_point == 1;
    if (walk.use_view) {
        const VisData& vis = sv.level.vis;
        // One bit per leaf, rounded up to whole bytes: 100 leafs need 13. The buffer stays all
        // zero when there are no nodes to walk.
        walk.visible.assign((static_cast<size_t>(vis.visleafs) + 7) / 8, 0);
        if (vis.hulls && !vis.hulls->node_children.empty())
            sv_add_to_fat_pvs(vis, view.point, 0, walk.visible, 0);
    }
    const uint64_t chain = sv.level.fields.chain;
    // Collects the offsets of entity-typed fields once for the whole walk. The mask drops the flag
    // in the top bit of the type, leaving 4 for an entity. The chain field is left out, so its
    // links are not shown.
    for (const zvm::ProgsDef& d : vm.progs.field_defs)
        if ((d.type & 0x7FFF) == 4 && d.offset != chain) walk.link_fields.push_back(d.offset);
    out.reserve(4);
    BboxDebugEntry e;
    while (sv_bbox_entry_next(sv, walk, e)) out.push_back(std::move(e));
    return out;
}

// next is the cursor: start it at 0 and pass it back unchanged. It ends at the slot count, after
// which calls return false and leave out alone.
bool sv_trigger_box_next(const Server& sv, uint32_t& next, TriggerBox& out) {
    if (!sv.loaded_map) return false;
    const zvm::Vm& vm = *sv.loaded_map->vm;
    const EntityFieldOffsets& f = sv.level.fields;
    while (next < vm.edicts.slot_count()) {
        const uint32_t e = next++;
        if (!vm.edicts.in_use(e)) continue;
        std::string cls = ed_string_field_by_name(vm, e, "classname");
        if (!cls.starts_with("trigger_")) continue;
        zcore::Vec3 o = edict_vec3(vm.edicts, e, f.origin), mn = edict_vec3(vm.edicts, e, f.mins),
                    mx = edict_vec3(vm.edicts, e, f.maxs);
        // A trigger with no extent has no box to show.
        if (mn == mx) continue;
        out = {{o.x + mn.x, o.y + mn.y, o.z + mn.z},
               {o.x + mx.x, o.y + mx.y, o.z + mx.z},
               cls == "trigger_secret"};
        return true;
    }
    return false;
}

std::vector<TriggerBox> sv_debug_triggers(const Server& sv) {
    std::vector<TriggerBox> out;
    // Wants exactly one client slot, where sv_debug_bboxes also accepts none.
    if (!running(sv) || sv.clients.size() != 1) return out;
    uint32_t next = 0;
    TriggerBox box;
    while (sv_trigger_box_next(sv, next, box)) out.push_back(box);
    return out;
}

std::optional<ArcTrace> grenade_arc_trace(const Server& sv, zcore::Vec3 start, zcore::Vec3 end, uint32_t pass,
                                          bool missile) {
    if (!sv.loaded_map) return std::nullopt;
    ReadAccess a(sv);
    // Empty mins and maxs make this a point trace. Missiles use move type 2, everything else 0,
    // and pass names the edict the trace ignores.
    zworld::Trace t =
        zworld::world_move(sv.loaded_map->world, a.ents, start, {}, {}, end, missile ? 2 : 0, pass);
    bool aimable = takes_aim(sv, t, true);
    return ArcTrace{t, aimable};
}

std::optional<double> sv_sticky_charge_start(const Server& sv, std::size_t slot) {
    if (!sv.loaded_map) return std::nullopt;
    const std::vector<StickyCharge>& charges = sv.loaded_map->addons.sticky.charge;
    // Charges are indexed by slot, not by edict number. None covers both a slot without a record
    // and one not charging, so a returned start time of 0 is a real one.
    if (slot >= charges.size() || !charges[slot].charging) return std::nullopt;
    return charges[slot].charge_start;
}

// p is an edict number here, not a slot. A freed or out-of-range edict gives none.
std::optional<ArcPlayerState> sv_local_player_state(const Server& sv, uint32_t p) {
    if (!sv.loaded_map) return std::nullopt;
    const zvm::Vm& vm = *sv.loaded_map->vm;
    if (p >= vm.edicts.slot_count() || !vm.edicts.in_use(p)) return std::nullopt;
    const EntityFieldOffsets& f = sv.level.fields;
    ArcPlayerState st;
    st.origin = edict_vec3(vm.edicts, p, f.origin);
    st.view_angles = edict_vec3(vm.edicts, p, f.v_angle);
    st.time = vm.vm_time;
    for (uint32_t i = 1; i < vm.edicts.slot_count(); ++i) {
        if (!vm.edicts.in_use(i) || edict_word(vm.edicts, i, f.owner) != p) continue;
        float mt = edict_float(vm.edicts, i, f.movetype);
        // Only tossed (6) and bouncing (10) entities owned by the player are reported; the last
        // member tells the two apart.
        if (mt != 6.0f && mt != 10.0f) continue;
        std::optional<float> g = field_by_name(vm, i, "gravity");
        // A missing gravity field and a value of 0 both mean normal gravity, so they become 1.
        st.projectiles.push_back({i, edict_vec3(vm.edicts, i, f.origin), edict_vec3(vm.edicts, i, f.velocity),
                                  g && *g != 0.0f ? *g : 1.0f, mt == 10.0f});
    }
    return st;
}

bool sv_local_aim_trace(const Server& sv, uint32_t pass, zcore::Vec3 s, zcore::Vec3 d) {
    if (!sv.loaded_map) return false;
    // d is expected to have length one; the ray then reaches 8192 units.
    zcore::Vec3 end{s.x + d.x * 8192, s.y + d.y * 8192, s.z + d.z * 8192};
    const zworld::World& world = sv.loaded_map->world;
    ReadAccess a(sv);
    const zworld::EdictAccess& ents = a.ents;
    zworld::MoveClip clip;
    // Edict 0, the world, is clipped first, and its result is the trace that the entity pass then
    // starts from.
    clip.trace = zworld::world_clip_move_to_entity(world, ents, 0, s, {}, {}, end);
    clip.pass = pass;
    clip.start = s;
    clip.end = end;
    clip.type = 0;
    for (int i = 0; i < 3; ++i) {
        // The box around the ray gets one unit on each side, so a ray along an axis still has
        // thickness. From 100 with direction -1 the end is -8092, and the box runs from -8093 to
        // 101.
        clip.boxmins[i] = std::min(s[i], end[i]) - 1;
        clip.boxmaxs[i] = std::max(s[i], end[i]) + 1;
    }
    zworld::world_clip_to_links(world, ents, 0, clip);
    return takes_aim(sv, clip.trace, false);
}

std::optional<std::string> sv_edicts_dump(const Server& sv) {
    if (!running(sv)) return std::nullopt;
    const zvm::Vm& vm = *sv.loaded_map->vm;
    // The count covers free slots too, matching the loop, which prints each slot whether or not it
    // is in use.
    std::string out = fmt::format("{} entities\n", vm.edicts.slot_count());
    for (uint32_t e = 0; e < vm.edicts.slot_count(); ++e) out += zvm::ed_print(vm, e);
    return out;
}

std::optional<std::string> sv_edict_count(const Server& sv) {
    if (!running(sv)) return std::nullopt;
    const zvm::Vm& vm = *sv.loaded_map->vm;
    const EntityFieldOffsets& f = sv.level.fields;
    uint32_t active = 0, view = 0, touch = 0, step = 0;
    for (uint32_t e = 0; e < vm.edicts.slot_count(); ++e) {
        // Freed slots are part of num_edicts but of none of the other four counts, so active can
        // be lower than num_edicts.
        if (!vm.edicts.in_use(e)) continue;
        ++active;
        if (edict_word(vm.edicts, e, f.model) != 0) ++view;
        if (edict_float(vm.edicts, e, f.solid) != 0) ++touch;
        if (edict_int(vm.edicts, e, f.movetype) == 4) ++step;
    }
    return fmt::format(
        "num_edicts:{:3}\nactive    :{:3}\nview      :{:3}\ntouch     :{:3}\nstep      :{:3}\n",
        vm.edicts.slot_count(), active, view, touch, step);
}

std::optional<PlayerMovementState> sv_local_player_movement(const Server& sv, uint64_t slot) {
    if (!sv.loaded_map || !sv.loaded_map->vm || slot >= sv.clients.size()) return std::nullopt;
    const Client& cl = sv.clients[slot];
    // A client that is connected but not yet spawned has no movement worth reporting.
    if (!cl.active || !cl.spawned) return std::nullopt;
    const zvm::Vm& vm = *sv.loaded_map->vm;
    const auto e = static_cast<uint32_t>(slot + 1);
    if (e >= vm.edicts.slot_count() || !vm.edicts.in_use(e)) return std::nullopt;
    const EntityFieldOffsets& f = sv.level.fields;
    PlayerMovementState st;
    st.health = edict_float(vm.edicts, e, f.health);
    st.movetype = edict_float(vm.edicts, e, f.movetype);
    st.flags = edict_float(vm.edicts, e, f.flags);
    st.waterlevel = edict_float(vm.edicts, e, f.waterlevel);
    st.teleport_time = edict_float(vm.edicts, e, f.teleport_time);
    st.velocity = edict_vec3(vm.edicts, e, f.velocity);
    st.angles = edict_vec3(vm.edicts, e, f.angles);
    st.forward_move = cl.cmd.forward;
    st.side_move = cl.cmd.side;
    st.buttons = cl.cmd.buttons;
    st.time = vm.vm_time;
    st.frame_time = zvm::vm_gfloat(vm, static_cast<uint32_t>(sv.level.globals.frametime));
    // The fallbacks 320 and 10 apply only when the cvar does not exist; a cvar set to 0 is
    // returned as 0.
    st.max_speed = zcore::cvar_value(sv.cvars, "sv_maxspeed").value_or(320);
    st.accelerate = zcore::cvar_value(sv.cvars, "sv_accelerate").value_or(10);
    return st;
}

uint64_t sv_local_player_hud_bits(const Server& sv) {
    if (!sv.loaded_map || sv.clients.empty()) return 0;
    const zvm::Vm& vm = *sv.loaded_map->vm;
    auto u = [&](std::string_view name) -> std::optional<uint64_t> {
        auto v = field_by_name(vm, 1, name);
        if (!v) return std::nullopt;
        return sv_float_to_u32(*v);
    };
    auto has = [&](std::string_view name) { return zvm::progs_find_field(vm.progs, name) != nullptr; };
    // Packs HUD state of edict 1, the first slot. Bits 0-1 take bits 17-18 of items, bits 2-5 take
    // bits 13-16 of moditems, and bit 6 takes bit 16 of items2. Items of 393216 has both bits set
    // and gives 3.
    uint64_t bits = (u("items").value_or(0) >> 17) & 3;
    // In each pair of names one field is read and the other only has to exist. Testing both first
    // is what makes the dereference of u() valid.
    if (has("moditems") && has("ckeyname1")) bits |= ((*u("moditems") >> 13) & 0xF) << 2;
    if (has("items2") && has("weaponismoditems")) bits |= ((*u("items2") >> 16) & 1) << 6;
    if (has("items_zbj") && has("worldtype")) {
        // The two low hex digits of worldtype go to bits 32-35 and 40-43: 0x21 puts 1 in the first
        // group and 2 in the second.
        uint64_t w = *u("worldtype");
        bits |= (w & 0xF) << 32;
        bits |= ((w >> 4) & 0xF) << 40;
    }
    return bits;
}

std::optional<std::vector<std::string>> sv_client_weaponmodels(const Server& sv) {
    if (!running(sv)) return std::nullopt;
    std::vector<std::string> out;
    // Inactive slots get an entry as well, so the index in the result is the slot number.
    for (size_t s = 0; s < sv.clients.size(); ++s)
        out.push_back(
            ed_string_field_by_name(*sv.loaded_map->vm, static_cast<uint32_t>(s + 1), "weaponmodel"));
    return out;
}

bool sv_map_running(const Server& sv) {
    return running(sv);
}

double sv_time(const Server& sv) {
    return sv.loaded_map ? sv.loaded_map->vm->vm_time : 0.0;
}

uint64_t sv_spawn_count(const Server& sv) {
    return sv.spawn_count;
}

const std::string& sv_map_name(const Server& sv) {
    return sv.level.map_name;
}

const zcore::SearchPath& sv_search_path(const Server& sv) {
    return sv.fs;
}

zcore::SearchPath& sv_search_path_edit(Server& sv) {
    return sv.fs;
}

const zcore::CvarRegistry& sv_cvars(const Server& sv) {
    return sv.cvars;
}

zcore::CvarRegistry& sv_cvars_edit(Server& sv) {
    return sv.cvars;
}

bool sv_error_pending(const Server& sv) {
    return sv.level.pending_error.has_value();
}

void sv_end_local_game(Server& sv) {
    // The error stays recorded until the next spawn replaces the level.
    sv.loaded_map.reset();
    sv.level.reload_map.reset();
    // Makes running false even for code that looks only at the level.
    sv.level.active = false;
}

std::vector<std::string> sv_take_console_lines(Server& sv) {
    // Leaves the server's list empty, so each line is handed out once.
    return std::exchange(sv.console_lines, {});
}

// Moves command by command instead of copying raw text, so each keeps its own origin. The added
// line feed ends the command, or the next one would join onto it.
void sv_move_command_text(Server& sv, zcore::CommandBuffer& to) {
    while (auto c = zcore::cbuf_next_command(sv.command_buffer))
        zcore::cbuf_add_text(to, c->text + "\n", c->origin);
}

size_t sv_slot_count(const Server& sv) {
    return sv.clients.size();
}

size_t sv_active_slot_count(const Server& sv) {
    return static_cast<size_t>(
        std::count_if(sv.clients.begin(), sv.clients.end(), [](const Client& c) { return c.active; }));
}

// The range check comes first, so the slot queries built on this function accept any number and
// treat one past the end as inactive.
bool sv_slot_active(const Server& sv, uint64_t slot) {
    return slot < sv.clients.size() && sv.clients[slot].active;
}

std::optional<uint64_t> sv_first_free_slot(const Server& sv) {
    for (uint64_t slot = 0; slot < sv.clients.size(); ++slot)
        if (!sv.clients[slot].active) return slot;
    return std::nullopt;
}

bool sv_slot_spawned(const Server& sv, uint64_t slot) {
    return sv_slot_active(sv, slot) && sv.clients[slot].spawned;
}

bool sv_slot_local(const Server& sv, uint64_t slot) {
    return sv_slot_active(sv, slot) && sv.clients[slot].local;
}

bool sv_custom_game(const Server& sv) {
    return sv.custom_game;
}

int32_t sv_level_skill(const Server& sv) {
    return sv.skill;
}

// Shares ownership, so the caller may keep the hulls after the server drops the map.
std::shared_ptr<const zworld::HullModel> sv_world_hulls(const Server& sv) {
    if (!running(sv)) return nullptr;
    return sv.loaded_map->world.map;
}

uint8_t sv_loc_language(const Server& sv) {
    return sv.localisation.language;
}

void sv_loc_replace(Server& sv, LocTable table) {
    // Views obtained from loc_get on the previous table do not survive this.
    sv.localisation = std::move(table);
}

std::optional<SlotPlayer> sv_slot_player(const Server& sv, uint64_t slot) {
    if (!sv_slot_active(sv, slot)) return std::nullopt;
    const Client& c = sv.clients[slot];
    // Frags and health stay 0 when no map is loaded; name and color come from the client record
    // and need none.
    SlotPlayer p{c.name, c.color, 0, 0};
    if (sv.loaded_map) {
        p.frags = edict_int(store(sv), static_cast<uint32_t>(slot + 1), sv.level.fields.frags);
        p.health = edict_float(store(sv), static_cast<uint32_t>(slot + 1), sv.level.fields.health);
    }
    return p;
}

void sv_client_set_datagram_max(Server& sv, uint64_t slot, uint64_t max) {
    if (slot < sv.clients.size()) sv.clients[slot].datagram_max = max;
}

std::vector<std::vector<uint8_t>> sv_client_take_flushed(Server& sv, uint64_t slot) {
    if (slot >= sv.clients.size()) return {};
    // Hands the messages over and empties the slot's list, so a second call returns only what was
    // flushed since.
    return std::exchange(sv.clients[slot].flushed_messages, {});
}

bool sv_client_store_move(Server& sv, uint64_t slot, const ClientMove& move) {
    if (slot >= sv.clients.size() || !sv.clients[slot].active) return false;
    // Overwrites the stored move, so when several arrive before the server reads one, only the
    // last counts.
    sv.clients[slot].cmd = move;
    sv.clients[slot].new_move = true;
    return true;
}

void sv_client_set_free_camera(Server& sv, uint64_t slot, bool on, zcore::Vec3 origin) {
    if (slot >= sv.clients.size()) return;
    Client& c = sv.clients[slot];
    c.extra_view = on;
    // Switching off clears the origin, so no old camera position is left behind.
    c.extra_view_origin = on ? origin : zcore::Vec3{};
}

const LocTable& sv_localisation(const Server& sv) {
    return sv.localisation;
}

bool sv_paused(const Server& sv) {
    return sv.level.paused;
}

void sv_client_delta_ack(Server& sv, uint64_t slot, int32_t frame) {
    // Ignored for a slot without delta state.
    if (slot < sv.clients.size() && sv.clients[slot].delta) sv_delta_ack(*sv.clients[slot].delta, frame);
}

// The pointer is borrowed from the loaded map: fetch it again after a map change or
// sv_end_local_game.
const zvm::Vm* sv_loaded_vm(const Server& sv) {
    return sv.loaded_map ? sv.loaded_map->vm.get() : nullptr;
}

bool sv_level_restored(const Server& sv) {
    return sv.level.loadgame || sv.level.reload_spawn;
}

std::optional<int32_t> sv_point_contents(const Server& sv, zcore::Vec3 point) {
    if (!running(sv)) return std::nullopt;
    return zworld::world_point_contents(sv.loaded_map->world, point);
}

std::span<const DodgeRecord> sv_dodges(const Server& sv) {
    return sv.dodges;
}

int32_t sv_slot_ping_ms(const Server& sv, uint64_t slot) {
    // An inactive slot reports 0, so check sv_slot_active where a true 0 matters.
    return sv_slot_active(sv, slot) ? average_ping_ms(sv.clients[slot]) : 0;
}

std::optional<KeptMap> sv_kept_map_take(Server& sv, std::string_view world_model) {
    ServerLevel& level = sv.level;
    // A different world model gives none and leaves the kept map in place for a later call.
    if (!sv.loaded_map || !level.reload_map || level.world_model_name != world_model) return std::nullopt;
    KeptMap kept{std::move(*level.reload_map), level.reload_spawn};
    // Moving from an optional leaves it engaged, so without this reset the next call would hand
    // out an emptied map.
    level.reload_map.reset();
    // The entities the server spawned, override file included, so the client sees the same ones.
    if (level.external_entities) kept.map.entities = *level.external_entities;
    return kept;
}

} // namespace zserver
