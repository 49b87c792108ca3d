// The frame assembly's own cost: a frame of 512 entity instances and two split views handed to a renderer
// that does nothing, the render settings snapshot alone, and a 640x360 headless frame on the CPU device.
#include "src/program/host_cvars.h"
#include "src/view/frame_assembly.h"

#include "src/program/host.h"
#include "tests/support/zorva_program/box_room.h"
#include "tests/support/zorva_view/frame_doubles.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace zorva::program;
using namespace zorva::view;
namespace doubles = zorva::view::testing;

struct BenchFrame {
    zcore::CvarRegistry cvars;
    FrameAssemblyState state;
    zclient::ClientState client = doubles::frame_client(512);
    zclient::ClientState second = doubles::frame_client(512);
    ViewState second_view;
    BenchFrame() {
        host_cvars_register(cvars);
        auto port = std::make_unique<doubles::FakeRenderer>();
        port->keep_frames = false;
        state.render_port = std::move(port);
        state.model_table = doubles::frame_model_table();
        for (auto& e : client.entities) e.flags = 0x01;
    }
    FrameInputs inputs(bool split) {
        FrameInputs in;
        in.cvars = &cvars;
        in.client = &client;
        in.has_view = true;
        in.main_view.warp_mode = 0;
        in.view_weapon.kind = 2;
        in.dt = 1.0f / 72;
        FrameViewInput main;
        main.rect = {0, 0, 640, 240};
        main.client = &client;
        main.view_state = &state.main_view;
        in.views.push_back(main);
        if (split) {
            FrameViewInput extra = main;
            extra.rect = {0, 240, 640, 240};
            extra.client = &second;
            extra.view_state = &second_view;
            extra.hide_entity = 2;
            in.views.push_back(extra);
        }
        return in;
    }
};

void BM_FrameAssembly512TwoViews(benchmark::State& st) {
    BenchFrame b;
    for (auto _ : st) {
        b.client.time += 1.0 / 72;
        b.second.time = b.client.time;
        FrameInputs in = b.inputs(true);
        benchmark::DoNotOptimize(host_render_frame(b.state, in));
    }
}
BENCHMARK(BM_FrameAssembly512TwoViews)->Unit(benchmark::kMicrosecond);

void BM_RenderSettingsSnapshot(benchmark::State& st) {
    zcore::CvarRegistry cvars;
    host_cvars_register(cvars);
    SettingsInputs in;
    in.cvars = &cvars;
    in.local_single_player = true;
    for (auto _ : st) benchmark::DoNotOptimize(render_settings_snapshot(in));
}
BENCHMARK(BM_RenderSettingsSnapshot)->Unit(benchmark::kMicrosecond);

// The program's own frame on the box room: the local game's map loaded by the client into a 640x360
// headless renderer, each iteration one assembled frame through render_frame.
void BM_HeadlessFrameCpuDevice(benchmark::State& st) {
    zorva::program::testing::BoxRoomGame game(std::pair<uint32_t, uint32_t>{640, 360});
    if (!game.host || !game.host->renderer) {
        st.SkipWithError("no Vulkan device");
        return;
    }
    if (!game.ok) {
        st.SkipWithError("the box room did not start");
        return;
    }
    Host& host = *game.host;
    bool rendered = true;
    for (auto _ : st) {
        host.client.state.time += 1.0 / 72;
        rendered = host.subsystems->render_frame(host, 1.0 / 72) && rendered;
    }
    if (!rendered) st.SkipWithError("a frame failed");
}
BENCHMARK(BM_HeadlessFrameCpuDevice)->Unit(benchmark::kMillisecond);

} // namespace
