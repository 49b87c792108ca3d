// The assembled frame through the real renderer on the CPU Vulkan device, with the validation layer on.
#include "src/program/dispatch.h"
#include "src/program/host.h"
#include "src/program/host_cvars.h"
#include "src/program/host_init.h"
#include "src/program/render_port.h"
#include "src/program/tests/fixtures.h"
#include "src/view/frame_assembly.h"

#include "tests/support/format_builders.h"
#include "tests/support/zorva_view/frame_doubles.h"
#include "tests/support/zrender/render_support.h"
#include "tests/support/zserver/server_probe.h"
#include "zrender/renderer.h"
#include "zrender/renderer_state.h"
#include "zserver/local_game.h"
#include "zvm/progs.h"
#include "zvm/vm.h"

#include <fmt/format.h>

#include <bit>
#include <gtest/gtest.h>

namespace zorva::program {
namespace {

// The port reads the host's renderer pointer at every call: a renderer made again is the one used, and
// none at all is an error, not a crash.
TEST(FrameRender, ThePortFollowsTheHostsRenderer) {
    zrender::RendererPtr none;
    const uint64_t frames = 0;
    ZrenderFramePort port(none, frames);
    EXPECT_EQ(port.size(), (std::pair<uint32_t, uint32_t>{0, 0}));
    auto r = port.render(zframe::FrameDesc{});
    ASSERT_FALSE(r);
    EXPECT_EQ(zcore::error_text(r.error()), "no renderer");
}

// Presentations of the renderer's swapchain, counted through its device table.
PFN_vkQueuePresentKHR real_present = nullptr;
int presents = 0;
VKAPI_ATTR VkResult VKAPI_CALL counted_present(VkQueue queue, const VkPresentInfoKHR* info) {
    ++presents;
    return real_present(queue, info);
}

zframe::FrameDesc filled(std::array<float, 4> colour) {
    zframe::FrameDesc d;
    d.draw_commands.push_back(zframe::DrawFill{0, 0, 64, 48, colour});
    return d;
}

// A windowed demo export: in each host frame the first picture (the exported one) goes to the read-back
// target, where the capture finds it without a presented image, and only the progress screen drawn after
// it reaches the window. Outside export every frame is presented again.
TEST(FrameRender, AWindowedExportPresentsOnlyWhatFollowsTheExportedFrame) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    {
        zsupport::HeadlessWindow window(64, 48);
        auto made = zrender::renderer_new_windowed(window, zsupport::test_palette());
        ASSERT_TRUE(made) << made.error();
        zrender::RendererPtr renderer = std::move(*made);
        auto& fns = *renderer->ctx->swapchain_fns;
        real_present = fns.vkQueuePresentKHR;
        fns.vkQueuePresentKHR = counted_present;
        presents = 0;
        uint64_t frames = 0;
        ZrenderFramePort port(renderer, frames);
        zrender::renderer_set_export_mode(*renderer, true);
        for (frames = 1; frames <= 3; ++frames) {
            ASSERT_TRUE(port.render(filled({1, 0, 0, 1})));
            auto exported = zrender::renderer_take_capture(*renderer);
            ASSERT_TRUE(exported) << exported.error();
            EXPECT_EQ(zsupport::pixel_at(*exported, 32, 24), (std::array<uint8_t, 4>{255, 0, 0, 255}));
            ASSERT_TRUE(port.render(filled({0, 0, 1, 1})));
            EXPECT_EQ(presents, static_cast<int>(frames)) << "only the progress screen is presented";
        }
        zrender::renderer_set_export_mode(*renderer, false);
        for (int i = 0; i < 2; ++i, ++frames) ASSERT_TRUE(port.render(filled({0, 1, 0, 1})));
        EXPECT_EQ(presents, 5);
        auto capture = zrender::renderer_take_capture(*renderer);
        EXPECT_FALSE(capture) << "no read-back outside export";
    }
    EXPECT_EQ(validation.errors(), "");
}

// The program itself on the box room: the local game spawns "start", the client's new-map load hands
// the world and the level's models to the renderer, and 100 host frames draw it.
// The box room's local game on a headless renderer of that size, with player 1 signed on; what the
// console printed on the way.
std::string signed_on_box_room(testing::ConsoleRun& run, uint32_t width, uint32_t height) {
    Host& host = *run.host;
    auto renderer = zrender::renderer_new_headless(width, height, zsupport::test_palette());
    EXPECT_TRUE(renderer) << renderer.error();
    if (!renderer) return {};
    host.renderer = std::move(*renderer);
    std::string printed = run.lines("map start\n");
    for (int i = 0; i < 20 && host.client.state.signon < 4; ++i) printed += run.lines("");
    return printed;
}

// A dodge of the local player gives the frame its hit-stop kick: rolled and pushed while it runs.
TEST(FrameRender, ADodgeKicksTheView) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    testing::GameFolder folder{768, testing::playable_files()};
    testing::ConsoleRun run(testing::make_host(folder));
    Host& host = *run.host;
    signed_on_box_room(run, 64, 48);
    ASSERT_EQ(host.client.state.signon, 4);
    zsupport::probe_set_custom_game(*host.server, true);
    run.lines("addon_dodge 1\n");
    EXPECT_EQ(host.frame_assembly.hit_stop.roll, 0.0f);
    // The test program's player enters with no health, and a dead player's dodge record is wiped.
    zvm::Vm& vm = zsupport::probe_vm(*host.server);
    const zvm::ProgsDef* health = zvm::progs_find_field(vm.progs, "health");
    ASSERT_TRUE(health);
    vm.edicts.word(1, health->offset) = std::bit_cast<uint32_t>(100.0f);
    auto& dodges = zsupport::probe_dodges(*host.server);
    ASSERT_FALSE(dodges.empty());
    dodges[0] = zserver::DodgeRecord{1, zserver::sv_time(*host.server) - 0.2, 1, 0.5f};
    run.lines("");
    const auto& kick = host.frame_assembly.hit_stop;
    EXPECT_LT(kick.roll, -1.0f);
    EXPECT_LT(kick.offset_first, 0.0f);
    EXPECT_GT(kick.offset_second, 0.0f);
}

