// The particle runtime's hot paths: a frame of 65,536 normal particles (motion and geometry, culling on)
// beside a memcpy of the bytes it writes; the fast-path motion alone beside a bare loop over plain
// columns; 10,000 bouncing sparks on the fake world and on a real box room (traces per second);
// 1,000 rocket trails; one decal clipped against 20 polygons.
#include "zpart/effects.h"
#include "zpart/resolve.h"
#include "zpart/runtime.h"
#include "zpart/scripts.h"
#include "zpart/textures.h"

#include "tests/support/map_builder.h"
#include "tests/support/zpart/fake_fx_world.h"
#include "tests/support/zpart/world_fx.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace zpart;

// Drives the particle runtime with hand-made loads and sets plain memory loops beside it as
// yardsticks. Setup owns the library, system and geometry that a benchmark keeps for its whole
// run. Its fill() writes particles straight into a bucket instead of spawning them, and each
// frame() then empties the geometry, moves the clock and calls part_frame. Particle state carries
// over from one iteration to the next. The trail and decal benchmarks call their spawn functions
// directly, without part_frame, and so clear the results themselves.
struct Setup {
    EffectLibrary lib;
    ParticleSystem sys;
    ParticleGeometry geom;
    double now = 0;
    // The given script is loaded first and the built-in set second, and textures are loaded once
    // both have been read. An empty config, as the rocket benchmark passes, leaves the built-in
    // set as the script that supplies the effect.
    Setup(const std::string& config, uint64_t max_particles = 131072) {
        lib.render_options = {1, true, true, 1};
        MemoryFileSource files;
        files.add("particles/b.cfg", config);
        part_load_config(lib, "b", false, true, files);
        files.add(std::string(kBuiltinConfigPath), part_builtin_vem_enhanced());
        part_load_config(lib, "vem_enhanced", false, true, files);
        part_load_textures(lib, files);
        ParticleSettings settings;
        settings.max_particles = max_particles;
        sys = part_system_new(settings);
        // This points into the same object, so a copied or moved Setup would still refer to the
        // old one's library.
        geom.library = &lib;
        geom.culling = true;
        geom.cull_horizontal = geom.cull_vertical = 1;
        geom.tan_horizontal = geom.tan_vertical = 1;
        // From here the grid that fill() lays out starts 600 units away along x and reaches at
        // most 256 to the side, a slope of about 0.43 against the tangents of 1 set above.
        geom.view_origin = {-600, 0, 64};
    }
    EffectId id(const char* name) {
        MemoryFileSource none;
        // The result is dereferenced unchecked, so the name must be defined by a script the
        // constructor loaded; the empty file source offers nothing further to load.
        return *part_find_effect(lib, name, none);
    }
    void fill(EffectId e, std::size_t n, float speed) {
        // The bucket list must cover the effect before it is indexed on the next line.
        part_ensure_buckets(sys, lib);
        auto& ps = sys.buckets[e].particles;
        ps.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            Particle& p = ps[i];
            // Far beyond any time the clock reaches in steps of 1/60 s, so no particle expires and
            // the load stays constant.
            p.die = 1e9f;
            // A grid of 256 by 256 with 2 units between particles: i = 300 gives x = 88, y = -254.
            // Above 65,536 particles the positions would repeat.
            p.org = {static_cast<float>(i % 256) * 2, static_cast<float>(i / 256 % 256) * 2 - 256, 64};
            p.old_org = p.org;
            p.vel = {speed, 0, 0};
            p.rgb = {1, 0.5f, 0.25f};
            p.alpha = 1;
            p.scale = 4;
            p.st = {0, 0, 1, 1};
        }
        // The counts and the active list are set by hand because nothing was spawned through the
        // runtime. They are assigned, not added to, so the last filled effect is the only active
        // one.
        sys.live_particles = n;
        sys.buckets[e].active = true;
        sys.active_effects = {e};
    }
    template <class World> void frame(World& world) {
        geom.vertices.clear();
        geom.indices.clear();
        geom.draws.clear();
        // The clock moves before the frame, so the first frame runs at 1/60 s and not at 0.
        now += 1.0 / 60;
        FrameInput in;
        in.time = now;
        in.view_origin = geom.view_origin;
        part_frame(sys, lib, world, in, geom);
    }
};

constexpr std::size_t kMany = 65536;

