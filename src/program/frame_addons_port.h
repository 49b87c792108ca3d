// The add-on weapons in the frame over the host: the client's add-on effect records lent to the frame each
// frame, the add-on sounds, and stand-ins for the heat classes, the stroke texture and the blood marks,
// whose libraries are not part of the program yet.
//
//   frame_addons_install(host)     wraps the frame's stages in the add-on stages (after effects_install,
//                                  before frame_aids_install)
#pragma once

namespace zorva::program {

struct Host;

void frame_addons_install(Host& host);

} // namespace zorva::program
