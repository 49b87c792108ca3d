// The save and demos pages: one frame of the Load Game page with ten cards and of the demos page with a
// long list (target: each at most 0.2 ms), and one filter keystroke over 5000 demos (at most 2 ms).
#include "src/menu/menu_demos.h"
#include "src/menu/menu_draw.h"

#include "tests/support/zui/font_fakes.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

namespace {

using namespace zorva;

zui::DrawContext frame_context() {
    zui::DrawContext ctx;
    ctx.width = 1920;
    ctx.height = 1080;
    ctx.font = zsupport::atlas_with_builtin();
    return ctx;
}

std::vector<menu::DemoListEntry> demos(std::size_t n) {
    std::vector<menu::DemoListEntry> out;
    for (std::size_t i = 0; i < n; ++i) {
        menu::DemoListEntry e;
        e.stem = fmt::format("2024{:04}-{:06}_e{}m{}", i % 1231, i, i % 4 + 1, i % 8 + 1);
        e.path = "/u/kx1/autodemos/" + e.stem + ".dem";
        e.map = fmt::format("e{}m{}", i % 4 + 1, i % 8 + 1);
        e.length = static_cast<double>(i % 700);
        e.size = 1000 * i;
        e.automatic = true;
        out.push_back(std::move(e));
    }
    return out;
}

void BM_LoadPageDraw(benchmark::State& state) {
    host::SaveListState lists;
    menu::MenuState menu;
    menu::menu_set_page(menu, menu::kPageLoad);
    for (int i = 0; i < 10; ++i) {
        host::SaveListEntry e;
        e.name = fmt::format("s{}", i);
        e.summary.title = "The Slipgate Complex";
        e.summary.map = "e1m1";
        e.summary.player_fields = {{"items", "4223"}};
        lists.entries.push_back(e);
        menu.saves.push_back({e.name, e.summary.title, true});
    }
    lists.latest = lists.entries.front();
    menu.newest_autosave = menu.saves.front();
    menu.save_lists = &lists;
    menu.save_cursor = 3;
    zcore::CvarRegistry reg;
    auto ctx = frame_context();
    for (auto _ : state) {
        ctx.commands.clear();
        menu::menu_draw(menu, ctx, {}, reg, 0);
        benchmark::DoNotOptimize(ctx.commands.data());
    }
}
BENCHMARK(BM_LoadPageDraw);

void BM_DemosPageDraw(benchmark::State& state) {
    menu::MenuState menu;
    menu.page = menu::kPageDemos;
    menu::demos_lists_replace(menu.demos, {}, demos(300), true);
    menu.demos.tab = 1;
    zcore::CvarRegistry reg;
    auto ctx = frame_context();
    for (auto _ : state) {
        ctx.commands.clear();
        menu::menu_draw(menu, ctx, {}, reg, 0);
        benchmark::DoNotOptimize(ctx.commands.data());
    }
}
BENCHMARK(BM_DemosPageDraw);

void BM_DemosFilterKeystroke(benchmark::State& state) {
    menu::DemosPage page;
    menu::demos_lists_replace(page, {}, demos(5000), true);
    page.tab = 1;
    for (auto _ : state) {
        page.filter = "e2";
        benchmark::DoNotOptimize(menu::edit_push_char(page, U'm'));
    }
}
BENCHMARK(BM_DemosFilterKeystroke)->Unit(benchmark::kMillisecond);

} // namespace
