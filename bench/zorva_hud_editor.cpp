// The HUD editor with a 64-element layout at 1280 x 720: one key (a value step of the selected element,
// stored into `hud_layout`) followed by one drawing of the panel; and one frame of an element drag (the
// snap against the 63 others, the offset, the store and the frame's drag placement).
#include "src/hud/editor.h"
#include "src/hud/place.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace zorva::hud;

struct Editor {
    zcore::CvarRegistry cvars;
    HudEditor ed;
    Editor() {
        for (const char* name : {"hud_layout", "hud_preset", "hud_preset_name"})
            zcore::cvar_register(cvars, name, "", 0);
        std::string text;
        for (int i = 0; i < 61; ++i)
            text += (i % 3 == 0 ? "fps@tr " : i % 3 == 1 ? "health@bl " : "clock@tc ");
        zcore::cvar_set(cvars, "hud_layout", text);
        ed.ui_scale = ed.hud_scale = 2;
        ed.ui_size = ed.hud_size = {640, 360};
        ed.panel_placed = true;
        ed.panel_pos = {392, 8};
        const HudLayout layout = hud_layout_parse(text);
        for (std::size_t i = 0; i < layout.size(); ++i)
            ed.rects.push_back(
                {static_cast<float>(i % 16) * 38, static_cast<float>(i / 16) * 30 + 40, 32, 12});
        hud_editor_select(ed, 5, layout);
    }
};

void BM_HudEditorInputAndDraw(benchmark::State& state) {
    Editor e;
    const HudLayout layout = hud_layout_parse(zcore::cvar_get(e.cvars, "hud_layout")->text);
    e.ed.cursor_row = static_cast<uint32_t>(layout.size() + 3 + 7); // health's X row
    zui::DrawContext ctx;
    ctx.width = 1280;
    ctx.height = 720;
    ctx.scale = 2;
    int32_t key = 131;
    for (auto _ : state) {
        hud_editor_input(e.ed, key, e.cvars);
        key = key == 131 ? 130 : 131; // right, then left: the layout stays bounded
        const HudLayout now = hud_layout_parse(zcore::cvar_get(e.cvars, "hud_layout")->text);
        const auto rows = hud_editor_rows_build(e.ed.selected, now);
        ctx.commands.clear();
        hud_editor_draw(e.ed, ctx, e.cvars, now, rows[e.ed.cursor_row], {});
        benchmark::DoNotOptimize(ctx.commands.data());
    }
}
BENCHMARK(BM_HudEditorInputAndDraw)->Unit(benchmark::kMicrosecond);

void BM_HudEditorDragFrame(benchmark::State& state) {
    Editor e;
    const HudLayout layout = hud_layout_parse(zcore::cvar_get(e.cvars, "hud_layout")->text);
    std::vector<HudSize> sizes;
    for (const HudRect& r : e.ed.rects) sizes.emplace_back(r.w, r.h);
    // Press on element 5, then move it back and forth.
    const HudRect r5 = e.ed.rects[5];
    hud_editor_pointer(e.ed, r5.x + 2, r5.y + 2, false, e.cvars); // UI and HUD units agree here
    hud_editor_input(e.ed, 200, e.cvars);
    if (!std::holds_alternative<op::ElementDrag>(e.ed.op))
        state.SkipWithError("the press missed the element");
    float dx = 0;
    for (auto _ : state) {
        dx = dx > 100 ? 0 : dx + 7;
        hud_editor_pointer(e.ed, r5.x + 2 + dx, r5.y + 2 + dx / 3, false, e.cvars);
        const HudLayout now = hud_layout_parse(zcore::cvar_get(e.cvars, "hud_layout")->text);
        auto placed = hud_layout_place_drag(now, sizes, 640, 360, 5, r5);
        benchmark::DoNotOptimize(placed.data());
    }
}
BENCHMARK(BM_HudEditorDragFrame)->Unit(benchmark::kMicrosecond);

// The editor's own share of a drag frame: snap, offset and store, without the HUD's placement.
void BM_HudEditorDragPointer(benchmark::State& state) {
    Editor e;
    const HudRect r5 = e.ed.rects[5];
    hud_editor_pointer(e.ed, r5.x + 2, r5.y + 2, false, e.cvars); // UI and HUD units agree here
    hud_editor_input(e.ed, 200, e.cvars);
    if (!std::holds_alternative<op::ElementDrag>(e.ed.op))
        state.SkipWithError("the press missed the element");
    float dx = 0;
    for (auto _ : state) {
        dx = dx > 100 ? 0 : dx + 7;
        hud_editor_pointer(e.ed, r5.x + 2 + dx, r5.y + 2 + dx / 3, false, e.cvars);
        benchmark::DoNotOptimize(e.ed.guides_x.data());
    }
}
BENCHMARK(BM_HudEditorDragPointer)->Unit(benchmark::kMicrosecond);

} // namespace
