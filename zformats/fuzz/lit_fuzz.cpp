/*
 * Hands one input to two readers, lit_read and dlit_read, and checks each result separately, so an
 * input may pass one and fail the other. A refusal must carry the name of the reader that made it,
 * and a success must account for every byte after the first 8.
 */
#include "zformats/lit.h"

#include "tests/support/format_builders.h"
#include "tests/support/fuzz.h"

#include <string_view>

namespace {

zsupport::FuzzSeeds seeds([] {
    using zsupport::build_lit;
    return zsupport::FuzzInputs{build_lit("ZLIT", 1, {1, 2, 3, 4, 5, 6}),
                                build_lit("ZLIT", 65537, {1, 0, 0, 0}),
                                build_lit("LIT2", 2, {1, 2, 3, 4, 5, 6, 7, 8})};
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    auto lit = zformats::lit_read(bytes);
    if (!lit) {
        ZORVA_FUZZ_CHECK(std::string_view(lit.error().format) == "lit");
        ZORVA_FUZZ_CHECK(lit.error().display().starts_with("lit: "));
    } else if (const auto* rgb = std::get_if<zformats::LitRgb>(&*lit)) {
        ZORVA_FUZZ_CHECK(rgb->bytes.size() + 8 == size);
    } else {
        // Words are four bytes wide, so a 12-byte input has to give exactly one.
        ZORVA_FUZZ_CHECK(std::get<zformats::LitHdr>(*lit).words.size() * 4 + 8 == size);
    }
    auto dlit = zformats::dlit_read(bytes);
    if (!dlit) {
        ZORVA_FUZZ_CHECK(std::string_view(dlit.error().format) == "dlit");
        ZORVA_FUZZ_CHECK(dlit.error().display().starts_with("dlit: "));
    } else {
        // Directions come in threes: 14 bytes of input hold 6 after the header, which is two
        // directions.
        ZORVA_FUZZ_CHECK(dlit->directions.size() + 8 == size && dlit->directions.size() % 3 == 0);
    }
    return 0;
}
