// The aim assistance's line of sight: the map and its brush models as the client places them.
#include "src/program/aim_targets.h"

#include "tests/support/map_builder.h"
#include "zformats/bsp.h"
#include "zworld/hull.h"

#include <gtest/gtest.h>

#include <memory>

namespace zorva::program {
namespace {

// The box room with a door: submodel 1, x in [-4, 4], y in [0, 64], z in [0, 128], hinged at the origin.
struct DoorRoom {
    std::shared_ptr<const zworld::HullModel> hulls;
    zclient::ClientState client;
    DoorRoom() {
        zsupport::MapBuilder b = zsupport::box_room_map();
        b.add_submodel({zsupport::map_box({-4, 0, 0}, {4, 64, 128})}, {{"classname", "func_door_rotating"}});
        const auto bytes = b.build();
        auto map = zformats::bsp_read(bytes);
        EXPECT_TRUE(map);
        hulls = std::make_shared<const zworld::HullModel>(zworld::model_build_hulls(*map));
        client.model_precache = {"", "maps/door.bsp", "*1"};
        zclient::ClientEntity door;
        door.model = 2;
        client.entities.resize(2);
        client.entities.push_back(door);
    }
    void turn(float yaw) { client.entities.back().angles = {0, yaw, 0}; }
    bool clear(zcore::Vec3 from, zcore::Vec3 to) const {
        return line_of_sight_clear(view::brush_placements_collect(hulls, client), from, to);
    }
};

TEST(LineOfSight, AClosedDoorBlocksAndTheOpenedDoorDoesNot) {
    DoorRoom room;
    const zcore::Vec3 a{-100, 32, 64}, b{100, 32, 64};
    EXPECT_FALSE(room.clear(a, b));
    // Turned a quarter about its hinge it lies along the x axis, out of the line's way.
    room.turn(90);
    EXPECT_TRUE(room.clear(a, b));
    // The world alone decides where no brush model stands, and a start inside a wall is never clear.
    EXPECT_TRUE(room.clear({-100, -100, 64}, {100, -100, 64}));
    EXPECT_FALSE(room.clear({-260, 0, 64}, {0, 0, 64}));
}

TEST(LineOfSight, OnlyInlineModelsOfTheMapBlock) {
    for (const char* name : {"*0", "progs/door.mdl", "*7", "*+"}) {
        DoorRoom room;
        room.client.model_precache[2] = name;
        EXPECT_TRUE(room.clear({-100, 32, 64}, {100, 32, 64})) << name;
    }
}

} // namespace
} // namespace zorva::program
