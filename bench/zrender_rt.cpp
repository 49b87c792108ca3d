// The ray-traced reflections' structures on the CPU device: the world's bottom-level structures of a
// 100,352-triangle map (a grid of 224 x 224 cells), built from scratch per iteration; and one frame's
// top-level rebuild with the model-triangle structure refitted over 131,072 triangles (64 instances of a
// 2,048-triangle model), recorded, submitted and waited for; with 0 instances the top level alone.
// Run with LP_NUM_THREADS=8 for the figures in the notes.
#include "zrender/renderer.h"
#include "zrender/renderer_state.h"
#include "zrender/rt.h"
#include "zrender/upload.h"

#include "tests/support/zrender/grid_map.h"
#include "tests/support/zrender/render_support.h"

#include <benchmark/benchmark.h>

namespace {

struct RtBench {
    zrender::RendererPtr r;
    std::string error;
};

RtBench rt_renderer(const zformats::BspFile& map) {
    RtBench out;
    auto palette = zsupport::test_palette();
    auto r = zrender::renderer_new_headless(64, 64, palette);
    if (!r) {
        out.error = r.error();
        return out;
    }
    if (!(*r)->ctx->ray_queries) {
        out.error = "the device has no ray queries";
        return out;
    }
    zrender::WorldSource src;
    src.map = &map;
    if (auto loaded = zrender::world_load(**r, src, {}); !loaded) {
        out.error = loaded.error();
        return out;
    }
    if (auto made = zrender::rt_world_prepare(**r); !made) {
        out.error = made.error();
        return out;
    }
    out.r = std::move(*r);
    return out;
}

void BM_RtWorldStructures100kTriangles(benchmark::State& state) {
    static const zsupport::GridMap grid(224); // 50,176 quads
    RtBench b = rt_renderer(grid.map);
    if (!b.r) {
        state.SkipWithError(b.error.c_str());
        return;
    }
    for (auto _ : state) {
        zrender::rt_world_free(*b.r);
        if (auto made = zrender::rt_world_prepare(*b.r); !made) {
            state.SkipWithError(made.error().c_str());
            return;
        }
    }
    state.counters["triangles"] = double(zrender::rt_world_triangles(*b.r->world).materials.size());
}
BENCHMARK(BM_RtWorldStructures100kTriangles)->Unit(benchmark::kMillisecond);

void BM_RtFrameTlasAndModelRefit131072Triangles(benchmark::State& state) {
    static const zsupport::GridMap grid(8);
    RtBench b = rt_renderer(grid.map);
    if (!b.r) {
        state.SkipWithError(b.error.c_str());
        return;
    }
    zrender::Renderer& r = *b.r;
    auto id = zrender::render_register_alias_model(r, zsupport::alias_strip_model(2050, 2, 64.0f), {});
    if (!id) {
        state.SkipWithError(id.error().c_str());
        return;
    }
    const zrender::MeshModel& mesh = *r.models[*id].mesh;
    std::vector<zrender::ModelInstance> models(state.range(0));
    for (uint32_t i = 0; i < models.size(); ++i) {
        zrender::ModelInstance& m = models[i];
        m.model = *id;
        m.first_index = mesh.parts[0].first_index;
        m.index_count = mesh.parts[0].index_count;
        m.matrix[12] = float(i % 8) * 128.0f;
        m.matrix[13] = float(i / 8) * 128.0f;
        m.current_vertex = m.previous_vertex = mesh.parts[0].pose_word_offset;
    }
    zframe::FrameDesc desc;
    desc.settings.water_reflections = 2;
    zrender::DeviceContext& ctx = *r.ctx;
    uint32_t frame = 0;
    auto step = [&]() -> zcore::Result<void> {
        auto summary = zrender::rt_frame_prepare(r, 0, desc, frame++ * 0.01, models);
        auto batch = zrender::upload_begin(ctx);
        if (!summary || !batch) return zcore::Error{"the frame could not be prepared"};
        zrender::rt_frame_record(r, batch->cmd, 0, summary);
        return zrender::upload_submit_wait(ctx, std::move(*batch));
    };
    // The driver makes its own build pipelines on first use: one untimed frame.
    if (auto warm = step(); !warm) {
        state.SkipWithError(warm.error().c_str());
        return;
    }
    for (auto _ : state) {
        if (auto done = step(); !done) {
            state.SkipWithError(done.error().c_str());
            return;
        }
    }
    state.counters["triangles"] = double(r.rt->last ? r.rt->last->model_triangles : 0);
}
BENCHMARK(BM_RtFrameTlasAndModelRefit131072Triangles)->Arg(0)->Arg(64)->Unit(benchmark::kMillisecond);

} // namespace
