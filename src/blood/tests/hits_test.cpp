/*
 * Puts a small model at the origin, gives one frame a blood point or a bullet impact, and counts
 * the drops and wounds that come out. The first frame learns the model; the test then sets where
 * the shot came from and where it landed, and a second frame at the same time turns that into
 * blood. Shot source and hit point together form the line that decides direction and, for a
 * corpse, whether it bleeds.
 */
#include "src/blood/internal.h"

#include "tests/support/zorva_blood/blood_scene.h"

#include <gtest/gtest.h>

namespace zorva::blood {
namespace {

using testing::blood_body_spec;
using testing::Scene;

// A body at the origin: its square faces +x at x = 16, y -16..16, z 0..48.
struct BodyScene : Scene {
    uint32_t entity = 0;
    explicit BodyScene(std::string name = "progs/soldier.mdl", int32_t frame = 0, uint32_t flags = 0) {
        const uint64_t row =
            add_model(std::move(name), zsupport::build_mdl(blood_body_spec({"stand1", "death1"}, flags)));
        // The frame number picks the pose in the order the names were given: 0 is stand1, 1 is
        // death1.
        entity = add_entity(row, {0, 0, 0}, frame);
        frame_at(1.0); // learns the model; no time passes in the next frame, so drops stay put
    }
    void frame_at(double t) { frame(t); }
    std::size_t wounds() const {
        return static_cast<std::size_t>(std::count_if(system.marks.begin(), system.marks.end(),
                                                      [](const BloodMark& m) { return m.kind == kWound; }));
    }
};

TEST(BloodHits, ALivingBodyBleedsWithinThirtyTwoUnitsOfItsNearestTriangle) {
    for (const auto& [distance, bleeds] : {std::pair{30.0f, true}, std::pair{33.0f, false}}) {
        BodyScene s;
        // Measured from the face at x = 16, so the points lie at x = 46 and x = 49, either side of
        // the 32 unit limit.
        const Vec3 p{16 + distance, 0, 24};
        // The shot comes from further out on +x, so it travels towards -x and the drops must have
        // a negative x velocity.
        s.services.source = p + Vec3{100, 0, 0};
        s.client.blood_points = {p};
        s.frame_at(1.0);
        EXPECT_EQ(s.system.drops.size(), bleeds ? 6u : 0u) << distance;
        EXPECT_EQ(s.wounds(), bleeds ? 1u : 0u) << distance;
        if (bleeds) {
            // At the body, half a unit out, thrown along the shot.
            EXPECT_NEAR(s.system.drops.front().position.x, 16.5f, 1e-4);
            EXPECT_LT(s.system.drops.front().velocity.x, 0);
        }
    }
}

TEST(BloodHits, ACorpseBleedsOnlyWhereTheShotLineCrossesIt) {
    // Both points are 10 units from the face. From +x the line runs through the square; from
    // straight above it stays at x = 26 and passes in front of it.
    for (const auto& [from, bleeds] : {std::pair{Vec3{100, 0, 0}, true}, std::pair{Vec3{0, 0, 100}, false}}) {
        BodyScene s("progs/soldier.mdl", 1);
        const Vec3 p{26, 0, 24};
        s.services.source = p + from;
        s.client.blood_points = {p};
        s.frame_at(1.0);
        EXPECT_EQ(s.system.drops.size(), bleeds ? 6u : 0u);
    }
}

TEST(BloodHits, ASecondCopyGetsNoWoundAndStartsFourUnitsOff) {
    BodyScene s;
    s.instances[0].secondary = 1;
    const Vec3 p{26, 0, 24};
    s.services.source = p + Vec3{100, 0, 0};
    s.client.blood_points = {p};
    s.frame_at(1.0);
    EXPECT_EQ(s.wounds(), 0u);
    ASSERT_EQ(s.system.drops.size(), 6u);
    // The face at 16 plus 4 units, where a first copy starts its drops at 16.5.
    EXPECT_NEAR(s.system.drops.front().position.x, 20, 1e-4);
}

TEST(BloodHits, AHiddenTriangleYieldsToNone) {
    zsupport::MapBuilder map = zsupport::box_room_map();
    // The point at x = 40 is only 24 units from the face, within reach, so the wall at 20 to 22 is
    // what stops the blood.
    map.add_box({20, -64, 0}, {22, 64, 128}); // a wall between the point and the body
    Scene s(map);
    const uint64_t row =
        s.add_model("progs/soldier.mdl", zsupport::build_mdl(blood_body_spec({"stand1", "death1"})));
    s.add_entity(row, {0, 0, 0});
    s.frame(1.0);
    const Vec3 p{40, 0, 24};
    s.services.source = p + Vec3{100, 0, 0};
    s.client.blood_points = {p};
    s.frame(1.0);
    EXPECT_TRUE(s.system.drops.empty());
}

TEST(BloodHits, ABulletBleedsCorpsesGibsAndHeadsButNeverTheLiving) {
    struct Case {
        const char* name;
        int32_t frame;
        // The soldier appears twice with only the frame changed, so the pose alone separates
        // living from dead. The head has frame 0 and no flags, which leaves its name to mark it
        // out.
        uint32_t flags;
        bool bleeds;
    } cases[] = {
        {"progs/soldier.mdl", 0, 0, false},
        {"progs/soldier.mdl", 1, 0, true},
        {"progs/gib1.mdl", 0, 4, true},
        {"progs/h_guard.mdl", 0, 0, true},
    };
    for (const Case& c : cases) {
        BodyScene s(c.name, c.frame, c.flags);
        s.services.source = Vec3{100, 0, 24};
        // The impact lies 16 units behind the face, and the line from x = 100 at the same height
        // crosses the square on its way.
        s.impacts = {zclient::Impact{0, {0, 0, 24}}};
        s.frame_at(1.0);
        EXPECT_EQ(s.system.drops.size(), c.bleeds ? 6u : 0u) << c.name << " " << c.frame;
        EXPECT_EQ(s.wounds(), c.bleeds ? 1u : 0u) << c.name;
    }
}

TEST(BloodHits, APosedInstanceWithTooFewWordsMakesNoHitAndReadsNothingOutside) {
    BodyScene s("progs/gib1.mdl", 0, 4);
    s.instances[0].kind = 1;
    s.instances[0].radius = 60;
    s.services.poses[0].kind = 1;
    s.services.packed = {0x000000}; // one word for a four-vertex model
    s.services.source = Vec3{100, 0, 24};
    s.impacts = {zclient::Impact{0, {0, 0, 24}}};
    // An impact and a blood point arrive in the same frame, so both ways of finding a hit have to
    // refuse the short pose.
    s.client.blood_points = {{20, 0, 24}};
    s.frame_at(1.0);
    EXPECT_TRUE(s.system.drops.empty());
}

} // namespace
} // namespace zorva::blood
