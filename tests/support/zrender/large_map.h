// A large deathmatch arena compiled from brushes by the test map compiler, of the size and shape of the
// big maps players meet (about 15,700 faces, 4,700 leaves, 3,300 texinfo and 59 textures): a square
// courtyard of 4096 units under a sky, its floor of terraced tiles, long open sight lines across it past
// pillars, crates, low walls and arches, raised platforms with stairs in the corners, buildings with
// windows along the walls, a water pool, a lava pit and a teleporter. Circles round the centre can be
// kept free of obstacles, so that the players of a demo running rings there never stand inside one.
//
//   LargeMapSpec                   the circles to keep free
//   LargeMap                       the lit map file, the parsed map and a view over the courtyard
//   large_dm_map(spec)             compiles it (seconds: most of it the visibility of every leaf pair)
#pragma once

#include "zformats/bsp.h"

#include <array>
#include <cstdint>
#include <vector>

namespace zsupport {

struct LargeMapSpec {
    std::vector<float> clear_rings; // radii round the origin with no obstacle within 48 units
    bool visibility = true;         // without, no visibility rows: every leaf sees every other
};

// Half the courtyard's width; a demo's players keep inside about 0.9 of it.
inline constexpr float kLargeMapHalf = 2048;

struct LargeMap {
    std::vector<uint8_t> bytes; // every lightmapped face with light samples of its own
    zformats::BspFile map;
    // From a corner of the courtyard across it.
    std::array<float, 3> eye{-1800, -1800, 200};
    std::array<float, 3> angles{10, 45, 0};
};

LargeMap large_dm_map(const LargeMapSpec& spec);

} // namespace zsupport
