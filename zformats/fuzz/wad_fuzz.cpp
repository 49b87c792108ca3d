/*
 * Checks that wad_read gives lumps that the input's size can account for, under names without
 * capital letters, or a "wad" error.
 */
#include "zformats/wad.h"

#include "tests/support/format_builders.h"
#include "tests/support/fuzz.h"

#include <string_view>

namespace {

zsupport::FuzzSeeds seeds([] {
    std::vector<zsupport::WadEntrySpec> entries(2);
    // A capital name in a seed puts the check on lower-case results to work from the start.
    entries[0].name = "CONCHARS";
    entries[0].data = {1, 2, 3, 4};
    entries[1].name = "palette";
    entries[1].data = {5, 6};
    return zsupport::FuzzInputs{zsupport::build_wad("WAD2", entries), zsupport::build_wad("WAD3", {})};
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto r = zformats::wad_read(std::span<const uint8_t>(data, size));
    if (!r) {
        ZORVA_FUZZ_CHECK(std::string_view(r.error().format) == "wad");
        ZORVA_FUZZ_CHECK(r.error().display().starts_with("wad: "));
        return 0;
    }
    // The directory may overlap the header (a table offset of 0), so only its own size is bounded.
    ZORVA_FUZZ_CHECK(32 * r->lumps.size() <= size);
    uint64_t copied = 0;
    for (const auto& lump : r->lumps) {
        copied += lump.data.size();
        for (char c : lump.name) ZORVA_FUZZ_CHECK(!(c >= 'A' && c <= 'Z'));
    }
    // The limit is on the sum of all lumps, so entries that share the same bytes may not add up to
    // more than the input.
    ZORVA_FUZZ_CHECK(copied <= size);
    return 0;
}
