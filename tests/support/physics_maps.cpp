/*
 * Takes ready-made maps and adds boxes, given by lowest and highest corner, for drops and a
 * ceiling.
 */
#include "tests/support/physics_maps.h"

namespace zsupport {

MapBuilder ledge_map() {
    MapBuilder b = box_room_map();
    b.add_box({-64, -64, 0}, {64, 64, 64});
    b.add_box({64, -64, 0}, {128, 64, 52});
    return b;
}

MapBuilder lift_shaft_map() {
    MapBuilder b = lift_map();
    b.add_box({32, 32, 120}, {160, 160, 136});
    return b;
}

} // namespace zsupport
