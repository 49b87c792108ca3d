/*
 * Builds the unreliable datagrams a client gets each server frame and keeps them in its outgoing
 * queue until the host takes them. The world tree gives the leaves visible from the player's eyes,
 * entities touching them are picked, and their states are written either as differences from
 * baselines or through the client's delta state. Each queued datagram takes a sequence number, and
 * the delta frames must carry the number of the datagram they travel in, so whatever changes the
 * queue or its numbering is followed by a resequence. Writers, bitmap and lists are scratch
 * buffers shared by all clients, so one client must be finished before the next is begun.
 */
#include "zserver/entity_send.h"

#include "zserver/commands.h"
#include "zserver/messages.h"
#include "zserver/server.h"
#include "zvm/edict.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace zserver {

namespace {

using znet::MsgWriter;

// ORs one run-length-coded visibility row into the bitmap without expanding it first; the same rules as
// the format reader: an offset outside the lump is the all-visible row, a row ending early ends in zeros.
void or_vis_row(std::span<const uint8_t> lump, int32_t offset, size_t row_len, std::span<uint8_t> bitmap) {
    const size_t n = std::min(row_len, bitmap.size());
    if (offset < 0 || static_cast<uint64_t>(offset) >= lump.size()) {
        for (size_t i = 0; i < n; ++i) bitmap[i] = 0xFF;
        return;
    }
    size_t out = 0;
    size_t j = static_cast<size_t>(offset);
    while (out < n && j < lump.size()) {
        uint8_t b = lump[j];
        if (b != 0) {
            // ORed, as the bitmap collects the rows of several leaves.
            bitmap[out++] |= b;
            ++j;
            continue;
        }
        if (j + 1 >= lump.size()) break;
        // A zero byte is followed by the length of its run, and skipping it leaves bits of other
        // leaves alone. The bytes 5, 0, 3, 1 touch bitmap bytes 0 and 4 only.
        out += lump[j + 1];
        j += 2;
    }
}

bool model_name_present(const zvm::Vm& vm, uint32_t e, uint64_t model_field) {
    auto name = zvm::ed_get_string(vm, e, static_cast<uint32_t>(model_field));
    return name && !name->empty();
}

// Queues the writer's bytes unless it overflowed, leaving it empty with a recycled buffer.
void queue_writer(Server& sv, size_t slot, MsgWriter& w) {
    Client& c = sv.clients[slot];
    std::vector<uint8_t> next;
    if (!c.spare_buffers.empty()) {
        next = std::move(c.spare_buffers.back());
        c.spare_buffers.pop_back();
        next.clear();
    }
    // The full buffer moves into the queue and the writer goes on with a spare one, so steady
    // traffic needs few new allocations.
    std::vector<uint8_t> bytes = std::exchange(w.data, std::move(next));
    bool overflowed = w.overflowed;
    w.overflowed = false;
    if (overflowed) {
        // An overflowed datagram is dropped whole and takes no sequence number; build_delta makes
        // up for that by resequencing.
        sv_client_recycle(c, std::move(bytes));
        return;
    }
    sv_queue_datagram(sv.clients, slot, std::move(bytes));
}

// The level's messages go in as a whole or not at all, and without setting the overflow mark. The
// sum must stay below the limit: with 900 of 1000 bytes used, 99 more fit and 100 do not.
void append_level_datagram(const Server& sv, MsgWriter& w) {
    const MsgWriter& level = sv.level.datagram;
    if (level.overflowed || level.data.empty()) return;
    if (w.data.size() + level.data.size() < w.max_size) znet::msg_write_bytes(w, level.data);
}

// An overflow in the part spoils the whole datagram, so queue_writer drops it instead of sending
// half a message.
void append_part(MsgWriter& w, MsgWriter& part) {
    if (part.overflowed) {
        w.overflowed = true;
        w.data.clear();
    } else if (!part.data.empty()) {
        znet::msg_write_bytes(w, part.data);
    }
    part.clear();
}

float server_time(const Server& sv) {
    return static_cast<float>(sv.loaded_map->vm->vm_time);
}

// Player data comes first and the level's messages last, so when space is short the entities and
// then the level messages are what is left out.
void build_classic(Server& sv, size_t slot) {
    Client& c = sv.clients[slot];
    MsgWriter& w = sv.scratch.datagram;
    w.clear();
    w.max_size = static_cast<size_t>(c.datagram_max);
    if (w.max_size != 0) {
        znet::msg_write_byte(w, svc_time);
        znet::msg_write_float(w, server_time(sv));
    }
    const auto player = static_cast<uint32_t>(slot + 1);
    sv_write_client_data(sv, player, w);
    sv_visible_entities(sv, slot, sv.scratch.visible);
    sv_write_classic_entities(sv, sv.scratch.visible, w);
    append_level_datagram(sv, w);
    queue_writer(sv, slot, w);
}

// The delta state is moved out of the client for the length of this function and put back at the
// end, so every path has to reach the last line. One server frame may fill several datagrams,
// since sv_delta_write_entities stops at the room given and is called again until nothing is
// pending.
void build_delta(Server& sv, size_t slot) {
    Client& c = sv.clients[slot];
    std::unique_ptr<ClientDelta> delta = std::move(c.delta);
    // The datagrams of others (the host's own, or those of a former classic form) took sequences too.
    sv_delta_resequence(*delta, static_cast<int32_t>(c.next_datagram_sequence));
    MsgWriter& w = sv.scratch.datagram;
    MsgWriter& part = sv.scratch.part;
    w.clear();
    part.clear();
    w.max_size = static_cast<size_t>(c.datagram_max);
    const auto player = static_cast<uint32_t>(slot + 1);

    // With prediction info the view messages and the full stats replace the classic client data;
    // without it stats are written only if the level defines some of its own.
    if (c.pext2 & znet::PXF2_PREDICTION_INFO) {
        sv_write_view_messages(sv, player, w);
        // The stats go to `part` first, so an overflow there is passed on by append_part. They are
        // recorded under the current sequence before any entity frame is written.
        sv_collect_client_stats(sv, player, true, sv.scratch.stats);
        sv_delta_stats(*delta, part, sv.scratch.stats);
        append_part(w, part);
    } else {
        sv_write_client_data(sv, player, w);
        if (!sv.level.client_stats.empty()) {
            sv_collect_client_stats(sv, player, false, sv.scratch.stats);
            sv_delta_stats(*delta, part, sv.scratch.stats);
            append_part(w, part);
        }
    }

    std::vector<uint32_t>& visible = sv.scratch.visible;
    sv_visible_entities(sv, slot, visible);
    // The comparison and the writer both walk lists in ascending entity order, while
    // sv_visible_entities puts the player first.
    std::sort(visible.begin(), visible.end());
    std::vector<DeltaEntity>& states = sv.scratch.states;
    states.clear();
    for (uint32_t e : visible) {
        DeltaEntity d;
        if (sv_delta_entity_state(sv, e, e == player, c.pext2, d)) states.push_back(d);
    }
    sv_delta_grow_entities(*delta, states, sv.loaded_map->vm->edicts.slot_count());

    // A frame is known by the sequence of the datagram it goes out in.
    auto datagram_sequence = [&c] { return static_cast<int32_t>(c.next_datagram_sequence); };
    const float time = server_time(sv);
    for (;;) {
        size_t room = w.max_size > w.data.size() ? w.max_size - w.data.size() : 0;
        // Too little room for a useful frame: send what is there and go on in a fresh datagram.
        if (room < kDeltaMinRoom && !w.data.empty()) {
            queue_writer(sv, slot, w);
            // The datagram just queued may hold stats but no entity frame. Taking its sequence
            // here keeps the stats on record so that they are sent again later.
            sv_delta_skip_frame(*delta);
            room = w.max_size;
        }
        // Queueing may have dropped a datagram, so the sequence is matched again right before the
        // frame is written under it.
        sv_delta_resequence(*delta, datagram_sequence());
        sv_delta_write_entities(*delta, part, room, time, sv.level.protocol_flags, c.pext2,
                                static_cast<uint16_t>(c.entity_send_value), sv.level.edict_leafs);
        // The writer has already moved on, so its frame is one back; the unsigned subtraction is
        // defined at the wrap too.
        const int32_t written = static_cast<int32_t>(static_cast<uint32_t>(delta->next_sequence) - 1u);
        const bool progressed =
            !delta->frames[static_cast<uint32_t>(written) & (kDeltaFrames - 1)].entities.empty();
        append_part(w, part);
        // A local client's frame is acknowledged at once, so nothing in it waits to be counted
        // lost.
        if (c.local) sv_delta_ack(*delta, written);
        if (!sv_delta_pending(*delta)) break;
        // An entity record larger than a whole datagram can never be sent; stop rather than loop.
        if (!progressed) break;
        // Entities are left over: this datagram goes out and the next pass starts with an empty
        // one.
        queue_writer(sv, slot, w);
    }
    append_level_datagram(sv, w);
    queue_writer(sv, slot, w);
    // A datagram that overflowed was not queued, and a full ring dropped its oldest: from there on frames
    // went out under other sequences than they were written with, and the delta state must know.
    sv_delta_resequence(*delta, static_cast<int32_t>(c.next_datagram_sequence));
    c.delta = std::move(delta);
}

} // namespace

