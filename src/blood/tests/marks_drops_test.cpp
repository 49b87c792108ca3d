/*
 * Follows blood from a thrown drop to the mark it leaves: landing, clipping, riding on a door,
 * limits, ageing, gib trails and bursts. Tests either push drops and marks straight into the
 * system or queue blood, then step the scene's clock. A frame at a later time moves the drops,
 * while a frame at the same time handles new events and leaves drops in place, which is what makes
 * exact counts possible.
 */
#include "src/blood/internal.h"

#include "tests/support/zorva_blood/blood_scene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zorva::blood {
namespace {

using testing::blood_body_spec;
using testing::Scene;

// Nothing to meet: drops fly until they are too old.
class OpenWorld final : public zpart::FxWorld {
public:
    bool fx_world_ready() override { return true; }
    zpart::FxTrace fx_trace_line(const zpart::Vec3&, const zpart::Vec3& end) override {
        zpart::FxTrace t;
        // The trace reports reaching its end, and its other fields keep their defaults.
        t.end = end;
        return t;
    }
    uint32_t fx_point_contents(const zpart::Vec3&) override { return 0; }
    std::optional<zpart::Vec3> fx_brush_model_origin(int32_t) override { return std::nullopt; }
    void decal_project(int32_t, const zpart::Vec3&, float, const zpart::Vec3&, bool,
                       const zpart::DecalPolygonCallback&) override {}
};

// One drop falling onto whatever lies below `from`, in one 0.1 s frame.
void drop_on(Scene& s, Vec3 from, float size = 7) {
    // Sets the clock to 1.0, so that the second frame lasts exactly 0.1 s.
    s.frame(1.0);
    // At 300 units a second the drop falls at least 30 units in the frame, so `from` has to be
    // less than that above its surface; the callers use 20, 22 and 14.
    s.system.drops.push_back({from, {0, 0, -300}, size, 0});
    s.frame(1.1);
}

TEST(BloodMarks, AFloorMarkLiesOnTheFloorPlane) {
    Scene s;
    drop_on(s, {0, 0, 20});
    ASSERT_EQ(s.system.marks.size(), 1u);
    const BloodMark& m = s.system.marks.front();
    EXPECT_EQ(m.kind, kSurfaceMark);
    EXPECT_NEAR(m.normal.z, 1, 1e-5);
    for (const auto& p : m.polygons)
        for (const DecalVertex& v : p.vertices) EXPECT_LE(std::abs(v.position.z), 0.5f);
}

TEST(BloodMarks, AMarkOverALedgeIsClippedToTheLedge) {
    Scene s(zsupport::steps_map());
    // One unit inside the ledge's edge at x = 64, so a mark of this size would hang over the side
    // if it were not cut.
    drop_on(s, {65, -100, 40});
    ASSERT_EQ(s.system.marks.size(), 1u);
    for (const auto& p : s.system.marks.front().polygons)
        for (const DecalVertex& v : p.vertices) {
            EXPECT_NEAR(v.position.z, 18, 0.5f);
            EXPECT_GE(v.position.x, 64 - 0.01f);
        }
}

TEST(BloodMarks, ADropIntoTheSkyLeavesNothing) {
    Scene s(zsupport::effects_room_map());
    s.frame(1.0);
    // Rises more than 20 units in the 0.1 s frame, enough to meet the sky.
    s.system.drops.push_back({{0, 0, 250}, {0, 0, 300}, 7, 0});
    s.frame(1.1);
    EXPECT_TRUE(s.system.drops.empty());
    EXPECT_TRUE(s.system.marks.empty());
}

TEST(BloodMarks, AMarkOnADoorMovesWithIt) {
    Scene s(zsupport::effects_room_map());
    const uint64_t row = s.add_model("*1");
    const uint32_t door = s.add_entity(row, {0, 0, 0});
    // The door stays among the client's entities but loses its instance, so the mark has only the
    // entity to follow.
    s.instances.clear();
    drop_on(s, {108, 0, 110});
    ASSERT_EQ(s.system.marks.size(), 1u);
    EXPECT_EQ(s.system.marks.front().brush_entity, door);
    s.client.entities[door].origin = {0, 0, 50};
    // Emptied so that the check below sees only what the next frame draws.
    s.lines = {};
    s.frame(1.1);
    ASSERT_FALSE(s.lines.vertices.empty());
    // The door's top at 96, its move of 50, and the 0.12 by which marks are lifted off their
    // surface.
    for (const auto& v : s.lines.vertices) EXPECT_NEAR(v.position[2], 96 + 50 + 0.12f, 1e-3);
}

TEST(BloodMarks, AtTheLimitTheNewestMarkPushesOutTheOldestOfEitherKind) {
    Scene s;
    s.settings.quality = 0; // a limit of 256
    s.frame(1.0);
    for (int i = 0; i < 256; ++i) {
        BloodMark m;
        m.time = 1.0;
        m.cell = static_cast<uint8_t>(i % 16);
        // The radius serves as a serial number: after one more mark, number 0 is gone and number 1
        // is at the front.
        m.radius = static_cast<float>(i);
        s.system.marks.push_back(m);
    }
    drop_on(s, {0, 0, 20});
    ASSERT_EQ(s.system.marks.size(), 256u);
    EXPECT_EQ(s.system.marks.front().radius, 1.0f);
    EXPECT_EQ(s.system.marks.back().kind, kSurfaceMark);
}

TEST(BloodMarks, AWoundIsCutIntoFacingTrianglesNearTheHitPlane) {
    Scene s;
    const uint64_t row =
        s.add_model("progs/soldier.mdl", zsupport::build_mdl(blood_body_spec({"stand1", "death1"})));
    s.add_entity(row, {0, 0, 0});
    s.frame(1.0);
    const Vec3 p{26, 0, 24};
    s.services.source = p + Vec3{100, 0, 0};
    s.client.blood_points = {p};
    s.frame(1.0);
    ASSERT_EQ(s.system.marks.size(), 1u);
    const BloodMark& w = s.system.marks.front();
    EXPECT_EQ(w.kind, kWound);
    // The bounds start the wrong way round so that the first vertex sets both.
    float lo = 1e9f, hi = -1e9f;
    for (const auto& poly : w.polygons)
        for (const DecalVertex& v : poly.vertices) {
            lo = std::min(lo, v.position.y);
            hi = std::max(hi, v.position.y);
        }
    // 14 units across at size 1, stretched by the aspect and turned by the angle at most by sqrt 2.
    EXPECT_GT(hi - lo, 14 * 0.7f - 0.01f);
    // 14 * 0.7 is 9.8 and 14 * 1.3 * 1.4143 is about 25.7; the factor sqrt 2 is a square turned by
    // 45 degrees.
    EXPECT_LT(hi - lo, 14 * 1.3f * 1.4143f);
    // The entity gone (gibbed): the wound goes in the same frame.
    s.client.entities[1].msg_time = 0;
    // No time passes, so the mark's lifetime cannot be what removes the wound.
    s.frame(1.0);
    EXPECT_TRUE(s.system.marks.empty());
}

TEST(BloodDrops, HitsThrowSpraysAndADripByQuality) {
    for (const auto& [quality, drops] :
         {std::pair{uint8_t{2}, 6u}, std::pair{uint8_t{1}, 6u}, std::pair{uint8_t{0}, 4u}}) {
        Scene s;
        s.settings.quality = quality;
        s.frame(1.0);
        blood_test_queue(s.system, {0, 0, 100}, false);
        // The queued hit is thrown here, and with no time passing no drop can land before it is
        // counted.
        s.frame(1.0);
        EXPECT_EQ(s.system.drops.size(), drops) << int{quality};
    }
}

TEST(BloodDrops, ABurstThrowsItsCount) {
    // The 72 at quality 1 is made of 5 x 8 + 32.
    for (const auto& [quality, drops] :
         {std::pair{uint8_t{0}, 28u}, std::pair{uint8_t{1}, 72u}, std::pair{uint8_t{2}, 108u}}) {
        Scene s;
        s.settings.quality = quality;
        s.frame(1.0);
        blood_test_queue(s.system, {0, 0, 100}, true);
        s.frame(1.0);
        EXPECT_EQ(s.system.drops.size(), drops) << int{quality};
    }
}

// The list at its ceiling drops its front: the oldest goes and the order stays oldest-first.
TEST(BloodDrops, OneMoreDropThanTheLimitReplacesTheOldest) {
    BloodSystem s;
    // The sizes 0 to 2047 number the drops in the order they were added.
    for (int i = 0; i < 2048; ++i) blood_drop_append(s, 2048, {{}, {}, static_cast<float>(i), 0});
    blood_drop_append(s, 2048, {{}, {}, 5000, 0});
    ASSERT_EQ(s.drops.size(), 2048u);
    EXPECT_EQ(s.drops.front().size, 1);
    EXPECT_EQ(s.drops[2046].size, 2047);
    EXPECT_EQ(s.drops.back().size, 5000);
    blood_drop_append(s, 2048, {{}, {}, 6000, 0});
    EXPECT_EQ(s.drops.front().size, 2);
    // After the second replacement the drop of size 5000 has moved from last to last but one, so
    // the whole list shifts and the order holds on repeated use.
    EXPECT_EQ(s.drops[2046].size, 5000);
}

TEST(BloodDrops, ADropThrownUpRisesThenFallsAndIsGoneAtTwoAndAHalfSeconds) {
    Scene s;
    OpenWorld open;
    s.world_override = &open;
    s.frame(1.0);
    s.system.drops.push_back({{0, 0, 100}, {0, 0, 300}, 5, 0});
    double t = 1.0;
    float top = 0, top_time = 0;
    // 24 frames of 0.1 s reach an age of 2.4 s, just short of the limit, so the drop has to
    // survive each of them.
    for (int i = 0; i < 24; ++i) {
        t += 0.1;
        s.frame(t);
        ASSERT_EQ(s.system.drops.size(), 1u) << i;
        const BloodDrop& d = s.system.drops.front();
        if (d.position.z > top) {
            top = d.position.z;
            top_time = d.age;
        }
    }
    // Stopping 300 units a second in 0.375 s takes a pull of 800. On that curve the drop is 54
    // units up at 0.3 s and 56 at 0.4 s, so the later frame is the higher.
    EXPECT_NEAR(top_time, 0.4f, 1e-4); // the highest frame after 0.375 s
    // Its age adds up frame by frame in single precision: gone within a frame of 2.5 s.
    float last_age = 0;
    for (int i = 0; i < 3 && !s.system.drops.empty(); ++i) {
        // Read before the frame, because the drop may be gone after it.
        last_age = s.system.drops.front().age;
        t += 0.1;
        s.frame(t);
    }
    EXPECT_TRUE(s.system.drops.empty());
    EXPECT_GE(last_age + 0.1f, 2.5f - 1e-4f);
    EXPECT_LE(last_age, 2.5f);
}

TEST(BloodTrails, ASlidingGibLaysMarksUnderItsPath) {
    Scene s;
    s.pieces = {{{0, 0, 2}, 1, 0}};
    // The first frame only gives the piece a starting position; a path needs a second one.
    s.frame(1.0);
    s.pieces[0].position = {10, 0, 2};
    s.frame(1.05);
    EXPECT_EQ(s.system.marks.size(), 3u);

    Scene slow;
    slow.pieces = {{{0, 0, 2}, 1, 0}};
    slow.frame(1.0);
    std::vector<std::size_t> counts;
    for (int i = 1; i <= 4; ++i) {
        slow.pieces[0].position = {2.0f * static_cast<float>(i), 0, 2};
        slow.frame(1.0 + 0.01 * i);
        counts.push_back(slow.system.marks.size());
    }
    // In steps of 2 units there is no mark at 2, one at 4, still one at 6 and a second at 8:
    // distance adds up across frames, so short steps are not lost.
    EXPECT_EQ(counts, (std::vector<std::size_t>{0, 1, 1, 2}));

    Scene high;
    // The same 10 unit slide, but 6 units up instead of 2, which is too high to mark the floor.
    high.pieces = {{{0, 0, 6}, 1, 0}};
    high.frame(1.0);
    high.pieces[0].position = {10, 0, 6};
    high.frame(1.05);
    EXPECT_TRUE(high.system.marks.empty());
}

TEST(BloodBursts, ACreatureTornApartNearABlastBurstsOnce) {
    Scene s;
    const uint64_t body =
        s.add_model("progs/soldier.mdl", zsupport::build_mdl(blood_body_spec({"stand1", "death1"})));
    const uint64_t head = s.add_model("progs/h_guard.mdl", zsupport::build_mdl(blood_body_spec({"h"})));
    const uint32_t a = s.add_entity(body, {0, 0, 0});
    const uint32_t b = s.add_entity(body, {30, 0, 0});
    s.frame(1.0);
    s.impacts = {zclient::Impact{2, {150, 0, 0}}};
    s.frame(1.0);
    // Cleared so that the blast is reported in one frame only; the system has to remember it until
    // the bodies vanish 0.2 s later.
    s.impacts.clear();
    s.frame(1.2);
    const std::size_t before = s.system.drops.size();
    // Both bodies vanish in the frame a head turns up 100 units away.
    s.client.entities[a].msg_time = 0;
    s.client.entities[b].msg_time = 0;
    s.instances.clear();
    s.add_entity(head, {100, 0, 0});
    s.frame(1.2); // no time passes: the drops stay where they were thrown
    // 108 is the count of a single burst at quality 2. One burst for each body would add 216.
    EXPECT_EQ(s.system.drops.size() - before, 108u);
}

} // namespace
} // namespace zorva::blood
