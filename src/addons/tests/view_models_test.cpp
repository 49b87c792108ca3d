/*
 * Checks the held-weapon calls by comparing single fields of the returned instance with values
 * worked out by hand. The expected numbers follow from the constants in view_models.cpp, so a
 * change to an offset, a decay rate or a time window there has to be matched here. A fresh Rig per
 * test keeps the model cache and the recording port from carrying state from one test to the next.
 * Most checks use kAhead, where the forward offset can be read straight from origin.x.
 */
#include "src/addons/view_models.h"

#include "tests/support/temp_dir.h"
#include "tests/support/zorva_addons/recording_addon_port.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace zorva::addons;

// Member order matters: fs is built from dir, and services refers to cache, fs and port, so they
// must be declared before it. A copied Rig would still refer to the members of the first one.
struct Rig {
    zsupport::TempDir dir;
    zcore::SearchPath fs{dir.path()};
    zsupport::RecordingAddonPort port;
    ModelCache cache;
    AddonModelServices services{cache, fs, port, {}};
};

// The view at the origin looking along +x: the forward distance is the instance's x.
const AddonView kAhead{{0, 0, 0}, {0, 0, 0}};

TEST(AddonViewModels, KicksRecoverWithTime) {
    Rig rig;
    const double fire[] = {10.0};
    EXPECT_NEAR(railgun_model_get(kAhead, 10.0, 0, fire, rig.services).origin.x, 27.0f, 1e-4);
    EXPECT_NEAR(railgun_model_get(kAhead, 10.3, 0, fire, rig.services).origin.x, 32 - 5 * std::exp(-3.0),
                1e-4);
    // A slot past the table has no shot: no kick at all.
    EXPECT_NEAR(railgun_model_get(kAhead, 10.0, 3, fire, rig.services).origin.x, 32.0f, 1e-4);
    // Zero seconds after the shot the decay factor is 1, so the hookshot shows its full kick: 22 -
    // 4 = 18 forward and 6 degrees of pitch.
    const double hook[] = {4.0};
    const ModelInstance h = hookshot_model_get(kAhead, 4.0, 0, hook, rig.services);
    EXPECT_FLOAT_EQ(h.angles.x, -6.0f);
    EXPECT_NEAR(h.origin.x, 18.0f, 1e-4);
    EXPECT_EQ(h.is_view_model, 1);
    EXPECT_EQ(h.kind, 0u);
}

TEST(AddonViewModels, ShakesOnlyWhileTheirWindowLasts) {
    Rig rig;
    const double shot[] = {0.85}; // 1.0 - 0.85 is 0.15 as closely as doubles hold it
    EXPECT_FLOAT_EQ(gelsprayer_viewmodel_update(kAhead, 1.0, 0, shot, rig.services).origin.x, 18.5f);
    // Single precision like the phase in the code under test; a double here would give a slightly
    // different sine.
    const float t = 0.95f;
    EXPECT_FLOAT_EQ(gelsprayer_viewmodel_update(kAhead, 0.95, 0, shot, rig.services).origin.x,
                    18.5f + 0.25f * std::sin(60 * t));
    // Both records are 0.05 s old, so only the spraying flag differs. The spraying offset peaks at
    // 23.2 + 0.3 = 23.5 and so cannot equal the resting 24.
    const WasherSprayRecord idle[] = {{0, 5.0}}, spraying[] = {{1, 5.0}};
    EXPECT_FLOAT_EQ(powerwasher_viewmodel_update(kAhead, 5.05, 0, idle, rig.services).origin.x, 24.0f);
    EXPECT_NE(powerwasher_viewmodel_update(kAhead, 5.05, 0, spraying, rig.services).origin.x, 24.0f);
}

TEST(AddonViewModels, PortalSkinsBySlotAndSide) {
    Rig rig;
    std::vector<PortalShotRecord> shots(8);
    // Slot 5 with side 1 gives skin 2 * (5 % 4) + 1 = 3.
    shots[5] = {1, 1, 3.0};
    shots[2] = {0, 1, 3.0}; // not present: side 0
    EXPECT_EQ(portal_projector_model_get(kAhead, 3.0, 5, shots, rig.services).skin, 3);
    EXPECT_EQ(portal_projector_model_get(kAhead, 3.0, 2, shots, rig.services).skin, 4);
    EXPECT_EQ(portal_projector_model_get(kAhead, 3.0, 300, shots, rig.services).skin,
              0); // 300 % 4, no record
    EXPECT_EQ(addon_view_slot(0), 0u);
    EXPECT_EQ(addon_view_slot(1), 0u);
    EXPECT_EQ(addon_view_slot(6), 5u);
}

TEST(AddonViewModels, NothingIsDrawnForAFlyingBoomerangOrAFailedModel) {
    Rig rig;
    const uint8_t flying[] = {0, 1};
    EXPECT_EQ(boomerang_viewmodel_update(kAhead, 1, 1, flying, rig.services).kind, 2u);
    const ModelInstance held = boomerang_viewmodel_update(kAhead, 1, 0, flying, rig.services);
    EXPECT_EQ(held.kind, 0u);
    EXPECT_FLOAT_EQ(held.angles.y, 70.0f);
    EXPECT_FLOAT_EQ(held.angles.x, -40.0f);
    const ModelInstance sticky =
        sticky_launcher_viewmodel_update({{0, 0, 0}, {20, 0, 5}}, 0, 0, rig.services);
    EXPECT_FLOAT_EQ(sticky.angles.x, 10.0f);
    EXPECT_FLOAT_EQ(sticky.angles.y, 180.0f);
    EXPECT_FLOAT_EQ(sticky.angles.z, -5.0f);
    // From here on registering fails, so codes 3 to 6, not requested earlier in this rig, must
    // come back as kind 2. Codes 7 and 99 get there without any model request.
    rig.port.fail_register = true;
    for (uint32_t code : {3u, 4u, 5u, 6u, 7u, 99u}) {
        const AddonViewStates none{};
        EXPECT_EQ(addon_view_model_get(code, kAhead, 1, 0, none, rig.services).kind, 2u) << code;
    }
}

TEST(AddonViewModels, PlacementFollowsTheViewAxes) {
    Rig rig;
    // Facing +y: the instance sits 38 units along it, 22 below the view.
    const AddonView v{{100, 0, 50}, {0, 90, 0}};
    // Time 0 makes the bob's sine zero, which leaves exactly 22 units down.
    const ModelInstance m = sticky_launcher_viewmodel_update(v, 0, 0, rig.services);
    EXPECT_NEAR(m.origin.x, 100.0f, 1e-3);
    EXPECT_NEAR(m.origin.y, 38.0f, 1e-3);
    EXPECT_NEAR(m.origin.z, 50.0f - 22.0f, 1e-3);
}

} // namespace
