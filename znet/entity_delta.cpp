/*
 * Turns the difference between two entity states into wire bytes and applies such bytes to a
 * receiver's state. The changed-field bits come first, the writer then adds width and continuation
 * bits and emits the fields, and the reader decodes them in the same order. No state is kept here
 * between calls: both ends agree only through the bits word, the field order and the flag
 * arguments, so a layout change on one side needs its twin on the other. The reader also steps
 * over fields the writer has no code for.
 */
#include "znet/entity_delta.h"

#include "zcore/le_bytes.h"

namespace znet {

namespace {

inline bool differs(float a, float b) {
    return !(a == b);
} // NaN differs from everything

// Reads that give all ones when the bytes are missing.
inline uint32_t rd_u8(MsgReader& r) {
    return static_cast<uint32_t>(msg_read_byte(r)) & 0xFFu;
}
inline uint32_t rd_u16(MsgReader& r) {
    return static_cast<uint32_t>(msg_read_short(r)) & 0xFFFFu;
}
inline uint32_t rd_u32(MsgReader& r) {
    return static_cast<uint32_t>(msg_read_long(r));
}
// Steps over payload that EntityState has no place for, so that the next field is read from its
// own first byte.
inline void skip(MsgReader& r, size_t n) {
    (void)detail::msg_take(r, n);
}

// Velocity {4, 0, -4} with movetype 0 gives 0x30: x and y share one flag, so the zero y still
// travels with x.
uint8_t prediction_byte(const EntityState& s) {
    bool xy = s.velocity[0] != 0 || s.velocity[1] != 0;
    bool z = s.velocity[2] != 0;
    uint8_t p = 0;
    if (s.movetype != 0) p |= PRED_MOVETYPE;
    if (xy) p |= PRED_VELOCITY_XY;
    if (z) p |= PRED_VELOCITY_Z;
    if (p == 0) p = PRED_MOVETYPE; // carries movetype 0
    return p;
}

} // namespace

EntityState entity_state_neutral() {
    EntityState s;
    s.scale = 16;
    s.colormod = {32, 32, 32};
    return s;
}

// Bits marking width or a further bits byte are left out; sv_write_entity_delta adds them from the
// values.
uint32_t entity_delta_bits(const EntityState& o, const EntityState& n) {
    uint32_t bits = 0;
    bool new_moving = n.velocity[0] != 0 || n.velocity[1] != 0 || n.velocity[2] != 0;
    bool old_moving = o.velocity[0] != 0 || o.velocity[1] != 0 || o.velocity[2] != 0;
    // A moving entity sends prediction info every time, even at unchanged velocity, because the
    // reader zeroes velocity when the block is absent. An entity that has just stopped needs no
    // block for the same reason.
    if (o.movetype != n.movetype || new_moving) {
        bits |= DELTA_PREDINFO;
        if (old_moving || new_moving) bits |= DELTA_ORIGIN_XY | DELTA_ORIGIN_Z;
    }
    // x and y share a bit, so a change in either sends both; angles 0 and 2 are paired the same
    // way.
    if (differs(o.origin[0], n.origin[0]) || differs(o.origin[1], n.origin[1])) bits |= DELTA_ORIGIN_XY;
    if (differs(o.origin[2], n.origin[2])) bits |= DELTA_ORIGIN_Z;
    if (differs(o.angles[0], n.angles[0]) || differs(o.angles[2], n.angles[2])) bits |= DELTA_ANGLES_XZ;
    if (differs(o.angles[1], n.angles[1])) bits |= DELTA_ANGLE_Y;
    if (o.modelindex != n.modelindex) bits |= DELTA_MODEL;
    if (o.frame != n.frame) bits |= DELTA_FRAME;
    if (o.skin != n.skin) bits |= DELTA_SKIN;
    if (o.colormap != n.colormap) bits |= DELTA_COLORMAP;
    if (o.effects != n.effects) bits |= DELTA_EFFECTS;
    if (o.eflags != n.eflags) bits |= DELTA_EFLAGS;
    if (o.scale != n.scale) bits |= DELTA_SCALE;
    if (o.alpha != n.alpha) bits |= DELTA_ALPHA;
    if (o.colormod != n.colormod) bits |= DELTA_COLORMOD;
    if (o.trail_effect != n.trail_effect || o.emit_effect != n.emit_effect) bits |= DELTA_TRAIL;
    return bits;
}

// Widths must be settled before the continuation bits, and those before the first byte is written,
// since each step can set bits the next one tests. The caller's word is passed by value and stays
// as it was.
void sv_write_entity_delta(uint32_t bits, const EntityState& s, MsgWriter& w, ProtocolFlags pflags,
                           Pxf2Flags pxf2) {
    uint8_t pred = (bits & DELTA_PREDINFO) ? prediction_byte(s) : 0;
    // One flag widens frame, model and skin together: frame 300 makes model 5 go out as a short
    // too.
    if (((bits & DELTA_MODEL) && s.modelindex >= 256) || ((bits & DELTA_FRAME) && s.frame > 255) ||
        ((bits & DELTA_SKIN) && s.skin >= 256))
        bits |= DELTA_16BIT;
    // The two effects bits encode the width: 200 keeps DELTA_EFFECTS for a byte, 300 swaps it for
    // DELTA_EFFECTS2 and a short, 0x12345 sets both for a long.
    if (bits & DELTA_EFFECTS) {
        if (s.effects >= 0x10000)
            bits |= DELTA_EFFECTS2;
        else if (s.effects >= 256)
            bits = (bits & ~DELTA_EFFECTS) | DELTA_EFFECTS2;
    }
    // Highest first, because each continuation bit lies in the byte that the next test looks at.
    // DELTA_COLORMOD alone grows from 0x1000000 to 0x1800000, 0x1808000 and 0x1808080, so four
    // bytes go out, 0x80 0x80 0x80 0x01.
    if (bits >= 0x1000000) bits |= DELTA_MORE3;
    if (bits & 0xFF0000) bits |= DELTA_MORE2;
    if (bits & 0xFF00) bits |= DELTA_MORE1;

    uint8_t head[4];
    zcore::le_put_u32(head, bits);
    size_t head_len = (bits & DELTA_MORE3) ? 4 : (bits & DELTA_MORE2) ? 3 : (bits & DELTA_MORE1) ? 2 : 1;
    // Each bits byte is its own item under the overflow rule.
    for (size_t i = 0; i < head_len; ++i) msg_write_byte(w, head[i]);

    bool wide = bits & DELTA_16BIT;
    if (bits & DELTA_FRAME) {
        if (wide)
            msg_write_short(w, static_cast<uint16_t>(s.frame));
        else
            msg_write_byte(w, static_cast<uint8_t>(s.frame));
    }
    if (bits & DELTA_ORIGIN_XY) {
        msg_write_coord(w, s.origin[0], pflags);
        msg_write_coord(w, s.origin[1], pflags);
    }
    if (bits & DELTA_ORIGIN_Z) msg_write_coord(w, s.origin[2], pflags);
    // Angles take the 16-bit form when a prediction block is present and the extension is off. The
    // reader derives this from the same bits, so both ends must use the same pxf2.
    bool short_angles = (bits & DELTA_PREDINFO) && !(pxf2 & PXF2_PREDICTION_INFO);
    auto angle = [&](float a) {
        if (short_angles)
            msg_write_angle16(w, a, pflags);
        else
            msg_write_angle(w, a, pflags);
    };
    if (bits & DELTA_ANGLES_XZ) {
        angle(s.angles[0]);
        angle(s.angles[2]);
    }
    if (bits & DELTA_ANGLE_Y) angle(s.angles[1]);
    if ((bits & DELTA_EFFECTS) && (bits & DELTA_EFFECTS2))
        msg_write_long(w, s.effects);
    else if (bits & DELTA_EFFECTS2)
        msg_write_short(w, static_cast<uint16_t>(s.effects));
    else if (bits & DELTA_EFFECTS)
        msg_write_byte(w, static_cast<uint8_t>(s.effects));
    if (bits & DELTA_PREDINFO) {
        msg_write_byte(w, pred);
        if (pred & PRED_MOVETYPE) msg_write_byte(w, s.movetype);
        if (pred & PRED_VELOCITY_XY) {
            // The cast keeps the two's complement bits: -4 travels as 0xFFFC and the reader's
            // int16_t cast restores it.
            msg_write_short(w, static_cast<uint16_t>(s.velocity[0]));
            msg_write_short(w, static_cast<uint16_t>(s.velocity[1]));
        }
        if (pred & PRED_VELOCITY_Z) msg_write_short(w, static_cast<uint16_t>(s.velocity[2]));
    }
    auto wide_or_byte = [&](uint32_t v) {
        if (wide)
            msg_write_short(w, static_cast<uint16_t>(v));
        else
            msg_write_byte(w, static_cast<uint8_t>(v));
    };
    if (bits & DELTA_MODEL) wide_or_byte(s.modelindex);
    if (bits & DELTA_SKIN) wide_or_byte(s.skin);
    if (bits & DELTA_COLORMAP) msg_write_byte(w, s.colormap);
    if (bits & DELTA_EFLAGS) msg_write_byte(w, s.eflags);
    // Undoes the plus-one of the stored form; 0 wraps to 255 on the wire and the reader's addition
    // wraps it back to 0.
    if (bits & DELTA_ALPHA) msg_write_byte(w, static_cast<uint8_t>(s.alpha - 1));
    if (bits & DELTA_SCALE) msg_write_byte(w, s.scale);
    // Bit 15 of the first word announces a second one: trail 5 with emit 6 is 0x8005 then 0x0006,
    // trail 5 alone is just 0x0005.
    if (bits & DELTA_TRAIL) {
        if (s.emit_effect != 0) {
            msg_write_short(w, static_cast<uint16_t>((s.trail_effect & 0x3FFF) | 0x8000));
            msg_write_short(w, static_cast<uint16_t>(s.emit_effect & 0x3FFF));
        } else {
            msg_write_short(w, static_cast<uint16_t>(s.trail_effect & 0x3FFF));
        }
    }
    if (bits & DELTA_COLORMOD)
        for (uint8_t c : s.colormod) msg_write_byte(w, c);
}

// Fields without a bit keep the value already in `out`, except velocity, which is cleared when no
// prediction block comes. Changes made before a refusal stay in `out`.
EntityDeltaRead msg_read_entity_delta(MsgReader& r, EntityState& out, const EntityState& baseline,
                                      ProtocolFlags pflags, Pxf2Flags pxf2) {
    // On an exhausted reader each byte reads as 0xFF, so the word becomes 0xFFFFFFFF and the delta
    // ends in a refusal.
    uint32_t bits = rd_u8(r);
    if (bits & DELTA_MORE1) bits |= rd_u8(r) << 8;
    if (bits & DELTA_MORE2) bits |= rd_u8(r) << 16;
    if (bits & DELTA_MORE3) bits |= rd_u8(r) << 24;

    // Has to come before the fields, which then overwrite the baseline's values.
    if (bits & DELTA_RESET) out = baseline;
    bool wide = bits & DELTA_16BIT;
    if (bits & DELTA_FRAME) out.frame = wide ? rd_u16(r) : rd_u8(r);
    if (bits & DELTA_ORIGIN_XY) {
        out.origin[0] = msg_read_coord(r, pflags);
        out.origin[1] = msg_read_coord(r, pflags);
    }
    if (bits & DELTA_ORIGIN_Z) out.origin[2] = msg_read_coord(r, pflags);
    bool short_angles = (bits & DELTA_PREDINFO) && !(pxf2 & PXF2_PREDICTION_INFO);
    auto angle = [&] { return short_angles ? msg_read_angle16(r, pflags) : msg_read_angle(r, pflags); };
    if (bits & DELTA_ANGLES_XZ) {
        out.angles[0] = angle();
        out.angles[2] = angle();
    }
    if (bits & DELTA_ANGLE_Y) out.angles[1] = angle();
    if ((bits & DELTA_EFFECTS) && (bits & DELTA_EFFECTS2))
        out.effects = rd_u32(r);
    else if (bits & DELTA_EFFECTS2)
        out.effects = rd_u16(r);
    else if (bits & DELTA_EFFECTS)
        out.effects = rd_u8(r);
    if (bits & DELTA_PREDINFO) {
        uint32_t p = rd_u8(r);
        if (p & PRED_FORWARD) skip(r, 2);
        if (p & PRED_SIDE) skip(r, 2);
        if (p & PRED_UP) skip(r, 2);
        if (p & PRED_MOVETYPE) out.movetype = static_cast<uint8_t>(rd_u8(r));
        if (p & PRED_VELOCITY_XY) {
            out.velocity[0] = static_cast<int16_t>(msg_read_short(r));
            out.velocity[1] = static_cast<int16_t>(msg_read_short(r));
        } else {
            // Writers omit zero components, so an absent one means zero and not unchanged.
            out.velocity[0] = out.velocity[1] = 0;
        }
        out.velocity[2] = (p & PRED_VELOCITY_Z) ? static_cast<int16_t>(msg_read_short(r)) : int16_t{0};
        if (p & PRED_MSEC) skip(r, 1);
        // With the extension the extra part is two bytes for each angle whose bit is set; without
        // it, one byte whose top bit announces another.
        if (p & PRED_EXTRA) {
            if (pxf2 & PXF2_PREDICTION_INFO) {
                if (bits & DELTA_ANGLES_XZ) skip(r, 4);
                if (bits & DELTA_ANGLE_Y) skip(r, 2);
            } else if (rd_u8(r) & 0x80) {
                skip(r, 1);
            }
        }
    } else {
        out.velocity = {0, 0, 0};
    }
    if (bits & DELTA_MODEL) out.modelindex = wide ? rd_u16(r) : rd_u8(r);
    if (bits & DELTA_SKIN) out.skin = wide ? rd_u16(r) : rd_u8(r);
    if (bits & DELTA_COLORMAP) out.colormap = static_cast<uint8_t>(rd_u8(r));
    if (bits & DELTA_SOLID) {
        if (rd_u16(r) == 0x8000) skip(r, 24);
    }
    if (bits & DELTA_EFLAGS) out.eflags = static_cast<uint8_t>(rd_u8(r));
    if (bits & DELTA_ALPHA) out.alpha = static_cast<uint8_t>(rd_u8(r) + 1);
    if (bits & DELTA_SCALE) out.scale = static_cast<uint8_t>(rd_u8(r));
    // The top bit brings a count byte and 14 bytes per entry, so a count of 2 skips 28. A set bit
    // among the low six is refused at once, with the rest of the delta left unread.
    if (bits & DELTA_BONES) {
        uint32_t b = rd_u8(r);
        if (b & 0x80) skip(r, size_t{rd_u8(r)} * 7 * 2);
        if (b & 0x40) skip(r, 3);
        if (b & 0x3F) return {false, bits};
    }
    if (bits & DELTA_DRAWFLAGS) {
        if ((rd_u8(r) & 7) == 7) skip(r, 1);
    }
    if (bits & DELTA_TAG) {
        uint32_t tag = rd_u16(r);
        if ((pxf2 & PXF2_REPLACEMENT_DELTAS) && (tag & 0x8000)) skip(r, 1);
        skip(r, 1);
    }
    if (bits & DELTA_LIGHT) skip(r, 4 * 2 + 2);
    // Numbers from 2048 up are stored as 0, which also covers the 0x3FFF that missing bytes
    // produce.
    if (bits & DELTA_TRAIL) {
        uint32_t v = rd_u16(r);
        uint32_t trail = v & 0x3FFF;
        uint32_t emit = (v & 0x8000) ? (rd_u16(r) & 0x3FFF) : 0;
        out.trail_effect = static_cast<uint16_t>(trail >= 2048 ? 0 : trail);
        out.emit_effect = static_cast<uint16_t>(emit >= 2048 ? 0 : emit);
    }
    if (bits & DELTA_COLORMOD)
        for (auto& c : out.colormod) c = static_cast<uint8_t>(rd_u8(r));
    if (bits & DELTA_GLOW) skip(r, 5);
    if (bits & DELTA_FATNESS) skip(r, 1);
    if (bits & DELTA_MODEL2) skip(r, wide ? 2 : 1);
    if (bits & DELTA_GRAVITY) skip(r, 2);
    // The highest bit with a name is 0x20000000, so a word with either of the two bits above it is
    // refused.
    return {bits <= 0x3FFFFFFFu, bits};
}

// Numbers below 0x4000 fit in the short. Larger ones put their low 14 bits there and the next
// eight in a byte: 20000 (0x4E20) becomes 0x4E20 then 1, or 0xCE20 then 1 with the flag. The
// number must stay below 0x400000 to survive.
void msg_write_entity_number(MsgWriter& w, uint32_t number, bool flag) {
    uint32_t mark = flag ? 0x8000u : 0u;
    if (number < 0x4000) {
        msg_write_short(w, static_cast<uint16_t>(number | mark));
    } else {
        msg_write_short(w, static_cast<uint16_t>((number & 0x3FFF) | 0x4000 | mark));
        msg_write_byte(w, static_cast<uint8_t>(number >> 14));
    }
}

// In the long form the word holds the upper 15 bits and the extra byte the low eight: 0x8001 then
// 0x02 is 258. Without the extension, bit 15 is simply part of the number.
uint32_t msg_read_index(MsgReader& r, Pxf2Flags pxf2) {
    uint32_t v = rd_u16(r);
    if ((pxf2 & PXF2_REPLACEMENT_DELTAS) && (v & 0x8000)) {
        uint32_t b = rd_u8(r);
        return ((v & 0x7FFF) << 8) | b;
    }
    return v;
}

} // namespace znet
