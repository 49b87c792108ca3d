// Font bytes from anywhere (a user's ui_fontfile): a face or an error, and every glyph of a face either
// skipped or rasterised into the atlas, with memory bounded by the glyph-box limit.
#include "tests/support/fuzz.h"
#include "tests/support/zui/font_fakes.h"
#include "zui/font_atlas.h"
#include "zui/fonts.h"

#include <algorithm>
#include <cmath>

namespace {

zsupport::FuzzSeeds seeds([] {
    zsupport::FuzzInputs out;
    // The head of a real TrueType and a real CFF font, so the mutator starts from the right tables.
    for (const char* role : {"mono", "ui_inter", "fallback_hebrew"})
        if (auto f = zui::embedded_font(role)) {
            const std::size_t n = std::min<std::size_t>(f->bytes.size(), 24 * 1024);
            out.emplace_back(f->bytes.begin(), f->bytes.begin() + static_cast<std::ptrdiff_t>(n));
        }
    out.push_back({0, 1, 0, 0, 0, 4, 0x80, 0, 0, 3});
    return out;
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint16_t px = static_cast<uint16_t>(4 + (data[0] | (data[1] << 8)) % 4000);
    std::vector<uint8_t> bytes(data + 2, data + size);
    auto face = zui::font_face_parse_owned(std::move(bytes));
    if (!face) {
        ZORVA_FUZZ_CHECK(!face.error().empty());
        return 0;
    }
    auto atlas = zsupport::atlas_with_fakes();
    atlas->primary = *face;
    for (char32_t c : {U'A', U'g', U' ', U'\u00E9', U'\u05D0', U'\uFFFD'}) {
        auto g = zui::font_char_glyph(*atlas, c, px, false);
        if (g) {
            ZORVA_FUZZ_CHECK(g->width <= zui::kMaxGlyphBox && g->height <= zui::kMaxGlyphBox);
            ZORVA_FUZZ_CHECK(g->x + g->width < zui::kAtlasSize && g->y + g->height < zui::kAtlasSize);
        }
    }
    const zui::FontFace& f = **face;
    ZORVA_FUZZ_CHECK(f.ascent() - f.descent() > 0);
    ZORVA_FUZZ_CHECK(std::isfinite(f.advance(f.glyph_index(U'A'))));
    return 0;
}
