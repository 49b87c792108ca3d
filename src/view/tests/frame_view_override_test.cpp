// What the frame does with a client-side program's view answer: which instances stay, which of the
// program's are taken, and the camera and fov it may set.
#include "src/view/frame_view_override.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zorva::view {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

EntityInstance instance(zframe::ModelId model, uint8_t view_model = 0) {
    EntityInstance e;
    e.model = model;
    e.is_view_model = view_model;
    return e;
}

TEST(ViewOverrideApply, ProgramInstancesNeedAKnownModelAndAFinitePlace) {
    ViewBlock view;
    view.origin = {1, 2, 3};
    ViewOverrideAnswer a;
    a.scene_rendered = true;
    a.origin = {kNaN, 0, 0};
    a.fov = kNaN;
    a.add_world_entities = true;
    a.entities = {instance(5), instance(99), instance(6)};
    a.entities[2].origin.x = INFINITY;
    a.entities.resize(kViewOverrideEntities + 10, instance(5));
    a.lights.resize(300);
    std::vector<EntityInstance> out;
    std::vector<zframe::DynamicLight> lights(2);
    const auto known = [](zframe::ModelId id) { return id == 5 || id == 6; };
    const auto sw = view_override_apply(view, {instance(1), instance(2, 1)}, a, known, out, lights);
    // The engine's world instance, then at most 4096 of the program's, never the unknown model or the
    // one at infinity.
    ASSERT_EQ(out.size(), 1u + kViewOverrideEntities);
    EXPECT_EQ(out[0].model, 1u);
    EXPECT_TRUE(
        std::all_of(out.begin() + 1, out.end(), [](const EntityInstance& e) { return e.model == 5; }));
    EXPECT_EQ(lights.size(), 2u + kViewOverrideLights);
    // A broken camera keeps the engine's view; a NaN fov is 90.
    EXPECT_EQ(view.origin.x, 1);
    EXPECT_EQ(view.fov, 90);
    EXPECT_FALSE(sw.draw_hud);
    EXPECT_FALSE(sw.draw_crosshair);
}

TEST(ViewOverrideApply, NothingRenderedPutsTheEngineListBack) {
    ViewBlock view;
    view.fov = 75;
    ViewOverrideAnswer a;
    a.entities = {instance(5)};
    std::vector<EntityInstance> out;
    std::vector<zframe::DynamicLight> lights;
    const auto sw = view_override_apply(view, {instance(1), instance(2, 1)}, a, {}, out, lights);
    EXPECT_EQ(out.size(), 2u);
    EXPECT_EQ(view.fov, 75);
    EXPECT_TRUE(sw.draw_hud && sw.draw_crosshair);
    EXPECT_TRUE(lights.empty());
}

} // namespace
} // namespace zorva::view
