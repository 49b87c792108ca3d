// ZorvaWorld entity lists, player states, nails and muzzle flashes.
#include "zclient/zw_emit.h"
#include "zclient/zw_parse_detail.h"

#include <algorithm>

namespace zclient::zwdetail {

using zcore::Error;
using zcore::Result;

namespace {

// The first two rows sit in the 16-bit word, above the nine bits of the entity number. The third
// row comes in an extra byte, present only with kMoreBits, and is merged into the low bits that
// the number occupied, so both groups can be tested in one value.
constexpr uint32_t kOrigin1 = 0x0200, kOrigin2 = 0x0400, kOrigin3 = 0x0800, kAngle2 = 0x1000;
constexpr uint32_t kFrame = 0x2000, kRemove = 0x4000, kMoreBits = 0x8000;
constexpr uint32_t kAngle1 = 0x01, kAngle3 = 0x02, kModel = 0x04, kColormap = 0x08, kSkin = 0x10,
                   kEffects = 0x20;

// Starts from a copy of `base` and overwrites just the fields whose bit is set. The reads follow
// wire order, with origin and angle parts interleaved, so moving one line would misread the rest
// of the packet.
ZwEntityState apply_delta(znet::MsgReader& r, const ZwEntityState& base, uint32_t word) {
    uint32_t bits = word & ~0x1FFu; // the low nine bits are the number; the extra byte takes their place
    if (bits & kMoreBits) bits |= static_cast<uint32_t>(znet::msg_read_byte(r)) & 0xFF;
    ZwEntityState e = base;
    e.number = word & 0x1FF;
    e.bits = bits;
    // A failed read gives a negative value, which would become a huge unsigned index without the
    // clamp.
    if (bits & kModel) e.model_index = static_cast<uint64_t>(std::max(znet::msg_read_byte(r), 0));
    if (bits & kFrame) e.frame = znet::msg_read_byte(r);
    if (bits & kColormap) e.colormap = znet::msg_read_byte(r);
    if (bits & kSkin) e.skin = znet::msg_read_byte(r);
    if (bits & kEffects) e.effects = znet::msg_read_byte(r);
    if (bits & kOrigin1) e.origin[0] = read_coord(r);
    if (bits & kAngle1) e.angles[0] = read_angle(r);
    if (bits & kOrigin2) e.origin[1] = read_coord(r);
    if (bits & kAngle2) e.angles[1] = read_angle(r);
    if (bits & kOrigin3) e.origin[2] = read_coord(r);
    if (bits & kAngle3) e.angles[2] = read_angle(r);
    return e;
}

} // namespace

// Merges two lists sorted by entity number: the base frame and the changes in the message. With
// base 3, 7, 9 and changes for 5 and 7, entity 3 is copied, 5 is built from its baseline, 7 is
// updated from the base, and 9 is copied when the terminator arrives.
Result<void> parse_packet_entities(ParseContext& c, bool delta) {
    ZwClientState& s = c.s;
    int32_t f;
    // Multi-view data numbers its frames with a separate counter. It is advanced through unsigned
    // arithmetic, so it wraps without signed overflow.
    if (s.mvd) {
        f = s.mvd_frame;
        s.mvd_frame = static_cast<int32_t>(static_cast<uint32_t>(s.mvd_frame) + 1);
    } else {
        f = s.parse_count;
    }
    bool valid = true;
    std::vector<ZwEntityState> base;
    if (delta) {
        // The byte is only the low eight bits of the base sequence. It picks a ring slot, and the
        // slot's stored sequence must end in the same byte: 300 is 0x12C, so it matches 0x2C.
        int32_t b = znet::msg_read_byte(c.r);
        const ZwFrame& slot = s.frames[static_cast<uint32_t>(b) % kZwFrameRing];
        // Live play ages the base against the next command to be sent, playback against the frame
        // being built. Unsigned subtraction keeps the distance right when the sequence wraps.
        uint32_t age =
            (s.demo_playback || s.mvd)
                ? static_cast<uint32_t>(f) - static_cast<uint32_t>(slot.sequence)
                : static_cast<uint32_t>(s.outgoing_sequence) - static_cast<uint32_t>(slot.sequence);
        uint32_t limit = (s.demo_playback || s.mvd) ? 64 : 63;
        valid = slot.valid == 1 && age < limit &&
                (static_cast<uint32_t>(slot.sequence) & 0xFF) == static_cast<uint32_t>(b);
        if (valid) base = slot.packet_entities;
    }
    std::vector<ZwEntityState> list;
    list.reserve(base.size() + 16);
    size_t bi = 0;
    size_t out_of_order = 0; // entries a plain merge would have appended: they still count to the limit
    for (;;) {
        // The list ends with a zero word, so running out of bytes before it is an error. The
        // reader is also moved to the end so that nothing more is taken from this packet.
        if (c.r.remaining() < 2) {
            c.r.bad_read = true;
            c.r.read_pos = c.r.data.size();
            return Error{"msg_badread in packetentities"};
        }
        uint32_t word = static_cast<uint32_t>(znet::msg_read_short(c.r)) & 0xFFFF;
        if (word == 0) {
            // Base entities after the last one named are unchanged and still belong to the frame.
            if (valid) {
                while (bi < base.size()) list.push_back(base[bi++]);
                if (list.size() > kZwMaxEntities) return Error{"CL_ParsePacketEntities: too many entities"};
                ZwFrame& out = s.frames[static_cast<uint32_t>(f) % kZwFrameRing];
                out.packet_entities = std::move(list);
                out.valid = 1;
                out.sequence = f;
                // zw_send_move names this sequence as the base for the next delta, and
                // zw_predict_move runs only while it is non-zero.
                s.valid_sequence = f;
            } else {
                ZwFrame& out = s.frames[static_cast<uint32_t>(f) % kZwFrameRing];
                // Marks the slot so that a later delta naming it is refused, and clearing
                // valid_sequence stops further delta requests.
                out.valid = 0;
                s.valid_sequence = 0;
            }
            c.carried_frame = true;
            return zcore::ok();
        }
        // The fields are still decoded and dropped, because the message has no length to skip by
        // and what follows it must stay aligned.
        if (!valid) {
            (void)apply_delta(c.r, ZwEntityState{}, word);
            continue;
        }
        uint64_t n = word & 0x1FF;
        if (!list.empty() && list.back().number >= n) {
            // Out of order or repeated: the merge cannot place it, so the list is not trusted and the
            // next moves ask for a full one.
            valid = false;
            (void)apply_delta(c.r, ZwEntityState{}, word);
            if (list.size() + ++out_of_order > kZwMaxEntities)
                return Error{"CL_ParsePacketEntities: too many entities"};
            continue;
        }
        while (bi < base.size() && base[bi].number < n) list.push_back(base[bi++]);
        // The base entry is used up either way. A removal simply leaves it out of the new list.
        if (bi < base.size() && base[bi].number == n) {
            if (!(word & kRemove)) list.push_back(apply_delta(c.r, base[bi], word));
            ++bi;
        } else if (word & kRemove) {
            // A full list never removes; a delta list may name an entity the base no longer has.
            if (!delta) valid = false;
        } else {
            // An entity absent from the base starts from the values stored by its spawnbaseline
            // message.
            list.push_back(apply_delta(c.r, s.baselines[n], word));
        }
        if (list.size() > kZwMaxEntities) return Error{"CL_ParsePacketEntities: too many entities"};
    }
}

// Reads one of two layouts. The live one gives a whole state, with defaults for most unflagged
// fields. The multi-view one is a change to the state kept in `s.player_states`, so unflagged
// fields keep their last value there.
Result<void> parse_player_info(ParseContext& c) {
    ZwClientState& s = c.s;
    znet::MsgReader& r = c.r;
    int32_t num = znet::msg_read_byte(r);
    if (num < 0 || num >= static_cast<int32_t>(kZwMaxClients)) return Error{"CL_ParsePlayerinfo: bad num"};
    const size_t slot = static_cast<size_t>(num);
    ZwFrame& frame = s.frames[static_cast<uint32_t>(s.parse_count) % kZwFrameRing];
    if (!s.mvd) {
        ZwPlayerState& p = frame.player_states[slot];
        int32_t flags = znet::msg_read_short(r);
        p.flags = flags;
        p.message_num = s.parse_count;
        p.valid = true;
        for (float& v : p.origin) v = read_coord(r);
        p.frame = znet::msg_read_byte(r);
        p.state_time = frame.sent_time;
        // The optional byte says how many milliseconds before the command's send time the state
        // was taken: 250 moves it back by 0.25 s.
        if (flags & 0x0001) p.state_time -= znet::msg_read_byte(r) * 0.001;
        if (flags & 0x0002) p.command = znet::zw_read_delta_usercmd(r, ZwUserCmd{});
        for (int i = 0; i < 3; ++i)
            p.velocity[i] = (flags & (0x0004 << i)) ? float(znet::msg_read_short(r)) : 0.0f;
        p.model_index =
            (flags & 0x0020) ? static_cast<uint64_t>(std::max(znet::msg_read_byte(r), 0)) : s.player_model;
        p.skin = (flags & 0x0040) ? znet::msg_read_byte(r) : 0;
        p.effects = (flags & 0x0080) ? znet::msg_read_byte(r) : 0;
        p.weapon_frame = (flags & 0x0100) ? znet::msg_read_byte(r) : 0;
        p.view_angles = p.command.angles;
        return zcore::ok();
    }
    int32_t flags = znet::msg_read_short(r);
    int32_t frame_no = znet::msg_read_byte(r);
    ZwPlayerState p = s.player_states[slot];
    // A player not seen before, with no model index yet, gets the standard player model. A valid
    // player keeps its index even when that is 0.
    uint64_t model = p.valid || p.model_index != 0 ? p.model_index : s.player_model;
    p.frame = frame_no;
    for (int i = 0; i < 3; ++i)
        if (flags & (0x0001 << i)) p.origin[i] = read_coord(r);
    for (int i = 0; i < 3; ++i)
        if (flags & (0x0008 << i)) p.view_angles[i] = read_angle16(r);
    if (flags & 0x0800) model = static_cast<uint64_t>(std::max(znet::msg_read_byte(r), 0));
    p.model_index = model;
    if (flags & 0x0080) p.skin = znet::msg_read_byte(r);
    if (flags & 0x0040) p.effects = znet::msg_read_byte(r);
    if (flags & 0x0400) p.weapon_frame = znet::msg_read_byte(r);
    // Keeps bits 0x0100 and 0x0200, moved up one place: 0x0180 doubles to 0x0300 and the mask
    // leaves 0x0200.
    p.flags = (flags * 2) & 0x600;
    p.message_num = s.parse_count;
    p.valid = true;
    s.player_states[slot] = p;
    frame.player_states[slot] = p;
    // Runs after both stores, so the choice is made with this player's new state in place.
    zw_choose_view_player(s, c.conv);
    c.carried_frame = true;
    return zcore::ok();
}

// Each nail is six bytes: three 12-bit coordinates, a 4-bit pitch and an 8-bit yaw. Coordinates
// count in steps of 2 from -4096, so bytes 0x34, 0x12 give x = 0x234 = 564, then 564 * 2 - 4096 =
// -2968, and the high 4 bits of 0x12 start y.
void parse_nails(ParseContext& c, bool numbered) {
    znet::MsgReader& r = c.r;
    int32_t count = znet::msg_read_byte(r);
    for (int32_t i = 0; i < count; ++i) {
        if (numbered) (void)znet::msg_read_byte(r);
        int32_t b[6];
        for (int32_t& v : b) {
            v = znet::msg_read_byte(r);
            if (v < 0) v = 255;
        }
        ZwProjectile p;
        p.origin[0] = float((((b[1] & 15) * 256) | b[0]) * 2 - 4096);
        p.origin[1] = float(((b[2] * 16) | (b[1] >> 4)) * 2 - 4096);
        p.origin[2] = float((((b[4] & 15) * 256) | b[3]) * 2 - 4096);
        // Integer division drops the fraction: pitch step 1 becomes 22, not 22.5.
        p.angles[0] = float((b[4] >> 4) * 360 / 16);
        p.angles[1] = float(b[5] * 360 / 256);
        // Nails beyond the limit are still read, so the next message starts at the right byte.
        if (c.s.projectiles.size() < kZwMaxProjectiles) c.s.projectiles.push_back(p);
        if (r.bad_read) return; // the loop ends with the message; the caller reports the bad read
    }
}

void parse_muzzle_flash(ParseContext& c) {
    int32_t e = znet::msg_read_short(c.r);
    if (e < 1 || e > 32) return;
    // Kept as a set: only membership matters, and a stream that never shows a frame must not grow it.
    auto slot = static_cast<uint64_t>(e - 1);
    auto& list = c.s.muzzle_flashes;
    if (std::find(list.begin(), list.end(), slot) == list.end()) list.push_back(slot);
}

} // namespace zclient::zwdetail
