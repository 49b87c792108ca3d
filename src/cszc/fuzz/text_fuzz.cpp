// Coloured strings from the mutator: never more glyphs than bytes, every colour within 0..1, and the
// count the width builtin uses equal to the glyphs drawn.
#include "src/cszc/cszc.h"

#include "tests/support/fuzz.h"

#include <string_view>

namespace {

zsupport::FuzzSeeds seeds([] {
    zsupport::FuzzInputs inputs;
    for (std::string_view s : {"^1A^^B^x0F0C", "^", "^x0", "^&12", "^9grey^7back", "plain text"})
        inputs.emplace_back(s.begin(), s.end());
    return inputs;
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<zorva::cszc::CszcGlyph> glyphs;
    zorva::cszc::cszc_text_glyphs(text, true, {0.5f, 0.5f, 0.5f}, 1, glyphs);
    ZORVA_FUZZ_CHECK(glyphs.size() <= size);
    ZORVA_FUZZ_CHECK(glyphs.size() == zorva::cszc::cszc_visible_count(text, true));
    for (const auto& g : glyphs)
        for (float c : g.colour) ZORVA_FUZZ_CHECK(c >= 0 && c <= 1);
    ZORVA_FUZZ_CHECK(zorva::cszc::cszc_visible_count(text, false) == size);
    return 0;
}