// Adds the rows of all leaves near the point, not just the one holding it, so that entities do not
// vanish when the eye is close to a leaf border. The loop follows one side and recursion takes the
// other; `depth` counts the recursions and bounds them if the tree is malformed.
void sv_add_to_fat_pvs(const VisData& vis, zcore::Vec3 point, int32_t node, std::span<uint8_t> bitmap,
                       uint32_t depth) {
    if (depth > kFatPvsMaxDepth || !vis.hulls) return;
    const zworld::HullModel& m = *vis.hulls;
    while (node >= 0) {
        // Node and plane numbers come from the map, so each is checked before it is used as an
        // index.
        if (static_cast<size_t>(node) >= m.node_children.size()) return;
        size_t pi = static_cast<size_t>(node) < m.hull0_nodes.size()
                        ? m.hull0_nodes[static_cast<size_t>(node)].plane
                        : SIZE_MAX;
        if (pi >= m.planes.size()) return;
        const zworld::Plane& p = m.planes[pi];
        // The signed distance to the plane. At 9 only the front child is followed, at 5 both are.
        float d = p.normal.x * point.x + p.normal.y * point.y + p.normal.z * point.z - p.dist;
        const auto& ch = m.node_children[static_cast<size_t>(node)];
        if (d > 8.0f) {
            node = ch[0];
        } else if (d < -8.0f) {
            node = ch[1];
        } else {
            sv_add_to_fat_pvs(vis, point, ch[0], bitmap, depth + 1);
            node = ch[1];
        }
    }
    // Negative children are leaves: -1 is leaf 0 and -3 is leaf 2. The arithmetic is 64 bits wide
    // so that the lowest int cannot overflow.
    size_t leaf = static_cast<size_t>(-1 - static_cast<int64_t>(node));
    // Contents -2 is solid, which sees nothing and adds no row.
    if (leaf >= m.leaf_contents.size() || m.leaf_contents[leaf] == -2) return;
    // One bit for each leaf, rounded up to whole bytes: 10 leaves need 2.
    const size_t row_len = (static_cast<size_t>(vis.visleafs) + 7) / 8;
    // Leaf 0 has no row of its own; offset -1 selects the all-visible case of or_vis_row.
    if (leaf == 0) {
        or_vis_row({}, -1, row_len, bitmap);
        return;
    }
    // A leaf without an offset is treated the same way, so missing data shows too much rather than
    // too little.
    int32_t offset = leaf < vis.leaf_offsets.size() ? vis.leaf_offsets[leaf] : -1;
    or_vis_row(vis.bytes, offset, row_len, bitmap);
}