TEST(FrameRender, HundredFramesOnTheCpuDevice) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    testing::GameFolder folder{768, testing::playable_files()};
    testing::ConsoleRun run(testing::make_host(folder));
    Host& host = *run.host;
    const std::string printed = signed_on_box_room(run, 640, 360);
    ASSERT_EQ(host.client.state.signon, 4) << printed;
    EXPECT_NE(printed.find("loaded start in "), std::string::npos) << printed;
    ASSERT_TRUE(host.map_assets.world);
    ASSERT_GE(host.map_assets.model_results.size(), 2u);

    const uint64_t before = host.frame_assembly.frames;
    for (int frame = 0; frame < 100; ++frame) {
        std::string text = run.lines("");
        ASSERT_EQ(text.find("render error"), std::string::npos) << "frame " << frame << ": " << text;
    }
    EXPECT_EQ(host.frame_assembly.frames, before + 100);
    ASSERT_TRUE(host.frame_assembly.last_settings);
    // The frames had a 3D view: its entity gathering kept a record per client entity.
    EXPECT_FALSE(host.frame_assembly.main_view.entity_lerps.empty());
    EXPECT_EQ(validation.errors(), "");
    host.renderer.reset();
}

// With `r_speeds` and `r_showtris` on, the statistics overlay shows the renderer's own counts of the last
// frame (the CPU device draws wireframes), and a profile records the GPU time and the fence wait of each
// frame.
TEST(FrameRender, TheStatisticsAndTheProfileReadTheRenderersReport) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    testing::GameFolder folder{768, testing::playable_files()};
    testing::ConsoleRun run(testing::make_host(folder));
    Host& host = *run.host;
    const std::string printed = signed_on_box_room(run, 320, 200);
    ASSERT_EQ(host.client.state.signon, 4) << printed;
    run.lines("r_speeds 1\nr_showtris 1\nprof_start\n");
    for (int frame = 0; frame < 8; ++frame) run.lines("");

    view::FrameRenderPort* port = frame_render_port(host);
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(port->wireframe_supported());
    const view::RendererCounts c = port->counts();
    EXPECT_GT(c.world_polys, 0u);
    EXPECT_GT(c.triangles, 0u);
    EXPECT_GT(c.leaves, 0u);
    EXPECT_GT(c.draws, 0u);
    auto lines = view::frame_statistics_lines(true, 1, port->wireframe_supported(), c);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              fmt::format("{} wpoly  {} epoly  {} tris", c.world_polys, c.entity_polys, c.triangles));

    ASSERT_TRUE(host.profile);
    ASSERT_FALSE(host.profile->timings.empty());
    EXPECT_GT(host.profile->timings.back().gpu, 0);
    EXPECT_GT(host.profile->timings.back().fence_wait, 0);
    EXPECT_EQ(validation.errors(), "");
    host.renderer.reset();
}

