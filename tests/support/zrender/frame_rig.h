// The rig of the whole-frame benchmarks on the real-sized map (bench/zrender_frame_real.cpp and
// bench/zrender_frame_effects.cpp): the hall of tests/support/zrender/real_map.h, 50 animated classic
// models (500 for the CPU-side runs), 2,000 particles and a screen of console text as 2D character
// commands.
//
//   Scene, Effect, effects()       what a frame holds: 2D only, the base frame, or the base with effects
//   device(world, w, h)            a shared renderer of one size, with the hall and the model loaded
//   run_frames(state, ...)         the benchmark loop: warm-up frames, then one frame per iteration
//
// Counters: fence_wait_ms (the time the CPU waited for the GPU), cpu_ms (the rest of the call), barriers
// (the pipeline barriers a frame records, each of which the CPU device waits at),
// process_cpu_ms (the CPU time of all the program's threads per frame, the CPU device's among them) and, when
// the program runs with VEM_GPUTIMES set, the GPU time of every pass in microseconds (gpu_<label>). The
// CPU column is the main thread's CPU time per frame: the CPU side as well, but not lengthened when other
// programs share the machine.
#pragma once

#include "zrender/renderer.h"
#include "zrender/renderer_state.h"
#include "zrender/timing.h"

#include "tests/support/zrender/real_map.h"
#include "tests/support/zrender/render_support.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

