// The debris settings of the frame from their cvars.
#include "src/view/frame_debris.h"

#include <gtest/gtest.h>

namespace zorva::view {
namespace {

DebrisSettings with(const char* name, const char* value) {
    zcore::CvarRegistry cvars;
    zcore::cvar_register(cvars, name, value, 0);
    return debris_frame_settings(cvars, {1, 2, 3});
}

TEST(DebrisSettings, EachFieldWithItsRule) {
    EXPECT_EQ(with("r_debris_maxragdolls", "500").max_ragdolls, 128u);
    EXPECT_EQ(with("r_debris_maxragdolls", "0").max_ragdolls, 1u);
    EXPECT_EQ(with("r_debris_maxragdolls", "nan").max_ragdolls, 1u);
    EXPECT_FLOAT_EQ(with("r_debris_force", "-3").force, 0);
    EXPECT_FLOAT_EQ(with("r_debris_force", "9").force, 6);
    EXPECT_EQ(with("r_debris_quality", "1.4").quality, 1);
    EXPECT_EQ(with("r_debris_quality", "1.6").quality, 2);
    EXPECT_EQ(with("r_debris_quality", "0.4").quality, 0);
    EXPECT_EQ(with("r_debris_ragdollstart", "1.9").ragdoll_start, 1);
    EXPECT_EQ(with("r_debris_ragdollstart", "2").ragdoll_start, 2);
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
