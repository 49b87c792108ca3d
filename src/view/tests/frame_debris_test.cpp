// The debris settings of the frame from their cvars.
#include "src/view/frame_debris.h"

#include <gtest/gtest.h>

namespace zorva::view {
namespace {

// Registers a single cvar in a fresh registry, so whatever a case does not name reads as missing.
// The fixed {1, 2, 3} is the view origin, which must come out unchanged.
DebrisSettings with(const char* name, const char* value) {
    zcore::CvarRegistry cvars;
    zcore::cvar_register(cvars, name, value, 0);
    return debris_frame_settings(cvars, {1, 2, 3});
}

TEST(DebrisSettings, EachFieldWithItsRule) {
    // The ragdoll limit is held to 1..128: 500 drops to 128, while 0 and the text "nan" both end
    // at 1, so the limit never reaches zero.
    EXPECT_EQ(with("r_debris_maxragdolls", "500").max_ragdolls, 128u);
    EXPECT_EQ(with("r_debris_maxragdolls", "0").max_ragdolls, 1u);
    EXPECT_EQ(with("r_debris_maxragdolls", "nan").max_ragdolls, 1u);
    // Force is clamped to 0..6, so a negative value becomes 0 rather than pulling the other way.
    EXPECT_FLOAT_EQ(with("r_debris_force", "-3").force, 0);
    EXPECT_FLOAT_EQ(with("r_debris_force", "9").force, 6);
    // Quality rounds to the nearest whole number, unlike the ragdoll start below, which cuts the
    // fraction off: 1.6 becomes 2 here, but 1.9 becomes 1 there.
    EXPECT_EQ(with("r_debris_quality", "1.4").quality, 1);
    EXPECT_EQ(with("r_debris_quality", "1.6").quality, 2);
    EXPECT_EQ(with("r_debris_quality", "0.4").quality, 0);
    EXPECT_EQ(with("r_debris_ragdollstart", "1.9").ragdoll_start, 1);
    EXPECT_EQ(with("r_debris_ragdollstart", "2").ragdoll_start, 2);
    // A start past 2 falls back to 0 instead of being clamped to 2.
    EXPECT_EQ(with("r_debris_ragdollstart", "3").ragdoll_start, 0);
    // Missing cvars read 0, but gravity falls back to 800.
    const DebrisSettings none = with("unrelated", "1");
    EXPECT_FLOAT_EQ(none.gravity, 800);
    EXPECT_EQ(none.gibs, 0);
    EXPECT_EQ(none.quality, 0);
    EXPECT_EQ(none.view_origin, (zcore::Vec3{1, 2, 3}));
    EXPECT_FLOAT_EQ(with("sv_gravity", "100").gravity, 100);
    EXPECT_EQ(with("r_debris_gibs", "2").gibs, 1);
}

} // namespace
} // namespace zorva::view

#include "src/debris/debris.h"
#include "src/debris/ragdoll.h"
#include "tests/support/format_builders.h"

#include "zformats/mdl.h"

