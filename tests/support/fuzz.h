// Fuzz harness support.
//
// A harness is one file in <library>/fuzz/ that defines the libFuzzer entry point
//     extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// and may hand the in-repo mutator some well-formed starting inputs:
//     static zsupport::FuzzSeeds seeds([] { return std::vector<std::vector<uint8_t>>{...}; });
// The harnesses of a library share one program, <library>_fuzz, and `--harness <name>` (the file's name
// without .cpp) picks one: the build compiles each file with ZORVA_FUZZ_LIBRARY and ZORVA_FUZZ_HARNESS
// naming it and with its entry point renamed, and this header files the entry point and the seeds under
// that name. Built normally, the program links fuzz_driver.cpp, which mutates the harness's seeds for a
// bounded time (`--seconds N`, `--iterations N`, `--seed N`) or replays files named on its command line.
// Built with -DZORVA_LIBFUZZER=ON under clang, libFuzzer drives the same entry point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace zsupport {

using FuzzInputs = std::vector<std::vector<uint8_t>>;
using FuzzEntry = int (*)(const uint8_t* data, size_t size);

// One harness of the program: its library, its name and its entry point.
struct FuzzHarness {
    const char* library;
    const char* name;
    FuzzEntry entry;
};

// Files a harness, or a function that makes a harness's starting inputs, under the harness's name; the
// objects below call them while the program starts.
void fuzz_add_harness(const FuzzHarness& harness);
void fuzz_add_seeds(const char* harness, std::function<FuzzInputs()> make);

// The harness of the program named `name`, or null; every harness of the program, in name order.
const FuzzHarness* fuzz_find_harness(const char* name);
std::vector<FuzzHarness> fuzz_harnesses();

// Every starting input registered by the harness named `harness`.
FuzzInputs fuzz_seed_inputs(const char* harness);

// Internal to each file that includes this header, so that each harness's objects carry its own name.
namespace {

#ifdef ZORVA_FUZZ_HARNESS
#ifndef ZORVA_FUZZ_LIBRARY
#define ZORVA_FUZZ_LIBRARY ""
#endif
// The harness's entry point (renamed by the build) filed under its name.
struct FuzzThisHarness {
    FuzzThisHarness() { fuzz_add_harness({ZORVA_FUZZ_LIBRARY, ZORVA_FUZZ_HARNESS, &LLVMFuzzerTestOneInput}); }
} const fuzz_this_harness;
#define ZORVA_FUZZ_SEEDS_OF ZORVA_FUZZ_HARNESS
#else
#define ZORVA_FUZZ_SEEDS_OF ""
#endif

// Registers a function that makes starting inputs; runs once when the driver starts.
class FuzzSeeds {
public:
    explicit FuzzSeeds(std::function<FuzzInputs()> make) {
        fuzz_add_seeds(ZORVA_FUZZ_SEEDS_OF, std::move(make));
    }
};

} // namespace

// A harness's input read as a stream of choices: bytes, then zeros once it runs out.
struct FuzzBytes {
    const uint8_t* p;
    size_t n;
    size_t at = 0;
    bool done() const { return at >= n; }
    uint8_t byte() { return at < n ? p[at++] : 0; }
    // Four bytes, little-endian.
    uint32_t word() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t{byte()} << (8 * i);
        return v;
    }
};

// Ends the harness with a message when an invariant of the record under test does not hold.
[[noreturn]] void fuzz_fail(const char* what);

} // namespace zsupport

#define ZORVA_FUZZ_CHECK(cond)                                                                               \
    do {                                                                                                     \
        if (!(cond)) ::zsupport::fuzz_fail(#cond);                                                           \
    } while (0)
