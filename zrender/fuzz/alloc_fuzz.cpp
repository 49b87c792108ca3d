// Drives the free-range list of one block with taken and given ranges chosen by the input, and the SPIR-V
// word reader and the device-number parser with the raw bytes: the range list stays sorted, disjoint and
// merged, and never gains or loses a byte.
#include "zrender/gpu_alloc.h"
#include "zrender/pipelines.h"
#include "zrender/vk_device.h"

#include "tests/support/fuzz.h"

#include <string_view>
#include <vector>

namespace {

zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{
        {0x03, 0x02, 0x23, 0x07, 0x00, 0x06, 0x01, 0x00},
        {0x07, 0x23, 0x02, 0x03, 0x01, 0x00, 0x10, 0x80, 0x81, 0x02, 0xff},
        {'+', '1', '2'},
        {0x40, 0x10, 0x90, 0x20, 0x41, 0x05, 0xc0, 0x01, 0x02, 0x03},
    };
});

constexpr uint64_t kBlock = 1 << 20;

// Walks the list once in its stored order and fails on an empty range, a range that ends past the
// block, or a byte total that does not match. It runs after each operation, so a failure points at
// the take or give that caused it.
void check(const std::vector<zrender::FreeRange>& ranges, uint64_t used) {
    uint64_t free = 0;
    for (size_t i = 0; i < ranges.size(); ++i) {
        ZORVA_FUZZ_CHECK(ranges[i].size > 0);
        ZORVA_FUZZ_CHECK(ranges[i].offset + ranges[i].size <= kBlock);
        // The comparison is strict, so two ranges that merely touch also fail. {0, 16} followed by
        // {16, 8} should have been merged into {0, 24}.
        if (i > 0) ZORVA_FUZZ_CHECK(ranges[i - 1].offset + ranges[i - 1].size < ranges[i].offset);
        free += ranges[i].size;
    }
    ZORVA_FUZZ_CHECK(free + used == kBlock);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    if (auto words = zrender::spirv_words(bytes)) {
        // Accepted input must be a whole number of four-byte words, and the next check reads word
        // 0, so an empty result has to be refused by the reader. That word must be SPIR-V's magic
        // number in host order.
        ZORVA_FUZZ_CHECK(words->size() * 4 == size);
        ZORVA_FUZZ_CHECK((*words)[0] == 0x07230203u);
    }
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (zrender::parse_device_index(text)) ZORVA_FUZZ_CHECK(!text.empty());

    struct Taken {
        uint64_t offset, size;
    };
    std::vector<zrender::FreeRange> ranges = {{0, kBlock}};
    std::vector<Taken> taken;
    uint64_t used = 0;
    for (size_t i = 0; i + 1 < size; i += 2) {
        uint8_t op = data[i], arg = data[i + 1];
        // The top bit of the first byte asks for a give, but with nothing held the pair falls
        // through to a take. Without that test the modulo below would divide by zero.
        if ((op & 0x80) && !taken.empty()) {
            size_t k = arg % taken.size();
            zrender::free_ranges_give(ranges, taken[k].offset, taken[k].size);
            used -= taken[k].size;
            taken.erase(taken.begin() + static_cast<std::ptrdiff_t>(k));
        } else {
            // Sizes run from 1 to 32768, never zero, and alignments from 1 to 256. The pair 0x40,
            // 0x10 asks for 0x4010 + 1 = 16401 bytes at alignment 1 << (16 % 9) = 128.
            uint64_t want = (static_cast<uint64_t>(op & 0x7F) << 8 | arg) + 1;
            uint64_t alignment = uint64_t{1} << (arg % 9);
            if (auto offset = zrender::free_ranges_take(ranges, want, alignment)) {
                ZORVA_FUZZ_CHECK(*offset % alignment == 0);
                // The new range is compared with the held ones before it joins them, otherwise it
                // would overlap itself.
                for (const Taken& t : taken)
                    ZORVA_FUZZ_CHECK(*offset + want <= t.offset || t.offset + t.size <= *offset);
                taken.push_back({*offset, want});
                used += want;
            }
        }
        check(ranges, used);
    }
    return 0;
}
