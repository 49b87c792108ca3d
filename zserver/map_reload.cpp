/*
 * Spawns the running map again under the same players and undoes the attempt when it fails.
 * sv_map_reload first collects a ReloadPlayerState per slot, then takes the level, map, console
 * and command state out of the Server record, clears the clients' queues and hands the snapshot to
 * sv_spawn_server. The parts set aside are the rollback: an error moves them back, a success lets
 * most of them go. map_reload_poll and sv_cmd_map_reload both end in that call, and they share
 * sv.map_watch, which holds the watch's mode, the last file state seen and the due times.
 */
#include "zserver/map_reload.h"

#include "zserver/commands.h"
#include "zserver/server.h"
#include "zserver/spawn.h"
#include "zvm/edict.h"
#include "zvm/progs.h"

#include <fmt/format.h>

#include <array>
#include <bit>

namespace zserver {

namespace {

// Matched whole against the field names of the loaded program, so a name the program does not
// define has no effect.
constexpr std::array<std::string_view, 18> kKeptFloats = {"rad_time",
                                                          "super_time",
                                                          "invisible_time",
                                                          "invincible_time",
                                                          "radsuit_finished",
                                                          "invisible_finished",
                                                          "invincible_finished",
                                                          "super_damage_finished",
                                                          "items",
                                                          "items2",
                                                          "moditems",
                                                          "items_zbj",
                                                          "weaponismoditems",
                                                          "weapon",
                                                          "currentammo",
                                                          "health",
                                                          "armortype",
                                                          "armorvalue"};

// The two prefixes take in whole families of fields, "ammo_shells" for one. "worldtype" counts
// only when the program also defines "items_zbj".
bool kept_float(std::string_view name, bool has_zbj) {
    if (name.starts_with("ammo_") || (name.size() >= 8 && name.starts_with("ckeyskin"))) return true;
    for (std::string_view k : kKeptFloats)
        if (k == name) return true;
    return has_zbj && name == "worldtype";
}

// A copy of a slot for the rollback: everything but the delta state is a plain value.
Client client_copy(const Client& c) {
    // Filled member by member, so a member added to Client has to be copied here too, or a failed
    // reload gives the slot back with that member at its default.
    Client out;
    out.name = c.name;
    out.message = c.message;
    out.flushed_messages = c.flushed_messages;
    for (size_t i = 0; i < c.outgoing.size(); ++i) out.outgoing.push_back(c.outgoing[i]);
    out.incoming = c.incoming;
    out.extra_view = c.extra_view;
    out.extra_view_origin = c.extra_view_origin;
    out.spawn_parms = c.spawn_parms;
    out.datagram_max = c.datagram_max;
    out.signon_next = c.signon_next;
    out.ping_times = c.ping_times;
    out.ping_count = c.ping_count;
    // The delta state is cloned, so what happens to the live client's state during the spawn does
    // not reach the copy.
    if (c.delta) out.delta = std::make_unique<ClientDelta>(*c.delta);
    out.color = c.color;
    out.old_frags = c.old_frags;
    out.cmd = c.cmd;
    out.pext_x = c.pext_x;
    out.pext2 = c.pext2;
    out.entity_send_value = c.entity_send_value;
    out.next_datagram_sequence = c.next_datagram_sequence;
    out.active = c.active;
    out.spawned = c.spawned;
    out.local = c.local;
    out.new_move = c.new_move;
    out.pext_done = c.pext_done;
    out.signon_stage = c.signon_stage;
    return out;
}

// A level with a pending error counts as not running: it is neither reloaded nor polled while the
// error waits.
bool level_running(const Server& sv) {
    return sv.loaded_map && sv.level.active && !sv.level.pending_error;
}

} // namespace

std::optional<ReloadPlayerState> sv_reload_player_state(const Server& sv, uint64_t slot) {
    // A state still waiting in level.reload_slots is returned before the live entity is looked at,
    // so a slot that has not spawned can still yield one, and a second reload passes it on.
    if (slot < sv.level.reload_slots.size() && sv.level.reload_slots[slot])
        return sv.level.reload_slots[slot];
    if (!sv.loaded_map || slot >= sv.clients.size()) return std::nullopt;
    const Client& c = sv.clients[slot];
    const zvm::Vm& vm = *sv.loaded_map->vm;
    const EntityFieldOffsets& f = sv.level.fields;
    // Edict 0 is the world, so slot 0 plays edict 1.
    auto e = static_cast<uint32_t>(slot + 1);
    // Written as a negated comparison, so a NaN health is refused along with zero and negative
    // values.
    if (!c.active || !c.spawned || !(edict_float(vm.edicts, e, f.health) > 0)) return std::nullopt;
    ReloadPlayerState st;
    bool has_zbj = zvm::progs_find_field(vm.progs, "items_zbj") != nullptr;
    for (const zvm::ProgsDef& d : vm.progs.field_defs) {
        std::string_view name = zvm::progs_string_bytes(vm.progs, d.name);
        // The top bit of the type is a flag beside it: 0x8002 and 2 both mean a float here, and 1
        // is a string.
        uint16_t type = d.type & 0x7FFF;
        if (type == 2 && kept_float(name, has_zbj)) {
            st.float_fields.emplace_back(std::string(name), edict_float(vm.edicts, e, d.offset));
        } else if (type == 1 &&
                   (name == "weaponmodel" || (name.size() >= 8 && name.starts_with("ckeyname")))) {
            // Copied as text, because the old vm is destroyed at the end of a successful reload
            // while this state lives on.
            auto text = zvm::ed_get_string(vm, e, d.offset);
            if (text) st.string_fields.emplace_back(std::string(name), std::string(*text));
        }
    }
    st.movetype = edict_int(vm.edicts, e, f.movetype);
    st.fly_or_noclip = (st.movetype == 5 || st.movetype == 8) ? 1 : 0;
    st.origin = edict_vec3(vm.edicts, e, f.origin);
    float fixangle = edict_float(vm.edicts, e, f.fixangle);
    // A nonzero fixangle means the program has a turn waiting for the client in `angles`; v_angle
    // would still give the view before that turn.
    st.view_angles = fixangle == 0 ? edict_vec3(vm.edicts, e, f.v_angle) : edict_vec3(vm.edicts, e, f.angles);
    // Only bits 0x40 and 0x80 are kept: flags of 0x248 give 0x40.
    st.kept_flags = edict_int(vm.edicts, e, f.flags) & 0xC0;
    st.time = static_cast<float>(vm.vm_time);
    return st;
}

// The snapshot and serverflags must be read before loaded_map is moved away, since both come from
// its vm. On failure each part set aside returns, so players go on in the old level.
void sv_map_reload(Server& sv) {
    if (!level_running(sv)) {
        sv_print(sv, "map_reload: no active map\n");
        return;
    }
    // A copy, because sv.level is replaced before the name is used for the spawn.
    std::string map_name = sv.level.map_name;
    ReloadSnapshot snapshot;
    // Slots without a living, spawned player get an empty entry, so an index in the snapshot is
    // still the slot number.
    for (uint64_t slot = 0; slot < sv.clients.size(); ++slot)
        snapshot.push_back(sv_reload_player_state(sv, slot));
    float serverflags =
        zvm::vm_gfloat(*sv.loaded_map->vm, static_cast<uint32_t>(sv.level.globals.serverflags));

    std::optional<LoadedMap> old_map = std::move(sv.loaded_map);
    // A moved-from optional still counts as holding a value; without the reset, loaded_map would
    // test as present.
    sv.loaded_map.reset();
    ServerLevel old_level = std::move(sv.level);
    sv.level = sv_level_new();
    std::vector<Client> old_clients;
    // Copied rather than moved, because the live slots go on into the new level and the copies
    // serve only the rollback.
    for (const Client& c : sv.clients) old_clients.push_back(client_copy(c));
    // The spawn needs the variables in place, so they are copied; the copy undoes any it changes
    // if it fails.
    zcore::CvarRegistry old_cvars = sv.cvars;
    zcore::CommandBuffer old_buffer = std::move(sv.command_buffer);
    sv.command_buffer = zcore::CommandBuffer{};
    bool old_wait = sv.wait_flag;
    sv.wait_flag = false;
    std::vector<std::string> old_lines = std::move(sv.console_lines);
    sv.console_lines.clear();
    auto old_queued = std::move(sv.queued_client_commands);
    sv.queued_client_commands.clear();
    auto old_portals = std::move(sv.active_portals);
    sv.active_portals.clear();
    auto old_moved = std::move(sv.portal_moved_this_frame);
    sv.portal_moved_this_frame.clear();
    bool old_changelevel = sv.changelevel_issued;
    float old_serverflags = sv.saved_serverflags;

    // The new level starts from the flags as the running program last had them, not from those
    // saved earlier.
    sv.saved_serverflags = serverflags;
    // Messages and moves queued on the old level must not reach the new one, where entity and
    // precache numbers can differ.
    for (Client& c : sv.clients) {
        c.message.clear();
        c.flushed_messages.clear();
        c.outgoing.clear();
        c.incoming.clear();
        c.extra_view = false;
        c.cmd = ClientMove{};
        c.new_move = false;
    }

    zcore::Result<void> r = sv_spawn_server(sv, map_name, std::move(snapshot));
    // A spawn can fail in two ways: by its result, or by returning normally with an error left
    // pending in the new level.
    std::optional<std::string> failure;
    if (!r)
        failure = r.error();
    else if (sv.level.pending_error)
        failure = zvm::vm_error_fmt(*sv.level.pending_error);
    if (failure) {
        sv.loaded_map = std::move(old_map);
        sv.level = std::move(old_level);
        sv.clients = std::move(old_clients);
        sv.cvars = std::move(old_cvars);
        sv.command_buffer = std::move(old_buffer);
        sv.wait_flag = old_wait;
        sv.queued_client_commands = std::move(old_queued);
        sv.active_portals = std::move(old_portals);
        sv.portal_moved_this_frame = std::move(old_moved);
        sv.changelevel_issued = old_changelevel;
        sv.saved_serverflags = old_serverflags;
        // Restored before the failure is printed, or the assignment would wipe out that line. The
        // lines of the failed spawn are dropped here.
        sv.console_lines = std::move(old_lines);
        sv_print(sv, fmt::format("map_reload: couldn't reload {}: {}\n", map_name, *failure));
        return;
    }
    // The older lines go back first and the spawn's follow, so the console shows them in the order
    // they arose.
    std::vector<std::string> spawn_lines = std::move(sv.console_lines);
    sv.console_lines = std::move(old_lines);
    for (std::string& line : spawn_lines) sv_print(sv, line);
    ++sv.spawn_count;
    sv_print(sv, fmt::format("map_reload: reloaded {}\n", map_name));
}

void map_reload_poll(Server& sv, double time) {
    if (!level_running(sv)) return;
    MapWatch& w = sv.map_watch;
    if (w.mode == MapWatch::Mode::off || time < w.next_poll) return;
    w.next_poll = time + kMapPollInterval;
    MapFileState cur = sv_map_file_state(sv, sv.level.map_name);
    // An empty `stored` counts as a change too. Each further change restarts the wait: one seen at
    // 10.0 is due at 10.5, but if the files differ again at 10.25, the reload moves to 10.75.
    if (!w.stored || !(*w.stored == cur)) {
        w.stored = cur;
        w.mode = MapWatch::Mode::change_pending;
        w.fire_at = time + kMapSettleTime;
        return;
    }
    if (w.mode == MapWatch::Mode::change_pending && time >= w.fire_at) {
        // With the mode back at watching and `stored` equal to the current state, a failed reload
        // is not repeated at each poll but waits for the next change.
        w.mode = MapWatch::Mode::watching;
        sv_map_reload(sv);
    }
}

void sv_cmd_map_reload(Server& sv, const zcore::CmdArgs& args) {
    const std::vector<std::string>& argv = args.argv;
    // A client's request is ignored without a reply; the command is for the host's own console.
    if (sv.command_source.from_client) return;
    if (argv.size() == 1) {
        if (sv.map_watch.mode != MapWatch::Mode::off) map_reload_refresh(sv, sv.level.map_name);
        sv_map_reload(sv);
    } else if (argv.size() == 2 && argv[1] == "watch") {
        sv.map_watch.mode = MapWatch::Mode::watching;
        sv.map_watch.stored.reset();
        // Zero makes the next poll due at once, whatever time an earlier watch had left here.
        sv.map_watch.next_poll = 0;
        map_reload_refresh(sv, sv.level.map_name);
        sv_print(sv, "map_reload: watching the current map for changes\n");
    } else if (argv.size() == 2 && argv[1] == "off") {
        sv.map_watch.stored.reset();
        sv.map_watch.mode = MapWatch::Mode::off;
        sv_print(sv, "map_reload: stopped watching map files\n");
    } else {
        sv_print(sv, "usage: map_reload [watch|off]\n");
    }
}

} // namespace zserver
