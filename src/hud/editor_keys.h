// The key numbers the HUD editor reads (the input library's numbering; 207 is the pad's start button,
// which has no name in the key table).
#pragma once

#include <cstdint>

namespace zorva::hud::key {
inline constexpr int32_t ENTER = 13, ESCAPE = 27, BACKSPACE = 127, UPARROW = 128, DOWNARROW = 129,
                         LEFTARROW = 130, RIGHTARROW = 131, INS = 147, DEL = 148, KP_UPARROW = 158,
                         KP_DOWNARROW = 165, KP_ENTER = 167, MOUSE1 = 200, MWHEELUP = 205, MWHEELDOWN = 206,
                         START = 207, BACK = 208, LTHUMB = 209, RTHUMB = 210, LSHOULDER = 211,
                         RSHOULDER = 212, DPAD_UP = 213, DPAD_DOWN = 214, DPAD_LEFT = 215, DPAD_RIGHT = 216,
                         ABUTTON = 217, BBUTTON = 218, XBUTTON = 219, YBUTTON = 220, LTRIGGER = 221,
                         RTRIGGER = 222;
} // namespace zorva::hud::key