void sv_visible_entities(Server& sv, size_t slot, std::vector<uint32_t>& out) {
    out.clear();
    if (!sv.loaded_map) return;
    const zvm::Vm& vm = *sv.loaded_map->vm;
    const zpool::EdictStore& s = vm.edicts;
    const EntityFieldOffsets& f = sv.level.fields;
    const Client& c = sv.clients[slot];
    const auto p = static_cast<uint32_t>(slot + 1);
    const VisData& vis = sv.level.vis;

    std::vector<uint8_t>& bitmap = sv.scratch.fat_pvs;
    bitmap.assign((static_cast<size_t>(vis.visleafs) + 7) / 8, 0);
    // Without a tree the bitmap stays zero, and besides the player only entities touching many
    // leaves are sent.
    if (vis.hulls && !vis.hulls->node_children.empty()) {
        zcore::Vec3 o = edict_vec3(s, p, f.origin);
        zcore::Vec3 v = edict_vec3(s, p, f.view_ofs);
        // Seen from the eyes, origin plus view offset; a second view point adds its leaves to the
        // same bitmap.
        sv_add_to_fat_pvs(vis, {o.x + v.x, o.y + v.y, o.z + v.z}, 0, bitmap, 0);
        if (c.extra_view) sv_add_to_fat_pvs(vis, c.extra_view_origin, 0, bitmap, 0);
    }
    // The player is listed first and without any test, so the classic writer, which stops when
    // space runs out, reaches it before the others.
    out.push_back(p);
    const auto& leafs = sv.level.edict_leafs;
    for (uint32_t e = 1; e < s.slot_count(); ++e) {
        if (e == p || !s.in_use(e)) continue;
        float model = edict_float(s, e, f.modelindex);
        if (model == 0.0f || !model_name_present(vm, e, f.model)) continue;
        // Protocol 15 gets no high byte for the model number, so a model from 256 on cannot be
        // named.
        if (sv.level.protocol == 15 && edict_int(s, e, f.modelindex) >= 256) continue;
        if (e >= leafs.size() || leafs[e].leafs.empty()) continue;
        const auto& list = leafs[e].leafs;
        // An entity touching 32 leaves or more is sent without looking at the bitmap.
        bool take = list.size() >= 32;
        for (size_t i = 0; !take && i < list.size(); ++i) {
            uint32_t n = list[i];
            // Leaf 10 is bit 2 of byte 1. Numbers beyond the bitmap count as not visible.
            take = n / 8 < bitmap.size() && (bitmap[n / 8] & (1u << (n & 7)));
        }
        if (take) out.push_back(e);
    }
}

