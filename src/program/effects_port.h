// The frame's world effects over the host: the particle library and system, the game files with the
// built-in enhanced set, the client's map and its hulls, and the host's particle request queue.
//
//   effects_install(host)     puts the effect stages in the frame assembly and names the program's own
//                             shader preset folders
#pragma once

namespace zorva::program {

struct Host;

void effects_install(Host& host);

} // namespace zorva::program
