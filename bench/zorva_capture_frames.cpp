// Capture hot paths: a 720p PNG against compress2 alone, the hand-off of a 1080p frame to the writer
// thread, and the pipe writer's throughput into a child that throws the bytes away.
#include "src/capture/png.h"
#include "src/capture/session.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace {

using namespace zorva::capture;

std::vector<uint8_t> noisy_frame(uint32_t w, uint32_t h) {
    // Smooth gradients with a little noise: closer to a game frame than pure noise or a flat colour.
    std::vector<uint8_t> rgba(std::size_t{w} * h * 4);
    std::mt19937 rng(1);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &rgba[(std::size_t{y} * w + x) * 4];
            p[0] = static_cast<uint8_t>(x / 5 + (rng() & 3));
            p[1] = static_cast<uint8_t>(y / 3 + (rng() & 3));
            p[2] = static_cast<uint8_t>((x + y) / 8);
            p[3] = 255;
        }
    return rgba;
}

void BM_Png720p(benchmark::State& state) {
    const auto rgba = noisy_frame(1280, 720);
    for (auto _ : state) benchmark::DoNotOptimize(png_encode_rgb(rgba, 1280, 720));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rgba.size()));
}
BENCHMARK(BM_Png720p)->Unit(benchmark::kMillisecond);

// The compressor alone over the same scanlines: what the writer is measured against.
void BM_Compress720pAlone(benchmark::State& state) {
    const auto rgba = noisy_frame(1280, 720);
    std::vector<uint8_t> raw;
    for (uint32_t y = 0; y < 720; ++y) {
        raw.push_back(0);
        for (uint32_t x = 0; x < 1280; ++x)
            raw.insert(raw.end(), &rgba[(y * 1280 + x) * 4], &rgba[(y * 1280 + x) * 4] + 3);
    }
    std::vector<uint8_t> out(compressBound(static_cast<uLong>(raw.size())));
    for (auto _ : state) {
        uLongf n = out.size();
        benchmark::DoNotOptimize(compress2(out.data(), &n, raw.data(), static_cast<uLong>(raw.size()), 6));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rgba.size()));
}
BENCHMARK(BM_Compress720pAlone)->Unit(benchmark::kMillisecond);

#ifndef _WIN32
// A stand-in encoder that passes the version check and reads its input into nothing.
std::string sink_program() {
    const auto path = std::filesystem::temp_directory_path() / "zorva_bench_sink_ffmpeg";
    std::ofstream(path) << "#!/bin/sh\n[ \"$1\" = -version ] && exit 0\nexec cat > /dev/null\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path.string();
}

CaptureSettings sink_settings() {
    CaptureSettings s;
    s.ffmpeg = sink_program();
    s.gpu = false;
    return s;
}

// The main thread's side of a 1080p frame: a frame of the session's size moves in without a copy; the
// figure includes waiting for the queue when the pipe is the slower side.
void BM_Handoff1080p(benchmark::State& state) {
    auto dir = std::filesystem::temp_directory_path() / "zorva_bench_capture";
    auto s = capture_encoder_start(dir / "h.mp4", 1920, 1080, sink_settings(), false, 48000, 4);
    if (!s) {
        state.SkipWithError(s.error().c_str());
        return;
    }
    std::vector<std::vector<uint8_t>> frames(8, std::vector<uint8_t>(1920u * 1080 * 4, 9));
    std::size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto f = frames[next++ % frames.size()];
        state.ResumeTiming();
        auto fitted = capture_frame_fit(std::move(f), 1920, 1080, 1920, 1080);
        benchmark::DoNotOptimize(capture_send_frame(*s, std::move(fitted)));
    }
    capture_join_encoder(*s);
    std::filesystem::remove_all(dir);
}
// A fixed count: each iteration also copies and pipes a whole frame untimed.
BENCHMARK(BM_Handoff1080p)->Unit(benchmark::kMicrosecond)->Iterations(200);

// Frames through the pipe into `cat > /dev/null`: the bytes per second the writer thread sustains.
void BM_PipeWriter(benchmark::State& state) {
    auto dir = std::filesystem::temp_directory_path() / "zorva_bench_capture";
    const std::vector<uint8_t> frame(1920u * 1080 * 4, 3);
    for (auto _ : state) {
        auto s = capture_encoder_start(dir / "p.mp4", 1920, 1080, sink_settings(), false, 48000, 4);
        if (!s) {
            state.SkipWithError(s.error().c_str());
            return;
        }
        for (int i = 0; i < 64; ++i) capture_send_frame(*s, frame);
        capture_join_encoder(*s);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 64 * int64_t(frame.size()));
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PipeWriter)->Unit(benchmark::kMillisecond);
#endif

} // namespace
