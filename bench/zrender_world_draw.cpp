// The CPU world record: brush_instance_build over 2,000 surfaces of 50 textures (a real-sized view),
// against a bare memcpy of the same index bytes.
#include "zrender/world_draw.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kSurfaces = 2000, kTextures = 50, kIndicesPerSurface = 30;

// Makes the draw records and indices directly, without a map. Neighbouring surfaces never share a
// texture, so the build can't gain from an input already sorted by texture; each of the 50
// textures has 40 surfaces.
zrender::RenderWorld world() {
    zrender::RenderWorld w;
    for (uint32_t s = 0; s < kSurfaces; ++s) {
        zrender::SurfaceDraw d;
        d.first_index = static_cast<uint32_t>(w.indices.size());
        d.index_count = kIndicesPerSurface;
        d.texture = s % kTextures;
        d.block = s;
        // The 30 indices cycle through 12 vertices of the surface's own: surface 1 uses 12 to 23,
        // two and a half times over.
        for (uint32_t i = 0; i < kIndicesPerSurface; ++i) w.indices.push_back(s * 12 + i % 12);
        w.draws.push_back(d);
    }
    w.texture_kinds.assign(kTextures, {});
    // The last texture is liquid, which makes surfaces 49, 99 and so on up to 1999 liquid ones.
    w.texture_kinds[kTextures - 1].kind = zrender::kSurfaceLiquid;
    w.texture_surface_lists.assign(kTextures, {});
    return w;
}

void BM_BrushInstanceBuild(benchmark::State& state) {
    zrender::RenderWorld w = world();
    std::vector<uint32_t> surfaces(kSurfaces);
    for (uint32_t s = 0; s < kSurfaces; ++s) surfaces[s] = s;
    std::vector<uint8_t> arena(16 << 20);
    zrender::LightmapUpdateSet marks;
    const zrender::Mat4 identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (auto _ : state) {
        // The marks are reset and the writer made anew over the same memory, so nothing piles up
        // from one iteration to the next.
        zrender::lightmap_update_set_reset(marks, kSurfaces);
        zrender::ArenaWriter writer{arena.data(), arena.size(), 0};
        auto b = zrender::brush_instance_build(w, writer, surfaces, false, 1.0, {1, 1, 1, 1}, 1.0f, identity,
                                               marks);
        benchmark::DoNotOptimize(b);
    }
    // 240,000 index bytes per iteration, the same figure as in BM_IndexMemcpy, so the two
    // throughputs compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * kSurfaces * kIndicesPerSurface * 4);
}
BENCHMARK(BM_BrushInstanceBuild);

void BM_IndexMemcpy(benchmark::State& state) {
    zrender::RenderWorld w = world();
    std::vector<uint8_t> arena(16 << 20);
    for (auto _ : state) {
        std::memcpy(arena.data(), w.indices.data(), w.indices.size() * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSurfaces * kIndicesPerSurface * 4);
}
BENCHMARK(BM_IndexMemcpy);

} // namespace
