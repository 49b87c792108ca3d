// The list pages' hot paths (targets: at most 1 ms each, the help page's first frame under 2 ms): frames of
// the help page over a 20 KB section with CJK lines and tables, laid out with the program's own fonts, and
// refiltering a 1,000-server list.
#include "src/menu/menu_browser.h"
#include "src/menu/menu_help_page.h"

#include "tests/support/zui/font_fakes.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace zorva::menu;

std::string big_section() {
    std::string text = "## Big\n";
    int i = 0;
    while (text.size() < 20 * 1024) {
        text += "- A bullet item with **bold** words, a [link](x) and enough text to wrap over two lines of "
                "the panel " +
                std::to_string(i++) + "\n";
        text += "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE7\xAB\xA0\xE3\x81\xA7\xE3\x81"
                "\x99\xE3\x80\x82\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE7\xAB\xA0\n";
        text += "| Item | Cost | Notes |\n|---|---|---|\n| Torch | 3 | lights the way |\n\n";
    }
    return text;
}

// The big section's pages, a 1920 x 1080 context with the program's own fonts and the page on the section.
struct HelpBench {
    std::vector<HelpPage> pages = manual_parse(big_section(), 0);
    zui::DrawContext ctx;
    MenuState s;
    HelpBench() {
        ctx.width = 1920;
        ctx.height = 1080;
        ctx.font = zsupport::atlas_with_builtin();
        zui::draw_update_scale(ctx);
        s.page = kPageHelp;
        s.help.section = pages.size() - 1;
    }
    void frame() {
        ctx.commands.clear();
        help_draw_pages(s, ctx, pages);
        benchmark::DoNotOptimize(ctx.commands.data());
    }
};

void BM_HelpDrawBigSection(benchmark::State& state) {
    HelpBench b;
    // The page's frame, scrolled into the section, once the layout made over the first frames is whole.
    b.s.help.scroll = 40;
    while (!b.s.help.layout.done) b.frame();
    for (auto _ : state) b.frame();
}

// The first frame of a section (target: under 2 ms): the page opened on it, nothing laid out yet.
void BM_HelpFirstFrameBigSection(benchmark::State& state) {
    HelpBench b;
    for (auto _ : state) {
        b.s.help.layout = {};
        b.s.help.scroll = 0;
        b.frame();
    }
}

// A whole section laid out at once, as a section of that size costs in all.
void BM_HelpLayoutBigSection(benchmark::State& state) {
    HelpBench b;
    for (auto _ : state) {
        auto lines = help_layout(b.pages.back(), b.ctx, 0);
        benchmark::DoNotOptimize(lines.data());
    }
}

void BM_RefilterThousandServers(benchmark::State& state) {
    MenuState s;
    std::vector<zclient::ServerListEntry> list;
    for (int i = 0; i < 1000; ++i) {
        zclient::ServerListEntry e;
        e.address = "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250) + ":26000";
        e.name = "Server number " + std::to_string(i * 7919 % 1000);
        e.map = "e" + std::to_string(i % 4) + "m" + std::to_string(i % 8);
        e.answered = i % 10 != 0;
        e.ping = static_cast<uint32_t>(i * 37 % 300);
        e.players = static_cast<uint8_t>(i % 9);
        e.max_players = 8;
        list.push_back(std::move(e));
    }
    server_browser_take_results(s, 0, list, BrowserSearch::finished, {});
    s.server_browser.lists[0].filter.search = "server";
    zclient::FavouriteServers saved;
    for (int i = 0; i < 20; ++i) saved.favourites.push_back(list[static_cast<std::size_t>(i * 50)]);
    for (auto _ : state) {
        server_browser_refilter(s, saved);
        benchmark::DoNotOptimize(s.server_browser.lists[0].visible.data());
    }
}

BENCHMARK(BM_HelpDrawBigSection);
BENCHMARK(BM_HelpFirstFrameBigSection);
BENCHMARK(BM_HelpLayoutBigSection);
BENCHMARK(BM_RefilterThousandServers);

} // namespace
