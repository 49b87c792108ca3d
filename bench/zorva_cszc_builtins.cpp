// The client program's hot builtins: one stat read by name as a HUD asks it every frame (target: at most
// 50 ns through the name dispatch), and a HUD's worth of text, 100 coloured strings of 64 bytes drawn
// (target: at most 50 us).
#include "src/cszc/host.h"

#include "tests/support/zorva_cszc/cszc_rig.h"
#include "zvm/strings.h"

#include <benchmark/benchmark.h>

namespace {

void BM_GetstatfDispatch(benchmark::State& state) {
    zsupport::CszcRig rig;
    rig.client.stat_floats[3] = 7;
    rig.args(1).flt(0, 3);
    zorva::cszc::CszcHost host(rig.state, rig.ctx);
    for (auto _ : state) {
        auto r = host.call_builtin_by_name(rig.vm(), "getstatf");
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_GetstatfDispatch);

void BM_HundredColouredStrings(benchmark::State& state) {
    zsupport::CszcRig rig;
    std::string text;
    while (text.size() < 64) text += "^1Ab^2cd^x0f0ef^^";
    text.resize(64);
    const auto handle = static_cast<uint32_t>(zvm::vm_intern_string(rig.vm().strings, text));
    zorva::cszc::CszcHost host(rig.state, rig.ctx);
    rig.args(5).vec(0, 10, 10, 0).vec(2, 8, 8, 0).vec(3, 1, 1, 1).flt(4, 1);
    zvm::vm_set_gint(rig.vm(), zvm::vm_parm_index(1), handle);
    for (auto _ : state) {
        rig.draw.commands.clear();
        for (int i = 0; i < 100; ++i) {
            auto r = host.call_builtin_by_name(rig.vm(), "drawstring");
            benchmark::DoNotOptimize(r);
        }
    }
}
BENCHMARK(BM_HundredColouredStrings)->Unit(benchmark::kMicrosecond);

} // namespace
