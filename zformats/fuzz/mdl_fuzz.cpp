/*
 * Runs mdl_read on raw input and checks that the model it returns agrees with itself. Skins must
 * match the skin size, and texture coordinates, triangle indexes and frame vertices must match
 * num_verts. The seeds cover both the plain layout and the grouped one, where several images or
 * poses share an entry.
 */
#include "zformats/mdl.h"

#include "tests/support/format_builders.h"
#include "tests/support/fuzz.h"

#include <string_view>

namespace {

zsupport::FuzzSeeds seeds([] {
    zsupport::MdlSpec grouped = zsupport::mdl_small_spec(3, 1);
    grouped.skins[0].group = true;
    grouped.skins[0].intervals = {0.1f};
    grouped.frames[0].group = true;
    grouped.frames[0].intervals = {0.1f};
    // Copying an element of a vector into the same vector is allowed even if it reallocates. The
    // frame now has two poses, so the next line brings its intervals to two.
    grouped.frames[0].poses.push_back(grouped.frames[0].poses[0]);
    grouped.frames[0].intervals.push_back(0.2f);
    grouped.skin_width = 2;
    grouped.skin_height = 2;
    // The image has to follow the new skin size: 2 by 2 is 4 pixels.
    grouped.skins[0].images[0].resize(4);
    return zsupport::FuzzInputs{zsupport::build_mdl(zsupport::mdl_small_spec(4, 2)),
                                zsupport::build_mdl(grouped)};
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto r = zformats::mdl_read(std::span<const uint8_t>(data, size));
    if (!r) {
        ZORVA_FUZZ_CHECK(std::string_view(r.error().format) == "mdl");
        ZORVA_FUZZ_CHECK(r.error().display().starts_with("mdl: "));
        return 0;
    }
    const auto& m = *r;
    // Multiplied in 64 bits because the limits on the two sides are only checked afterwards.
    const uint64_t pixels = uint64_t{m.skin_width} * m.skin_height;
    ZORVA_FUZZ_CHECK(m.skin_width >= 1 && m.skin_width <= 16384 && m.skin_height >= 1 &&
                     m.skin_height <= 16384);
    for (const auto& skin : m.skins) {
        // A group has one interval per image; a single skin has one image and no intervals. The
        // frames below follow the same rule.
        ZORVA_FUZZ_CHECK(skin.images.size() == skin.intervals.size() ||
                         (skin.intervals.empty() && skin.images.size() == 1));
        for (const auto& image : skin.images) ZORVA_FUZZ_CHECK(image.size() == pixels);
    }
    ZORVA_FUZZ_CHECK(m.tex_coords.size() == m.num_verts);
    for (const auto& t : m.triangles)
        for (int32_t v : t.vertices) ZORVA_FUZZ_CHECK(v >= 0 && static_cast<uint32_t>(v) < m.num_verts);
    for (const auto& g : m.frames) {
        ZORVA_FUZZ_CHECK(g.frames.size() == g.intervals.size() ||
                         (g.intervals.empty() && g.frames.size() == 1));
        for (const auto& f : g.frames) ZORVA_FUZZ_CHECK(f.verts.size() == m.num_verts);
    }
    return 0;
}
