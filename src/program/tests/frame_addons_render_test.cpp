// The add-on effects through the real renderer on the CPU Vulkan device, with the validation layer on:
// rail beams, portal shots, a hookshot chain, boomerang marks and stuns, gel blobs and washer jets in the
// program's box room every frame, seen through the thermal goggles.
#include "src/program/host.h"
#include "src/program/tests/fixtures.h"

#include "tests/support/zrender/render_support.h"
#include "zrender/renderer.h"

#include <gtest/gtest.h>

namespace zorva::program {
namespace {

TEST(FrameAddonsRender, EveryAddonEffectForAHundredFrames) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    // Declared first and so destroyed last: the capture outlives the host and its renderer even
    // when an ASSERT leaves the test early.
    zsupport::ValidationCapture validation;
    testing::GameFolder folder{768, testing::playable_files()};
    testing::ConsoleRun run(testing::make_host(folder));
    Host& host = *run.host;
    auto renderer = zrender::renderer_new_headless(320, 200, zsupport::test_palette());
    ASSERT_TRUE(renderer) << renderer.error();
    // The renderer goes in after ConsoleRun's start-up frame and before the map command, so the
    // level is loaded with it in place.
    host.renderer = std::move(*renderer);
    std::string printed = run.lines("map start\n");
    // Empty text still runs a host frame of 0.1 s, which moves the sign-on forward; 20 frames at
    // most keep a stuck connection from hanging the test.
    for (int i = 0; i < 20 && host.client.state.signon < 4; ++i) printed += run.lines("");
    ASSERT_EQ(host.client.state.signon, 4) << printed;

    zclient::ClientState& cl = host.client.state;
    const zcore::Vec3 eye = cl.entities[cl.view_entity].origin;
    const zcore::Vec3 ahead{eye.x + 200, eye.y, eye.z + 20};
    AddonFxState& fx = host.addon_fx;
    for (int frame = 0; frame < 100; ++frame) {
        const double now = cl.time;
        // Frames 0 to 49 are drawn without goggles, 50 to 99 with the thermal view.
        host.goggles = {false, frame >= 50};
        // Ten batches, at frames 0, 10 up to 90, are appended and left to age, so records of
        // different ages can meet in one frame.
        if (frame % 10 == 0) {
            RailBeam beam;
            beam.shot.first = {eye.x, eye.y - 20, eye.z + 16};
            beam.shot.second = ahead;
            beam.shot.third = {-1, 0, 0};
            beam.shot.points = {{eye.x + 100, eye.y, eye.z + 20}};
            beam.time = now;
            beam.core = {200, 230, 255};
            beam.outer = {40, 110, 255};
            fx.rail_beams.push_back(beam);
            fx.portal_fx_records.push_back({now,
                                            {eye.x, eye.y, eye.z + 16},
                                            ahead,
                                            static_cast<uint8_t>(frame / 10 % 4),
                                            0,
                                            static_cast<uint8_t>(frame / 10 % 3),
                                            false});
            fx.gel_drops.push_back({now, {eye.x + 50, eye.y, eye.z + 30}, {100, 0, 100}, 1});
            fx.water_droplets.push_back({now, ahead, {0, 0, 100}});
        }
        // From here on the records are assigned afresh each frame with current times, so none can
        // run out during the loop.
        cl.hooks = {zclient::Hook{{ahead.x, ahead.y + 40, ahead.z}, 0, 1}};
        fx.boom_marks = {{{cl.view_entity, 30}}};
        fx.boom_stuns = {BoomStun{cl.view_entity, now - 0.5, now + 5, 30}};
        fx.gel_fire_times = {now};
        WaterJet jet;
        jet.points[0] = ahead;
        jet.count = 1;
        jet.state = 1;
        jet.time = now;
        fx.water_jets = {jet};
        // The sink is cleared on each call, so a render error found here belongs to this very
        // frame.
        const std::string text = run.lines("");
        ASSERT_EQ(text.find("render error"), std::string::npos) << "frame " << frame << ": " << text;
    }
    // The beam added at frame 90 has been through ten frames by now; an empty list would mean the
    // effects were dropped early.
    EXPECT_FALSE(fx.rail_beams.empty());
    EXPECT_EQ(validation.errors(), "");
    host.renderer.reset();
}

} // namespace
} // namespace zorva::program
