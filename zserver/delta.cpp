/*
 * Keeps a client's stats and entities up to date over datagrams that may be lost, by remembering
 * what each numbered frame carried rather than the bytes themselves. When a frame counts as lost,
 * its bits are merged back into the pending sets, and the next write sends the current values of
 * those fields. In a server frame the stats are written first, then the new entity states are
 * compared with the last ones, then the entity frame is written. The stats writer uses
 * next_sequence without advancing it; the entity writer or sv_delta_skip_frame completes that
 * record and moves on.
 */
#include "zserver/delta.h"

#include "zserver/client_data.h"
#include "zserver/messages.h"

#include <cmath>

namespace zserver {

namespace {

using znet::MsgWriter;

// The cast to unsigned makes the mask work for negative sequences too: 70 lands in record 6 and -1
// in record 63.
DeltaFrame& frame_of(ClientDelta& d, int64_t sequence) {
    return d.frames[static_cast<size_t>(static_cast<uint64_t>(sequence) & (kDeltaFrames - 1))];
}

// The next sequence, wrapping in 32 bits instead of overflowing a signed counter.
int32_t bump(int32_t s) {
    return static_cast<int32_t>(static_cast<uint32_t>(s) + 1u);
}

// Must run before record `s` is overwritten. If the frame 64 earlier is still waiting there,
// nobody acknowledged it and its contents would be forgotten: writing 70 first gives back what 6
// carried. The subtraction is done in 64 bits because `s` may be near the lowest 32-bit value.
void count_lost_if_stale(ClientDelta& d, int32_t s) {
    int64_t stale = int64_t{s} - static_cast<int64_t>(kDeltaFrames);
    if (frame_of(d, s).sequence == stale) sv_delta_frame_lost(d, stale);
}

} // namespace

// The initial ENTFLAG_REMOVE on entity 0 makes the first sv_delta_grow_entities start from an
// empty list, so every state counts as new.
ClientDelta sv_delta_new() {
    return ClientDelta{};
}

void sv_delta_stats(ClientDelta& d, MsgWriter& w, const ClientStats& stats) {
    const int32_t s = d.next_sequence;
    // Done here as well as in the entity writer, because the stat bits of the record are replaced
    // below. It also unmarks the old frame, so the writer's own check does not take the fresh bits
    // for lost ones.
    count_lost_if_stale(d, s);
    std::bitset<256> sent, strings_sent;
    for (size_t i = 0; i < 256; ++i) {
        int32_t e = stats.ints[i];
        float x = 0.0f;
        // The integer value wins; the float is looked at only when the integer is 0, and `e` then
        // holds its whole part.
        if (e == 0) {
            x = stats.floats[i];
            e = zcore::float_to_int(x);
        }
        // The negated comparison treats NaN as changed, which a plain != would do as well but a
        // test on equality would miss.
        if (e != d.last_ints[i] || !(x == d.last_floats[i])) {
            d.last_ints[i] = e;
            d.last_floats[i] = x;
            d.changed.set(i);
        }
        std::string_view text = stats.strings[i] ? std::string_view(*stats.strings[i]) : std::string_view{};
        if (text != d.last_strings[i]) {
            d.last_strings[i].assign(text);
            d.strings_changed.set(i);
        }
        // The bit may come from the comparison above, a lost frame or a full resend request; in
        // each case the value sent is the current one.
        if (d.changed.test(i)) {
            d.changed.reset(i);
            sent.set(i);
            // The float message is used only for values an integer cannot hold: 2.5 goes as a
            // float, 3.0 as the byte 3. For integer stats `x` is 0, which rules this form out.
            if (x != 0.0f && x != static_cast<float>(e)) {
                znet::msg_write_byte(w, svc_updatefloatstat);
                znet::msg_write_byte(w, static_cast<uint8_t>(i));
                znet::msg_write_float(w, x);
            } else if (static_cast<uint32_t>(e) > 255) {
                // The unsigned comparison sends negative values here as well, since -1 becomes a
                // very large number and would not survive the byte form.
                znet::msg_write_byte(w, svc_updatestat);
                znet::msg_write_byte(w, static_cast<uint8_t>(i));
                znet::msg_write_long(w, static_cast<uint32_t>(e));
            } else {
                znet::msg_write_byte(w, svc_updatestatbyte);
                znet::msg_write_byte(w, static_cast<uint8_t>(i));
                znet::msg_write_byte(w, static_cast<uint8_t>(e));
            }
        }
        if (d.strings_changed.test(i)) {
            d.strings_changed.reset(i);
            strings_sent.set(i);
            znet::msg_write_byte(w, svc_updatestringstat);
            znet::msg_write_byte(w, static_cast<uint8_t>(i));
            znet::msg_write_string(w, d.last_strings[i]);
        }
    }
    // The entity writer of the same server frame gives this record its sequence.
    DeltaFrame& f = frame_of(d, s);
    f.stats = sent;
    f.strings = strings_sent;
}

// Both lists must be sorted by ascending entity number, as they are merged in one pass. With old
// {1, 3} and new {1, 4}, entity 1 is compared, 3 is marked removed and 4 new.
void sv_delta_grow_entities(ClientDelta& d, std::vector<DeltaEntity>& states, uint32_t edict_count) {
    auto& flags = d.entity_flags;
    if (flags.size() < edict_count) flags.resize(static_cast<size_t>(edict_count) + 64, 0);
    // The mark on entity 0 asks for a fresh start: with the old list emptied, every current state
    // takes the new-entity branch. The mark stays set so that the writer sends it.
    if (flags[0] & ENTFLAG_REMOVE) {
        flags[0] = ENTFLAG_REMOVE;
        d.previous.clear();
    }
    auto grow_to = [&](uint32_t n) {
        if (n >= flags.size()) flags.resize(static_cast<size_t>(n) + 64, 0);
    };
    size_t i = 0, j = 0;
    const auto& old = d.previous;
    while (i < old.size() || j < states.size()) {
        if (j == states.size() || (i < old.size() && old[i].number < states[j].number)) {
            grow_to(old[i].number);
            // Assigned, not ORed: field bits still pending for a vanished entity have no state
            // left to be read from.
            flags[old[i].number] = ENTFLAG_REMOVE;
            ++i;
        } else if (i == old.size() || states[j].number < old[i].number) {
            grow_to(states[j].number);
            flags[states[j].number] = ENTFLAG_NEW;
            ++j;
        } else {
            uint32_t n = states[j].number;
            grow_to(n);
            uint32_t& fl = flags[n];
            // The entity exists, so a pending removal is out of date, for example one that came
            // back with a lost frame. It is turned into a full resend.
            if (fl & ENTFLAG_REMOVE) fl = (fl & ~ENTFLAG_REMOVE) | ENTFLAG_RESEND;
            // Added to the bits already there, so changes that did not fit into an earlier frame
            // are kept.
            fl |= znet::entity_delta_bits(old[i].state, states[j].state);
            ++i;
            ++j;
        }
    }
    d.previous.swap(states);
    // Low entity numbers may have new work, so the next write scans from the start again.
    d.scan_start = 0;
}

// ENTFLAG_RESEND alone does not count: it only says how the next change is to be sent. Numbers
// before scan_start were handled by the last write.
bool sv_delta_pending(const ClientDelta& d) {
    for (size_t k = d.scan_start; k < d.entity_flags.size(); ++k)
        if (d.entity_flags[k] & ~ENTFLAG_RESEND) return true;
    return false;
}

// Writes from scan_start until `room` is used up and leaves the rest flagged for another call.
// `room` is compared with the writer's whole size, so the writer should hold nothing else on
// entry. The sequence is taken first and stored in the record last.
void sv_delta_write_entities(ClientDelta& d, MsgWriter& w, size_t room, float time,
                             znet::ProtocolFlags pflags, uint32_t pext2, uint16_t value16,
                             const std::vector<EdictLeafs>& baselines) {
    const int32_t s = d.next_sequence;
    d.next_sequence = bump(s);
    count_lost_if_stale(d, s);
    DeltaFrame& frame = frame_of(d, s);
    frame.entities.clear();

    const size_t saved_max = w.max_size;
    // The writer's own limit is lifted so that an entity that does not fit is written whole and
    // then cut off again, instead of setting the overflow mark.
    w.max_size = SIZE_MAX;
    znet::msg_write_byte(w, svcpxf_updateentities);
    if (pext2 & znet::PXF2_PREDICTION_INFO) znet::msg_write_short(w, value16);
    znet::msg_write_float(w, time);

    auto& flags = d.entity_flags;
    size_t prev_index = 0; // the current states are sorted: walk them alongside the scan
    size_t k = d.scan_start;
    bool stopped = false;
    for (; k < flags.size(); ++k) {
        uint32_t fl = flags[k];
        if ((fl & ~ENTFLAG_RESEND) == 0) continue;
        const size_t mark = w.data.size();
        flags[k] = 0;
        uint32_t sent = 0;
        auto number = static_cast<uint32_t>(k);
        if (fl & ENTFLAG_REMOVE) {
            znet::msg_write_entity_number(w, number, true);
            sent = ENTFLAG_REMOVE;
        } else {
            while (prev_index < d.previous.size() && d.previous[prev_index].number < number) ++prev_index;
            if (prev_index < d.previous.size() && d.previous[prev_index].number == number) {
                const znet::EntityState& cur = d.previous[prev_index].state;
                uint32_t bits;
                if (fl & ENTFLAG_RESEND) {
                    // A resend is built against the baseline instead of the client's last state,
                    // and carries ENTFLAG_NEW, so it does not depend on earlier updates having
                    // arrived.
                    bits = znet::entity_delta_bits(entity_state_from_record(baselines, number), cur) |
                           ENTFLAG_NEW;
                    sent = fl & ~(ENTFLAG_RESEND | ENTFLAG_NEW | ENTFLAG_REMOVE);
                } else if (fl & ENTFLAG_NEW) {
                    // Leaves a mark behind so that the entity's next change goes out in full
                    // against the baseline too.
                    flags[k] = ENTFLAG_RESEND;
                    bits = znet::entity_delta_bits(entity_state_from_record(baselines, number), cur) |
                           ENTFLAG_NEW;
                    sent = ENTFLAG_NEW;
                } else {
                    bits = fl;
                    sent = fl;
                }
                znet::msg_write_entity_number(w, number, false);
                znet::sv_write_entity_delta(bits, cur, w, pflags, pext2);
            }
        }
        // The 2 bytes are kept for the closing zero. With a room of 100, an entity ending at byte
        // 98 stays and one ending at 99 is undone, its flags restored for the next frame.
        if (w.data.size() + 2 > room) {
            w.data.resize(mark);
            flags[k] = fl;
            stopped = true;
            break;
        }
        frame.entities.push_back({number, sent});
    }
    znet::msg_write_short(w, 0);
    w.max_size = saved_max;
    // When everything was scanned this points past the end, so sv_delta_pending finds nothing
    // more.
    d.scan_start = stopped ? k : flags.size();
    frame.sequence = s;
}

// Frames between the last acknowledgement and this one count as lost: after 10, an acknowledgement
// of 13 gives back 11 and 12.
void sv_delta_ack(ClientDelta& d, int32_t n) {
    // -1 asks for everything again: the entity list restarts and all stats that differ from zero
    // or empty are marked.
    if (n == -1) {
        d.entity_flags[0] |= ENTFLAG_REMOVE;
        for (size_t i = 0; i < 256; ++i) {
            if (d.last_ints[i] != 0 || d.last_floats[i] != 0.0f) d.changed.set(i);
            if (!d.last_strings[i].empty()) d.strings_changed.set(i);
        }
    }
    if (n < d.last_ack) return;
    const int64_t seq = n;
    const int64_t last = d.last_ack;
    int64_t start;
    // A first acknowledgement or a large jump looks back 64 frames at most. The ring holds no
    // more, and the bound keeps a huge number from a client from causing a long loop.
    if (d.last_ack == kSequenceUnused || seq - last - 1 > 63)
        start = seq - static_cast<int64_t>(kDeltaFrames);
    else
        start = last + 1;
    for (int64_t s = start; s < seq; ++s) sv_delta_frame_lost(d, s);
    d.last_ack = n;
    DeltaFrame& f = frame_of(d, seq);
    // Unmarked so that neither a later acknowledgement nor the reuse of the record counts it as
    // lost.
    if (f.sequence == n) f.sequence = -1;
}

// Acts only if the record still holds this sequence, then unmarks it, so frames already settled or
// overwritten are not given back.
void sv_delta_frame_lost(ClientDelta& d, int64_t s) {
    DeltaFrame& f = frame_of(d, s);
    if (f.sequence != s) return;
    f.sequence = -1;
    d.changed |= f.stats;
    d.strings_changed |= f.strings;
    f.stats.reset();
    f.strings.reset();
    for (const DeltaSent& e : f.entities)
        if (e.bits != 0 && e.entity < d.entity_flags.size()) d.entity_flags[e.entity] |= e.bits;
}

void sv_delta_skip_frame(ClientDelta& d) {
    const int32_t s = d.next_sequence;
    d.next_sequence = bump(s);
    count_lost_if_stale(d, s);
    DeltaFrame& frame = frame_of(d, s);
    frame.entities.clear();
    frame.sequence = s;
}

void sv_delta_resequence(ClientDelta& d, int32_t next) {
    // The distance is taken modulo 2^32, so a step across the wrap, from INT32_MAX to INT32_MIN,
    // is a gap of 1.
    const auto gap =
        static_cast<int32_t>(static_cast<uint32_t>(next) - static_cast<uint32_t>(d.next_sequence));
    if (gap == 0) return;
    if (gap > 0) {
        // Only the ring's 64 records can hold a frame that a skipped sequence overwrites.
        int32_t s = d.next_sequence;
        for (int32_t k = 0; k < gap && k < static_cast<int32_t>(kDeltaFrames); ++k, s = bump(s)) {
            count_lost_if_stale(d, s);
            DeltaFrame& frame = frame_of(d, s);
            frame.entities.clear();
            frame.stats.reset();
            frame.strings.reset();
            frame.sequence = -1;
        }
    } else {
        // Goes through the 64 sequences before the current one, which are all the ring can still
        // hold.
        auto s = static_cast<int32_t>(static_cast<uint32_t>(d.next_sequence) -
                                      static_cast<uint32_t>(kDeltaFrames));
        for (size_t k = 0; k < kDeltaFrames; ++k, s = bump(s)) sv_delta_frame_lost(d, s);
    }
    d.next_sequence = next;
}

znet::EntityState entity_state_from_record(const std::vector<EdictLeafs>& records, uint32_t n) {
    znet::EntityState s = znet::entity_state_neutral();
    if (n >= records.size()) return s;
    const EntityBaseline& b = records[n].baseline;
    s.origin = {b.origin.x, b.origin.y, b.origin.z};
    s.angles = {b.angles.x, b.angles.y, b.angles.z};
    s.modelindex = static_cast<uint32_t>(b.modelindex);
    s.frame = static_cast<uint32_t>(b.frame);
    s.colormap = static_cast<uint8_t>(b.colormap);
    s.skin = static_cast<uint32_t>(b.skin);
    s.effects = static_cast<uint32_t>(b.effects);
    s.alpha = b.alpha;
    // Scale is in sixteenths, so an unset 0 becomes 16, the normal size.
    s.scale = b.scale == 0 ? 16 : b.scale;
    return s;
}

} // namespace zserver
