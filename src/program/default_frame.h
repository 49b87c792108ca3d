// The frame the program renders until the frame assembly builds the real one: the settings, no 3D view
// and empty lists, so the renderer presents (or reads back) a cleared picture.
#pragma once

#include "zrender/renderer.h"

namespace zorva::program {

struct Host;

zrender::FrameDesc default_frame_desc();
// Renders the default frame; prints "render error: {}" when the renderer fails. False when no frame ran.
bool default_frame_render(Host& host);

} // namespace zorva::program
