// The Graphics option page drawn with the 67-entry language drop-down open (target: at most 0.3 ms, with
// the no-font rule and with the packaged UI font), and a 600-character help sentence wrapped (target: at
// most 50 us).
#include "src/menu/menu_draw.h"
#include "src/menu/menu_items.h"
#include "src/menu/option_draw.h"

#include "tests/support/zui/font_fakes.h"

#include <benchmark/benchmark.h>

namespace {

// Page 3's rows, with the Gameplay page's language row's drop-down drawn over them (page 0 holds the
// language row; the list is the same wherever it opens).
void BM_OptionPageWithLanguageDropDown(benchmark::State& state) {
    zorva::menu::MenuState menu;
    menu.page = 0;
    menu.option_cursor = 0;
    menu.dropdown = {true, 0, 30, 25};
    zcore::CvarRegistry reg;
    zui::DrawContext ctx;
    ctx.width = 1920;
    ctx.height = 1080;
    if (state.range(0)) ctx.font = zsupport::atlas_with_builtin();
    double t = 0;
    for (auto _ : state) {
        ctx.commands.clear();
        menu.page = 3;
        zorva::menu::menu_draw(menu, ctx, {}, reg, t);
        menu.page = 0;
        zorva::menu::menu_draw_dropdown(menu, ctx, reg, zorva::menu::menu_page_items(0, false)[0]);
        t += 1.0 / 60;
        benchmark::DoNotOptimize(ctx.commands.data());
    }
}
BENCHMARK(BM_OptionPageWithLanguageDropDown)->Arg(0)->Arg(1);

void BM_HelpWrap600(benchmark::State& state) {
    std::string sentence;
    while (sentence.size() < 600) sentence += "Shades every anti-aliasing sample and needs more time ";
    sentence.resize(600);
    zui::DrawContext ctx;
    ctx.width = 1920;
    ctx.height = 1080;
    if (state.range(0)) ctx.font = zsupport::atlas_with_builtin();
    for (auto _ : state) benchmark::DoNotOptimize(zorva::menu::help_wrap_lines(sentence, ctx));
}
BENCHMARK(BM_HelpWrap600)->Arg(0)->Arg(1);

} // namespace
