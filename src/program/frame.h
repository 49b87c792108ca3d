// The host frame: one pass of every subsystem in a fixed order.
//
//   host_frame(host, dt, records)    the 30 steps (FrameStep in host.h), in order
//   frame_shell_feeds(host)          shell output into the console, a line break after a finished feed
//   frame_job_results(host)          finished background jobs' lines; quit after the last when asked
//   frame_delayed_commands(host)     due delay commands onto the command text
//   frame_startup(host, waited)      the first two frames' work
//   frame_readback(host, rendered)   capture, screenshot and thumbnail from the rendered frame
#pragma once

#include "src/program/host.h"

#include <vector>

namespace zorva::program {

void host_frame(Host& host, double dt, std::vector<zinput::InputRecord> records);

void frame_shell_feeds(Host& host);
void frame_job_results(Host& host);
void frame_delayed_commands(Host& host);
void frame_startup(Host& host, bool waited);
void frame_readback(Host& host);

} // namespace zorva::program
