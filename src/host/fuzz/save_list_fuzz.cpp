// Save texts and thumbnail files as another engine, a damaged disk or a hand-edited file leave them: the
// summary reader and the thumbnail check take any bytes, and what they give stays within its bounds.
#include "src/host/save_list.h"

#include "tests/support/fuzz.h"
#include "tests/support/zserver/save_rig.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<uint8_t> text(std::string_view s) {
    return {s.begin(), s.end()};
}

zsupport::FuzzSeeds seeds([] {
    zsupport::HandSave s;
    s.comment = "AUTOSAVE_Level_entry";
    s.block({{"killed_monsters", "1e40"}, {"total_monsters", "nan"}});
    s.block({{"message", "A\\nB"}});
    s.block({{"health", "-1e12"}, {"items", "inf"}, {"\"", "}"}});
    const std::string save = s.text();
    return zsupport::FuzzInputs{
        text(save),
        text("VEMADDONS 1 2\nplayers 4 9 0 0 0\nvanilla\n" + save),
        text("ZTHB\xa0\x00\x5a\x00"),
    };
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zorva::host;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (auto s = save_summary_read(input, 1)) {
        ZORVA_FUZZ_CHECK(s->split_players >= 1 && s->player_slots >= 1);
        ZORVA_FUZZ_CHECK(s->title.size() <= input.size() && s->map.size() <= input.size());
        (void)save_info_get(*s, "items");
    }
    if (auto pixels = thumbnail_pixels(input)) ZORVA_FUZZ_CHECK(pixels->size() == kThumbnailPixelBytes);
    return 0;
}
