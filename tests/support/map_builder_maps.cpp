// Ready-made test maps; their geometry is documented in map_builder.h.
#include "tests/support/map_builder.h"

#include <cmath>

namespace zsupport {

namespace {

const MapEntityKeys kStart{{"classname", "info_player_start"}, {"origin", "0 0 24"}};

// A wedge on the floor rising towards +x from x0 to x1 whose top plane has the given normal z.
MapBrush ramp(float x0, float x1, float y0, float y1, float normal_z) {
    const float nx = -std::sqrt(1.0f - normal_z * normal_z);
    MapBrush b;
    b.planes = {
        {{nx, 0, normal_z}, nx * x0}, {{1, 0, 0}, x1}, {{0, 1, 0}, y1}, {{0, -1, 0}, -y0}, {{0, 0, -1}, 0}};
    return b;
}

} // namespace

MapBuilder box_room_map() {
    MapBuilder b;
    b.add_room({-256, -256, 0}, {256, 256, 256});
    b.add_entity(kStart);
    return b;
}

MapBuilder steps_map() {
    MapBuilder b = box_room_map();
    b.add_box({64, -256, 0}, {128, -32, 18});
    b.add_box({64, 32, 0}, {128, 256, 19});
    return b;
}

MapBuilder ramps_map() {
    MapBuilder b = box_room_map();
    b.add_brush(ramp(-192, -64, -256, -32, 0.70f));
    b.add_brush(ramp(-192, -64, 32, 256, 0.71f));
    return b;
}

MapBuilder water_map() {
    MapBuilder b = box_room_map();
    b.add_box({-256, -256, 0}, {0, 256, 96}, kMapWater);
    return b;
}

MapBuilder lift_map() {
    MapBuilder b = box_room_map();
    b.add_submodel({map_box({64, 64, 0}, {128, 128, 32})}, {{"classname", "func_plat"}});
    return b;
}

MapBuilder thin_wall_map() {
    MapBuilder b = box_room_map();
    const int n = b.add_submodel({map_box({-240, -64, 0}, {-239, 64, 128})});
    b.model_box(n, {-239, -63, 1}, {-240, 63, 127});
    return b;
}

MapBuilder two_rooms_map() {
    MapBuilder b;
    const float t = 16;
    // Shell of room A, room B and the corridor: floors, ceilings and walls, the inner walls cut around
    // the corridor's mouth.
    b.add_box({-512 - t, -192 - t, -t}, {512 + t, 192 + t, 0});         // one floor under everything
    b.add_box({-512 - t, -192 - t, 192}, {-128 + t, 192 + t, 192 + t}); // ceiling A
    b.add_box({128 - t, -192 - t, 192}, {512 + t, 192 + t, 192 + t});   // ceiling B
    b.add_box({-512 - t, -192 - t, 0}, {-512, 192 + t, 192});           // A west
    b.add_box({512, -192 - t, 0}, {512 + t, 192 + t, 192});             // B east
    b.add_box({-512, -192 - t, 0}, {-128, -192, 192});                  // A south
    b.add_box({-512, 192, 0}, {-128, 192 + t, 192});                    // A north
    b.add_box({128, -192 - t, 0}, {512, -192, 192});                    // B south
    b.add_box({128, 192, 0}, {512, 192 + t, 192});                      // B north
    // A east and B west walls, open for y in [-64, 64] and z in [0, 96].
    for (float x0 : {-128.0f, 128.0f - t}) {
        b.add_box({x0, -192 - t, 0}, {x0 + t, -64, 192});
        b.add_box({x0, 64, 0}, {x0 + t, 192 + t, 192});
        b.add_box({x0, -64, 96}, {x0 + t, 64, 192});
    }
    // Solid between the wall slabs around the corridor, so no hollow pockets are left inside the map.
    b.add_box({-128 + t, -192 - t, 0}, {128 - t, -64, 192 + t});
    b.add_box({-128 + t, 64, 0}, {128 - t, 192 + t, 192 + t});
    b.add_box({-128 + t, -64, 96}, {128 - t, 64, 192 + t});
    b.add_entity({{"classname", "info_player_start"}, {"origin", "-320 0 24"}});
    return b;
}

MapBuilder effects_room_map() {
    MapBuilder b;
    const float t = 16;
    b.add_box({-256 - t, -256 - t, -t}, {0, 256 + t, 0}, kMapSolid, "city4_6");
    b.add_box({0, -256 - t, -t}, {256 + t, 256 + t, 0}, kMapSolid, "plank_floor");
    b.add_box({-256 - t, -256 - t, 256}, {256 + t, 256 + t, 256 + t}, kMapSky, "sky1");
    b.add_box({-256 - t, -256 - t, 0}, {-256, 256 + t, 256});
    b.add_box({256, -256 - t, 0}, {256 + t, 256 + t, 256});
    b.add_box({-256, -256 - t, 0}, {256, -256, 256});
    b.add_box({-256, 256, 0}, {256, 256 + t, 256});
    b.add_box({-256, -256, 0}, {-128, -128, 40}, kMapWater, "*04water1");
    b.add_submodel({map_box({100, -32, 0}, {116, 32, 96}, kMapSolid, "door02_1")},
                   {{"classname", "func_door"}});
    b.add_entity(kStart);
    return b;
}

} // namespace zsupport
