// Ragdoll gib bursts, called as the update calls them once a body's gib mark is due.
#include "src/debris/gib_bursts.h"

#include "src/debris/tests/scene.h"
#include "tests/support/format_builders.h"

#include <gtest/gtest.h>

namespace zorva::debris {
namespace {

using testing::Scene;

// Queues a body whose mark is due, runs one burst by hand and reads back what was thrown. A test
// first adds the body's model and, where it needs them, gib models or a head that the services
// know by name, then calls body() and burst() and compares piece_models() with the expected
// handles. burst() hands the models over last, because the tests add rows after construction and
// these must be among them. No update runs here, so the outcome rests on what the test set up.
struct BurstScene : Scene {
    DebrisQualityProfile profile = debris_quality_profile(1, 48, true);
    BurstScene() { input.client = &client; }
    uint64_t gib_row(std::string name) {
        const uint64_t row =
            add_model(std::move(name), 1, zsupport::build_mdl(zsupport::mdl_named_frames_spec({"g"}, 4)));
        return row;
    }
    // A body of `links` links along x whose highest link is `top`, due to burst now.
    void body(uint64_t row, std::size_t links, std::size_t top) {
        Ragdoll r;
        r.model_row = row;
        r.entity = add_entity(row, {0, 0, 24}, 0);
        for (std::size_t i = 0; i < links; ++i)
            r.positions.push_back({static_cast<float>(i) * 8, 0, i == top ? 40.0f : 20.0f});
        r.gib_mark = {true, client.time, {0, 0, 0}};
        system.ragdolls.push_back(r);
    }
    void burst() {
        input.models = models;
        input.services = &services;
        ragdoll_gib_bursts(system, input, profile);
    }
    std::vector<uint32_t> piece_models() const {
        std::vector<uint32_t> out;
        for (const DebrisPiece& p : system.pieces) out.push_back(p.model);
        return out;
    }
};

// The tests tell the head from the gibs by this 77 in piece_models().
constexpr DebrisModelResult kHead{77, 1, 0, 0};

TEST(GibBursts, ASoldierBurstsIntoTheQuotaWithItsHeadFromItsFolder) {
    BurstScene s;
    const uint64_t soldier = s.add_model("progs/soldier.mdl", 1);
    const uint64_t gib = s.gib_row("progs/gib1.mdl");
    s.services.named["progs/h_guard.mdl"] = kHead;
    s.body(soldier, 6, 2);
    s.burst();
    const uint32_t g = s.models[gib].handle;
    // Six links give four pieces. The highest, link 2, throws the head in place of a gib, so the
    // head counts towards the four.
    EXPECT_EQ(s.piece_models(), (std::vector<uint32_t>{g, g, 77, g}));
    EXPECT_TRUE(s.system.ragdolls.empty());
    // body() adds its entity last, so the last index is the burst body.
    EXPECT_TRUE(s.system.consumed.contains(s.client.entities.size() - 1));
    ASSERT_EQ(s.system.burst_points.size(), 1u);
    // The links stand at x = 0, 8, 16, 24, 32 and 40, whose mean is 120 / 6 = 20.
    EXPECT_NEAR(s.system.burst_points[0].x, 20, 1e-4);
    for (const DebrisPiece& p : s.system.pieces) EXPECT_EQ(p.bleeds, 1);
}

TEST(GibBursts, HeadsAndGibsFollowTheMonstersName) {
    BurstScene s;
    const uint64_t ogre = s.add_model("progs/Ogre.mdl", 1);
    const uint64_t own = s.gib_row("progs/ogre_gib.mdl");
    s.gib_row("progs/gib2.mdl");
    s.body(ogre, 3, 0);
    s.burst();
    // The capital in Ogre is folded to lower case. Only the head is asked for by name, since the
    // gib is already among the models, and as no head is found link 0 throws a gib too.
    EXPECT_EQ(s.services.named_asked, (std::vector<std::string>{"progs/h_ogre.mdl"}));
    const uint32_t g = s.models[own].handle;
    EXPECT_EQ(s.piece_models(), (std::vector<uint32_t>{g, g, g}));
}

TEST(GibBursts, AHighestLinkAfterTheQuotaStillThrowsTheHead) {
    BurstScene s;
    const uint64_t soldier = s.add_model("progs/soldier.mdl", 1);
    const uint64_t gib = s.gib_row("progs/gib1.mdl");
    s.services.named["progs/h_guard.mdl"] = kHead;
    s.body(soldier, 8, 7);
    s.burst();
    const uint32_t g = s.models[gib].handle;
    // Link 7 comes after the four gibs are spent, so its head is a fifth piece.
    EXPECT_EQ(s.piece_models(), (std::vector<uint32_t>{g, g, g, g, 77}));
}

TEST(GibBursts, WithNoGibsAndNoHeadTheBodyOnlyBleedsAndStillSounds) {
    BurstScene s;
    const uint64_t soldier = s.add_model("progs/soldier.mdl", 1);
    s.body(soldier, 5, 1);
    s.burst();
    EXPECT_TRUE(s.system.pieces.empty());
    EXPECT_EQ(s.system.burst_points.size(), 1u);
    EXPECT_FALSE(s.client.particles.size() == 0);
    // This must stop the test when it fails, because back() on an empty list is undefined.
    ASSERT_FALSE(s.client.events.empty());
    const auto* sound = std::get_if<zclient::ev::EffectSound>(&s.client.events.back());
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->name, "player/udeath.wav");
    // The fallback gibs were looked for.
    EXPECT_EQ(s.services.named_asked.size(), 4u);
}

TEST(GibBursts, BaseNamesAndHeads) {
    // The folder and both endings go, not just the last ending.
    EXPECT_EQ(model_base_name("progs/Soldier.mdl.mdl"), "soldier");
    EXPECT_EQ(model_base_name("knight"), "knight");
    EXPECT_EQ(head_model_base("enforcer"), "h_mega");
    EXPECT_EQ(head_model_base("oldone"), "h_shams");
    EXPECT_EQ(head_model_base("fiend"), "h_fiend");
}

} // namespace
} // namespace zorva::debris
