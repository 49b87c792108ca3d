// Classic particles (16384 of every type) beside a bare column multiply-add, and the relink of 4096
// entities of which one in ten leaves a trail.
#include "zclient/effects.h"
#include "zclient/relink.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace zclient;

ClientState particle_state() {
    ClientState s = client_state_new();
    s.time = 10.0;
    for (size_t i = 0; i < kMaxParticles; ++i) {
        Particle p;
        p.origin = {float(i), 0, 0};
        p.velocity = {1, 2, 3};
        p.type = static_cast<uint8_t>(i % 8);
        p.die = 1e9f;
        particle_add(s.particles, p);
    }
    return s;
}

void BM_RunParticles(benchmark::State& state) {
    ClientState s = particle_state();
    for (auto _ : state) {
        s.old_time = s.time;
        s.time += 1e-6; // ramps stay below their ends for the length of the run
        cl_run_particles(s);
        benchmark::DoNotOptimize(s.particles.ox.data());
    }
    if (s.particles.size() != kMaxParticles) state.SkipWithError("particles were removed");
}
BENCHMARK(BM_RunParticles);

void BM_ColumnMulAdd(benchmark::State& state) {
    ClientState s = particle_state();
    ParticleStore& p = s.particles;
    const float ft = 1e-6f;
    for (auto _ : state) {
        const size_t n = p.size();
        for (size_t i = 0; i < n; ++i) p.ox[i] += p.vx[i] * ft;
        for (size_t i = 0; i < n; ++i) p.oy[i] += p.vy[i] * ft;
        for (size_t i = 0; i < n; ++i) p.oz[i] += p.vz[i] * ft;
        benchmark::DoNotOptimize(p.ox.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ColumnMulAdd);

void BM_Relink(benchmark::State& state) {
    ClientState s = client_state_new();
    s.model_precache = {"", "maps/a.bsp", "progs/a.mdl", "progs/rocket.mdl"};
    s.model_flags = {0, 0, 0, kModelRocket};
    s.mtime = {1.1, 1.0};
    s.time = 1.05;
    s.entities.resize(4096);
    for (size_t i = 1; i < s.entities.size(); ++i) {
        ClientEntity& e = s.entities[i];
        e.model = (i % 10 == 0) ? 3 : 2;
        e.msg_time = 1.1;
        e.msg_origins = {Vec3{float(i), 1, 2}, Vec3{float(i) - 2, 1, 2}};
        e.msg_angles = {Vec3{0, 10, 0}, Vec3{0, 350, 0}};
    }
    for (auto _ : state) {
        s.old_time = s.time - 0.002;
        cl_relink_entities(s);
        s.effect_requests.clear();
        particle_clear(s.particles); // the particle frame would age them; keep trails making new ones
        benchmark::DoNotOptimize(s.visible_entities.data());
    }
}
BENCHMARK(BM_Relink)->Unit(benchmark::kMicrosecond);

} // namespace
