/*
 * Checks that spr_read returns frames whose pixel data fits their size and the file's version, or
 * an "spr" error. One seed holds a single picture in the default version, the other a timed group
 * in version 32.
 */
#include "zformats/spr.h"

#include "tests/support/format_builders.h"
#include "tests/support/fuzz.h"

#include <string_view>

namespace {

zsupport::FuzzSeeds seeds([] {
    zsupport::SprPictureSpec p;
    p.width = 2;
    p.height = 2;
    p.pixels = {1, 2, 3, 4};
    zsupport::SprSpec single;
    single.entries.resize(1);
    single.entries[0].pictures = {p};
    zsupport::SprSpec grouped;
    grouped.version = 32;
    grouped.entries.resize(1);
    grouped.entries[0].group = true;
    grouped.entries[0].intervals = {0.1f, 0.2f};
    // Version 32 uses four bytes per pixel, so 2 by 2 needs 16. The single seed took its own copy
    // of p earlier and keeps 4.
    p.pixels.resize(16);
    grouped.entries[0].pictures = {p, p};
    return zsupport::FuzzInputs{zsupport::build_spr(single), zsupport::build_spr(grouped)};
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto r = zformats::spr_read(std::span<const uint8_t>(data, size));
    if (!r) {
        ZORVA_FUZZ_CHECK(std::string_view(r.error().format) == "spr");
        ZORVA_FUZZ_CHECK(r.error().display().starts_with("spr: "));
        return 0;
    }
    ZORVA_FUZZ_CHECK(r->version == 1 || r->version == 32);
    const uint64_t bpp = r->version == 1 ? 1 : 4;
    for (const auto& g : r->frames) {
        // An entry without intervals may hold one frame or none; with intervals, each frame has
        // its own.
        ZORVA_FUZZ_CHECK(g.intervals.empty() ? g.frames.size() <= 1 : g.frames.size() == g.intervals.size());
        for (const auto& f : g.frames) {
            ZORVA_FUZZ_CHECK(f.width <= 8192 && f.height <= 8192);
            ZORVA_FUZZ_CHECK(f.pixels.size() == uint64_t{f.width} * f.height * bpp);
        }
    }
    return 0;
}
