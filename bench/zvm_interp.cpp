// Interpreter throughput: an arithmetic loop, call/return pairs and the runaway-loop budget.
#include "tests/support/program_builder.h"
#include "tests/support/zvm/recording_host.h"
#include "zvm/vm.h"

#include <benchmark/benchmark.h>

namespace {

namespace op = zsupport::op;

// while (i < n) { i = i + 1; }  as add, lt, if-not and goto: four statements per round.
struct LoopProgram {
    std::unique_ptr<zvm::Vm> vm;
    uint32_t fn = 0;
    uint16_t i = 0, n = 0;
};

LoopProgram loop_program() {
    zsupport::ProgramBuilder b;
    b.add_system_defs();
    LoopProgram p;
    p.i = b.global_float("i");
    p.n = b.global_float("n");
    uint16_t one = b.constant(1), cond = b.temp();
    auto f = b.begin_function("loop");
    auto top = b.label(), end = b.label();
    b.place(top);
    b.op(op::add_float, p.i, one, p.i);
    b.op(op::lt_float, p.i, p.n, cond);
    b.if_not(cond, end);
    b.go(top);
    b.place(end);
    b.ret();
    b.end_function();
    p.fn = f.number;
    p.vm = zsupport::make_vm(b);
    return p;
}

void BM_ArithmeticLoop(benchmark::State& state) {
    LoopProgram p = loop_program();
    zsupport::RecordingHost host;
    const float rounds = 1'000'000;
    for (auto _ : state) {
        zvm::vm_set_gfloat(*p.vm, p.i, 0);
        zvm::vm_set_gfloat(*p.vm, p.n, rounds);
        auto r = zvm::PR_ExecuteProgram(*p.vm, host, p.fn);
        if (!r) state.SkipWithError(r.error().message.c_str());
    }
    state.counters["statements/s"] = benchmark::Counter(
        4.0 * rounds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ArithmeticLoop)->Unit(benchmark::kMillisecond);

// A loop whose body makes 32 calls of a two-parameter function returning their sum; the loop runs
// 4096 times per run, so nearly all statements are call, the callee's add and return.
void BM_CallReturn(benchmark::State& state) {
    constexpr int kCallsPerRound = 32;
    constexpr float kRounds = 4096;
    zsupport::ProgramBuilder b;
    b.add_system_defs();
    auto add = b.begin_function("add", {1, 1}, 1);
    b.op(op::add_float, add.parm(0), add.parm(1), add.local(0));
    b.ret(add.local(0));
    b.end_function();
    uint16_t add_fn = b.function_global("add");
    uint16_t i = b.global_float("i"), n = b.constant(kRounds), one = b.constant(1), cond = b.temp();
    auto f = b.begin_function("caller");
    auto top = b.label(), end = b.label();
    b.place(top);
    for (int k = 0; k < kCallsPerRound; ++k) b.call(add_fn, 2);
    b.op(op::add_float, i, one, i);
    b.op(op::lt_float, i, n, cond);
    b.if_not(cond, end);
    b.go(top);
    b.place(end);
    b.ret();
    b.end_function();
    auto vm = zsupport::make_vm(b);
    zsupport::RecordingHost host;
    for (auto _ : state) {
        zvm::vm_set_gfloat(*vm, i, 0);
        auto r = zvm::PR_ExecuteProgram(*vm, host, f.number);
        if (!r) state.SkipWithError(r.error().message.c_str());
    }
    state.counters["calls/s"] = benchmark::Counter(
        kCallsPerRound * kRounds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CallReturn)->Unit(benchmark::kMillisecond);

// goto 0 until the 16777216-statement budget fails the run.
void BM_RunawayLoop(benchmark::State& state) {
    zsupport::ProgramBuilder b;
    b.add_system_defs();
    auto f = b.begin_function("spin");
    b.op(op::goto_, 0);
    b.end_function();
    auto vm = zsupport::make_vm(b);
    zsupport::RecordingHost host;
    for (auto _ : state) {
        auto r = zvm::PR_ExecuteProgram(*vm, host, f.number);
        if (r) state.SkipWithError("the loop did not stop");
    }
}
BENCHMARK(BM_RunawayLoop)->Unit(benchmark::kMillisecond);

} // namespace
