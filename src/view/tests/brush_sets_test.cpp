// The frame's brush-model sets from a client state, and the one reader of inline model names.
#include "src/view/brush_sets.h"

#include "zcore/model_name.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace zorva::view {
namespace {

// Checks how inline model names such as "*3" are read and which client entities the two brush
// collectors take from them. A name is read by one shared reader, and the collectors turn the
// number into a placement to draw or a box. BrushClient builds the client state entity by entity,
// and each test passes that state to the collectors and compares order, model numbers and bounds.
TEST(InlineModelNames, OneReaderForEveryCaller) {
    struct Case {
        const char* name;
        std::optional<uint64_t> n;
    };
    // A plus sign and leading zeros are accepted, a minus sign and trailing letters are not. The
    // two long rows sit on either side of the 64-bit limit: one past the maximum gives no number
    // instead of wrapping to 0.
    const Case cases[] = {
        {"*3", 3},
        {"*+3", 3},
        {"*", std::nullopt},
        {"*+", std::nullopt},
        {"*-", std::nullopt},
        {"*3a", std::nullopt},
        {"*-3", std::nullopt},
        {"3", std::nullopt},
        {"", std::nullopt},
        {"*18446744073709551615", UINT64_MAX},
        {"*18446744073709551616", std::nullopt},
        {"*0012", 12},
        {"progs/player.mdl", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(zcore::inline_model_number(c.name), c.n) << c.name;
}

// A client state with a map of `models` brush models and entities using the given names.
struct BrushClient {
    zclient::ClientState client;
    std::shared_ptr<zworld::HullModel> map = std::make_shared<zworld::HullModel>();
    explicit BrushClient(std::size_t models) { map->submodels.resize(models); }
    // Each call appends its own precache entry, even for a repeated name, so the entity's model
    // index is the entry just added.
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

TEST(BrushSets, NamesAndModelNumbersDecideMembership) {
    BrushClient b(10);
    b.client.mtime[0] = 5;
    b.add("*12", {}, {}, 5);        // past the map's 10 models
    b.add("*+3", {1, 2, 3}, {}, 5); // model 3
    b.add("*3x", {}, {}, 5);
    b.add("*", {}, {}, 5);
    b.add("*0", {}, {}, 5);                       // the world itself
    const uint32_t door = b.add("*4", {}, {}, 4); // not in the latest message
    std::vector<ModelBounds> bounds(10, ModelBounds{{-8, -8, -8}, {8, 8, 8}});

    // Placements ignore message time, so the door stays in, while the world model "*0" is left
    // out.
    auto placements = brush_placements_collect(b.map, b.client);
    ASSERT_EQ(placements.list.size(), 2u);
    EXPECT_EQ(placements.list[0].model, 3u);
    EXPECT_EQ(placements.list[0].origin, (zcore::Vec3{1, 2, 3}));
    EXPECT_EQ(placements.list[1].model, 4u);
    EXPECT_EQ(placements.map, b.map);

    // Boxes go the other way: "*0" counts, and the door is dropped because its time 4 is behind
    // the latest message's 5.
    auto boxes = brush_entities_collect(b.client, bounds, 10);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].model, 3u);
    EXPECT_EQ(boxes[1].model, 0u) << "model 0 is below the model count";
    for (const auto& box : boxes) EXPECT_NE(box.entity, door);
}

TEST(BrushSets, ARotatedPlatformGetsACubeAroundItsOrigin) {
    BrushClient b(4);
    b.add("*1", {100, 0, 0}, {0, 90, 0}, 0);
    b.add("*1", {100, 0, 0}, {0, 0, 0}, 0);
    // The farthest corner (30, 40, 0) lies 50 from the origin, so the turned box is 100 ± 50 on x.
    const std::vector<ModelBounds> bounds(4, ModelBounds{{-3, -4, 0}, {30, 40, 0}});
    auto boxes = brush_entities_collect(b.client, bounds, 4);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].rotated, 1u);
    EXPECT_EQ(boxes[0].absmin, (zcore::Vec3{50, -50, -50}));
    EXPECT_EQ(boxes[0].absmax, (zcore::Vec3{150, 50, 50}));
    EXPECT_NEAR(boxes[0].basis[0].y, 1, 1e-6) << "forward at yaw 90";
    EXPECT_EQ(boxes[1].rotated, 0u);
    EXPECT_EQ(boxes[1].absmin, (zcore::Vec3{97, -4, 0}));
    EXPECT_EQ(boxes[1].absmax, (zcore::Vec3{130, 40, 0}));
}

TEST(BrushSets, NothingQualifyingAllocatesNothing) {
    BrushClient b(4);
    b.add("progs/player.mdl", {}, {}, 0);
    auto placements = brush_placements_collect(b.map, b.client);
    EXPECT_TRUE(placements.list.empty());
    // Zero capacity shows that the list never reserved memory.
    EXPECT_EQ(placements.list.capacity(), 0u);
    EXPECT_TRUE(brush_placements_collect(nullptr, b.client).list.empty());
}

} // namespace
} // namespace zorva::view
