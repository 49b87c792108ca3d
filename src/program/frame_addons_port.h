// The add-on weapons in the frame over the host: the client's add-on effect records lent to the frame each
// frame, the add-on sounds and the railgun's hum, the heat classes, the stroke texture, the blood marks the
// water washes; the add-on library's view models of each player's add-on in hand, the cables' plugs,
// ropes, hand rig and plug highlight, and the gel coat made from the client's splats.
//
//   frame_addons_install(host)     wraps the frame's stages in the add-on stages (after effects_install,
//                                  before frame_aids_install)
#pragma once

namespace zorva::program {

struct Host;

void frame_addons_install(Host& host);

} // namespace zorva::program
