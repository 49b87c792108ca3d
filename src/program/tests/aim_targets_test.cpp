// The aim assistance's line of sight: the map and its brush models as the client places them; and the
// lock-on in a local game, onto a monster built from brushes.
#include "src/program/aim_targets.h"

#include "src/program/host.h"
#include "src/program/tests/fixtures.h"

#include "tests/support/map_builder.h"
#include "tests/support/zserver/server_probe.h"
#include "zformats/bsp.h"
#include "zvm/progs.h"
#include "zvm/vm.h"
#include "zworld/hull.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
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

// A monster as a game program makes one from a brush model of the map: solid, pushed, its model set from
// its "model" key, a monster that takes damage and aim.
void brush_monster_program(zsupport::ProgramBuilder& b) {
    zsupport::add_brush_spawn_function(
        b, "monster_block",
        {{"solid", 4}, {"movetype", 7}, {"flags", 32}, {"health", 100}, {"takedamage", 2}});
}

// Its origin stays at the world's origin, as brush models' do; the lock-on finds it all the same, at the
// middle of its box, and turns the view there.
TEST(AutoAim, LocksOntoAMonsterBuiltFromBrushes) {
    zsupport::MapBuilder map = zsupport::box_room_map();
    map.add_submodel({zsupport::map_box({100, -16, 0}, {132, 16, 64})}, {{"classname", "monster_block"}});
    testing::GameFolder folder{768, testing::playable_files_of(std::move(map), brush_monster_program)};
    testing::ConsoleRun run(testing::make_host(folder));
    Host& host = *run.host;
    run.lines("map start\n");
    for (int i = 0; i < 20 && host.client.state.signon < 4; ++i) run.lines("");
    ASSERT_EQ(host.client.state.signon, 4);
    // The test program's player enters with no health; a dead player aims at nothing.
    zvm::Vm& vm = zsupport::probe_vm(*host.server);
    const zvm::ProgsDef* health = zvm::progs_find_field(vm.progs, "health");
    ASSERT_TRUE(health);
    vm.edicts.word(1, health->offset) = std::bit_cast<uint32_t>(100.0f);
    run.lines("");
    // The death menu it put up meanwhile goes.
    host.menu_page = menu::kPageClosed;
    const std::vector<zinput::AimTarget> targets = aim_targets_collect(host);
    ASSERT_EQ(targets.size(), 1u);
    const zinput::AimTarget& monster = targets[0];
    EXPECT_FALSE(monster.is_player);
    EXPECT_EQ(monster.position, (zcore::Vec3{0, 0, 0}));

    run.lines("assist_autoaim 1\nassist_autoaim_mode 0\n+lockon\n");
    run.lines("");
    EXPECT_TRUE(host.input.autoaim.locked);
    EXPECT_EQ(host.input.autoaim.target, monster.entity);
    // The view turned to the box's middle (116, 0, 32), seen from the eye.
    const zclient::ClientState& cs = host.client.state;
    ASSERT_LT(cs.view_entity, cs.entities.size());
    const zcore::Vec3 eye{cs.entities[cs.view_entity].origin.x, cs.entities[cs.view_entity].origin.y,
                          cs.entities[cs.view_entity].origin.z + cs.view_height};
    const float pitch = -std::atan2(32 - eye.z, std::hypot(116 - eye.x, 0 - eye.y)) * 180 / 3.14159265f;
    const float yaw = std::atan2(0 - eye.y, 116 - eye.x) * 180 / 3.14159265f;
    EXPECT_NEAR(cs.view_angles.x, pitch, 0.5f);
    EXPECT_NEAR(cs.view_angles.y, yaw, 0.5f);
    run.lines("-lockon\n");
}

} // namespace
} // namespace zorva::program
