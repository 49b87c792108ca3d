#include "tests/support/fuzz.h"

#include <cstdio>
#include <cstdlib>

namespace zsupport {
namespace {
std::vector<std::function<FuzzInputs()>>& seed_makers() {
    static std::vector<std::function<FuzzInputs()>> makers;
    return makers;
}
} // namespace

FuzzSeeds::FuzzSeeds(std::function<FuzzInputs()> make) { seed_makers().push_back(std::move(make)); }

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
