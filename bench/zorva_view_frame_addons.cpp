// The add-on weapons in the frame, every built stage busy at once: 32 rail beams of 3000 units, 8 hookshot
// chains of 4800, 64 portal shots, 12 boomerang marks and 8 stuns, 64 gel blobs, 8 washer jets with 120
// droplets, 16 sticky bombs and 8 boomerangs, the held add-ons of two views, and the thermal goggles over
// 512 instances. (The cable ropes are the add-on library's: bench_zorva_addons.)
#include "src/view/frame_addons.h"
#include "src/view/frame_lines.h"

#include "tests/support/zorva_view/addon_doubles.h"
#include "tests/support/zorva_view/frame_doubles.h"

#include <benchmark/benchmark.h>

namespace {

using namespace zorva::view;

// Records are filled once and drawn again on every pass. The client's clock stands still, so
// nothing ages out between passes and each one does the same work.
void BM_AddonStagesAllActive(benchmark::State& state) {
    FrameAssemblyState fa;
    auto renderer = std::make_unique<testing::FakeRenderer>();
    renderer->keep_frames = false;
    fa.render_port = std::move(renderer);
    auto port = std::make_unique<testing::RecordingAddonPort>();
    // Refers into the port object on the heap. Moving the unique_ptr into FrameAddons later hands
    // over the pointer, not the object, so the reference stays good.
    AddonRecords& r = port->own;
    zclient::ClientState cl = testing::frame_client(16);
    // Every dated record is set relative to this time, such as the beams 0.1 before it and the
    // stuns from 1 before to 5 after.
    const double now = cl.time;
    for (int i = 0; i < 32; ++i) {
        RailBeam b = testing::rail_beam({0, static_cast<float>(i) * 8, 40},
                                        {3000, static_cast<float>(i) * 8, 40}, now - 0.1);
        b.normal = {-1, 0, 0};
        b.pierce_points = {{500, 0, 40}, {900, 0, 40}};
        r.rail_beams.push_back(b);
    }
    for (int i = 0; i < 64; ++i)
        r.portal_events.push_back({now - 0.002 * i,
                                   {0, 0, 40},
                                   {400, static_cast<float>(i), 40},
                                   1,
                                   0,
                                   static_cast<uint8_t>(i % 3),
                                   true,
                                   0});
    for (uint8_t i = 0; i < 8; ++i) cl.hooks.push_back({{4800, static_cast<float>(i) * 30, 40}, i, 1});
    r.mark_lists.resize(1);
    // Entities 2 to 13 for the twelve marks; the eight stuns below fall on 2 to 9, so those
    // entities carry both.
    for (uint64_t e = 2; e < 14; ++e) r.mark_lists[0].push_back({e, 20});
    for (uint64_t e = 2; e < 10; ++e) r.stuns.push_back({e, now - 1, now + 5, 30, 0});
    for (int i = 0; i < 8; ++i) {
        WasherStream s;
        s.mode = 1;
        s.last_time = now;
        s.point_count = 1;
        s.points[0] = {300, static_cast<float>(i) * 20, 0};
        r.washer_streams.push_back(s);
    }
    for (int i = 0; i < 120; ++i)
        r.droplets.push_back({now - 0.1, {100, static_cast<float>(i), 40}, {0, 0, 50}});
    for (int i = 0; i < 64; ++i)
        r.gel_blobs.push_back(
            {now, {200, static_cast<float>(i) * 4, 60}, {300, 0, 0}, static_cast<uint8_t>(i % 2)});
    for (uint32_t i = 0; i < 16; ++i) cl.sticky_bombs.push_back({i, {256, static_cast<float>(i) * 16, 40}});
    for (int i = 0; i < 8; ++i)
        port->boomerangs.push_back({true, now, -100, {0, static_cast<float>(i) * 30, 60}, {10, 0, 60}});
    port->in_hand = {4, 2};
    EntityInstance held;
    held.model = 90;
    held.is_view_model = 1;
    port->view_models = {held};
    auto loader = std::make_unique<testing::TableModelLoader>();
    // The two models are answered from this table by name, so no model file is needed.
    loader->table["@sticky_bomb"] = ModelLoadResult{5, 1, 0};
    loader->table["@boomerang"] = ModelLoadResult{6, 1, 0};
    fa.model_loader = std::move(loader);
    // Taken before the move below empties the unique_ptr; the loop needs it to clear what the port
    // recorded. The stages pointer is taken ahead of its move for the same reason.
    testing::RecordingAddonPort* recording = port.get();
    auto owned = std::make_unique<FrameAddons>(nullptr, std::move(port));
    FrameAddons* stages = owned.get();
    fa.stages = std::move(owned);
    zcore::CvarRegistry cvars;
    FrameInputs in;
    in.cvars = &cvars;
    in.client = &cl;
    in.has_view = true;
    in.main_view.warp_mode = 0;
    in.main_view.origin = {0, 0, 40};
    // Copied only now, after the hooks and sticky bombs are in, so the second player's client
    // holds them as well and differs just in its view entity.
    zclient::ClientState second = cl;
    second.view_entity = 2;
    ViewState main_state, second_state;
    FrameViewInput one, two;
    one.client = &cl;
    one.view_state = &main_state;
    one.camera = in.main_view;
    two.client = &second;
    two.view_state = &second_state;
    two.camera = in.main_view;
    two.weapon.kind = 2;
    in.views = {one, two};
    std::vector<EntityInstance> instances(512);
    // Models 0 to 39 in turn, so the instances repeat a small set of models and none uses the held
    // add-on's 90.
    for (std::size_t i = 0; i < instances.size(); ++i) instances[i].model = static_cast<uint32_t>(i % 40);
    std::size_t indices = 0;
    // The batch's storage is kept from frame to frame, as the host keeps it.
    zframe::LineBatch kept;
    for (auto _ : state) {
        FrameContext ctx{fa, in, {}, instances, 640, 480, 2};
        // The batch is moved in here and moved out again at the end of the pass, which carries its
        // capacity along. It must be cleared in between, or each pass would add its quads to those
        // of the last.
        ctx.desc.lines = std::move(kept);
        line_batch_clear(ctx.desc.lines);
        // One entry for each of the two views in the inputs.
        ctx.desc.views.resize(2);
        in.goggles_mode = 2;
        // Each call runs a single stage, and all five share this context, so their lines gather in
        // one batch.
        stages->run(Stage::addon_view_models, ctx);
        stages->run(Stage::addon_world_models, ctx);
        stages->run(Stage::goggles, ctx);
        stages->run(Stage::effects, ctx);
        stages->run(Stage::extra_view_completion, ctx);
        // The port appends to these lists on every pass; without clearing they would grow with the
        // iteration count.
        recording->hands.clear();
        recording->hums.clear();
        recording->whooshes.clear();
        // Read before the batch is moved out, which leaves the context's own copy without its
        // contents.
        indices = ctx.desc.lines.indices.size();
        benchmark::DoNotOptimize(ctx.desc.lines.indices.data());
        kept = std::move(ctx.desc.lines);
    }
    // Two triangles of three indices make a quad, so 600 indices count as 100.
    state.counters["quads"] = static_cast<double>(indices / 6);
}
BENCHMARK(BM_AddonStagesAllActive)->Unit(benchmark::kMicrosecond);

} // namespace
