// Inflating a 64 MB entry out of a pk3, next to zlib inflating the same stream into a ready buffer.
#include "zcore/inflate.h"
#include "zcore/zip.h"

#include "tests/support/zip_writer.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr size_t kSize = 64u << 20;

// Text-like data that compresses about as well as game scripts and maps do.
const std::vector<uint8_t>& payload() {
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> out;
        out.reserve(kSize);
        std::mt19937 rng(7);
        const char* words[] = {"origin ", "classname ", "light ", "monster_army ",
                               "{\n",     "}\n",        "\"",     "angle "};
        while (out.size() < kSize) {
            const uint32_t r = rng();
            if (r % 3 == 0) {
                const std::string num = std::to_string(r % 4096) + " ";
                out.insert(out.end(), num.begin(), num.end());
            } else {
                const char* w = words[r % 8];
                out.insert(out.end(), w, w + std::char_traits<char>::length(w));
            }
        }
        out.resize(kSize);
        return out;
    }();
    return data;
}

const std::vector<uint8_t>& packed() {
    static const std::vector<uint8_t> data = zsupport::deflate_raw(payload(), 6);
    return data;
}

// Plain zlib over the whole stream into a buffer of the right size.
bool zlib_inflate_into(std::vector<uint8_t>& out) {
    z_stream zs{};
    inflateInit2(&zs, -MAX_WBITS);
    zs.next_in = const_cast<Bytef*>(packed().data());
    zs.avail_in = static_cast<uInt>(packed().size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    const bool ok = inflate(&zs, Z_FINISH) == Z_STREAM_END;
    inflateEnd(&zs);
    return ok;
}

void BM_ZlibInflateRaw(benchmark::State& state) {
    packed(); // built once, outside the timing
    std::vector<uint8_t> out(kSize);
    for (auto _ : state) {
        if (!zlib_inflate_into(out)) state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_ZlibInflateRaw)->Unit(benchmark::kMillisecond);

// The same, into a new buffer each time, as any read that hands out an owned copy must.
void BM_ZlibInflateRawNewBuffer(benchmark::State& state) {
    packed();
    for (auto _ : state) {
        std::vector<uint8_t> out(kSize);
        if (!zlib_inflate_into(out)) state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_ZlibInflateRawNewBuffer)->Unit(benchmark::kMillisecond);

void BM_InflateRaw(benchmark::State& state) {
    for (auto _ : state) {
        auto out = zcore::inflate_raw(packed(), static_cast<uint32_t>(kSize));
        if (!out) state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_InflateRaw)->Unit(benchmark::kMillisecond);

void BM_Pk3ReadEntry(benchmark::State& state) {
    const fs::path path =
        fs::temp_directory_path() / ("zorva-bench-inflate-" + std::to_string(::getpid()) + ".pk3");
    {
        zsupport::ZipWriter z;
        zsupport::ZipEntry e;
        e.name = "maps/huge.ent";
        e.payload = packed();
        e.method = 8;
        e.size = static_cast<uint32_t>(kSize);
        e.crc = zsupport::crc32_of(payload()); // reads check it
        z.entry(std::move(e));
        const auto bytes = z.build();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    auto archive = zcore::zip_open(path);
    if (!archive) state.SkipWithError("zip_open failed");
    for (auto _ : state) {
        if (!archive) break;
        auto out = zcore::pack_read_entry(*archive, "maps/huge.ent");
        if (!out) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
    std::error_code ec;
    fs::remove(path, ec);
}
BENCHMARK(BM_Pk3ReadEntry)->Unit(benchmark::kMillisecond);

} // namespace