namespace frame_rig {

enum class Scene { TwoD, Base, Effects };

// A renderer of one size with the charset and, for 3D scenes, the hall and the model loaded. Making one
// takes seconds (pipelines, the world's upload), so the benchmarks of one kind and size share it; one of
// each kind is kept at a time.
struct Device {
    zrender::RendererPtr r;
    zframe::ModelId model = 0;
    uint32_t w = 0, h = 0;
    uint64_t frame = 0; // frame time goes on across the benchmarks that share the renderer
    std::string error;
};

inline Device& device(bool world, uint32_t w, uint32_t h) {
    static std::array<std::unique_ptr<Device>, 2> kept;
    std::unique_ptr<Device>& d = kept[world ? 1 : 0];
    if (d && d->w == w && d->h == h) return *d;
    d.reset();
    d = std::make_unique<Device>();
    d->w = w;
    d->h = h;
    auto palette = zsupport::test_palette();
    auto made = zrender::renderer_new_headless(w, h, palette);
    if (!made) {
        d->error = made.error();
        return *d;
    }
    d->r = std::move(*made);
    zrender::Renderer& r = *d->r;
    std::vector<uint8_t> glyphs(128 * 128 * 4, 255);
    auto charset = zrender::render_create_texture(r, 128, 128, glyphs, zframe::kSamplerNearestClamp);
    if (!charset) {
        d->error = charset.error();
        return *d;
    }
    zrender::renderer_set_charset(r, *charset);
    if (!world) return *d;
    zrender::WorldSource src;
    src.map = &zsupport::real_map().map;
    if (auto loaded = zrender::world_load(r, src, {}); !loaded) {
        d->error = loaded.error();
        return *d;
    }
    // A monster-sized model: about 300 vertices, 8 poses.
    auto id = zrender::render_register_alias_model(r, zsupport::alias_strip_model(300, 8, 24.0f), {});
    if (!id) {
        d->error = id.error();
        return *d;
    }
    d->model = *id;
    return *d;
}

struct Rig {
    zrender::Renderer* r = nullptr;
    uint64_t* frame = nullptr;
    zframe::FrameDesc desc;
    std::string error;
};

inline void console_text(zframe::FrameDesc& desc, uint32_t w, uint32_t h) {
    desc.draw_commands.push_back(zframe::DrawFill{0, 0, float(w), float(h) / 2, {0, 0, 0, 0.7f}});
    for (int line = 0; line < 25; ++line)
        for (int c = 0; c < 80; ++c)
            desc.draw_commands.push_back(zframe::DrawCharacter{
                uint8_t(33 + (line * 80 + c) % 90), float(c * 8), float(line * 8), 8, {1, 1, 1, 1}});
}

// The effects of the all-effects frame, one bit each, so that each one's cost can be taken alone.
enum Effect : uint32_t {
    kAo = 1,
    kBloom = 2,
    kMsaa = 4,
    kMotionBlur = 8,
    kPaletteEmulation = 16,
    kWater = 32,
    kDestinations = 64,
    kDynamicLights = 128,
    kRealtimeLights = 256,
    kAllEffects = 511
};

// Each at the values a player gets by switching it on and leaving its other settings at their defaults.
inline void effects(zframe::FrameDesc& desc, const zsupport::RealMap& m, uint32_t which) {
    auto& s = desc.settings;
    if (which & kAo) {
        s.ao_strength = 2.0f; // r_ssao 1 with its default strength and radius
        s.ao_level = 0;
        s.ao_radius = 32.0f;
    }
    if (which & kBloom) {
        s.bloom_intensity = 1.0f;
        s.bloom_quality_high = 1;
    }
    if (which & kMsaa) s.msaa = 4;
    if (which & kMotionBlur) {
        s.motion_blur_amount = 0.5f;
        s.motion_blur_quality_high = 1;
    }
    if (which & kPaletteEmulation) s.softemu = 2;
    if (which & kWater) {
        s.water_ripples_amount = 1.0f;
        s.water_caustics_amount = 1.0f;
        s.water_splash = 1;
        desc.water_view_state.tag = 1;
        desc.water_view_state.point = m.pool_centre;
        desc.water_sources.push_back({{m.pool_centre[0], m.pool_centre[1], m.pool_centre[2] - 8}, 0});
    }
    if (which & kDestinations) {
        s.water_reflections = 1;
        s.water_reflections_amount = 1.0f;
        s.teleport_windows = 1;
        s.portal_quality = 1;
    }
    s.dynamic_lights = (which & (kDynamicLights | kRealtimeLights)) ? 1 : 0;
    if (which & kRealtimeLights) {
        s.realtime_dlights = 1;
        s.realtime_dlight_shadows = 1;
        s.shadow_quality = 1;
    }
    if (which & (kDynamicLights | kRealtimeLights)) {
        for (int i = 0; i < 4; ++i) {
            zframe::DynamicLight l;
            l.origin = {-600.0f + float(i) * 300.0f, -500.0f + float(i) * 150.0f, 64.0f};
            l.radius = 300.0f;
            l.colour = {1.0f, 0.8f, 0.6f};
            l.entity = i + 1;
            desc.dlights.push_back(l);
        }
    }
}

inline Rig make_rig(Scene scene, uint32_t w, uint32_t h, uint32_t models, uint32_t views, uint32_t which) {
    Rig rig;
    Device& d = device(scene != Scene::TwoD, w, h);
    if (!d.error.empty()) {
        rig.error = d.error;
        return rig;
    }
    rig.r = d.r.get();
    rig.frame = &d.frame;
    console_text(rig.desc, w, h);
    if (scene == Scene::TwoD) return rig;

    const zsupport::RealMap& m = zsupport::real_map();
    for (uint32_t i = 0; i < models; ++i) {
        zframe::RenderEntity e;
        e.model = d.model;
        // In the lanes between the pillars, in front of the eye.
        e.origin = {-800.0f + float(i % 10) * 170.0f + 85.0f, -800.0f + float(i / 10 % 10) * 170.0f + 85.0f,
                    24.0f + float(i / 100) * 40.0f};
        e.angles = {0, float(i * 23 % 360), 0};
        e.frame = i % 8;
        e.previous_frame = (i + 1) % 8;
        e.frame_blend = 0.5f;
        e.key = i + 1;
        rig.desc.entities.push_back(e);
    }
    for (uint32_t i = 0; i < 2000; ++i) {
        zframe::RenderParticle p;
        p.centre = {-700.0f + float(i % 40) * 35.0f, -700.0f + float(i / 40 % 50) * 28.0f,
                    40.0f + float(i % 13) * 12.0f};
        p.colour = uint8_t(i % 256);
        p.alpha = 1.0f;
        rig.desc.particles.push_back(p);
    }
    for (uint32_t v = 0; v < views; ++v) {
        zframe::ViewDesc view;
        view.kind = 0;
        view.origin = m.eye;
        view.angles = {m.angles[0], m.angles[1] + float(v) * 20.0f, m.angles[2]};
        view.fov = 90;
        view.width = views == 1 ? w : w / 3;
        view.height = views == 1 ? h : h / 2;
        view.x = int32_t((v % 3) * view.width);
        view.y = int32_t((v / 3) * view.height);
        rig.desc.views.push_back(view);
    }
    rig.desc.settings.ao_level = 0;
    if (scene == Scene::Effects) effects(rig.desc, m, which);
    return rig;
}

// Moves time and the models on as a game would, so animation, motion blur and ripples have work; moving
// models also reach a new light-point cache cell every frame.
inline void advance(zframe::FrameDesc& desc, uint64_t frame, bool moving) {
    desc.time = double(frame) / 60.0;
    for (auto& v : desc.views) v.time = float(desc.time);
    for (size_t i = 0; i < desc.entities.size(); ++i) {
        auto& e = desc.entities[i];
        if (moving) e.origin[0] += (frame % 120 < 60) ? 2.0f : -2.0f;
        e.previous_frame = e.frame;
        e.frame = uint32_t((frame / 6 + i) % 8);
    }
}

// The CPU time of every thread of the program, the CPU device's workers among them (std::clock counts
// them all on Linux): what a frame costs in work, which other programs on the machine lengthen far less
// than they lengthen the frame.
inline double process_cpu_ns() {
    return double(std::clock()) * (1e9 / CLOCKS_PER_SEC);
}

// The CPU device waits for all the work before each barrier, so the barriers a frame records are counted:
// the device's own calls are passed on through a counting stand-in for the rig's renderers.
struct BarrierCount {
    static inline PFN_vkCmdPipelineBarrier next = nullptr;
    static inline uint64_t calls = 0;
    static VKAPI_ATTR void VKAPI_CALL count(VkCommandBuffer cmd, VkPipelineStageFlags src,
                                            VkPipelineStageFlags dst, VkDependencyFlags flags,
                                            uint32_t memory_count, const VkMemoryBarrier* memory,
                                            uint32_t buffer_count, const VkBufferMemoryBarrier* buffers,
                                            uint32_t image_count, const VkImageMemoryBarrier* images) {
        ++calls;
        next(cmd, src, dst, flags, memory_count, memory, buffer_count, buffers, image_count, images);
    }
    static void install(zrender::Renderer& r) {
        auto& fn = r.ctx->fns.vkCmdPipelineBarrier;
        if (fn == &count) return;
        next = fn;
        fn = &count;
    }
};

inline void report_gpu_passes(benchmark::State& state, zrender::Renderer& r) {
    auto report = zrender::timing_gpu_pass_report(r);
    if (!report || report->frames == 0) return;
    double total = 0;
    for (const auto& p : report->passes) {
        state.counters["gpu_" + std::string(p.label)] = p.microseconds;
        total += p.microseconds;
    }
    state.counters["gpu_total"] = total;
}

inline void run_frames(benchmark::State& state, Scene scene, uint32_t models, uint32_t views = 1,
                       uint32_t which = 0, bool moving = true) {
    const auto w = static_cast<uint32_t>(state.range(0)), h = static_cast<uint32_t>(state.range(1));
    Rig rig = make_rig(scene, w, h, models, views, which);
    if (!rig.error.empty()) {
        state.SkipWithError(rig.error.c_str());
        return;
    }
    zrender::Renderer& r = *rig.r;
    uint64_t& frame = *rig.frame;
    // Settings changes rebuild pipelines, targets and the palette table on the first frames. The tests'
    // smoke run (ZORVA_BENCH_SMOKE) only shows that the frames render: one warm-up frame does that.
    const int warm_up = std::getenv("ZORVA_BENCH_SMOKE") ? 1 : 3;
    for (int i = 0; i < warm_up; ++i) {
        advance(rig.desc, frame++, moving);
        if (auto done = zrender::render_frame(r, rig.desc); !done) {
            state.SkipWithError(done.error().c_str());
            return;
        }
    }
    r.ctx->fns.vkDeviceWaitIdle(r.ctx->device);
    zrender::timing_gpu_pass_report(r); // drops the warm-up frames
    BarrierCount::install(r);
    const uint64_t barriers_start = BarrierCount::calls;
    double fence_ns = 0, call_ns = 0;
    const double process_start = process_cpu_ns();
    for (auto _ : state) {
        advance(rig.desc, frame++, moving);
        const auto t0 = std::chrono::steady_clock::now();
        auto done = zrender::render_frame(r, rig.desc);
        call_ns +=
            double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0)
                       .count());
        if (!done) {
            state.SkipWithError(done.error().c_str());
            break;
        }
        fence_ns += double(r.fence_wait_ns);
    }
    r.ctx->fns.vkDeviceWaitIdle(r.ctx->device);
    state.counters["process_cpu_ms"] =
        benchmark::Counter((process_cpu_ns() - process_start) / 1e6, benchmark::Counter::kAvgIterations);
    state.counters["fence_wait_ms"] = benchmark::Counter(fence_ns / 1e6, benchmark::Counter::kAvgIterations);
    state.counters["barriers"] =
        benchmark::Counter(double(BarrierCount::calls - barriers_start), benchmark::Counter::kAvgIterations);
    state.counters["cpu_ms"] =
        benchmark::Counter((call_ns - fence_ns) / 1e6, benchmark::Counter::kAvgIterations);
    if (models && !r.frame_lists.views.empty()) {
        size_t instances = 0;
        for (const auto& l : r.frame_lists.views) instances += l.models.size();
        state.counters["instances"] = double(instances);
        state.counters["cpu_ms_per_view"] =
            benchmark::Counter((call_ns - fence_ns) / 1e6 / views, benchmark::Counter::kAvgIterations);
    }
    if (r.world) state.counters["surfaces"] = double(r.world->surfaces.size());
    report_gpu_passes(state, r);
}

} // namespace frame_rig
