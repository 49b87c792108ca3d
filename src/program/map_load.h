// The client's new-map load.
//
//   cl_load_map(host)   reads the level the client state names (world, models, sounds), hands the world
//                       to the renderer and installs the level's client assets; run by the client event
//                       step for a new level and by demo seeking
#pragma once

namespace zorva::program {

struct Host;

void cl_load_map(Host& host);

} // namespace zorva::program
