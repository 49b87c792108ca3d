/*
 * Runs whole frames and checks what they do to particles: ageing, motion, collision, emission,
 * trimming and the geometry drawn. Most tests spawn through a Runtime, advance it with its frame
 * call and read the buckets, decals and counters back. Where exact numbers matter, a particle's
 * position and velocity are overwritten after the spawn, or the update is called directly. The
 * last test plays a built-in config and compares a hash over the geometry of all its frames.
 */
#include "runtime_fixtures.h"

#include "zpart/resolve.h"

#include <cmath>

namespace {

using namespace zpart;
using zpart_test::Runtime;

TEST(PartFrame, FrameTimeClampsAndStandsStillBackwards) {
    Runtime rt("r_part g\n{\ntexture vem_glow\ncount 1\ndie 100\ngravity 100\n}\n");
    ASSERT_TRUE(rt.spawn("g", {0, 0, 500}));
    // A step of 5 s counts as 1 s, so gravity of 100 changes the speed by 100 and not by 500.
    rt.frame(5);
    EXPECT_FLOAT_EQ(rt.sys.frametime, 1);
    EXPECT_FLOAT_EQ(rt.sys.clock, 1);
    EXPECT_FLOAT_EQ(rt.bucket("g")[0].vel[2], -100);
    // Time now runs backwards. The step becomes 0 and the clock stays at 1, so nothing moves or
    // ages.
    rt.now -= 3;
    rt.frame(0);
    EXPECT_FLOAT_EQ(rt.sys.frametime, 0);
    EXPECT_FLOAT_EQ(rt.sys.clock, 1);
    EXPECT_FLOAT_EQ(rt.bucket("g")[0].vel[2], -100);
}

TEST(PartFrame, OverTheLimitLosesExactly256AFrame) {
    Runtime rt("r_part e\n{\ntexture vem_glow\ncount 1\ndie 100\n}\n");
    const EffectId e = rt.id("e");
    // The buckets must exist before one is filled by index.
    part_ensure_buckets(rt.sys, rt.lib);
    Particle p;
    p.die = 100;
    // The bucket is filled without a spawn, so the active flag, the list of active effects and the
    // live count have to be set by hand to agree with it.
    rt.sys.buckets[e].particles.assign(70000, p);
    rt.sys.buckets[e].active = true;
    rt.sys.active_effects = {e};
    rt.sys.live_particles = 70000;
    for (uint64_t f = 1; f <= 3; ++f) {
        rt.frame(0.01);
        // The particles live 100 s, so any loss comes from trimming: 70000 falls by 256 a frame to
        // 69232 after three.
        EXPECT_EQ(rt.sys.live_particles, 70000 - 256 * f);
        EXPECT_EQ(rt.bucket("e").size(), 70000 - 256 * f);
    }
}

TEST(PartFrame, OneFrameEffectDrawsOnceAndEmitsOnce) {
    Runtime rt("r_part child\n{\ntexture vem_glow\ncount 1\ndie 10\n}\n"
               "r_part once\n{\ntexture vem_glow\ncount 1\ndie 0\nemit child\n}\n");
    ASSERT_TRUE(rt.spawn("once", {0, 0, 10}));
    rt.frame(0.01);
    // Four vertices are one particle. The child was born in this frame but is not drawn until the
    // next one.
    EXPECT_EQ(rt.geom.vertices.size(), 4u);
    EXPECT_EQ(rt.bucket("once").size(), 0u);
    EXPECT_EQ(rt.bucket("child").size(), 1u);
    for (int f = 0; f < 3; ++f) {
        rt.frame(0.01);
        EXPECT_EQ(rt.geom.vertices.size(), 4u); // the child only
        // The count stays at 1 because the parent is gone and cannot emit again.
        EXPECT_EQ(rt.bucket("child").size(), 1u);
    }
    EXPECT_EQ(rt.sys.live_particles, 1u);
}

// A spark above the floor moving down at 200 u/s and along x at 100 u/s; one 0.2 s frame takes it
// through the floor, halfway along its path.
struct Bounce {
    float clip_bounce;
    // A limit of 0 switches the collision traces off, as the last case below shows.
    uint32_t trace_limit = 16777216;
    float scale = 64;
};

Runtime bouncing(const Bounce& b) {
    ParticleSettings settings;
    settings.trace_limit = b.trace_limit;
    Runtime rt("r_part s\n{\ntexture vem_glow\ncount 1\ndie 10\nscale 64\nveladd 1\n}\n", settings);
    // An effect that is its own clip effect handles the hit itself, by bouncing, dying or
    // staining, instead of spawning another effect.
    rt.def("s").clip_effect = rt.id("s");
    rt.def("s").clip_bounce = b.clip_bounce;
    rt.def("s").scale = b.scale;
    EXPECT_TRUE(rt.spawn("s", {0, 0, 20}));
    Particle& p = rt.bucket("s").at(0);
    // Fixes the start, since the spawn may place the particle or set its speed differently. The
    // path then runs from z = 20 to -20 and meets the floor at x = 10.
    p.org = p.old_org = {0, 0, 20};
    p.vel = {100, 0, -200};
    rt.frame(0.2);
    return rt;
}

TEST(PartFrame, BouncesAndStains) {
    {
        Runtime rt = bouncing({1.5f});
        const Particle& p = rt.bucket("s").at(0);
        // The bounce factor scales the speed taken out along the floor's normal: -200 + 1.5 * 200
        // = 100. The speed along x is untouched.
        EXPECT_NEAR(p.vel[2], 100, 1e-3f);
        EXPECT_NEAR(p.vel[0], 100, 1e-3f);
        EXPECT_NEAR(p.org[2], 0, 1e-4f);
    }
    {
        Runtime rt = bouncing({0.8f});
        const Particle& p = rt.bucket("s").at(0);
        // A factor below 1 leaves part of the fall, -200 + 0.8 * 200 = -40, yet the particle is
        // still put at the point of impact, (10, 0, 0).
        EXPECT_NEAR(p.vel[2], -40, 1e-3f);
        EXPECT_NEAR(p.org[0], 10, 1e-3f);
        EXPECT_NEAR(p.org[2], 0, 1e-4f);
    }
    for (float kind : {-2.0f, -1.0f}) {
        SCOPED_TRACE(kind);
        Runtime rt = bouncing({kind});
        // Both kinds kill the particle on impact by a die time in the past; it leaves the bucket
        // in the next frame. Kind -2 leaves a stain as well.
        EXPECT_EQ(rt.bucket("s").at(0).die, -1);
        EXPECT_EQ(rt.sys.decals.empty(), kind == -1);
        rt.frame(0.01);
        EXPECT_TRUE(rt.bucket("s").empty());
        if (kind == -2) {
            const Decal& d = rt.sys.decals.at(0);
            EXPECT_FLOAT_EQ(d.die, 10 + 20); // stamped before the clock advanced
        }
    }
    {
        // A stain of size 0 stamps nothing.
        Runtime rt = bouncing({-2, 16777216, 0});
        rt.frame(0.01);
        EXPECT_TRUE(rt.sys.decals.empty());
        // The zero count shows that the size is refused before any surface is projected.
        EXPECT_EQ(rt.world.projects, 0u);
    }
    {
        Runtime rt = bouncing({1.5f, 0});
        EXPECT_EQ(rt.world.traces, 0u);
        EXPECT_LT(rt.bucket("s").at(0).org[2], 0); // straight through the floor
    }
}

TEST(PartFrame, ClipEffectWithoutCountSpawnsOnce) {
    Runtime rt("r_part hit\n{\ntexture vem_glow\ncount 0 0 1\ndie 1\n}\n"
               "r_part s\n{\ntexture vem_glow\ncount 1\ndie 10\nveladd 1\ncliptype hit\nclipcount 5\n}\n");
    ASSERT_TRUE(rt.spawn("s", {0, 0, 20}));
    Particle& p = rt.bucket("s").at(0);
    // Stands in for a frame's motion: the particle is moved through the floor by hand, and
    // frametime is set because no frame runs.
    p.old_org = {0, 0, 20};
    p.org = {0, 0, -20};
    rt.sys.frametime = 0.1f;
    part_update_particle(rt.sys, rt.lib, rt.world, {false, rt.id("s"), 0}, rt.id("s"));
    // The clip effect is queued, not spawned during the update. Its count is 1 although clipcount
    // is 5, and its origin is the point where the path crosses the floor.
    ASSERT_EQ(rt.sys.pending_spawns.size(), 1u);
    EXPECT_EQ(rt.sys.pending_spawns[0].count, 1.0f);
    EXPECT_EQ(rt.sys.pending_spawns[0].effect, rt.id("hit"));
    EXPECT_EQ(rt.sys.pending_spawns[0].origin, (Vec3{0, 0, 0}));
}

TEST(PartFrame, SurfaceEmissionThinsOutWithDistance) {
    for (float distance : {100.0f, 2000.0f}) {
        SCOPED_TRACE(distance);
        Runtime rt("r_part drip\n{\ntexture vem_glow\ncount 1\ndie 10\nrainfrequency 100\n}\n");
        // Behind the view, on the open side of the wall.
        const std::vector<Vec3> square{
            {-distance, 0, 10}, {-distance - 100, 0, 10}, {-distance - 100, 100, 10}, {-distance, 100, 10}};
        part_entity_state(rt.sys, 0, part_surface_triangles(square, rt.id("drip"), {0, 0, -1}));
        FrameInput in;
        in.brushes.push_back({});
        // Five frames of 0.1 s give the near square time to emit, while the far one must stay at
        // zero.
        for (int f = 0; f < 5; ++f) {
            rt.now += 0.1;
            in.time = rt.now;
            part_frame(rt.sys, rt.lib, rt.world, in, rt.geom);
        }
        if (distance > 1536)
            EXPECT_EQ(rt.sys.live_particles, 0u);
        else
            EXPECT_GT(rt.sys.live_particles, 0u);
    }
}

TEST(PartFrame, RunsAreDeterministic) {
    // All state is created inside the lambda, so the second run cannot inherit anything from the
    // first.
    auto run = [] {
        EffectLibrary lib = zpart_test::library();
        MemoryFileSource files;
        files.add(std::string(kBuiltinConfigPath), part_builtin_vem_enhanced());
        EXPECT_TRUE(part_load_config(lib, "vem_enhanced", false, true, files));
        part_load_textures(lib, files);
        ParticleSystem sys = part_system_new({});
        zsupport::FakeFxWorld world;
        part_system_reset(sys, 0);
        const EffectId explosion = *part_find_effect(lib, "TE_EXPLOSION", files);
        const EffectId rocket = *part_find_effect(lib, "TR_ROCKET", files);
        ParticleGeometry geom;
        geom.library = &lib;
        geom.culling = true;
        geom.view_origin = {-200, 0, 50};
        FxDir up{true, {0, 0, 1}};
        part_spawn_effect(sys, lib, world, {0, 0, 16}, up, 1, explosion, nullptr);
        TrailHandle handle;
        uint64_t hash = 0;
        Vec3 rocket_at{-500, 0, 40};
        for (int f = 1; f <= 120; ++f) {
            Vec3 next{rocket_at[0] + 8, 0, 40};
            // The handle is passed to each call, so the trail's state carries over from one 8-unit
            // segment to the next.
            part_run_trail(sys, lib, world, rocket_at, next, rocket, 1.0f / 60, 1, &handle);
            rocket_at = next;
            // Cleared before each frame, so that the hash covers that frame's geometry alone.
            geom.vertices.clear();
            geom.indices.clear();
            geom.draws.clear();
            FrameInput in;
            // Computed from the frame number, so rounding errors do not add up over the 120
            // frames.
            in.time = f / 60.0;
            part_frame(sys, lib, world, in, geom);
            // Multiplying by 31 makes the order of the frames count, and unsigned overflow simply
            // wraps.
            hash = hash * 31 + zsupport::geometry_hash(geom);
        }
        return hash;
    };
    const uint64_t first = run();
    EXPECT_EQ(first, run());
    // Equal runs prove repeatability, while the fixed value also catches a change that alters both
    // runs alike, such as a different order of random draws.
    EXPECT_EQ(first, 2765040116293614579u);
}

} // namespace
