// The host's side of the render frame (frame_host.cpp): what it hands the frame assembly each frame, the
// render step, and the `play` commands' sound port.
//
//   frame_sound_connect(host)      the host's sound system behind the frame's sound port (effect sounds,
//                                  extra players' sounds, `play`), once there is one (none with -nosound)
//   play_commands_run(state, console, command, args, with_volumes)   the `play` and `playvol` commands'
//                                  work: each name at its volume, refused names reported
#pragma once

#include "src/view/frame_assembly.h"

#include "zui/console.h"

#include <span>
#include <string>
#include <string_view>

namespace zorva::program {

struct Host;

void frame_sound_connect(Host& host);
void play_commands_run(view::FrameAssemblyState& state, zui::Console& console, std::string_view command,
                       std::span<const std::string> args, bool with_volumes);

} // namespace zorva::program
