// mdl_read of a large model (2 MB of frames, skins and triangles), next to memcpy of the same bytes.
#include "zformats/mdl.h"

#include "tests/support/format_builders.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

const std::vector<uint8_t>& large_mdl() {
    static const std::vector<uint8_t> bytes = [] {
        zsupport::MdlSpec s = zsupport::mdl_small_spec(1500, 0);
        s.skin_width = 320;
        s.skin_height = 200;
        zsupport::MdlSkinSpec group;
        group.group = true;
        for (int i = 0; i < 4; ++i) {
            group.intervals.push_back(0.1f * static_cast<float>(i + 1));
            group.images.emplace_back(320 * 200, static_cast<uint8_t>(i));
        }
        s.skins = {group};
        zsupport::MdlPoseSpec pose;
        for (int i = 0; i < 1500; ++i)
            pose.verts.push_back(
                {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 3), 7, static_cast<uint8_t>(i % 162)});
        for (int f = 0; f < 240; ++f) {
            zsupport::MdlFrameSpec frame;
            pose.name = "frame" + std::to_string(f);
            frame.poses.push_back(pose);
            s.frames.push_back(std::move(frame));
        }
        return zsupport::build_mdl(s);
    }();
    return bytes;
}

void BM_mdl_read_large(benchmark::State& state) {
    const auto& bytes = large_mdl();
    for (auto _ : state) {
        auto r = zformats::mdl_read(bytes);
        if (!r) state.SkipWithError(r.error().display().c_str());
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_mdl_read_large)->Unit(benchmark::kMicrosecond);

void BM_memcpy_large_mdl(benchmark::State& state) {
    const auto& bytes = large_mdl();
    std::vector<uint8_t> out(bytes.size());
    for (auto _ : state) {
        std::memcpy(out.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_memcpy_large_mdl)->Unit(benchmark::kMicrosecond);

} // namespace
