// The frame's brush-entity list the effect world traces.
#include "src/impacts/brush_entities.h"

#include <gtest/gtest.h>

namespace zorva::impacts {
namespace {

struct BrushClient {
    zclient::ClientState client;
    // Appends the name to the precache, even when it repeats an earlier one, and points the new
    // entity at that last slot. The result is the entity's index, which the tests compare with a
    // box's entity.
    uint32_t add(std::string name, zcore::Vec3 origin, zcore::Vec3 angles, double msg_time) {
        client.model_precache.push_back(std::move(name));
        zclient::ClientEntity e;
        e.model = client.model_precache.size() - 1;
        e.origin = origin;
        e.angles = angles;
        e.msg_time = msg_time;
        client.entities.push_back(e);
        return static_cast<uint32_t>(client.entities.size() - 1);
    }
};

TEST(BrushEntities, NamesModelNumbersAndTheLatestMessageDecideMembership) {
    BrushClient b;
    b.client.mtime[0] = 5;
    b.add("*12", {}, {}, 5);        // past the map's 10 models
    b.add("*+3", {1, 2, 3}, {}, 5); // model 3
    // Text after the digits, or no digits at all, keeps a name out, while the sign in "*+3" is
    // accepted.
    b.add("*3x", {}, {}, 5);
    b.add("*", {}, {}, 5);
    b.add("*0", {}, {}, 5);
    const uint32_t door = b.add("*4", {}, {}, 4); // not in the latest message
    std::vector<ModelBounds> bounds(10, ModelBounds{{-8, -8, -8}, {8, 8, 8}});
    auto boxes = brush_entities_collect(b.client, bounds, 10);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].model, 3u);
    // The origin (1, 2, 3) plus the model's minimum of -8 on each axis.
    EXPECT_EQ(boxes[0].absmin, (zcore::Vec3{-7, -6, -5}));
    EXPECT_EQ(boxes[1].model, 0u) << "model 0 is below the model count";
    for (const auto& box : boxes) EXPECT_NE(box.entity, door);
}

TEST(BrushEntities, ARotatedPlatformGetsACubeAroundItsOrigin) {
    BrushClient b;
    b.add("*1", {100, 0, 0}, {0, 90, 0}, 0);
    b.add("*1", {100, 0, 0}, {0, 0, 0}, 0);
    const std::vector<ModelBounds> bounds(4, ModelBounds{{-3, -4, 0}, {30, 40, 0}});
    auto boxes = brush_entities_collect(b.client, bounds, 4);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].rotated, 1u);
    // The larger extents per axis are 30, 40 and 0, a vector of length 50, so the cube spans 100 -
    // 50 to 100 + 50 in x whatever the angle.
    EXPECT_EQ(boxes[0].absmin, (zcore::Vec3{50, -50, -50}));
    EXPECT_EQ(boxes[0].absmax, (zcore::Vec3{150, 50, 50}));
    EXPECT_NEAR(boxes[0].basis[0].y, 1, 1e-6) << "forward at yaw 90";
    EXPECT_EQ(boxes[1].rotated, 0u);
    // Without rotation the bounds are only shifted: 100 - 3 = 97 and 100 + 30 = 130.
    EXPECT_EQ(boxes[1].absmin, (zcore::Vec3{97, -4, 0}));
    EXPECT_EQ(boxes[1].absmax, (zcore::Vec3{130, 40, 0}));
}

} // namespace
} // namespace zorva::impacts
