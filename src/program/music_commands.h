// The music and sound commands: the CD-style track state, streamed music files and the soundtracks.
//
//   music_command_bindings()   cd, music_track, music, music_stop, soundtrack, stopsound
//   lenient_int(text)          a typed number as an integer: lenient, truncated, saturated, NaN as 0
#pragma once

#include "zui/exec.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace zorva::program {

int32_t lenient_int(std::string_view text);

std::span<const zui::CommandBinding> music_command_bindings();

} // namespace zorva::program
