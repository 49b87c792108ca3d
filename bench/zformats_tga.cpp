// tga_read of a 2048 x 2048 picture: run-length 32-bit and 24-bit (output bytes per second), uncompressed
// 24-bit, and memcpy of the output size for scale.
#include "zformats/picture.h"

#include "tests/support/format_builders.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

constexpr uint16_t kSide = 2048;

// Stored pixels of a picture with both flat areas (runs) and noisy stretches (raw packets).
std::vector<uint8_t> stored_pixels(size_t pixel_size) {
    std::vector<uint8_t> px;
    px.reserve(size_t{kSide} * kSide * pixel_size);
    uint32_t noise = 12345;
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x) {
            const bool flat = ((x / 64) + (y / 32)) % 2 == 0;
            noise = noise * 1103515245u + 12345u;
            for (size_t c = 0; c < pixel_size; ++c)
                px.push_back(flat ? static_cast<uint8_t>(y / 8 + c) : static_cast<uint8_t>(noise >> (8 + c)));
        }
    return px;
}

std::vector<uint8_t> make_tga(size_t pixel_size, bool rle) {
    zsupport::TgaSpec s;
    s.width = s.height = kSide;
    s.depth = static_cast<uint8_t>(pixel_size * 8);
    s.image_type = rle ? 10 : 2;
    s.pixels =
        rle ? zsupport::tga_rle_encode(stored_pixels(pixel_size), pixel_size) : stored_pixels(pixel_size);
    return zsupport::build_tga(s);
}

void run(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    for (auto _ : state) {
        auto r = zformats::tga_read(bytes);
        if (!r) state.SkipWithError(r.error().display().c_str());
        benchmark::DoNotOptimize(r);
    }
    // Output bytes: what the decoder writes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSide * kSide * 4));
    state.counters["input_bytes"] = static_cast<double>(bytes.size());
}

void BM_tga_read_rle32(benchmark::State& state) {
    static const auto bytes = make_tga(4, true);
    run(state, bytes);
}
BENCHMARK(BM_tga_read_rle32)->Unit(benchmark::kMillisecond);

void BM_tga_read_rle24(benchmark::State& state) {
    static const auto bytes = make_tga(3, true);
    run(state, bytes);
}
BENCHMARK(BM_tga_read_rle24)->Unit(benchmark::kMillisecond);

void BM_tga_read_raw24(benchmark::State& state) {
    static const auto bytes = make_tga(3, false);
    run(state, bytes);
}
BENCHMARK(BM_tga_read_raw24)->Unit(benchmark::kMillisecond);

void BM_memcpy_tga_output(benchmark::State& state) {
    std::vector<uint8_t> in(size_t{kSide} * kSide * 4, 1), out(in.size());
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_memcpy_tga_output)->Unit(benchmark::kMillisecond);

} // namespace
