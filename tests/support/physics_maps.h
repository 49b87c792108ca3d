// Maps for the movement tests, built on the ready-made maps of tests/support/map_builder.h.
//
//   ledge_map()       a ledge to stand monsters on, with a shallow and a deep drop beside it
//   lift_shaft_map()  the lift of lift_map() under a low ceiling, to squeeze riders against it
#pragma once

#include "tests/support/map_builder.h"

namespace zsupport {

// The box room with a block x, y in [-64, 64], z in [0, 64] (the ledge, top z = 64) and beside it a lower
// block x in [64, 128], y in [-64, 64], z in [0, 52] (a 12-unit drop); everywhere else the drop is 64
// units to the floor.
MapBuilder ledge_map();

// lift_map() with a ceiling slab x, y in [32, 160], z in [120, 136] over the platform.
MapBuilder lift_shaft_map();

} // namespace zsupport
