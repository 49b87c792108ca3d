/*
 * Keeps two program-wide lists, one of harnesses and one of seed makers, matched only by harness
 * name. Registration just appends, so seeds may be filed before their harness. A maker runs when
 * its harness's inputs are requested.
 */
#include "tests/support/fuzz.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace zsupport {
namespace {
// Filled while the program starts (static objects of the harness files), read once main runs.
std::vector<FuzzHarness>& harness_list() {
    // Built on first call, so a static object in another file can register whatever the
    // initialization order.
    static std::vector<FuzzHarness> list;
    return list;
}

std::vector<std::pair<std::string, std::function<FuzzInputs()>>>& seed_makers() {
    static std::vector<std::pair<std::string, std::function<FuzzInputs()>>> makers;
    return makers;
}
} // namespace

void fuzz_add_harness(const FuzzHarness& harness) {
    harness_list().push_back(harness);
}

void fuzz_add_seeds(const char* harness, std::function<FuzzInputs()> make) {
    seed_makers().emplace_back(harness, std::move(make));
}

const FuzzHarness* fuzz_find_harness(const char* name) {
    // The result points into the list, so a later registration may leave it dangling.
    for (const auto& h : harness_list())
        if (std::strcmp(h.name, name) == 0) return &h;
    return nullptr;
}

std::vector<FuzzHarness> fuzz_harnesses() {
    std::vector<FuzzHarness> all = harness_list();
    // Registration order across files is unspecified; sorting a copy gives a stable listing.
    std::sort(all.begin(), all.end(),
              [](const FuzzHarness& a, const FuzzHarness& b) { return std::strcmp(a.name, b.name) < 0; });
    return all;
}

FuzzInputs fuzz_seed_inputs(const char* harness) {
    FuzzInputs all;
    for (auto& [name, make] : seed_makers()) {
        // Several makers may share a name; their inputs are joined, and no match gives an empty
        // result.
        if (name != harness) continue;
        FuzzInputs some = make();
        for (auto& input : some) all.push_back(std::move(input));
    }
    return all;
}

void fuzz_fail(const char* what) {
    std::fprintf(stderr, "fuzz invariant failed: %s\n", what);
    // Raises SIGABRT, which the driver's handler catches to save the current input.
    std::abort();
}

} // namespace zsupport
