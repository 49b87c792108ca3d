// Demo stems and filter texts from anywhere through the demos page: titles never split a character, the
// visible lists hold each entry once at most, and every cursor and scroll stays inside its list.
#include "src/menu/menu_demos.h"

#include "tests/support/fuzz.h"

#include <algorithm>
#include <set>
#include <string_view>

namespace {

zsupport::FuzzSeeds seeds([] {
    auto b = [](std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    return zsupport::FuzzInputs{b("20240131-235959_start\nfoo\n\xC3\x89t\xE9\ne1\x01"), b("a\"b\n;;\n\nst"),
                                b("20240131-2359\xC3\xA9_x\n\xFF\xFE\nx")};
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zorva::menu;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // Lines are stems; the last line is the filter.
    std::vector<std::string> lines;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    const std::string filter = lines.back();
    lines.pop_back();
    std::vector<DemoListEntry> saved, automatic;
    for (std::size_t i = 0; i < lines.size() && i < 64; ++i) {
        DemoListEntry e;
        e.stem = lines[i];
        e.path = std::filesystem::path("/d") / std::to_string(i);
        e.automatic = i % 2 == 1;
        e.length = i % 3 == 0 ? std::optional<double>() : static_cast<double>(i);
        (e.automatic ? automatic : saved).push_back(e);
        const std::string title = demo_entry_title(e);
        // A stamp's pieces move whole: "YYYYMMDD-hhmmss_rest" becomes "YYYY-MM-DD hh:mm  rest".
        if (title != e.stem) ZORVA_FUZZ_CHECK(title.size() == e.stem.size() + (e.stem.size() > 15 ? 2 : 3));
    }
    MenuState state;
    state.page = kPageDemos;
    demos_lists_replace(state.demos, saved, automatic, true);
    zcore::CvarRegistry reg;
    for (char c : filter) {
        MenuActions out;
        demos_page_key(state,
                       static_cast<unsigned char>(c) % 128 < 32 ? 129 : static_cast<unsigned char>(c) % 128,
                       reg, out);
        if (state.page != kPageDemos) state.page = kPageDemos;
        for (uint8_t tab = 0; tab < 2; ++tab) {
            const auto& f = state.demos.filtered[tab];
            ZORVA_FUZZ_CHECK(std::set<uint32_t>(f.begin(), f.end()).size() == f.size());
            for (uint32_t i : f) ZORVA_FUZZ_CHECK(i < state.demos.entries[tab].size());
            ZORVA_FUZZ_CHECK(f.empty() ? state.demos.cursor[tab] == 0 : state.demos.cursor[tab] < f.size());
            ZORVA_FUZZ_CHECK(state.demos.scroll[tab] <= (f.size() > 24 ? f.size() - 24 : 0));
        }
        ZORVA_FUZZ_CHECK(state.demos.filter.size() <= kDemosFilterLimit);
        for (const auto& a : out)
            if (a.kind == MenuAction::Kind::command) ZORVA_FUZZ_CHECK(a.text.ends_with("\n"));
    }
    return 0;
}
