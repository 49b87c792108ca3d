// Model registration: 200 classic models of 500 vertices and 100 poses each, registered after a world
// unload as a map load does (skins, buffers and 10 million pose words through the shared pose buffer).
#include "zrender/renderer.h"

#include "tests/support/zrender/render_support.h"

#include <benchmark/benchmark.h>

namespace {

// Builds a triangle strip: neighbouring triangles share two vertices, so 500 vertices give 498
// triangles. The bound i + 2 < verts also keeps the unsigned count from wrapping below two
// vertices. All poses go into one frame group, which needs one interval per pose.
zformats::AliasModel model(uint32_t verts, uint32_t poses) {
    zformats::AliasModel m;
    m.scale = {1, 1, 1};
    m.skin_width = 64;
    m.skin_height = 64;
    m.num_verts = verts;
    m.skins.push_back({{}, {std::vector<uint8_t>(64 * 64, 40)}});
    // Vertices fill the 64-wide skin row by row: vertex 499 lands at column 51, row 7.
    for (uint32_t i = 0; i < verts; ++i)
        m.tex_coords.push_back({int32_t(i & 1), int32_t(i % 64), int32_t(i / 64)});
    for (uint32_t i = 0; i + 2 < verts; ++i)
        m.triangles.push_back({int32_t(i & 1), {int32_t(i), int32_t(i + 1), int32_t(i + 2)}});
    zformats::AliasFrameGroup g;
    for (uint32_t p = 0; p < poses; ++p) {
        zformats::AliasFrame f;
        // The pose number goes into the vertex bytes, so 100 poses all differ; past 256 they would
        // repeat.
        f.verts.assign(verts, {uint8_t(p), 1, 2, 3});
        g.frames.push_back(std::move(f));
    }
    g.intervals.assign(poses, 0.1f);
    m.frames.push_back(std::move(g));
    return m;
}

void BM_Register200Mdls(benchmark::State& state) {
    auto palette = zsupport::test_palette();
    auto r = zrender::renderer_new_headless(64, 64, palette);
    if (!r) {
        state.SkipWithError(r.error().c_str());
        return;
    }
    const zformats::AliasModel m = model(500, 100);
    for (auto _ : state) {
        // The unload is inside the timed loop, so its cost counts too.
        zrender::world_unload(**r);
        for (int i = 0; i < 200; ++i) {
            if (!zrender::render_register_alias_model(**r, m, {})) {
                state.SkipWithError("registration failed");
                return;
            }
        }
    }
}
BENCHMARK(BM_Register200Mdls)->Unit(benchmark::kMillisecond);

} // namespace
