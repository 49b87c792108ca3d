// Entity updates, baselines, static entities and the extended entity frame.
#include "zclient/entities.h"

#include "zclient/parse_detail.h"
#include "znet/protocol.h"

#include <fmt/format.h>

#include <cmath>

namespace zclient {

using detail::read_u16;
using detail::read_u8;
using zcore::Error;
using zcore::Result;
using namespace znet::proto;

// The signed 64-bit parameter lets a negative short from the wire reach the range check, where a
// narrower unsigned type would have turned it into a large index. Growing the list may move the
// records, so use the returned pointer before the next call that can grow it; do not keep it.
Result<ClientEntity*> cl_entity_for_update(ClientState& state, int64_t number) {
    if (number < 0 || number >= kMaxEntities)
        return Error{fmt::format("CL_EntityNum: {} is an invalid number", number)};
    size_t n = static_cast<size_t>(number);
    // Asking for 5 while the list holds 3 records grows it to 6, and slots 3 and 4 get default
    // records.
    if (state.entities.size() <= n) state.entities.resize(n + 1);
    return &state.entities[n];
}

// The leading flag byte decides the width of the model and frame numbers and whether alpha and
// scale are on the wire at all. The reads must stay in this order, because each one starts where
// the last one stopped.
znet::EntityState cl_read_baseline2(znet::MsgReader& r, uint32_t pf) {
    znet::EntityState s = znet::entity_state_neutral();
    uint32_t flags = read_u8(r);
    s.modelindex = (flags & B_LARGEMODEL) ? read_u16(r) : read_u8(r);
    s.frame = (flags & B_LARGEFRAME) ? read_u16(r) : read_u8(r);
    s.colormap = static_cast<uint8_t>(read_u8(r));
    s.skin = read_u8(r);
    for (int i = 0; i < 3; ++i) {
        // Origin and angle alternate axis by axis, so the two reads cannot be split into separate
        // loops.
        s.origin[i] = znet::msg_read_coord(r, pf);
        s.angles[i] = znet::msg_read_angle(r, pf);
    }
    s.alpha = (flags & B_ALPHA) ? static_cast<uint8_t>(read_u8(r)) : 0;
    s.scale = (flags & B_SCALE) ? static_cast<uint8_t>(read_u8(r)) : 16;
    s.effects = 0;
    return s;
}

// The neutral state serves as both the starting value and the baseline, so the result depends on
// the message alone and not on any entity's history.
Result<znet::EntityState> pxf_read_entity_delta(znet::MsgReader& r, uint32_t pf, uint32_t pext2) {
    const znet::EntityState neutral = znet::entity_state_neutral();
    znet::EntityState s = neutral;
    if (!znet::msg_read_entity_delta(r, s, neutral, pf, pext2).ok)
        return Error{"unsupported entity delta info"};
    return s;
}

// Writes the classic layout that parse_entity_update reads. A reader must use the float coordinate
// and angle flags too, or it will take the wrong number of bytes. Model, frame, colormap, skin and
// effects are each cut to one byte, so a model number of 300 would be sent as 44.
bool cl_write_entity_update(znet::MsgWriter& w, uint32_t entity, uint32_t model, uint32_t frame,
                            uint32_t colormap, uint32_t skin, uint32_t effects, Vec3 origin, Vec3 angles) {
    constexpr uint32_t pf = znet::PROTOCOL_FLOAT_COORDS | znet::PROTOCOL_FLOAT_ANGLES;
    // Entity 255 still fits in a byte; 256 is the first that needs the short form and
    // U_LONGENTITY.
    bool wide = entity >= 256;
    uint32_t bits = U_SIGNAL | U_MOREBITS | U_ORIGIN1 | U_ORIGIN2 | U_ORIGIN3 | U_ANGLE1 | U_ANGLE2 |
                    U_ANGLE3 | U_FRAME | U_MODEL | U_COLORMAP | U_SKIN | U_EFFECTS |
                    (wide ? U_LONGENTITY : 0);
    znet::msg_write_byte(w, static_cast<uint8_t>(bits));
    znet::msg_write_byte(w, static_cast<uint8_t>(bits >> 8));
    if (wide)
        znet::msg_write_short(w, static_cast<uint16_t>(entity));
    else
        znet::msg_write_byte(w, static_cast<uint8_t>(entity));
    // This order matches the order in which parse_entity_update takes the optional bytes.
    for (uint32_t v : {model, frame, colormap, skin, effects})
        znet::msg_write_byte(w, static_cast<uint8_t>(v));
    for (int i = 0; i < 3; ++i) {
        znet::msg_write_coord(w, origin[i], pf);
        znet::msg_write_angle(w, angles[i], pf);
    }
    return !w.overflowed;
}

namespace {

znet::EntityState read_classic_baseline(znet::MsgReader& r, uint32_t pf) {
    znet::EntityState s = znet::entity_state_neutral();
    s.modelindex = read_u8(r);
    s.frame = read_u8(r);
    s.colormap = static_cast<uint8_t>(read_u8(r));
    s.skin = read_u8(r);
    for (int i = 0; i < 3; ++i) {
        s.origin[i] = znet::msg_read_coord(r, pf);
        s.angles[i] = znet::msg_read_angle(r, pf);
    }
    s.alpha = 0;
    s.scale = 16;
    return s;
}

// The first entity data received at stage 3 completes the signon. At any other stage this does
// nothing, so both update paths can call it for every message. The stage is set before the reply
// is made.
Result<void> end_signon(ClientState& s) {
    if (s.signon != 3) return zcore::ok();
    s.signon = 4;
    return detail::signon_reply_checked(s);
}

// Index 0 holds the newest position and index 1 the one before. Making them equal leaves no
// distance to interpolate across, so the entity appears at its new place without sliding there.
void force_link(ClientEntity& e) {
    e.flags |= kEntLinkForced;
    e.msg_origins[1] = e.msg_origins[0];
    e.msg_angles[1] = e.msg_angles[0];
    e.origin = e.msg_origins[0];
    e.angles = e.msg_angles[0];
    e.snapped = true;
}

// A model number past the precache list counts as no model. Returns whether a link must be forced.
bool apply_model(const ClientState& s, ClientEntity& e, uint64_t model) {
    if (model >= s.model_precache.size()) model = 0;
    if (model == e.model) return false;
    // Any change of model, even to none, resets interpolation. Only a change to a real model
    // restarts the frame clock; only a change to no model asks the caller for a forced link.
    e.flags |= kEntLerpReset;
    e.model = model;
    if (model != 0) {
        e.frame_start = 0;
        return false;
    }
    return true;
}

// Maps 0 to 0 and everything else to 1..255: 0.5 gives 0.5 * 254 + 1 = 128, and 1.0 gives 255.
// Zero is handled apart because the formula would turn it into 1.
uint8_t alpha_from_float(float a) {
    if (a == 0.0f) return 0;
    float v = a * 254.0f + 1.0f;
    // The negated test also catches NaN, which fails every comparison, and so keeps it out of the
    // integer cast.
    if (!(v >= 1.0f)) v = 1.0f;
    if (v > 255.0f) v = 255.0f;
    return static_cast<uint8_t>(std::round(v));
}

} // namespace

namespace detail {

// Reads one classic update. A field whose bit is clear takes its value from the baseline, not from
// the previous update, so the server must resend whatever differs from the baseline. Flag bytes
// come first, then the entity number, then the fields in fixed order.
Result<void> parse_entity_update(ClientState& s, znet::MsgReader& r, uint32_t command) {
    if (auto res = end_signon(s); !res) return res;
    const uint32_t pf = s.protocol_flags;
    uint32_t bits = command & 0x7F;
    if (bits & U_MOREBITS) bits |= read_u8(r) << 8;
    // Protocol 15 has no further flag bytes, so reading one here would swallow the entity number.
    if (s.protocol != 15) {
        if (bits & U_EXTEND1) bits |= read_u8(r) << 16;
        // The last flag byte is read and dropped only to keep the reader in step.
        if (bits & U_EXTEND2) znet::msg_read_byte(r);
    }
    int64_t num = (bits & U_LONGENTITY) ? read_u16(r) : read_u8(r);
    auto found = cl_entity_for_update(s, num);
    if (!found) return Error{found.error()};
    ClientEntity& e = **found;
    const znet::EntityState& base = e.baseline;

    if (s.mtime[0] - e.msg_time > 0.2) e.flags |= kEntLerpReset;
    // Kept because the next line overwrites it, and the link test near the end needs to know when
    // the entity was last updated.
    double old_msg_time = e.msg_time;
    e.msg_time = s.mtime[0];

    uint32_t model = (bits & U_MODEL) ? read_u8(r) : base.modelindex;
    uint32_t frame = (bits & U_FRAME) ? read_u8(r) : base.frame;
    e.colormap = (bits & U_COLORMAP) ? znet::msg_read_byte(r) : base.colormap;
    e.skin = (bits & U_SKIN) ? znet::msg_read_byte(r) : static_cast<int32_t>(base.skin);
    e.effects = (bits & U_EFFECTS) ? znet::msg_read_byte(r) : static_cast<int32_t>(base.effects);

    // The shift must come before the new position is stored, or the previous one would be lost.
    e.msg_origins[1] = e.msg_origins[0];
    e.msg_angles[1] = e.msg_angles[0];
    Vec3 o = to_vec3(base.origin), a = to_vec3(base.angles);
    static constexpr uint32_t origin_bits[3] = {U_ORIGIN1, U_ORIGIN2, U_ORIGIN3};
    static constexpr uint32_t angle_bits[3] = {U_ANGLE1, U_ANGLE2, U_ANGLE3};
    for (int i = 0; i < 3; ++i) {
        if (bits & origin_bits[i]) o[i] = znet::msg_read_coord(r, pf);
        if (bits & angle_bits[i]) a[i] = znet::msg_read_angle(r, pf);
    }
    e.msg_origins[0] = o;
    e.msg_angles[0] = a;
    if (bits & U_STEP) {
        e.flags |= kEntStep;
        e.snapped = true;
    } else {
        e.flags &= ~kEntStep;
    }

    e.alpha = base.alpha;
    e.scale = base.scale;
    if (s.protocol == 15) {
        // Protocol 15 spends the first extension bit on a transparency block of its own.
        if (bits & U_EXTEND1) {
            float marker = znet::msg_read_float(r);
            float alpha = znet::msg_read_float(r);
            // A marker of 2 announces one more float, which is unused but must be consumed.
            if (marker == 2.0f) znet::msg_read_float(r);
            e.alpha = alpha_from_float(alpha);
        }
    } else {
        if (bits & U_ALPHA) e.alpha = static_cast<uint8_t>(read_u8(r));
        if (bits & U_SCALE) e.scale = static_cast<uint8_t>(read_u8(r));
        // These bytes carry bits 8 to 15 of values whose low byte was read earlier: a low byte of
        // 44 and a high byte of 1 make 300. That is why frame and model are stored only after this
        // block.
        if (bits & U_FRAME2) frame |= read_u8(r) << 8;
        if (bits & U_MODEL2) model |= read_u8(r) << 8;
        if (bits & U_LERPFINISH) {
            // The byte is a fraction of a second: 51 sets the finish 0.2 seconds after this
            // message.
            e.lerp_finish = e.msg_time + static_cast<double>(read_u8(r)) / 255.0;
            e.flags |= kEntLerpFinish;
        } else {
            e.flags &= ~kEntLerpFinish;
        }
    }
    e.frame = static_cast<int32_t>(frame);

    // A number at or above kMaxModels rejects the message, while one below it but past the
    // precache list is turned into no model by apply_model.
    if (model >= kMaxModels) return Error{"CL_ParseModel: bad modnum"};
    bool link = apply_model(s, e, model);
    // If the entity was absent from the previous message, its older position is stale, and
    // interpolating from it would drag the entity across the map.
    if (link || old_msg_time != s.mtime[1]) force_link(e);
    // One check covers the reads above. By now the record has already been changed, so an error
    // does not mean the entity was left alone.
    if (r.bad_read) return Error{"CL_ParseUpdate: truncated"};
    return zcore::ok();
}

Result<void> parse_baseline(ClientState& s, znet::MsgReader& r, uint32_t command) {
    // The delta form carries an extended index; the other two carry a signed short, whose negative
    // values cl_entity_for_update rejects.
    int64_t num = command == svc_spawnbaselinedelta ? static_cast<int64_t>(znet::msg_read_index(r, s.pext2))
                                                    : znet::msg_read_short(r);
    auto found = cl_entity_for_update(s, num);
    if (!found) return Error{found.error()};
    if (command == svc_spawnbaseline) {
        (*found)->baseline = read_classic_baseline(r, s.protocol_flags);
    } else if (command == svc_spawnbaseline2) {
        (*found)->baseline = cl_read_baseline2(r, s.protocol_flags);
    } else {
        // The delta is read into a separate result, so a failed read leaves the old baseline in
        // place.
        auto st = pxf_read_entity_delta(r, s.protocol_flags, s.pext2);
        if (!st) return Error{st.error()};
        (*found)->baseline = *st;
    }
    return zcore::ok();
}

// Static entities have no number and go into a list of their own, filled once from a baseline. The
// limit is tested before anything is read.
Result<void> parse_static_entity(ClientState& s, znet::MsgReader& r, uint32_t command) {
    if (s.static_entities.size() >= kMaxStaticEntities) return Error{"Too many static entities"};
    znet::EntityState st;
    if (command == svc_spawnstatic) {
        st = read_classic_baseline(r, s.protocol_flags);
    } else if (command == svc_spawnstatic2) {
        st = cl_read_baseline2(r, s.protocol_flags);
    } else {
        auto d = pxf_read_entity_delta(r, s.protocol_flags, s.pext2);
        if (!d) return Error{d.error()};
        st = *d;
    }
    ClientEntity e;
    e.baseline = st;
    e.model = st.modelindex;
    e.frame = static_cast<int32_t>(st.frame);
    e.skin = static_cast<int32_t>(st.skin);
    e.effects = static_cast<int32_t>(st.effects);
    e.alpha = st.alpha;
    e.scale = st.scale;
    // The colormap sent in the baseline is not used for static entities.
    e.colormap = 0;
    e.msg_origins[0] = e.origin = to_vec3(st.origin);
    e.msg_angles[0] = e.angles = to_vec3(st.angles);
    e.msg_time = 0;
    e.flags = kEntLerpReset;
    s.static_entities.push_back(std::move(e));
    return zcore::ok();
}

namespace {

// The last state is left in the record, but parse_entity_frame ignores it once active is false and
// starts again from neutral.
void deactivate(ClientEntity& e) {
    e.active = false;
    e.model = 0;
}

// Widens a 16-bit acknowledgement against the last sequence sent, in 64-bit arithmetic: an ack that would
// lie before the first sequence ever sent stays at 0.
uint32_t widen_ack(uint32_t move_sequence, uint32_t low16) {
    // Borrows the high half of the last sent sequence, then steps back one 65536 block if the
    // result lies ahead of it. With 0x10005 sent and 0xFFFE received, 0x1FFFE is too high and
    // becomes 0xFFFE.
    int64_t v = static_cast<int64_t>(move_sequence & 0xFFFF0000u) + low16;
    if (v > static_cast<int64_t>(move_sequence)) v -= 65536;
    return v < 0 ? 0 : static_cast<uint32_t>(v);
}

} // namespace

// Works in two passes: the first decodes deltas into each entity's state, the second copies the
// state of every active entity into the fields used for interpolation. Entities the message does
// not mention are therefore refreshed too and do not look stale in the next frame.
Result<void> parse_entity_frame(ClientState& s, znet::MsgReader& r) {
    if (s.incoming_sequence && s.frame_acks.size() < kMaxFrameAcks)
        s.frame_acks.push_back(static_cast<uint32_t>(*s.incoming_sequence));
    if (s.pext2 & znet::PXF2_PREDICTION_INFO) s.ack_move_sequence = widen_ack(s.move_sequence, read_u16(r));
    double t = znet::msg_read_float(r);
    // Several frames may carry the same server time. The pair of times is shifted only when the
    // time changes, otherwise both would become equal and leave no interval to interpolate over.
    if (t != s.mtime[0]) {
        s.mtime[1] = s.mtime[0];
        s.mtime[0] = t;
        s.fix_angle = false;
    }
    if (auto res = end_signon(s); !res) return res;

    const znet::EntityState neutral = znet::entity_state_neutral();
    for (;;) {
        uint32_t word = read_u16(r);
        if (r.bad_read) return Error{"svcpxf_updateentities: truncated"};
        if (word == 0) break;
        // The low 14 bits hold the number, and bit 0x4000 adds a byte above them: word 0x4001
        // followed by 1 gives 16385. Bit 0x8000 marks a removal, and a word of 0 ends the list.
        uint32_t num = word & 0x3FFF;
        if (word & 0x4000) num |= read_u8(r) << 14;
        if (word & 0x8000) {
            // Removal of number 0 means every entity except slot 0, which the loop leaves alone.
            if (num == 0) {
                for (size_t i = 1; i < s.entities.size(); ++i) deactivate(s.entities[i]);
            } else if (num < s.entities.size()) {
                deactivate(s.entities[num]);
            }
            continue;
        }
        auto found = cl_entity_for_update(s, num);
        if (!found) return Error{found.error()};
        ClientEntity& e = **found;
        // An active entity's delta applies to its last state; one that is new or was removed
        // starts from neutral, with its baseline handed to the reader separately.
        znet::EntityState st = e.active ? e.state : neutral;
        if (!znet::msg_read_entity_delta(r, st, e.baseline, s.protocol_flags, s.pext2).ok)
            return Error{"unsupported entity delta info"};
        e.state = st;
        if (!e.active) {
            e.active = true;
            // A time no frame is expected to carry makes the second pass take the position and
            // force a link, so a new entity does not slide in from an old place.
            e.msg_time = -1;
        } else if (e.msg_time == s.mtime[0]) {
            // A second update at the same server time would be skipped by the second pass.
            // Stepping the time back to the previous frame lets the new position in without
            // forcing a link.
            e.msg_time = s.mtime[1];
        }
        if (r.bad_read) return Error{"svcpxf_updateentities: truncated"};
    }

    for (ClientEntity& e : s.entities) {
        if (!e.active) continue;
        const znet::EntityState& st = e.state;
        bool link = false;
        if (s.mtime[0] != e.msg_time) {
            if (s.mtime[0] - e.msg_time > 0.2) e.flags |= kEntLerpReset;
            double old = e.msg_time;
            e.msg_time = s.mtime[0];
            e.msg_origins[1] = e.msg_origins[0];
            e.msg_angles[1] = e.msg_angles[0];
            e.msg_origins[0] = to_vec3(st.origin);
            e.msg_angles[0] = to_vec3(st.angles);
            link = old != s.mtime[1];
        }
        e.frame = static_cast<int32_t>(st.frame);
        e.skin = static_cast<int32_t>(st.skin);
        e.colormap = st.colormap;
        e.effects = static_cast<int32_t>(st.effects);
        e.alpha = st.alpha;
        e.scale = st.scale;
        if (st.eflags & kStateFlagNoLerp) {
            e.flags |= kEntStep;
            e.snapped = true;
        } else {
            e.flags &= ~kEntStep;
        }
        e.flags &= ~kEntLerpFinish;
        // Unlike the classic path, a model number out of range here becomes no model instead of an
        // error.
        uint64_t model = st.modelindex < kMaxModels ? st.modelindex : 0;
        if (apply_model(s, e, model)) link = true;
        if (link) force_link(e);
    }

    if (s.pext2 & znet::PXF2_PREDICTION_INFO) {
        s.mvelocity[1] = s.mvelocity[0];
        if (s.view_entity < s.entities.size()) {
            const znet::EntityState& st = s.entities[s.view_entity].state;
            // Velocity arrives in eighths of a unit: 80 becomes 10.
            for (int i = 0; i < 3; ++i) s.mvelocity[0][i] = static_cast<float>(st.velocity[i]) * 0.125f;
            s.on_ground = st.eflags & kStateFlagOnGround;
        }
        Vec3 punch{s.stat_floats[26], s.stat_floats[27], s.stat_floats[28]};
        s.punch_received = punch;
        // The punch pair and its time move only when the value changes, so repeated frames do not
        // restart the transition.
        if (punch != s.punch[0]) {
            s.punch[1] = s.punch[0];
            s.punch[0] = punch;
            s.punch_time = s.time;
        }
    }
    return zcore::ok();
}

} // namespace detail
} // namespace zclient
