// The add-on weapons in the frame over the host: the client's add-on effect records lent to the frame each
// frame, the add-on sounds, the heat classes, the stroke texture, the blood marks, and a stand-in for the
// gel coat's update, whose record is not joined to the add-on library's coat yet.
//
//   frame_addons_install(host)     wraps the frame's stages in the add-on stages (after effects_install,
//                                  before frame_aids_install)
#pragma once

namespace zorva::program {

struct Host;

void frame_addons_install(Host& host);

} // namespace zorva::program
