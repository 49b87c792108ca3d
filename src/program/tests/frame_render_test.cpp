// The assembled frame through the real renderer on the CPU Vulkan device, with the validation layer on.
#include "src/program/frame_assembly.h"
#include "src/program/host_cvars.h"
#include "src/program/tests/fixtures.h"

#include "tests/support/zorva_program/frame_doubles.h"
#include "tests/support/zrender/render_support.h"
#include "zrender/renderer.h"

#include <gtest/gtest.h>

namespace zorva::program {
namespace {

// The port reads the host's renderer pointer at every call: a renderer made again is the one used, and
// none at all is an error, not a crash.
TEST(FrameRender, ThePortFollowsTheHostsRenderer) {
    zrender::RendererPtr none;
    ZrenderFramePort port(none);
    EXPECT_EQ(port.size(), (std::pair<uint32_t, uint32_t>{0, 0}));
    auto r = port.render(zframe::FrameDesc{});
    ASSERT_FALSE(r);
    EXPECT_EQ(zcore::error_text(r.error()), "no renderer");
}

TEST(FrameRender, HundredFramesOnTheCpuDevice) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    auto renderer = zrender::renderer_new_headless(640, 360, zsupport::test_palette());
    ASSERT_TRUE(renderer) << renderer.error();
    zcore::CvarRegistry cvars;
    host_cvars_register(cvars);
    zui::Console console;
    testing::RecordingSink sink;
    console.error_sink = &sink;
    FrameAssemblyState state;
    state.render_port = std::make_unique<ZrenderFramePort>(*renderer);
    state.model_table = testing::frame_model_table();
    auto client = testing::frame_client(8);
    client.light_styles[0] = "mmnmmommommnonmmonqnmmo";
    client.dlights.push_back(zclient::Dlight{client.time + 1, 1, {0, 0, 40}, 200});
    for (int frame = 0; frame < 100; ++frame) {
        FrameInputs in;
        in.cvars = &cvars;
        in.console = &console;
        in.client = &client;
        in.has_view = true;
        in.main_view.warp_mode = 0;
        in.main_view.origin = {0, -128, 48};
        in.view_weapon.kind = 2;
        in.dt = 1.0f / 60;
        FrameViewInput main;
        main.rect = {0, 0, 640, 360};
        main.client = &client;
        main.view_state = &state.main_view;
        in.views.push_back(main);
        bool ok = host_render_frame(state, in);
        std::string printed = console.classic_lines.empty() ? std::string() : console.classic_lines.back();
        if (!ok && printed.find("render_frame is not available yet") != std::string::npos)
            GTEST_SKIP() << "the renderer's frame call is not built in this tree";
        ASSERT_TRUE(ok) << "frame " << frame << ": " << printed;
        client.time += 1.0 / 60;
    }
    EXPECT_EQ(validation.errors(), "");
}

} // namespace
} // namespace zorva::program