namespace zorva::view {
namespace {

// Builds a rig from a generated model with the one frame "death1". The 80 passed here returns in
// the test below as the count of packed words per ragdoll, so the two must change together.
std::shared_ptr<const debris::RagdollRig> body_rig() {
    auto spec = zsupport::mdl_named_frames_spec({"death1"}, 0, 80);
    spec.scale = {0.2f, 0.2f, 0.2f};
    debris::DebrisModelInfo info;
    auto m = zformats::mdl_read(zsupport::build_mdl(spec));
    if (m) info.model = std::move(*m);
    return debris::ragdoll_rig_build(info, 0, 12);
}

TEST(DebrisInstances, RagdollsBringTheirPosesAndGibsTheirPlaces) {
    debris::DebrisSystem system;
    std::vector<EntityInstance> out;
    std::vector<uint32_t> packed{7, 7}; // words already in the frame stay first
    debris_instances(system, out, packed);
    EXPECT_TRUE(out.empty()) << "an idle system adds nothing";

    system.active = 1;
    const auto rig = body_rig();
    ASSERT_TRUE(rig);
    // With 0.75 left the ragdoll draws at 0.5, as a linear fade over 1.5 seconds gives; 2 is past
    // that span and stays at 1.
    const std::pair<float, float> lives[] = {{2, 1}, {0.75f, 0.5f}, {0, 0}}; // remaining life, alpha drawn
    for (const auto& [life, alpha] : lives) {
        debris::Ragdoll r;
        debris::ragdoll_state_new(r, rig, {0, 0, 20}, {}, {}, 1.0f / 45, nullptr);
        r.life = life;
        r.model = 9;
        r.entity = 40;
        r.alpha = 1;
        system.ragdolls.push_back(std::move(r));
    }
    debris::DebrisPiece adopted, spawned;
    adopted.origin_kind = 1;
    adopted.entity = 12;
    adopted.model = 5;
    adopted.frame = 3;
    adopted.position = {10, 20, 30};
    spawned.entity = 13; // a piece of its own draws as no entity
    spawned.model = 6;
    system.pieces = {adopted, spawned};

    debris_instances(system, out, packed);
    // Two visible ragdolls and two pieces, in that order; the checks by index below depend on
    // ragdolls coming first.
    ASSERT_EQ(out.size(), 4u); // the faded ragdoll is left out
    for (int i = 0; i < 2; ++i) {
        const EntityInstance& e = out[static_cast<size_t>(i)];
        EXPECT_EQ(e.kind, 1u);
        EXPECT_EQ(e.model, 9u);
        EXPECT_FLOAT_EQ(e.alpha, lives[i].second);
        // The offset counts from the start of the whole list: after the two words already there,
        // the ragdolls begin at 2 and 82.
        EXPECT_EQ(e.first_packed, 2u + 80u * static_cast<uint32_t>(i));
        EXPECT_GT(e.radius, 0);
    }
    // 2 + 2 * 80 = 162, so the faded ragdoll leaves no words behind either.
    EXPECT_EQ(packed.size(), 2u + 2 * 80u);
    EXPECT_EQ(out[2].kind, 0u);
    EXPECT_EQ(out[2].entity, 12u);
    EXPECT_EQ(out[2].frame, 3);
    // Both frames are equal, so a piece holds its pose with nothing to blend.
    EXPECT_EQ(out[2].old_frame, 3);
    EXPECT_EQ(out[2].origin, (zcore::Vec3{10, 20, 30}));
    EXPECT_EQ(out[3].entity, 0u);

    // A resting ragdoll appends the same packing again, without skinning it anew.
    std::vector<uint32_t> again;
    out.clear();
    debris_instances(system, out, again);
    // The second list began empty, so the first ragdoll's words sit at 0..79 here and at 2..81 in
    // the earlier one.
    EXPECT_EQ(std::vector<uint32_t>(again.begin(), again.begin() + 80),
              std::vector<uint32_t>(packed.begin() + 2, packed.begin() + 82));
}

// Gibs and shards fade out over their last second instead of vanishing.
TEST(DebrisInstances, PiecesFadeWithTheirLastSecond) {
    const std::pair<float, float> lives[] = {{5, 1}, {1, 1}, {0.25f, 0.25f}, {0, 0}, {-1, 0}};
    debris::DebrisSystem system;
    system.active = 1;
    for (const auto& [life, alpha] : lives) {
        debris::DebrisPiece p;
        p.life = life;
        system.pieces.push_back(p);
    }
    std::vector<EntityInstance> out;
    std::vector<uint32_t> packed;
    debris_instances(system, out, packed);
    // Unlike a faded ragdoll, a spent piece still yields an instance, with alpha 0, which keeps
    // the indices of both lists in step.
    ASSERT_EQ(out.size(), std::size(lives));
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_FLOAT_EQ(out[i].alpha, lives[i].second) << i;
}

} // namespace
} // namespace zorva::view