// Fills `out` with an entity's current state and returns false for one that need not be sent: no
// effects, not the client's own, and an alpha byte of 1. The alpha byte is noted in the entity's
// record even then.
bool sv_delta_entity_state(Server& sv, uint32_t e, bool own, uint32_t pext2, DeltaEntity& out) {
    const zpool::EdictStore& s = sv.loaded_map->vm->edicts;
    const EntityFieldOffsets& f = sv.level.fields;
    uint8_t alpha = f.alpha.present ? alpha_byte(edict_float(s, e, f.alpha.offset)) : 0;
    sv_edict_leafs_entry(sv, e).alpha_sent = alpha;
    uint32_t effects = static_cast<uint32_t>(edict_int(s, e, f.effects)) & sv.level.effects_mask;
    if (effects == 0 && !own && alpha == 1) return false;

    static const znet::EntityState kNeutral = znet::entity_state_neutral();
    znet::EntityState& st = out.state;
    st = kNeutral;
    out.number = e;
    int32_t movetype = edict_int(s, e, f.movetype);
    // Only the client's own entity carries velocity and the exact movetype. Velocity is in eighths
    // of a unit, so 320 is sent as 2560, and the clamp keeps it within 16 bits.
    if (own && (pext2 & znet::PXF2_PREDICTION_INFO)) {
        zcore::Vec3 v = edict_vec3(s, e, f.velocity);
        for (int i = 0; i < 3; ++i)
            st.velocity[static_cast<size_t>(i)] =
                static_cast<int16_t>(std::clamp(zcore::float_to_int(v[i] * 8.0f), -32768, 32767));
        st.movetype = static_cast<uint8_t>(std::clamp(movetype, 0, 255));
        if (edict_int(s, e, f.flags) & 0x200) st.eflags |= 0x80;
    }
    if (movetype == 4) st.eflags |= 0x01;
    zcore::Vec3 o = edict_vec3(s, e, f.origin);
    zcore::Vec3 a = edict_vec3(s, e, f.angles);
    st.origin = {o.x, o.y, o.z};
    st.angles = {a.x, a.y, a.z};
    st.modelindex = sv_float_to_u32(edict_float(s, e, f.modelindex));
    st.frame = sv_float_to_u32(edict_float(s, e, f.frame));
    st.skin = sv_float_to_u32(edict_float(s, e, f.skin));
    st.effects = effects;
    // A field the program does not define gives 0, and the range is held to 0 to 2047.
    auto effect_num = [&](const OptionalField& field) -> uint16_t {
        if (!field.present) return 0;
        return static_cast<uint16_t>(std::clamp(edict_int(s, e, field.offset), 0, 2047));
    };
    st.trail_effect = effect_num(f.traileffectnum);
    st.emit_effect = effect_num(f.emiteffectnum);
    st.colormap = static_cast<uint8_t>(std::clamp(edict_int(s, e, f.colormap), 0, 255));
    st.alpha = alpha;
    if (f.scale.present) {
        float sc = edict_float(s, e, f.scale.offset);
        // Sent in sixteenths: 1.5 becomes 24. A field left at 0 keeps the neutral scale.
        if (sc != 0.0f) st.scale = static_cast<uint8_t>(zcore::float_to_int(sc * 16.0f));
    }
    return true;
}

