/*
 * Codes a movement command as its difference from an earlier one: a flag byte, the changed fields
 * in fixed order, then msec. Writer and reader must be given the same earlier command, since a
 * field without its flag is taken from there.
 */
#include "znet/zw_usercmd.h"

namespace znet {

namespace {
constexpr uint8_t kAngleBit[3] = {USERCMD_ANGLE1, USERCMD_ANGLE2, USERCMD_ANGLE3};
}

void zw_write_delta_usercmd(MsgWriter& w, const ZwUsercmd& from, const ZwUsercmd& to) {
    uint8_t bits = 0;
    // Written as !(==), the test flags a NaN angle as changed even against another NaN.
    for (int i = 0; i < 3; ++i)
        if (!(from.angles[i] == to.angles[i])) bits |= kAngleBit[i];
    if (from.forwardmove != to.forwardmove) bits |= USERCMD_FORWARD;
    if (from.sidemove != to.sidemove) bits |= USERCMD_SIDE;
    if (from.upmove != to.upmove) bits |= USERCMD_UP;
    if (from.buttons != to.buttons) bits |= USERCMD_BUTTONS;
    if (from.impulse != to.impulse) bits |= USERCMD_IMPULSE;
    msg_write_byte(w, bits);
    // 90 degrees gives 16384, written as 00 40. The cast keeps the low 16 bits, so 360 degrees
    // (65536) goes out as 0.
    for (int i = 0; i < 3; ++i)
        if (bits & kAngleBit[i])
            // Truncated, not rounded: the protocol's own angle form.
            msg_write_short(w, static_cast<uint16_t>(zcore::float_to_int(to.angles[i] * 65536.0f / 360.0f)));
    if (bits & USERCMD_FORWARD) msg_write_short(w, static_cast<uint16_t>(to.forwardmove));
    if (bits & USERCMD_SIDE) msg_write_short(w, static_cast<uint16_t>(to.sidemove));
    if (bits & USERCMD_UP) msg_write_short(w, static_cast<uint16_t>(to.upmove));
    if (bits & USERCMD_BUTTONS) msg_write_byte(w, to.buttons);
    if (bits & USERCMD_IMPULSE) msg_write_byte(w, to.impulse);
    msg_write_byte(w, to.msec);
}

ZwUsercmd zw_read_delta_usercmd(MsgReader& r, const ZwUsercmd& from) {
    ZwUsercmd to = from;
    auto byte = [&] { return static_cast<uint8_t>(msg_read_byte(r) & 0xFF); };
    // Past the end of the message this is 255, which sets all eight flags, so callers need to
    // check r.bad_read.
    uint8_t bits = byte();
    for (int i = 0; i < 3; ++i)
        if (bits & kAngleBit[i]) to.angles[i] = static_cast<float>(msg_read_short(r)) * kAngle16Unit;
    // The cast restores the sign: 0xFE70 becomes -400.
    if (bits & USERCMD_FORWARD) to.forwardmove = static_cast<int16_t>(msg_read_short(r));
    if (bits & USERCMD_SIDE) to.sidemove = static_cast<int16_t>(msg_read_short(r));
    if (bits & USERCMD_UP) to.upmove = static_cast<int16_t>(msg_read_short(r));
    if (bits & USERCMD_BUTTONS) to.buttons = byte();
    if (bits & USERCMD_IMPULSE) to.impulse = byte();
    to.msec = byte();
    return to;
}

} // namespace znet
