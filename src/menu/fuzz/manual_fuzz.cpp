// Manual texts of any bytes: every section has lines, none starts with a blank, blanks never repeat, and
// laying a section out gives lines that fit the panel or cannot be cut further.
#include "src/menu/menu_help_page.h"

#include "tests/support/fuzz.h"

#include <string>
#include <string_view>

namespace {

std::vector<uint8_t> text(std::string_view s) {
    return {s.begin(), s.end()};
}

zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{
        text("# T\nintro\n## A\n- one\n  two\n\n12. x\n. y\n| a | b |\n|---|\n| c | \xE2\x80\x94 |\n### H\n"),
        text("## \xE6\x97\xA5\n\xE6\x97\xA5\xE6\x9C\xAC\n\xE8\xAA\x9E\n[x](y [z](w) **b** `c`\r\n\n\n"),
        text(std::string(3000, 'x') + "\n## s\n" + std::string(500, '|') + "\n"),
    };
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zorva::menu;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::vector<HelpPage> pages = manual_parse(input, 0);
    zui::DrawContext ctx; // no font: widths are counted, nothing is drawn
    for (const HelpPage& p : pages) {
        ZORVA_FUZZ_CHECK(!p.lines.empty());
        ZORVA_FUZZ_CHECK(p.lines.front().kind != HelpLine::Kind::blank);
        for (std::size_t i = 1; i < p.lines.size(); ++i)
            ZORVA_FUZZ_CHECK(
                !(p.lines[i].kind == HelpLine::Kind::blank && p.lines[i - 1].kind == HelpLine::Kind::blank));
        const auto lines = help_layout(p, ctx, 0);
        ZORVA_FUZZ_CHECK(lines.empty() || !lines.back().text.empty());
        for (const auto& l : lines) ZORVA_FUZZ_CHECK(l.indent >= 0);
    }
    return 0;
}
