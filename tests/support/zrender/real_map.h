// A map of the size players meet, compiled from brushes by the test map compiler, for whole-frame
// benchmarks: a walled hall under a sky ceiling, a grid of pillars of several heights and textures, a
// water pool and a teleporter with its destination, every face lit with its own samples.
//
//   RealMap                        the builder, the parsed map and where a frame may look from
//   real_map()                     the shared map, compiled once per process
//   real_map_lighting(map)         fills the lighting lump: one style per face, samples sized to the face
#pragma once

#include "zformats/bsp.h"

#include "tests/support/map_builder.h"

#include <array>
#include <cstdint>

namespace zsupport {

struct RealMap {
    MapBuilder builder;
    zformats::BspFile map;
    // A view from the hall's corner over the pillars towards the pool and the teleporter.
    std::array<float, 3> eye{-900, -900, 200};
    std::array<float, 3> angles{12, 45, 0};
    // Where the pool's surface lies (its centre) and where monsters stand.
    std::array<float, 3> pool_centre{};
    std::array<float, 3> floor_origin{};
};

const RealMap& real_map();

void real_map_lighting(zformats::BspFile& map);

} // namespace zsupport
