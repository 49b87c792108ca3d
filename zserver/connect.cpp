/*
 * Takes a client slot from connection to drop. sv_new_client resets the slot and
 * sv_send_serverinfo settles the protocol extensions and starts the signon; sv_send_client_message
 * then moves finished bytes from `message` to `flushed_messages`. `signon_stage` links them: 1
 * means signon data waits in `message`, 2 that the level's signon buffers are being copied, 3 that
 * only the closing signon number is due, and 0 that nothing is pending.
 */
#include "zserver/connect.h"

#include "zserver/commands.h"
#include "zserver/messages.h"
#include "zserver/script_host.h"
#include "zserver/server.h"

#include <algorithm>
#include <bit>

namespace zserver {

// `ofs` is the global that holds the function's number, and 0 or less means there is nothing to
// run. Set globals such as `self` before calling. A failure is reported through Host_Error, and no
// further call runs while that error is pending.
void sv_run_global_function(Server& sv, uint64_t ofs) {
    if (!sv.loaded_map || sv.level.pending_error) return;
    zvm::Vm& vm = *sv.loaded_map->vm;
    auto fn = static_cast<int32_t>(zvm::vm_gint(vm, static_cast<uint32_t>(ofs)));
    if (fn <= 0) return;
    ServerVmHost host(sv, sv.loaded_map->world);
    auto r = zvm::PR_ExecuteProgram(vm, host, static_cast<uint32_t>(fn));
    if (!r) Host_Error(sv, r.error());
}

void sv_new_client(Server& sv, uint64_t slot, bool local) {
    if (slot >= sv.clients.size() || !sv.loaded_map) return;
    if (slot < sv.level.reload_slots.size()) sv.level.reload_slots[slot].reset();
    Client& c = sv.clients[slot];
    // Replaces the whole record, so queued messages, delta state and agreed extensions of an
    // earlier client are gone and negotiation starts afresh.
    c = Client{};
    c.name = "unconnected";
    c.active = true;
    c.local = local;
    // A loaded game brings its own spawn parameters, so SetNewParms doesn't run; otherwise that
    // function leaves its results in 16 globals in a row from `parm1`.
    if (sv.level.loadgame) {
        c.spawn_parms = sv.level.saved_spawn_parms;
    } else {
        sv_run_global_function(sv, sv.level.globals.SetNewParms);
        const zvm::Vm& vm = *sv.loaded_map->vm;
        for (uint32_t i = 0; i < 16; ++i)
            c.spawn_parms[i] =
                std::bit_cast<float>(zvm::vm_gint(vm, static_cast<uint32_t>(sv.level.globals.parm1 + i)));
    }
    sv_send_serverinfo(sv, slot);
}

// May need two calls for a remote client. The first only asks for its extensions and returns; once
// `pext_done` is set, the next call writes the server info.
void sv_send_serverinfo(Server& sv, uint64_t slot) {
    if (!sv.loaded_map || slot >= sv.clients.size()) return;
    Client& c = sv.clients[slot];
    uint32_t offered2 = 0;
    if (auto v = zcore::cvar_value(sv.cvars, "sv_protocol_pext2"))
        offered2 = sv_float_to_u32(*v) & kPxf2Offered;
    bool csprogs = zcore::fs_exists(sv.fs, "csprogs.dat");
    uint32_t offered_x = csprogs ? kPxfxCsprogs : 0;
    uint32_t agreed_x = 0, agreed2 = 0;
    if (!csprogs && offered2 == 0) {
        c.pext_done = false;
    } else if (c.local) {
        agreed_x = offered_x;
        agreed2 = offered2;
        c.pext_done = true;
    } else if (c.pext_done) {
        // Only what both sides know survives: an offer of binary 110 against a client's 011 leaves
        // 010.
        agreed_x = offered_x & c.pext_x;
        agreed2 = offered2 & c.pext2;
    } else {
        znet::msg_write_byte(c.message, svc_stufftext);
        znet::msg_write_string(c.message, "cmd pext\n");
        c.signon_stage = 1;
        c.spawned = false;
        return;
    }
    c.pext_x = agreed_x;
    // Without replacement deltas the other agreed bits of this set are dropped too.
    c.pext2 = (agreed2 & znet::PXF2_REPLACEMENT_DELTAS) ? agreed2 : 0;
    if (c.pext2 & znet::PXF2_REPLACEMENT_DELTAS) {
        // The client acknowledges an entity frame by the sequence of the datagram that carried it, and
        // its connection outlives the level: the new level's frames go on from the old numbering, or no
        // acknowledgement would ever match one again and every loss would wait 64 frames to be resent.
        const int32_t next = c.delta ? c.delta->next_sequence : 0;
        // This destroys the old delta state, so its sequence has to be read beforehand.
        c.delta = std::make_unique<ClientDelta>(sv_delta_new());
        c.delta->next_sequence = next;
    } else {
        c.delta.reset();
    }
    sv_write_serverinfo(sv, slot, c.pext2, c.message);
    c.signon_stage = 1;
    c.spawned = false;
}

// Returns true only when the message overflowed and was thrown away; a false return covers both a
// flush and an empty message.
bool sv_send_client_message(Server& sv, uint64_t slot) {
    if (slot >= sv.clients.size()) return false;
    Client& c = sv.clients[slot];
    if (!c.spawned) {
        if (c.signon_stage == 2) {
            auto& bufs = sv.level.signon;
            while (c.signon_next < bufs.size()) {
                // What an overflowed buffer holds is a cut-off tail: replaying it would garble the stream.
                if (bufs[c.signon_next].overflowed) {
                    ++c.signon_next;
                    continue;
                }
                const auto& b = bufs[c.signon_next].data;
                // Buffers are copied whole or not at all. With 900 of 1000 bytes used, one of 200
                // waits, and `signon_next` lets the next call go on from it.
                if (c.message.data.size() + b.size() > c.message.max_size) break;
                c.message.data.insert(c.message.data.end(), b.begin(), b.end());
                ++c.signon_next;
            }
            if (c.signon_next >= bufs.size()) c.signon_stage = 3;
        }
        // Room for the two bytes is checked first; without it the stage stays 3 and the next call
        // tries again. The min keeps the unsigned subtraction from wrapping.
        if (c.signon_stage == 3 &&
            c.message.max_size - std::min(c.message.max_size, c.message.data.size()) > 2) {
            znet::msg_write_byte(c.message, svc_signonnum);
            znet::msg_write_byte(c.message, 2);
            c.signon_stage = 1;
        }
    }
    if (c.message.overflowed) {
        c.message.clear();
        return true;
    }
    if (c.message.data.empty()) return false;
    c.flushed_messages.push_back(std::move(c.message.data));
    // A moved-from vector has no promised content, so it is emptied explicitly before reuse.
    c.message.data = {};
    if (c.signon_stage == 1) c.signon_stage = 0;
    return false;
}

// A slot that isn't active is left alone, so a second drop does nothing. `silent` skips both the
// disconnect message and the game's ClientDisconnect.
void sv_drop_client(Server& sv, uint64_t slot, bool silent) {
    if (slot >= sv.clients.size() || !sv.clients[slot].active) return;
    Client& c = sv.clients[slot];
    if (!silent) {
        znet::msg_write_byte(c.message, svc_disconnect);
        // The disconnect goes behind whatever was still waiting in `message`, and the record isn't
        // reset below, so the flushed bytes remain for delivery.
        c.flushed_messages.push_back(std::move(c.message.data));
        c.message.clear();
        if (c.spawned && sv.loaded_map) {
            zvm::Vm& vm = *sv.loaded_map->vm;
            auto self = static_cast<uint32_t>(sv.level.globals.self);
            uint32_t saved = zvm::vm_gint(vm, self);
            // Entity 0 is not a player, so slot 0 plays entity 1. The old `self` is put back
            // afterwards because a drop can happen while other code relies on it.
            zvm::vm_set_gint(vm, self, static_cast<uint32_t>(slot + 1));
            sv_run_global_function(sv, sv.level.globals.ClientDisconnect);
            // Looks the map up again instead of reusing `vm`, in case the game function's run left
            // no map loaded.
            if (sv.loaded_map) zvm::vm_set_gint(*sv.loaded_map->vm, self, saved);
        }
    }
    c.active = false;
    c.spawned = false;
    c.name.clear();
    c.old_frags = -999999;
}

// Hands over the waiting datagrams from the front of the ring and leaves it empty.
std::vector<std::vector<uint8_t>> sv_client_take_outgoing(Server& sv, uint64_t slot) {
    std::vector<std::vector<uint8_t>> out;
    if (slot >= sv.clients.size()) return out;
    DatagramRing& ring = sv.clients[slot].outgoing;
    out.reserve(ring.size());
    while (!ring.empty()) out.push_back(ring.take_front());
    return out;
}

// Sets no limit of its own; sv_read_client_message checks the queue's length before calling.
void client_queue_message(Server& sv, uint64_t slot, std::string_view bytes) {
    if (slot >= sv.clients.size()) return;
    sv.clients[slot].incoming.emplace_back(bytes);
}

} // namespace zserver
