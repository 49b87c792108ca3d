// ZorvaWorld movement commands and their delta coding.
//
//   ZwUsercmd, USERCMD_*                         one command and the bits of its delta byte
//   zw_write_delta_usercmd(w, from, to)          bits byte, changed fields, then msec
//   zw_read_delta_usercmd(r, from) -> ZwUsercmd  never fails; a short message reads the -1 values
#pragma once

#include "znet/msg.h"

#include <array>
#include <cstdint>

namespace znet {

inline constexpr uint8_t USERCMD_ANGLE1 = 0x01;
inline constexpr uint8_t USERCMD_ANGLE3 = 0x02;
inline constexpr uint8_t USERCMD_FORWARD = 0x04;
inline constexpr uint8_t USERCMD_SIDE = 0x08;
inline constexpr uint8_t USERCMD_UP = 0x10;
inline constexpr uint8_t USERCMD_BUTTONS = 0x20;
inline constexpr uint8_t USERCMD_IMPULSE = 0x40;
inline constexpr uint8_t USERCMD_ANGLE2 = 0x80;

struct ZwUsercmd {
    std::array<float, 3> angles{}; // pitch, yaw, roll in degrees
    int16_t forwardmove = 0;
    int16_t sidemove = 0;
    int16_t upmove = 0;
    uint8_t msec = 0;
    uint8_t buttons = 0;
    uint8_t impulse = 0;

    friend bool operator==(const ZwUsercmd&, const ZwUsercmd&) = default;
};

void zw_write_delta_usercmd(MsgWriter& w, const ZwUsercmd& from, const ZwUsercmd& to);
ZwUsercmd zw_read_delta_usercmd(MsgReader& r, const ZwUsercmd& from);

} // namespace znet
