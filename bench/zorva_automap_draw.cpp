// The full-screen automap of a large map in the 3D view: 50,000 lines (a grid of rooms on three floors,
// all of them explored) drawn into one frame's draw list at 1920 x 1080, the trail and markers on.
#include "src/automap/automap.h"

#include <benchmark/benchmark.h>

namespace {

using namespace zorva::automap;

AutomapMesh large_mesh(std::vector<uint8_t>& explored) {
    AutomapMesh mesh;
    uint32_t area = 0;
    // 12 edges a room: 4167 rooms of 128 units on a 65 x 65 grid, three floors 160 units apart.
    for (int i = 0; mesh.lines.size() < 50000; ++i) {
        const float x = static_cast<float>(i % 65) * 160 - 5200,
                    y = static_cast<float>((i / 65) % 65) * 160 - 5200;
        const float z = static_cast<float>(i / (65 * 65)) * 160 - 160;
        const std::size_t first = mesh.lines.size();
        automap_add_box(mesh.lines, x, y, x + 128, y + 128, z, z + 128,
                        static_cast<uint8_t>(i % 7 == 0 ? 3 : 0));
        ++area;
        for (std::size_t l = first; l < mesh.lines.size(); ++l) mesh.lines[l].area_a = area;
    }
    mesh.lines.resize(50000);
    explored.assign(area + 1, 0);
    for (uint32_t a = 1; a <= area; ++a) explored[a] = 1;
    for (int i = 0; i < 40; ++i)
        mesh.markers.push_back({{static_cast<float>(i) * 200 - 4000, 0, 0}, 0, static_cast<uint8_t>(i % 4)});
    return mesh;
}

void BM_AutomapFullScreen3D(benchmark::State& state) {
    std::vector<uint8_t> explored;
    const AutomapMesh mesh = large_mesh(explored);
    std::vector<Vec3> trail;
    for (int i = 0; i < 256; ++i) trail.push_back({static_cast<float>(i) * 48 - 6000, 0, 24});
    AutomapScreen screen;
    screen.data = {&mesh, explored, trail};
    screen.view = {true, false, false, {0, 0, 24}, 45, 38, 0.25f};
    screen.player = {{0, 0, 24}, 45};
    zcore::CvarRegistry cvars;
    zcore::cvar_register(cvars, "cl_automap_markers", "1", 0);
    zui::DrawContext ctx;
    ctx.width = 1920;
    ctx.height = 1080;
    ctx.scale = 3;
    std::size_t drawn = 0;
    for (auto _ : state) {
        ctx.commands.clear();
        automap_draw_screen(ctx, screen, cvars);
        drawn = ctx.commands.size();
        benchmark::DoNotOptimize(ctx.commands.data());
    }
    state.counters["commands"] = static_cast<double>(drawn);
}
BENCHMARK(BM_AutomapFullScreen3D)->Unit(benchmark::kMillisecond);

} // namespace
