// The entity scan: model info and death frames, the adoption of server gibs, and the tracks behind the
// ragdoll decision.
#include "src/debris/scan.h"

#include "src/debris/rng.h"
#include "src/debris/tests/scene.h"
#include "tests/support/format_builders.h"

#include <gtest/gtest.h>

namespace zorva::debris {
namespace {

using testing::Scene;

// Builds small models in memory, puts entities that use them into a scene and checks what the
// entity scan makes of them. mdl() turns frame names and flags into the bytes of a file, which
// add_model() places in a row of the model table. info_of() reads the info for such a row
// directly, while other tests add entities and call update(). The results are read from the
// system's pieces and tracks and from the client's hidden entities.
std::vector<uint8_t> mdl(const std::vector<std::string>& names, uint32_t flags = 0) {
    return zsupport::build_mdl(zsupport::mdl_named_frames_spec(names, flags));
}

std::shared_ptr<const DebrisModelInfo> info_of(const std::vector<std::string>& names,
                                               std::string file = "progs/m.mdl") {
    // The scene ends with this call, but the info is shared and lives on with the caller. A new
    // scene each time also means that no kept result from an earlier case can answer.
    Scene s;
    const uint64_t row = s.add_model(file, 1, mdl(names));
    return debris_model_info_get(s.system, s.client, s.services, row);
}

TEST(DebrisScan, DeathFramesAndTheEndsOfTheirSequences) {
    struct Case {
        std::vector<std::string> names;
        std::vector<uint8_t> death, last;
    } cases[] = {
        {{"death1", "death2", "death3", "death4", "death5", "death6", "death7", "death8", "stand1"},
         {1, 1, 1, 1, 1, 1, 1, 1, 0},
         {0, 0, 0, 0, 0, 0, 0, 1, 0}},
        {{"deatha8", "deatha9", "deathb1", "deathb5"}, {1, 1, 1, 1}, {0, 1, 0, 1}},
        {{"stand1", "Dead3"}, {0, 1}, {0, 1}},
        {{"deth1", "dth2", "die3", "dying"}, {1, 1, 1, 0}, {1, 1, 1, 0}},
    };
    // A frame is the last of its sequence when the next one is no death frame or has another stem:
    // death8 before stand1, deatha9 before deathb1. A gap in the numbers does not end a sequence,
    // as deathb1 and deathb5 show, and Dead3 shows that case is ignored.
    for (const auto& k : cases) {
        SCOPED_TRACE(::testing::PrintToString(k.names));
        const auto info = info_of(k.names);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->death, k.death);
        EXPECT_EQ(info->last_death, k.last);
        EXPECT_FALSE(info->gib);
    }
}

TEST(DebrisScan, OnlyFilesEndingInLowerCaseMdlThatReadGetInfo) {
    EXPECT_FALSE(info_of({"death1"}, "progs/M.MDL"));
    // The name has the right letters but no dot before them.
    EXPECT_FALSE(info_of({"death1"}, "mdl"));
    Scene s;
    const uint64_t missing = s.add_model("progs/none.mdl");
    const uint64_t damaged = s.add_model("progs/bad.mdl", 1, std::vector<uint8_t>{'K', 'X', 'P', 'O'});
    for (const uint64_t row : {missing, damaged, uint64_t{99}}) {
        EXPECT_FALSE(debris_model_info_get(s.system, s.client, s.services, row));
        // A miss is kept: the file is read once.
        EXPECT_FALSE(debris_model_info_get(s.system, s.client, s.services, row));
    }
    // Each row was asked for twice, yet each file was loaded once. Row 99 is outside the table, so
    // it has no file to load.
    EXPECT_EQ(s.services.loads, (std::vector<std::string>{"progs/none.mdl", "progs/bad.mdl"}));
}

struct GibScene : Scene {
    uint64_t gib = add_model("progs/gib1.mdl", 1, mdl({"gib"}, 4));
};

TEST(DebrisScan, AStillGibIsAdoptedAfterAWhileAndAMovingOneAtOnce) {
    GibScene s;
    const uint64_t still = s.add_entity(s.gib, {0, 0, 10});
    const uint64_t moving = s.add_entity(s.gib, {50, 0, 10}, 0, {5, 0, 0});
    s.update();
    ASSERT_EQ(s.system.pieces.size(), 1u);
    EXPECT_EQ(s.system.pieces[0].entity, moving);
    EXPECT_EQ(s.system.pieces[0].velocity, (Vec3{50, 0, 0})); // 5 units in 0.1 s
    EXPECT_EQ(s.system.pieces[0].spin, (Vec3{}));             // not above 50 units/s
    EXPECT_TRUE(debris_entity_hidden(s.client, moving));
    EXPECT_FALSE(debris_entity_hidden(s.client, still));
    s.advance(0.2);
    // Equal current and previous message positions mean that the gib has not moved, so it still
    // has to wait.
    s.entity(still).msg_origins[1] = s.entity(still).msg_origins[0];
    s.update();
    // After 0.2 s the wait is not over; after another 0.1 s it is.
    EXPECT_EQ(s.system.pieces.size(), 1u);
    s.advance(0.1);
    s.update();
    ASSERT_EQ(s.system.pieces.size(), 2u);
    EXPECT_EQ(s.system.pieces[1].entity, still);
    EXPECT_TRUE(debris_entity_hidden(s.client, still));
}

TEST(DebrisScan, AGibThatJumpedGetsNoVelocityAndAFastOneSpins) {
    GibScene s;
    // 100.5 units between two messages count as a jump, not as motion. The 10 units of the next
    // gib give 10 / 0.1 = 100 units/s, above the 50 from which a gib spins.
    s.add_entity(s.gib, {0, 0, 10}, 0, {100.5f, 0, 0});
    s.add_entity(s.gib, {50, 0, 10}, 0, {10, 0, 0});
    s.update();
    ASSERT_EQ(s.system.pieces.size(), 2u);
    EXPECT_EQ(s.system.pieces[0].spin, (Vec3{}));
    const Vec3 spin = s.system.pieces[1].spin;
    EXPECT_GT(std::fabs(spin.x) + std::fabs(spin.y) + std::fabs(spin.z), 0);
    for (const float c : {spin.x, spin.y, spin.z}) {
        // The range is half open: -9 can occur, 9 cannot.
        EXPECT_GE(c, -9);
        EXPECT_LT(c, 9);
    }
}

TEST(DebrisScan, AtTheGibCapServerGibsStayEntitiesAndSoDoTheyWithGibsOff) {
    GibScene s;
    s.input.quality = 0; // a cap of 32 adopted pieces
    std::vector<uint64_t> shown;
    for (int i = 0; i < 34; ++i) shown.push_back(s.add_entity(s.gib, {float(i), 0, 10}, 0, {1, 0, 0}));
    s.update();
    EXPECT_EQ(s.system.pieces.size(), 32u);
    // The entities are taken in order, so 0 to 31 fill the cap and number 32 is the first to stay
    // visible.
    EXPECT_FALSE(debris_entity_hidden(s.client, shown[32]));

    GibScene off;
    off.input.gibs = 0;
    off.add_entity(off.gib, {0, 0, 10}, 0, {1, 0, 0});
    off.update();
    EXPECT_TRUE(off.system.pieces.empty());
}

TEST(DebrisScan, NonFiniteGibsAreNotAdopted) {
    GibScene s;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    s.add_entity(s.gib, {nan, 0, 10}, 0, {1, 0, 0});
    const uint64_t huge = s.add_entity(s.gib, {3e38f, 0, 10}, 0, {1, 0, 0});
    // Here the message position is finite and the entity's own origin is not, so both have to be
    // checked.
    s.entity(huge).origin.x = std::numeric_limits<float>::infinity();
    // A damaged previous position gives no velocity, not a NaN one.
    const uint64_t damaged = s.add_entity(s.gib, {0, 0, 10}, 0, {nan, 0, 0});
    s.update();
    ASSERT_EQ(s.system.pieces.size(), 1u);
    EXPECT_EQ(s.system.pieces[0].entity, damaged);
    EXPECT_EQ(s.system.pieces[0].velocity, (Vec3{}));
    EXPECT_FALSE(debris_entity_hidden(s.client, huge));
}

struct BodyScene : Scene {
    uint64_t body = add_model("progs/soldier.mdl", 1, mdl({"stand1", "death1", "death2", "deathb1"}));
};

TEST(DebrisScan, AModelSwapOnOneEntityNumberResetsItsTrack) {
    BodyScene s;
    const uint64_t e = s.add_entity(s.body, {0, 0, 24}, 1);
    s.input.ragdoll_start = 0;
    s.update();
    ASSERT_TRUE(s.system.tracks.contains(e));
    // Planted so that a track carried over to the new model would be noticed: the reset has to
    // bring back 2.
    s.system.tracks[e].decision = 0;
    const uint64_t other = s.add_model("progs/dog.mdl", 1, mdl({"death1"}));
    s.advance(0.5);
    s.entity(e).model = other;
    s.entity(e).frame = 0;
    s.update();
    ASSERT_TRUE(s.system.tracks.contains(e));
    EXPECT_EQ(s.system.tracks[e].model_row, other);
    EXPECT_EQ(s.system.tracks[e].decision, 2);
    // The frame's time starts again at the swap, 0.5 s after the first model's, or the new body
    // would inherit the old one's age.
    EXPECT_EQ(s.system.tracks[e].frame_start, s.client.time);
    // A body in an ordinary frame is not tracked, and a track whose entity left goes.
    s.entity(e).frame = 5;
    s.entity(e).msg_time = 0;
    s.update();
    EXPECT_FALSE(s.system.tracks.contains(e));
}

// Two shotgun blasts 0.1 s apart across a body: only the pellets of the later one decide.
TEST(DebrisScan, OnlyThePelletsOfTheLatestBlastCount) {
    // A new generator gives the same first number as the scene's own, provided nothing has drawn
    // from that before the decision.
    DebrisRng rng;
    const float u = rng.unit(); // the decision's draw
    // The test needs a draw below 5/6; otherwise a single pellet would already be enough to start
    // the body.
    ASSERT_LT(u, 5.0f / 6);
    BodyScene s;
    s.update();
    const Vec3 body{0, 0, 24};
    // The pellets fly along x at z 32, 8 units above the body's origin, so they pass through it.
    for (int i = 0; i < 6; ++i) s.system.hits.push_back({{-200, 0, 32}, {200, 0, 32}, 0.9});
    s.system.hits.push_back({{-200, 0, 32}, {200, 0, 32}, 1.0}); // one pellet of the later blast
    const uint64_t e = s.add_entity(s.body, body, 1);
    s.update();
    ASSERT_TRUE(s.system.tracks.contains(e));
    // One pellet leaves keep = 5/6 above the draw: wait for the animation. Seven would have started it.
    EXPECT_EQ(s.system.tracks[e].decision, 0);
}

TEST(DebrisScan, EntitiesOutsideTheTablesAreSkipped) {
    GibScene s;
    // Numbers 40 and 1u << 31 lie beyond the entity list. add_entity() below appends to this list,
    // so the valid gib comes after the bad entries and shows that they are skipped without ending
    // the scan.
    s.client.visible_entities = {0, 40, 1u << 31};
    // The entity exists but its model row, 77, does not.
    s.add_entity(77, {0, 0, 10}, 0, {1, 0, 0});
    const uint64_t e = s.add_entity(s.gib, {0, 0, 10}, 0, {1, 0, 0});
    s.entity(e).frame = -5;
    s.update();
    ASSERT_EQ(s.system.pieces.size(), 1u);
    // A negative frame does not keep the gib from being adopted; it becomes frame 0.
    EXPECT_EQ(s.system.pieces[0].frame, 0u);
}

} // namespace
} // namespace zorva::debris
