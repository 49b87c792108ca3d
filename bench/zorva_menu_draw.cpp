// One frame of the main menu page drawn into a draw list, pictures cached (target: at most 0.1 ms).
#include "src/menu/menu_draw.h"

#include "tests/support/zui/font_fakes.h"

#include <benchmark/benchmark.h>

namespace {

void BM_MainMenuDraw(benchmark::State& state) {
    zorva::menu::MenuState menu;
    menu.page = zorva::menu::kPageMain;
    menu.main_cursor = 3;
    zcore::CvarRegistry reg;
    auto font = zsupport::atlas_with_builtin();
    zui::DrawContext ctx;
    ctx.width = 1920;
    ctx.height = 1080;
    ctx.font = font;
    double t = 0;
    for (auto _ : state) {
        ctx.commands.clear();
        zorva::menu::menu_draw(menu, ctx, {}, reg, t);
        t += 1.0 / 60;
        benchmark::DoNotOptimize(ctx.commands.data());
    }
}
BENCHMARK(BM_MainMenuDraw);

} // namespace
