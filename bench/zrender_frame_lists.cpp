// The CPU side of a frame's draw lists (no GPU work): 500 alias-model entities seen by 1 and by 6 views,
// and a 2D list of console text (2,000 characters with fills and clips); and whole 2D-only frames of that
// text at 320 x 180 and 640 x 360 on the device, with the wait for the slot's fence reported apart.
#include "zrender/draw_list_build.h"
#include "zrender/frame_stages.h"
#include "zrender/renderer.h"
#include "zrender/renderer_state.h"

#include "tests/support/zrender/render_support.h"

#include <benchmark/benchmark.h>

namespace {

// Times the building of model and 2D draw lists on the CPU, then whole 2D frames on a headless
// renderer. The scene or command list is built once before each loop, and every iteration turns
// the same input into fresh output. A renderer, model, texture or view set-up that fails skips the
// benchmark with its message. Both text benchmarks use the same grid of 25 lines by 80 characters,
// so list building can be set against the full frame.
void BM_EntityLists(benchmark::State& state) {
    auto palette = zsupport::test_palette();
    auto made = zrender::renderer_new_headless(320, 180, palette);
    if (!made) {
        state.SkipWithError(made.error().c_str());
        return;
    }
    zrender::Renderer& r = **made;
    auto id = zrender::render_register_alias_model(r, zsupport::alias_strip_model(100, 8), {});
    if (!id) {
        state.SkipWithError(id.error().c_str());
        return;
    }
    zrender::FrameDesc desc;
    for (int i = 0; i < 500; ++i) {
        zrender::RenderEntity e;
        e.model = *id;
        // Rows of 25, 20 units apart: i = 26 lands at {120, -180, 5}.
        e.origin = {float(100 + (i % 25) * 20), float((i / 25) * 20 - 200), float(i % 7)};
        e.angles = {0, float(i * 7 % 360), 0};
        e.frame = uint32_t(i % 8);
        // Every tenth entity is translucent, 50 of the 500, so the lists hold both kinds.
        e.alpha = i % 10 == 0 ? 0.5f : 1.0f;
        e.key = uint32_t(i + 1);
        desc.entities.push_back(e);
    }
    const auto views = static_cast<uint32_t>(state.range(0));
    for (uint32_t v = 0; v < views; ++v) {
        zrender::ViewDesc view;
        view.kind = 0;
        view.angles = {0, float(v) * 10.0f, 0};
        // Integer division: six views are 53 pixels wide and together cover 318 of the 320.
        view.width = 320 / views;
        view.height = 180;
        view.x = int32_t(v * view.width);
        desc.views.push_back(view);
    }
    auto frame_views = zrender::frame_views(r, desc);
    if (!frame_views) {
        state.SkipWithError(frame_views.error().c_str());
        return;
    }
    size_t instances = 0;
    for (auto _ : state) {
        // Rewinds the arena to just past its fixed part; otherwise each iteration's lists would
        // take further space until it ran out.
        r.arena_offset = zrender::kArenaFixedBytes;
        auto lists = zrender::frame_draw_lists(r, desc, *frame_views);
        // Restarted each time, so the counter reports one frame's instances summed over its views,
        // not a total over the run.
        instances = 0;
        for (const auto& l : lists.views) instances += l.models.size();
        benchmark::DoNotOptimize(lists);
    }
    state.counters["instances"] = double(instances);
    // The flags multiply by the iterations, divide by the time and invert, which gives seconds per
    // instance: 500 instances in 50 microseconds show as 100 ns.
    state.counters["per_instance"] = benchmark::Counter(
        double(instances), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EntityLists)->Arg(1)->Arg(6)->Unit(benchmark::kMicrosecond);

void BM_ConsoleText2D(benchmark::State& state) {
    std::vector<zrender::TextureEntry> textures = {{1, 128, 128}, {2, 64, 64}};
    std::vector<zframe::DrawCmd> cmds;
    cmds.push_back(zframe::DrawFill{0, 0, 640, 180, {0, 0, 0, 0.7f}});
    for (int line = 0; line < 25; ++line) {
        cmds.push_back(zframe::DrawClip{1, 0, 0, 640, 180});
        for (int c = 0; c < 80; ++c)
            cmds.push_back(zframe::DrawCharacter{
                uint8_t(33 + (line * 80 + c) % 90), float(c * 8), float(line * 8), 8, {1, 1, 1, 1}});
    }
    for (auto _ : state) {
        auto ui = zrender::ui_list_build(cmds, textures, zframe::TextureId{0});
        benchmark::DoNotOptimize(ui);
    }
}
BENCHMARK(BM_ConsoleText2D)->Unit(benchmark::kMicrosecond);

void BM_Frame2DOnly(benchmark::State& state) {
    auto palette = zsupport::test_palette();
    auto w = static_cast<uint32_t>(state.range(0)), h = static_cast<uint32_t>(state.range(1));
    auto made = zrender::renderer_new_headless(w, h, palette);
    if (!made) {
        state.SkipWithError(made.error().c_str());
        return;
    }
    zrender::Renderer& r = **made;
    // Every glyph texel is opaque white, so the characters are drawn as solid squares.
    std::vector<uint8_t> glyphs(128 * 128 * 4, 255);
    auto charset = zrender::render_create_texture(r, 128, 128, glyphs, zframe::kSamplerNearestClamp);
    if (!charset) {
        state.SkipWithError(charset.error().c_str());
        return;
    }
    zrender::renderer_set_charset(r, *charset);
    zrender::FrameDesc desc;
    desc.draw_commands.push_back(zframe::DrawFill{0, 0, float(w), float(h) / 2, {0, 0, 0, 0.7f}});
    // The text does not depend on the frame size: at 320 wide, columns from 40 on start at x = 320
    // or more. Character codes cycle through 33 to 122, so the space, 32, never occurs.
    for (int line = 0; line < 25; ++line)
        for (int c = 0; c < 80; ++c)
            desc.draw_commands.push_back(zframe::DrawCharacter{
                uint8_t(33 + (line * 80 + c) % 90), float(c * 8), float(line * 8), 8, {1, 1, 1, 1}});
    double fence_ns = 0;
    for (auto _ : state) {
        if (!zrender::render_frame(r, desc)) {
            state.SkipWithError("frame failed");
            return;
        }
        // Summed over all frames; the counter below converts nanoseconds to milliseconds and
        // averages over the iterations.
        fence_ns += double(r.fence_wait_ns);
    }
    state.counters["fence_wait_ms"] = benchmark::Counter(fence_ns / 1e6, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Frame2DOnly)->Args({320, 180})->Args({640, 360})->Unit(benchmark::kMillisecond);

} // namespace
