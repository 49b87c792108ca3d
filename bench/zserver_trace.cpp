// Trace and aim builtins and the damage hooks, in a box room holding 256 solid monsters. traceline is the
// game program's most frequent world query (every bullet, every line-of-sight test); aim walks every edict
// and traces to each candidate; the damage hooks run around every hit. Counter: ns per call.
#include "tests/support/zserver/script_rig.h"
#include "zserver/script_host.h"
#include "zvm/vm.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kMonsters = 256;

struct Room {
    Room() {
        for (int i = 0; i < kMonsters; ++i) {
            uint32_t e = r.f.spawn();
            r.f.set(e, "takedamage", 2);
            r.f.set(e, "flags", 32);
            r.f.set(e, "health", 1e9f);
            const float x = static_cast<float>(-224 + (i % 16) * 30),
                        y = static_cast<float>(-224 + (i / 16) * 30);
            r.f.place(e, {x, y, 24}, {-8, -8, -24}, {8, 8, 32});
            last = e;
        }
        shooter = zsupport::ServerFixture::player(0);
        r.f.connect(0);
        r.f.set(shooter, "flags", 8);
        r.f.set_vec(shooter, "origin", {0, 0, 200});
        const uint32_t fwd = zvm::progs_find_global(r.vm().progs, "v_forward")->offset;
        zvm::vm_set_gfloat(r.vm(), fwd, 0.6f);
        zvm::vm_set_gfloat(r.vm(), fwd + 1, 0.0f);
        zvm::vm_set_gfloat(r.vm(), fwd + 2, -0.8f);
    }
    zsupport::ScriptRig r;
    uint32_t shooter = 0, last = 0;
};

void report(benchmark::State& state) {
    state.counters["ns_per_call"] = benchmark::Counter(
        static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A diagonal shot across the room over the monsters' heads down into the floor: its bounds hold every
// monster, so each one's box is clipped.
void BM_Traceline(benchmark::State& state) {
    Room room;
    for (auto _ : state) {
        room.r.args(4).vec(0, {-250, -250, 60}).vec(1, {250, 250, -10}).f32(2, 0).i32(3, 1);
        auto res = room.r.call(static_cast<uint16_t>(16));
        benchmark::DoNotOptimize(res);
    }
    report(state);
}
BENCHMARK(BM_Traceline);

// A short drop to the floor between the monsters: what a trace costs when few boxes lie in its bounds.
void BM_TracelineShort(benchmark::State& state) {
    Room room;
    for (auto _ : state) {
        room.r.args(4).vec(0, {-209, -209, 60}).vec(1, {-209, -209, -10}).f32(2, 0).i32(3, 1);
        auto res = room.r.call(static_cast<uint16_t>(16));
        benchmark::DoNotOptimize(res);
    }
    report(state);
}
BENCHMARK(BM_TracelineShort);

// The straight trace hits the floor, so every monster is weighed and those inside the cone traced to.
void BM_Aim(benchmark::State& state) {
    Room room;
    for (auto _ : state) {
        room.r.args(2).i32(0, static_cast<int32_t>(room.shooter)).f32(1, 1000);
        auto res = room.r.call(static_cast<uint16_t>(44));
        benchmark::DoNotOptimize(res);
    }
    report(state);
}
BENCHMARK(BM_Aim);

// One entry and exit of a damage call that lowers a monster's health and sends "//zhit 0\n"; the message
// is emptied now and then so it never overflows.
void BM_DamageHooks(benchmark::State& state) {
    Room room;
    zvm::Vm& vm = room.r.vm();
    const uint32_t health = zvm::progs_find_field(vm.progs, "health")->offset;
    int n = 0;
    for (auto _ : state) {
        vm.edicts.set_word_float(room.last, health, 1000);
        room.r.i32(0, static_cast<int32_t>(room.last)).i32(1, 1).i32(2, 1).f32(3, 1);
        bool skip = zserver::sv_on_damage_enter(room.r.host, vm);
        vm.edicts.set_word_float(room.last, health, 999);
        zserver::sv_on_damage_exit(room.r.host, vm);
        benchmark::DoNotOptimize(skip);
        if (++n % 1000 == 0) room.r.sv().clients[0].message.clear();
    }
    report(state);
}
BENCHMARK(BM_DamageHooks);

} // namespace
