// The map archive's index as the worker reads it after a download: 5000 release records, each a JSON
// file in the index ZIP, parsed and sorted newest first.
#include "src/mods/vaultrix/client.h"

#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

namespace {

using namespace zorva;

// The archive is built and written once, outside the timing. Each pass then opens it by path, so
// the figure covers reading the file and unpacking the entries as well as parsing and sorting.
void BM_ArchiveIndexRead5000(benchmark::State& state) {
    zsupport::TempDir dir;
    zsupport::ZipWriter zip;
    for (int i = 0; i < 5000; ++i) {
        // The product wraps at 32 bits, and an odd factor keeps all 5000 values distinct while
        // scattering their order: 1 gives 2654435761, 2 gives 1013904226.
        const std::string sha = fmt::format("{:064x}", i * 2654435761u);
        // Days stop at 28, so every month is valid: i = 31 is dated 2001-08-04. Dates repeat after
        // 420 records, so the sort also meets ties.
        const std::string record = fmt::format(
            "{{\"sha256\": \"{}\", \"urls\": [\"https://example.invalid/{}.zip\"], \"bytes\": {}, "
            "\"tags\": [\"title=The Castle of Hollow Echoes {}\", \"author=Someone\", "
            "\"release_date=20{:02}-{:02}-{:02}\", \"zipbasename=castle_{}\", \"game=kx1\"], "
            "\"description\": \"A long walk through a broken keep, with {} secrets.\"}}",
            sha, sha, 1000000 + i, i, i % 30, i % 12 + 1, i % 28 + 1, i, i % 9);
        zip.deflated(fmt::format("db-main/json/by-sha256/{}.json", sha), record);
    }
    const std::vector<uint8_t> bytes = zip.build();
    {
        std::FILE* f = std::fopen((dir / "index.zip").string().c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        // Closing flushes the buffered tail before the first read.
        std::fclose(f);
    }
    size_t rows = 0;
    for (auto _ : state) {
        auto entries = vaultrix::archive_index_read(dir / "index.zip");
        rows = entries.size();
        benchmark::DoNotOptimize(entries.data());
    }
    state.counters["records"] = static_cast<double>(rows);
}
BENCHMARK(BM_ArchiveIndexRead5000)->Unit(benchmark::kMillisecond);

} // namespace
