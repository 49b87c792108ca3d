/*
 * Checks that lmp_read either refuses an input with an "lmp" error or returns one byte per pixel,
 * all backed by input bytes.
 */
#include "zformats/picture.h"

#include "tests/support/byte_writer.h"
#include "tests/support/fuzz.h"

#include <string_view>

namespace {

zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{zsupport::ByteWriter().u32(3).u32(2).fill(6, 9).take()};
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto r = zformats::lmp_read(std::span<const uint8_t>(data, size));
    if (!r) {
        ZORVA_FUZZ_CHECK(std::string_view(r.error().format) == "lmp");
        ZORVA_FUZZ_CHECK(r.error().display().starts_with("lmp: "));
        return 0;
    }
    ZORVA_FUZZ_CHECK(r->pixels.size() == uint64_t{r->width} * r->height);
    // Bytes after the picture are allowed; the 3 by 2 seed needs 8 + 6 = 14.
    ZORVA_FUZZ_CHECK(r->pixels.size() + 8 <= size);
    return 0;
}
