// The window's size and fullscreen mode from `vid_width`, `vid_height` and `vid_fullscreen`.
//
//   kMinVideoWidth, kMinVideoHeight   the smallest window
//   VideoMenuModes                   the video menu's choices: modes, current size, fullscreen choice
//   video_modes_merge(modes, cur)    the display's modes with the current size, largest first
//   vid_mode_apply(host)             the settings to the window and the renderer; prints on failure
//   vid_mode_list(host)              the menu's choices into `Host::video_menu`
//   cmd_vid_apply                    the `vid_apply` and `vid_restart` commands
#pragma once

#include "zinput/platform.h"
#include "zui/commands.h"

#include <cstdint>
#include <vector>

namespace zorva::program {

struct Host;

inline constexpr uint32_t kMinVideoWidth = 320;
inline constexpr uint32_t kMinVideoHeight = 200;

struct VideoMenuModes {
    std::vector<zinput::DisplayMode> modes;
    zinput::DisplayMode current;
    uint8_t fullscreen = 0; // 0 windowed, 1 exclusive, 2 desktop
};

// Pixel counts are compared in 64 bits: a 32-bit product wraps for sizes past 65536 x 65536.
std::vector<zinput::DisplayMode> video_modes_merge(std::vector<zinput::DisplayMode> modes,
                                                   zinput::DisplayMode current);
void vid_mode_apply(Host& host);
void vid_mode_list(Host& host);
void cmd_vid_apply(zui::ConsoleHost& h, const zui::CommandArgs& args);

} // namespace zorva::program
