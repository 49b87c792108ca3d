// The world effects through the real renderer on the CPU Vulkan device, with the validation layer on: the
// program's own box room, bullet holes, scorches, sparks and explosions every frame.
#include "src/program/client_step.h"
#include "src/program/host.h"
#include "src/program/tests/fixtures.h"
#include "src/view/frame_addons.h"
#include "src/view/frame_aids.h"
#include "src/view/frame_effects.h"

#include "tests/support/zrender/render_support.h"
#include "zrender/renderer.h"

#include <gtest/gtest.h>

namespace zorva::program {
namespace {

// Runs a real map with every effect type active and requires no render error in any frame and no
// validation error at the end. The closing checks make sure that the effects really were produced,
// since an empty scene would pass too.
TEST(FrameEffectsRender, MarksSparksAndExplosionsForAHundredFrames) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    testing::GameFolder folder{768, testing::playable_files()};
    testing::ConsoleRun run(testing::make_host(folder));
    Host& host = *run.host;
    auto renderer = zrender::renderer_new_headless(320, 200, zsupport::test_palette());
    ASSERT_TRUE(renderer) << renderer.error();
    host.renderer = std::move(*renderer);
    std::string printed = run.lines("map start\n");
    // Signing on takes several frames, so empty lines drive the host for at most 20 of them. The
    // printed text is kept to explain a failure.
    for (int i = 0; i < 20 && host.client.state.signon < 4; ++i) printed += run.lines("");
    ASSERT_EQ(host.client.state.signon, 4) << printed;
    run.lines(
        "r_enhancedfx 1\nr_enhancedparticles 1\nr_impact_bullets 1\nr_impact_scorches 1\nr_impact_fx 4\n"
        "r_particle_quality 2\n");

    // The wall ahead of the player along +x.
    zclient::ClientState& cl = host.client.state;
    const zworld::HullModel* hulls = client_world_hulls(host.client_world);
    ASSERT_TRUE(hulls && host.client_world.map);
    impacts::EffectWorld world(*host.client_world.map, *hulls, {});
    const zcore::Vec3 eye = cl.entities[cl.view_entity].origin;
    const zpart::FxTrace wall = world.trace({eye.x, eye.y, eye.z + 16}, {eye.x + 4096, eye.y, eye.z + 16});
    // A fraction of 1 would mean that the trace met no wall within 4096 units, leaving nowhere to
    // put the marks.
    ASSERT_LT(wall.fraction, 1);
    const zcore::Vec3 at{wall.end[0], wall.end[1], wall.end[2]};
    for (int frame = 0; frame < 100; ++frame) {
        // Moves along the wall in steps of 3, from 30 below the hit point in y to 27 above it,
        // then starts again every 20 frames.
        const zcore::Vec3 p{at.x, at.y + static_cast<float>(frame % 20) * 3 - 30, at.z};
        // Twenty bullet impacts at twenty different places, which is where the minimum of 20 marks
        // below comes from.
        if (frame < 20) cl.impacts.push_back(zclient::Impact{0, p});
        cl.hits.push_back(zclient::Hit{static_cast<uint8_t>(frame % 3), p});
        if (frame % 10 == 0)
            cl.temp_entity_queue.push_back(
                zclient::TempEntity{zclient::kTeExplosion, 0, 0, {at.x - 40, at.y, at.z}});
        const std::string text = run.lines("");
        ASSERT_EQ(text.find("render error"), std::string::npos) << "frame " << frame << ": " << text;
    }
    // The program wraps its effects in the add-on stages, and those in the frame aids.
    auto& aids = dynamic_cast<view::FrameAids&>(*host.frame_assembly.stages);
    auto& addons = dynamic_cast<view::FrameAddons&>(*aids.inner());
    auto& fx = dynamic_cast<view::FrameEffects&>(*addons.inner()).state();
    EXPECT_GE(fx.marks.world_marks.size(), 20u) << "bullet holes and scorches";
    EXPECT_TRUE(std::any_of(fx.marks.world_marks.begin(), fx.marks.world_marks.end(),
                            [](const impacts::ImpactMark& m) { return m.kind == 2; }));
    EXPECT_FALSE(fx.hits.system.sparks.empty());
    EXPECT_TRUE(fx.marks.atlas_ready);
    EXPECT_TRUE(fx.hits.atlas_built);
    // Read while the renderer still exists; it is released only afterwards.
    EXPECT_EQ(validation.errors(), "");
    host.renderer.reset();
}

} // namespace
} // namespace zorva::program
