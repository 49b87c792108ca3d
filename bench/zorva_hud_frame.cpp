// The HUD's work of one frame at 1920 x 1080: the update (layout in force, sizes, placement, frame
// values), the change records and the drawing of a 30-element layout; and the editor's drag placement
// of 64 elements piled on one spot.
#include "alloc_counter.h"

#include "src/hud/draw.h"
#include "src/hud/place.h"
#include "src/hud/update.h"

#include <benchmark/benchmark.h>

namespace {

using namespace zorva::hud;

// Every picture exists, and asking allocates nothing.
class FixedPictures final : public HudPicCache {
public:
    std::optional<zui::Pic> get(std::string_view name) override {
        return zui::Pic{static_cast<zframe::TextureId>(name.size()), 24, 24};
    }
};

constexpr std::string_view kLayout =
    "health@bl armor@bl ammo@br healthbar@bl armorbar@bl ammobar@br shells@br nails@br rockets@br cells@br "
    "face@bc clock@tr,a4 timer@tr pb@tr kills@tr,a1 secrets@tr speed@tc fps@tl frametime@tl cpu@tl ram@tl "
    "gpu@tl vram@tl damageskull@mc statusbar@bc ammolist@ml weapons@mr center@mc notify@tl captions@bc,y-36";

void BM_HudFrame(benchmark::State& state) {
    zcore::CvarRegistry cvars;
    for (const char* name : {"hud_layout", "hud_preset", "hud_preset_name", "hud_pb_100", "hud_pb_color"})
        zcore::cvar_register(cvars, name, "", 0);
    zcore::cvar_set(cvars, "hud_layout", kLayout);
    zcore::cvar_set(cvars, "hud_preset", "2");
    zclient::ClientState client = zclient::client_state_new();
    client.stats[0] = 87;
    client.stats[3] = 40;
    client.stats[4] = 150;
    client.items = 0x4000 | 0x200;
    client.time = 83.5;
    HudHost host;
    host.cvars = &cvars;
    host.client = &client;
    host.perf.fps = 144;
    host.perf.frame_ms_average = 6.9;
    host.perf.frame_ms_slowest = 12.25;
    host.perf.cpu_percent = 37;
    host.perf.ram_bytes = uint64_t{900} << 20;
    host.perf.gpu_ms = 3.1;
    host.perf.vram_used = uint64_t{2} << 30;
    host.perf.vram_budget = uint64_t{8} << 30;
    host.clock.system_seconds = 1800000000;
    host.has_speed = true;
    host.speed = 320;
    HudState hud_state;
    HudFrame frame;
    FixedPictures pics;
    zui::DrawContext ctx;
    ctx.width = 1920;
    ctx.height = 1080;
    ctx.scale = 4;
    ctx.commands.reserve(4096);
    auto one_frame = [&] {
        hud_update(frame, hud_state, host, ctx);
        hud_entry_cache_update(hud_state.changes, hud_state.layout, client, {}, 255, client.time);
        HudDrawInputs in;
        in.client = &client;
        in.frame = &frame;
        in.pb_colour = frame.pb_color;
        in.scratch = &hud_state.text_scratch;
        ctx.commands.clear();
        for (std::size_t i = 0; i < hud_state.layout.size(); ++i)
            if (!hud_state.layout[i].hidden)
                hud_draw_element(ctx, pics, hud_state.layout[i], hud_state.rects[i], in, 1);
        benchmark::DoNotOptimize(ctx.commands.data());
    };
    for (int i = 0; i < 3; ++i) one_frame(); // the layout parsed and placed, the buffers grown
    uint64_t allocs = 0;
    for (auto _ : state) {
        const uint64_t before = bench_allocations();
        one_frame();
        allocs += bench_allocations() - before;
    }
    state.counters["elements"] = static_cast<double>(hud_state.layout.size());
    state.counters["commands"] = static_cast<double>(ctx.commands.size());
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(allocs) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_HudFrame)->Unit(benchmark::kMicrosecond);

void BM_HudPlaceDrag(benchmark::State& state) {
    HudLayout l;
    std::vector<HudSize> sizes;
    for (int i = 0; i < 64; ++i) {
        l.push_back(hud_element_defaults(HUD_FPS, static_cast<HudAnchor>(i % 9)));
        sizes.push_back({70.0f + static_cast<float>(i % 5) * 10, 12.0f + static_cast<float>(i % 3) * 6});
    }
    const HudRect origin{100, 100, 70, 12};
    for (auto _ : state) {
        auto r = hud_layout_place_drag(l, sizes, 480, 270, 0, origin);
        benchmark::DoNotOptimize(r.data());
    }
}
BENCHMARK(BM_HudPlaceDrag)->Unit(benchmark::kMicrosecond);

} // namespace
