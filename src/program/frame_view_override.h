// The client-side program's view call in the frame: it may take the main view's camera, choose which
// engine instances stay, add its own instances and lights, and switch the HUD and the crosshair.
//
//   cszc_view_override(host, frame)       the frame's stage; leaves the frame as built when the program
//                                         has no view call, renders nothing, or the frame is split
//   cszc_view_override_install(host)      the frame's hook
#pragma once

#include "src/view/frame_assembly.h"

namespace zorva::program {

struct Host;

void cszc_view_override(Host& host, view::FrameContext& frame);
void cszc_view_override_install(Host& host);

} // namespace zorva::program