// Each update is the difference from the entity's baseline, not from the previous frame, so a lost
// datagram needs no repair: the next one holds the same differences again.
void sv_write_classic_entities(Server& sv, const std::vector<uint32_t>& visible, MsgWriter& w) {
    const zpool::EdictStore& s = sv.loaded_map->vm->edicts;
    const EntityFieldOffsets& f = sv.level.fields;
    const bool classic = sv.level.protocol == 15;
    const uint32_t mask = sv.level.effects_mask;
    const double time = sv.loaded_map->vm->vm_time;
    for (uint32_t e : visible) {
        // The first test guards the unsigned subtraction, which would wrap if the writer were past
        // its limit. Entities after this point are left out for this frame.
        if (w.data.size() > w.max_size || w.max_size - w.data.size() < kClassicEntityRoom) break;
        EdictLeafs& rec = sv_edict_leafs_entry(sv, e);
        const EntityBaseline& b = rec.baseline;
        ClassicUpdate u;
        u.entity = e;
        u.origin = edict_vec3(s, e, f.origin);
        u.angles = edict_vec3(s, e, f.angles);
        u.modelindex = edict_int(s, e, f.modelindex);
        u.frame = edict_int(s, e, f.frame);
        u.colormap = edict_int(s, e, f.colormap);
        u.skin = edict_int(s, e, f.skin);
        uint32_t raw_effects = static_cast<uint32_t>(edict_int(s, e, f.effects));
        u.effects = raw_effects & mask;
        u.alpha = f.alpha.present ? alpha_byte(edict_float(s, e, f.alpha.offset)) : 0;
        rec.alpha_sent = u.alpha;
        if (u.effects == 0 && u.alpha == 1) continue;
        u.scale = 16;
        if (f.scale.present) {
            float sc = edict_float(s, e, f.scale.offset);
            if (sc != 0.0f) u.scale = static_cast<uint8_t>(zcore::float_to_int(sc * 16.0f));
        }

        uint32_t bits = 0;
        const uint32_t origin_bits[3] = {U_ORIGIN1, U_ORIGIN2, U_ORIGIN3};
        const uint32_t angle_bits[3] = {U_ANGLE1, U_ANGLE2, U_ANGLE3};
        for (int i = 0; i < 3; ++i) {
            // Origins within 0.1 of the baseline count as unmoved, while angles are compared
            // exactly.
            if (std::fabs(u.origin[i] - b.origin[i]) > 0.1f) bits |= origin_bits[i];
            if (u.angles[i] != b.angles[i]) bits |= angle_bits[i];
        }
        if (edict_int(s, e, f.movetype) == 4) bits |= U_STEP;
        if (u.colormap != b.colormap) bits |= U_COLORMAP;
        if (u.skin != b.skin) bits |= U_SKIN;
        if (u.frame != b.frame) bits |= U_FRAME;
        if (u.modelindex != b.modelindex) bits |= U_MODEL;
        // Only the bits the mask lets through are compared, so an effect that is never sent cannot
        // trigger an update.
        if ((raw_effects ^ static_cast<uint32_t>(b.effects)) & mask) bits |= U_EFFECTS;
        if (!classic) {
            if (u.alpha != b.alpha) bits |= U_ALPHA;
            if (u.scale != b.scale) bits |= U_SCALE;
            // The high byte is sent only along with the low one: frame 300 is 0x12C and needs both
            // bits, while frame 200 needs the first alone.
            if ((u.frame & 0xFF00) && (bits & U_FRAME)) bits |= U_FRAME2;
            if ((u.modelindex & 0xFF00) && (bits & U_MODEL)) bits |= U_MODEL2;
            if (rec.send_interval) {
                bits |= U_LERPFINISH;
                // The time until the entity's next think, in 1/255 of a second: 0.2 seconds gives
                // 51.
                double lerp = (static_cast<double>(edict_float(s, e, f.nextthink)) - time) * 255.0;
                u.lerp_finish =
                    static_cast<uint8_t>(zcore::float_to_int(static_cast<float>(std::round(lerp))));
            }
        }
        u.bits = bits;
        sv_write_classic_update(w, u, sv.level.protocol_flags);
    }
}

