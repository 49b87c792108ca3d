// Entity deltas: which fields of an entity changed, and their bit and byte layout on the wire.
//
//   EntityState, entity_state_neutral()   one entity's network state; the state baselines start from
//   Pxf2Flags, PXF2_*                     the extension bits these routines look at
//   DELTA_*, PRED_*                       bits of the delta word and of the prediction block
//   entity_delta_bits(old, new)           the fields that differ
//   sv_write_entity_delta(...)            completes the bits and writes them with the selected fields
//   msg_read_entity_delta(...)            reads one delta into the receiver's state
//   msg_write_entity_number / msg_read_index   entity numbers of frame records and baselines
//
// The two entity-number forms are not inverses: a frame record's long form marks itself with 0x4000 and
// the flag in bit 15, a baseline's long form is marked by bit 15 alone.
#pragma once

#include "znet/msg.h"

#include <array>
#include <cstdint>

namespace znet {

struct EntityState {
    std::array<float, 3> origin{};
    std::array<float, 3> angles{};
    uint32_t modelindex = 0;
    uint32_t frame = 0;
    uint32_t skin = 0;
    uint32_t effects = 0;
    uint16_t trail_effect = 0;
    uint16_t emit_effect = 0;
    std::array<int16_t, 3> velocity{};
    uint8_t colormap = 0;
    uint8_t eflags = 0;
    uint8_t alpha = 0; // wire byte plus one: 0 is the default, opaque
    uint8_t scale = 0;
    std::array<uint8_t, 3> colormod{};
    uint8_t movetype = 0;

    friend bool operator==(const EntityState&, const EntityState&) = default;
};

// All zero except scale 16 (1.0) and colormod 32 (1.0).
EntityState entity_state_neutral();

using Pxf2Flags = uint32_t;
inline constexpr Pxf2Flags PXF2_REPLACEMENT_DELTAS = 0x08;
inline constexpr Pxf2Flags PXF2_PREDICTION_INFO = 0x20;

inline constexpr uint32_t DELTA_FRAME = 0x1;
inline constexpr uint32_t DELTA_ORIGIN_XY = 0x2;
inline constexpr uint32_t DELTA_ORIGIN_Z = 0x4;
inline constexpr uint32_t DELTA_ANGLES_XZ = 0x8;
inline constexpr uint32_t DELTA_ANGLE_Y = 0x10;
inline constexpr uint32_t DELTA_EFFECTS = 0x20;
inline constexpr uint32_t DELTA_PREDINFO = 0x40;
inline constexpr uint32_t DELTA_MORE1 = 0x80;
inline constexpr uint32_t DELTA_RESET = 0x100;
inline constexpr uint32_t DELTA_16BIT = 0x200;
inline constexpr uint32_t DELTA_MODEL = 0x400;
inline constexpr uint32_t DELTA_SKIN = 0x800;
inline constexpr uint32_t DELTA_COLORMAP = 0x1000;
inline constexpr uint32_t DELTA_SOLID = 0x2000;
inline constexpr uint32_t DELTA_EFLAGS = 0x4000;
inline constexpr uint32_t DELTA_MORE2 = 0x8000;
inline constexpr uint32_t DELTA_ALPHA = 0x10000;
inline constexpr uint32_t DELTA_SCALE = 0x20000;
inline constexpr uint32_t DELTA_BONES = 0x40000;
inline constexpr uint32_t DELTA_DRAWFLAGS = 0x80000;
inline constexpr uint32_t DELTA_TAG = 0x100000;
inline constexpr uint32_t DELTA_LIGHT = 0x200000;
inline constexpr uint32_t DELTA_TRAIL = 0x400000;
inline constexpr uint32_t DELTA_MORE3 = 0x800000;
inline constexpr uint32_t DELTA_COLORMOD = 0x1000000;
inline constexpr uint32_t DELTA_GLOW = 0x2000000;
inline constexpr uint32_t DELTA_FATNESS = 0x4000000;
inline constexpr uint32_t DELTA_MODEL2 = 0x8000000;
inline constexpr uint32_t DELTA_GRAVITY = 0x10000000;
inline constexpr uint32_t DELTA_EFFECTS2 = 0x20000000;

inline constexpr uint8_t PRED_FORWARD = 0x01;
inline constexpr uint8_t PRED_SIDE = 0x02;
inline constexpr uint8_t PRED_UP = 0x04;
inline constexpr uint8_t PRED_MOVETYPE = 0x08;
inline constexpr uint8_t PRED_VELOCITY_XY = 0x10;
inline constexpr uint8_t PRED_VELOCITY_Z = 0x20;
inline constexpr uint8_t PRED_MSEC = 0x40;
inline constexpr uint8_t PRED_EXTRA = 0x80;

uint32_t entity_delta_bits(const EntityState& old_state, const EntityState& new_state);

void sv_write_entity_delta(uint32_t bits, const EntityState& state, MsgWriter& w, ProtocolFlags pflags,
                           Pxf2Flags pxf2);

struct EntityDeltaRead {
    bool ok = false;   // false: the delta used something this reader does not accept
    uint32_t bits = 0; // the bits word as read
};

// `out` holds the receiver's current state on entry and is updated in place.
EntityDeltaRead msg_read_entity_delta(MsgReader& r, EntityState& out, const EntityState& baseline,
                                      ProtocolFlags pflags, Pxf2Flags pxf2);

void msg_write_entity_number(MsgWriter& w, uint32_t number, bool flag);
uint32_t msg_read_index(MsgReader& r, Pxf2Flags pxf2);

} // namespace znet
