#include "tests/support/fuzz.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace zsupport {
namespace {
std::vector<std::function<FuzzInputs()>>& seed_makers() {
    static std::vector<std::function<FuzzInputs()>> makers;
    return makers;
}
} // namespace

FuzzSeeds::FuzzSeeds(std::function<FuzzInputs()> make) {
    seed_makers().push_back(std::move(make));
}

FuzzInputs fuzz_seed_inputs() {
    FuzzInputs all;
    for (auto& make : seed_makers()) {
        FuzzInputs some = make();
        for (auto& input : some) all.push_back(std::move(input));
    }
    return all;
}

void fuzz_fail(const char* what) {
    std::fprintf(stderr, "fuzz invariant failed: %s\n", what);
    std::abort();
}

} // namespace zsupport

#ifdef ZORVA_LIBFUZZER_BUILD
// libFuzzer calls this before it reads its corpus folders: the harness's seeds are written into the first
// folder named on the command line, so they start the corpus as they start the in-repo driver's.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    for (int i = 1; i < *argc; ++i) {
        const char* arg = (*argv)[i];
        std::error_code ec;
        if (arg[0] == '-' || !std::filesystem::is_directory(arg, ec)) continue;
        zsupport::FuzzInputs seeds = zsupport::fuzz_seed_inputs();
        for (size_t n = 0; n < seeds.size(); ++n) {
            std::ofstream out(std::filesystem::path(arg) / ("seed-" + std::to_string(n)), std::ios::binary);
            out.write(reinterpret_cast<const char*>(seeds[n].data()),
                      static_cast<std::streamsize>(seeds[n].size()));
        }
        break;
    }
    return 0;
}
#endif
