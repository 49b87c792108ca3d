// Key numbers and their names, both ways, and the key number that a +/- button command carries.
//
//   KeyNum constants               the named keys that code refers to by number
//   key_name(key)                  the name a bind line or a menu shows for a key number
//   key_from_name(text)            the key number of a name (ASCII case ignored), or -1
//   button_key_arg(argv)           argument 1 of a key-button command as a key number, or -1
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zinput {

// A key number is 0..255 for keys, carried as int32 so that -1 and the touch buttons (1000 + i) fit.
using KeyNum = int32_t;

inline constexpr KeyNum K_TAB = 9;
inline constexpr KeyNum K_ENTER = 13;
inline constexpr KeyNum K_ESCAPE = 27;
inline constexpr KeyNum K_SPACE = 32;
inline constexpr KeyNum K_BACKSPACE = 127;
inline constexpr KeyNum K_UPARROW = 128;
inline constexpr KeyNum K_DOWNARROW = 129;
inline constexpr KeyNum K_LEFTARROW = 130;
inline constexpr KeyNum K_RIGHTARROW = 131;
inline constexpr KeyNum K_MOUSE1 = 200;
inline constexpr KeyNum K_MWHEELUP = 205;
inline constexpr KeyNum K_MWHEELDOWN = 206;
inline constexpr KeyNum K_BACK = 208;
inline constexpr KeyNum K_LTHUMB = 209;
inline constexpr KeyNum K_RTHUMB = 210;
inline constexpr KeyNum K_LTRIGGER = 221;
inline constexpr KeyNum K_RTRIGGER = 222;
inline constexpr KeyNum K_PAUSE = 249;
inline constexpr KeyNum kKeyCount = 256;
// Touch buttons carry 1000 + their index in the +/- commands they run; they are not keys.
inline constexpr KeyNum kTouchKeyBase = 1000;

std::string key_name(KeyNum key);
KeyNum key_from_name(std::string_view name);
KeyNum button_key_arg(const std::vector<std::string>& argv);

} // namespace zinput
