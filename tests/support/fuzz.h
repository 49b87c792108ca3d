// Fuzz harness support.
//
// A harness is one file in <library>/fuzz/ that defines the libFuzzer entry point
//     extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// and may hand the in-repo mutator some well-formed starting inputs:
//     static zsupport::FuzzSeeds seeds([] { return std::vector<std::vector<uint8_t>>{...}; });
// Built normally, the harness links fuzz_driver.cpp, which mutates the seeds for a bounded time
// (`--seconds N`, `--iterations N`, `--seed N`) or replays files named on its command line.
// Built with -DZORVA_LIBFUZZER=ON under clang, libFuzzer drives the same entry point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace zsupport {

using FuzzInputs = std::vector<std::vector<uint8_t>>;

// Registers a function that makes starting inputs; runs once when the driver starts.
class FuzzSeeds {
public:
    explicit FuzzSeeds(std::function<FuzzInputs()> make);
};

// Every starting input registered by the harness.
FuzzInputs fuzz_seed_inputs();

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
