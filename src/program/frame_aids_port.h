// The frame's aids over the host: the local game, the demo and split-screen state, the client's map, and
// the process, GPU and memory figures of the performance samples.
//
//   frame_aids_install(host)     wraps the frame's stages in the aids (after effects_install)
//   process_stats_read()         the process's processor time, resident size and the processor count
#pragma once

#include "src/view/frame_aids_perf.h"

namespace zorva::program {

struct Host;

void frame_aids_install(Host& host);
view::ProcessStats process_stats_read();

} // namespace zorva::program