void BM_FrameOfNormalParticles(benchmark::State& state) {
    Setup s("r_part n\n{\ntexture vem_glow\ncount 1\ndie 1000\nscale 4\ngravity 10\nalphadelta -0.01\n}\n");
    zsupport::FakeFxWorld world;
    s.fill(s.id("n"), kMany, 10);
    for (auto _ : state) {
        s.frame(world);
        benchmark::DoNotOptimize(s.geom.vertices.data());
    }
    // The geometry is emptied at the start of each frame, so this is the last frame's vertex count
    // and not a total.
    state.counters["vertices"] = static_cast<double>(s.geom.vertices.size());
    state.SetItemsProcessed(state.iterations() * kMany);
}
BENCHMARK(BM_FrameOfNormalParticles)->Unit(benchmark::kMillisecond);

void BM_MemcpyOfTheSameBytes(benchmark::State& state) {
    // 120 bytes for each particle, 7,864,320 in all.
    const std::size_t bytes = kMany * (96 + 24);
    std::vector<char> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        // Makes the compiler treat the copied bytes as read, so the copy cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_MemcpyOfTheSameBytes)->Unit(benchmark::kMillisecond);

void BM_FastPathMotionOnly(benchmark::State& state) {
    // Hidden particles are moved and aged but never drawn: the frame is the motion pass.
    Setup s("r_part h\n{\ntexture vem_glow\ncount 1\ndie 1000\ngravity 10\nalphadelta -0.01\n}\n");
    zsupport::FakeFxWorld world;
    const EffectId h = s.id("h");
    s.lib.effects[h].type = kTypeHidden;
    s.fill(h, kMany, 10);
    for (auto _ : state) s.frame(world);
    state.SetItemsProcessed(state.iterations() * kMany);
}
BENCHMARK(BM_FastPathMotionOnly)->Unit(benchmark::kMicrosecond);

void BM_BareColumnsLoop(benchmark::State& state) {
    // The same arithmetic as the fast path over plain float columns.
    std::vector<float> ox(kMany), oy(kMany), oz(kMany), vx(kMany, 10), vy(kMany), vz(kMany), angle(kMany),
        speed(kMany), alpha(kMany, 1), scale(kMany, 4), die(kMany, 1e9f), r(kMany), g(kMany), b(kMany);
    // c stays below every die value, so the branch in the loop is always taken.
    const float dt = 1.0f / 60, gravity = 10, ad = -0.01f, c = 1;
    for (auto _ : state) {
        for (std::size_t i = 0; i < kMany; ++i) {
            ox[i] += vx[i] * dt;
            oy[i] += vy[i] * dt;
            oz[i] += vz[i] * dt;
            // Gravity acts after the move, so a change in velocity shows in the position one pass
            // later: the first pass leaves oz at 0 and vz at about -0.167.
            vz[i] -= gravity * dt;
            angle[i] += speed[i] * dt;
            if (c < die[i]) {
                r[i] += 0 * dt;
                g[i] += 0 * dt;
                b[i] += 0 * dt;
            }
            alpha[i] += ad * dt;
            scale[i] += 0 * dt;
        }
        benchmark::DoNotOptimize(ox.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMany);
}
BENCHMARK(BM_BareColumnsLoop)->Unit(benchmark::kMicrosecond);

template <class World> void bouncing_sparks(benchmark::State& state, World& world) {
    Setup s("r_part sp\n{\ntexture vem_glow\ncount 1\ndie 1000\nscale 1\ngravity 800\nbounce 0.8\n}\n");
    const EffectId e = s.id("sp");
    s.fill(e, 10000, 0);
    // Replaces the layout from fill() with a grid of 100 by 100, 4 units apart, all falling at 300
    // but with varied sideways speeds: i = 250 starts at {0, -192, 40} with velocity {60, -60,
    // -300}.
    for (std::size_t i = 0; i < 10000; ++i) {
        Particle& p = s.sys.buckets[e].particles[i];
        p.org = {static_cast<float>(i % 100) * 4 - 200, static_cast<float>(i / 100) * 4 - 200, 40};
        // Must follow the new org: fill() left the old grid position here, which would look like a
        // long jump in the first frame.
        p.old_org = p.org;
        p.vel = {static_cast<float>(i % 7) * 30 - 90, static_cast<float>(i % 5) * 30 - 60, -300};
    }
    s.sys.settings.trace_limit = static_cast<uint32_t>(state.range(0));
    uint64_t traces = 0;
    for (auto _ : state) {
        s.frame(world);
        // The frame's counter is capped at the limit before it is added: a count of 10,000 under a
        // limit of 2,000 adds 2,000.
        traces += std::min<uint64_t>(s.sys.traces_this_frame, s.sys.settings.trace_limit);
    }
    state.counters["traces/s"] = benchmark::Counter(static_cast<double>(traces), benchmark::Counter::kIsRate);
}

void BM_BouncingSparksFakeWorld(benchmark::State& state) {
    zsupport::FakeFxWorld world;
    bouncing_sparks(state, world);
}
BENCHMARK(BM_BouncingSparksFakeWorld)->Arg(16777216)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_BouncingSparksBoxRoom(benchmark::State& state) {
    // Static, so the map is built on the first call only and shared by both trace limits and by
    // repeated runs of the benchmark.
    static auto world = std::make_unique<zsupport::WorldFx>(zsupport::box_room_map());
    bouncing_sparks(state, *world);
}
BENCHMARK(BM_BouncingSparksBoxRoom)->Arg(16777216)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_ThousandRocketTrails(benchmark::State& state) {
    Setup s("", 262144);
    zsupport::FakeFxWorld world;
    const EffectId rocket = s.id("TR_ROCKET");
    std::vector<TrailHandle> handles(1000);
    std::vector<Vec3> at(1000);
    // There are 40 distinct starting points, x from -200 to 190, each shared by 25 trails.
    for (std::size_t i = 0; i < at.size(); ++i) at[i] = {static_cast<float>(i % 40) * 10 - 200, 0, 100};
    int frames = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < at.size(); ++i) {
            // The start in at[] is never moved, so every frame lays the same 8-unit stretch again,
            // 480 units per second. Only the handle carries a trail's state forward.
            Vec3 next{at[i][0] + 8, at[i][1], at[i][2]};
            part_run_trail(s.sys, s.lib, world, at[i], next, rocket, 1.0f / 60, static_cast<int32_t>(i),
                           &handles[i]);
        }
        // No part_frame runs here to age particles, so the system is reset every 20 frames, off
        // the clock, to bound their number. The handles are renewed with it because they belong to
        // the system's state before the reset.
        if (++frames == 20) {
            state.PauseTiming();
            part_system_reset(s.sys, 0);
            handles.assign(1000, TrailHandle{});
            frames = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ThousandRocketTrails)->Unit(benchmark::kMillisecond);

void BM_DecalAgainstTwentyPolygons(benchmark::State& state) {
    Setup s("r_part d\n{\ntype decal\ntexture vem_glow\nscale 24\ndie 5\n}\n");
    zsupport::FakeFxWorld world;
    // Drops the fake world's own surfaces so that exactly the 20 squares below remain: 5 by 4
    // tiles of 8 units in the plane z = 0, covering x -20 to 20 and y -16 to 16.
    world.surfaces.clear();
    for (int i = 0; i < 20; ++i) {
        const float x = static_cast<float>(i % 5) * 8 - 20, y = static_cast<float>(i / 5) * 8 - 16;
        world.surfaces.push_back(
            {0, {0, 0, 1}, {{x, y, 0}, {x, y + 8, 0}, {x + 8, y + 8, 0}, {x + 8, y, 0}}});
    }
    DecalInfo info;
    info.effect = s.id("d");
    info.origin = {0, 0, 0};
    info.normal = {0, 0, -1};
    // The tangents are perpendicular unit vectors turned away from the axes, so the decal's edges
    // cross the tiles' edges at a slant.
    info.tangent_s = {0.8f, 0.6f, 0};
    info.tangent_t = {-0.6f, 0.8f, 0};
    // With a size of 24, a point 12 units from the origin along a tangent gets 12 / 24 + 0.5 = 1,
    // the texture's edge, and 12 * 2 / 24 = 1 for the half size.
    info.s_scale = info.t_scale = 1.0f / 24;
    info.s_centre = info.t_centre = 0.5f;
    info.inv_half_size = 2.0f / 24;
    part_ensure_buckets(s.sys, s.lib);
    for (auto _ : state) {
        part_spawn_decal(s.sys, s.lib, world, info, 24);
        // The list and the bucket's head go together: a head left set would refer to a decal that
        // is gone. Clearing both gives each iteration the same empty start.
        s.sys.decals.clear();
        s.sys.buckets[info.effect].decal_head = kNone32;
    }
}
BENCHMARK(BM_DecalAgainstTwentyPolygons)->Unit(benchmark::kMicrosecond);

} // namespace