// The presence of a delta state decides the form. Without a map or for an unknown slot nothing is
// queued.
void sv_build_frame_datagram(Server& sv, size_t slot) {
    if (!sv.loaded_map || slot >= sv.clients.size()) return;
    if (sv.clients[slot].delta)
        build_delta(sv, slot);
    else
        build_classic(sv, slot);
}

void sv_queue_datagram(std::vector<Client>& clients, size_t slot, std::vector<uint8_t> bytes) {
    if (slot >= clients.size()) return;
    Client& c = clients[slot];
    // The oldest never goes out, so every datagram after it goes out one sequence earlier.
    if (c.outgoing.size() == kMaxOutgoing) {
        // Together with the increment below, a full queue leaves the next sequence as it was. The
        // front's buffer is saved for reuse before the new datagram takes its place.
        --c.next_datagram_sequence;
        sv_client_recycle(c, std::move(c.outgoing.front()));
    }
    c.outgoing.push_back(std::move(bytes));
    ++c.next_datagram_sequence;
}

// Hands over the oldest datagram; nothing comes back for an empty queue or a bad slot. The
// sequence is left alone, since it counts datagrams built, not taken.
std::optional<std::vector<uint8_t>> sv_client_take_datagram(Server& sv, size_t slot) {
    if (slot >= sv.clients.size() || sv.clients[slot].outgoing.empty()) return std::nullopt;
    return sv.clients[slot].outgoing.take_front();
}

void sv_client_datagram_sequence(Server& sv, size_t slot, uint32_t next) {
    if (slot >= sv.clients.size()) return;
    Client& c = sv.clients[slot];
    // `next` is the number the first waiting datagram will get, so a newly built one comes after
    // all of those: with next 100 and 3 waiting it is 103.
    c.next_datagram_sequence = next + static_cast<uint32_t>(c.outgoing.size());
    if (c.delta) sv_delta_resequence(*c.delta, static_cast<int32_t>(c.next_datagram_sequence));
}

// Copies the frame's reliable messages into the `message` buffer of every active client, then
// empties the source so that they are not repeated in the next frame. After an overflow the
// contents are incomplete and none of them are passed on.
void sv_broadcast_reliable_datagram(Server& sv) {
    MsgWriter& r = sv.level.reliable_datagram;
    if (r.overflowed) {
        sv_print(sv, "reliable datagram overflowed; its messages of this frame are dropped\n");
        r.clear();
        return;
    }
    for (Client& c : sv.clients)
        if (c.active && !r.data.empty()) znet::msg_write_bytes(c.message, r.data);
    r.clear();
}

// Keeps at most kMaxOutgoing spares and lets the rest be freed. The old bytes stay in the buffer;
// queue_writer clears it when it takes one.
void sv_client_recycle(Client& client, std::vector<uint8_t> bytes) {
    if (client.spare_buffers.size() < kMaxOutgoing) client.spare_buffers.push_back(std::move(bytes));
}

// For buffers that come back by slot number, such as those from sv_client_take_datagram; one for a
// slot out of range is simply freed.
void sv_client_recycle(Server& sv, size_t slot, std::vector<uint8_t> bytes) {
    if (slot < sv.clients.size()) sv_client_recycle(sv.clients[slot], std::move(bytes));
}

} // namespace zserver