// Under water the picture moves with the warp: `r_waterwarp` 1 ripples it, 2 ripples it and sways the
// projection, 0 leaves it as it is.
TEST(FrameRender, UnderWaterEachWarpModeMovesThePicture) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    zsupport::MapBuilder flooded = zsupport::box_room_map();
    flooded.add_box({-256, -256, 0}, {256, 256, 96}, zsupport::kMapWater);
    testing::GameFolder folder{768, testing::playable_files_of(std::move(flooded), {})};
    testing::ConsoleRun run(testing::make_host(folder));
    Host& host = *run.host;
    const std::string printed = signed_on_box_room(run, 160, 100);
    ASSERT_EQ(host.client.state.signon, 4) << printed;
    // Nothing else in this view changes from frame to frame: no caustics on the floor, no water surface
    // in sight.
    run.lines("r_enhancedwater 0\nr_watercaustics 0\ncrosshair 0\n");
    auto shot = [&](const char* warp) {
        run.lines(fmt::format("r_waterwarp {}\n", warp));
        host.client.state.view_angles = {30, 45, 0};
        zrender::renderer_request_capture(*host.renderer);
        run.lines("");
        auto frame = zrender::renderer_take_capture(*host.renderer);
        EXPECT_TRUE(frame) << frame.error();
        return frame ? frame->pixels : std::vector<uint8_t>{};
    };
    const std::vector<uint8_t> still = shot("0");
    ASSERT_FALSE(still.empty());
    // Compared whole, so that a failure does not print every pixel.
    ASSERT_TRUE(shot("0") == still) << "the view without the warp is the same in every frame";
    EXPECT_TRUE(shot("1") != still) << "the classic ripple";
    EXPECT_TRUE(shot("2") != still);
    EXPECT_EQ(validation.errors(), "");
    host.renderer.reset();
}

// An explosion under the water's surface near the player erupts on the real renderer: ripples, spray and
// splash drops, which a still frame without it does not have.
TEST(FrameRender, AnExplosionUnderTheSurfaceErupts) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    zsupport::MapBuilder flooded = zsupport::box_room_map();
    flooded.add_box({-256, -256, 0}, {256, 256, 96}, zsupport::kMapWater);
    testing::GameFolder folder{768, testing::playable_files_of(std::move(flooded), {})};
    testing::ConsoleRun run(testing::make_host(folder));
    Host& host = *run.host;
    const std::string printed = signed_on_box_room(run, 64, 48);
    ASSERT_EQ(host.client.state.signon, 4) << printed;
    // The game runs on: a living player, with the console and the death menu out of the way.
    zvm::Vm& vm = zsupport::probe_vm(*host.server);
    const zvm::ProgsDef* health = zvm::progs_find_field(vm.progs, "health");
    ASSERT_TRUE(health);
    vm.edicts.word(1, health->offset) = std::bit_cast<uint32_t>(100.0f);
    run.lines("r_enhancedwater 1\nr_waterripples 1\nr_watersplash 1\n");
    host.menu_page = menu::kPageClosed;
    host.console.forced = false;
    host.console.open = false;
    input_mode_sync(host);
    run.lines("");
    const zrender::WaterState& water = host.renderer->water;
    EXPECT_TRUE(water.ripples.empty() && water.spray.empty() && water.drops.empty());
    // 36 units below the surface, ahead of the player.
    host.client.state.temp_entity_queue.push_back(
        zclient::TempEntity{zclient::kTeExplosion, 0, 0, {64, 0, 60}});
    const std::string text = run.lines("");
    EXPECT_EQ(text.find("render error"), std::string::npos) << text;
    EXPECT_FALSE(water.ripples.empty());
    EXPECT_FALSE(water.spray.empty());
    EXPECT_FALSE(water.drops.empty());
    EXPECT_EQ(validation.errors(), "");
    host.renderer.reset();
}

// The console's character set keeps the nearest-filtering sampler of its own: the sampler that follows
// `r_texfilter` and `gl_texturemode` would blur the glyphs.
TEST(FrameRender, TheCharacterSetIsNotFiltered) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::WadEntrySpec conchars;
    conchars.name = "CONCHARS";
    conchars.data.assign(128 * 128, 0);
    for (std::size_t i = 0; i < conchars.data.size(); i += 3) conchars.data[i] = 15;
    const std::vector<uint8_t> wad = zsupport::build_wad("WAD2", {conchars});
    testing::GameFolder folder{768, {{"gfx.wad", std::string(wad.begin(), wad.end())}}};
    HostInitInputs in;
    in.search_path = zcore::SearchPath(folder.base.path());
    ASSERT_TRUE(zcore::fs_add_game_dir(in.search_path, "kx1"));
    in.user_game_folder = folder.user_game();
    auto made = zrender::renderer_new_headless(64, 48, zsupport::test_palette());
    ASSERT_TRUE(made) << made.error();
    in.renderer = std::move(*made);
    auto host = host_init(std::move(in));
    const zrender::Renderer& r = *host->renderer;
    ASSERT_TRUE(r.charset.has_value());
    const uint32_t slot = r.textures[*r.charset].slot;
    EXPECT_EQ(r.slots[slot].sampler, zframe::kSamplerNearestRepeat);
    host->renderer.reset();
}

} // namespace
} // namespace zorva::program
