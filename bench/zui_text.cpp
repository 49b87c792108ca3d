// The UI text hot paths over the program's own fonts: a warm page of glyphs, a shaped Arabic line from
// the layout cache and without it, cold glyphs and a large atlas shape, and the modern console at 1080p.
#include "alloc_counter.h"
#include "tests/support/zui/font_fakes.h"
#include "zcore/lang.h"
#include "zui/console_draw.h"
#include "zui/draw2d.h"
#include "zui/text_layout.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const char* kArabic60 = "مرحبا بكم في اللعبة الجديدة، استعدوا للمعركة القادمة الآن يا";

// The atlas is taken by value: callers pass their own shared pointer and go on using it after the
// move. The scale is updated last, once the font and the size are in place.
zui::DrawContext context(std::shared_ptr<zui::FontAtlas> atlas, float w, float h) {
    zui::DrawContext ctx;
    ctx.font = std::move(atlas);
    ctx.width = w;
    ctx.height = h;
    zui::draw_update_scale(ctx);
    return ctx;
}

// 60 lines of 50 characters drawn every frame, all of them in the atlas already.
void BM_draw_text_warm_page_3000_glyphs(benchmark::State& state) {
    auto atlas = zsupport::atlas_with_builtin();
    std::vector<std::string> lines;
    for (int i = 0; i < 60; ++i) {
        std::string l;
        // Yields the characters '!' to '~' (33 + 0..93) and no spaces, so all 3000 positions need
        // a visible glyph. The step of 7 makes each line start at a different character.
        for (int c = 0; c < 50; ++c) l.push_back(static_cast<char>('!' + (i * 7 + c) % 94));
        lines.push_back(l);
    }
    auto ctx = context(atlas, 1920, 1080);
    ctx.commands.reserve(4096);
    // This untimed pass puts the glyphs into the atlas, so the loop below finds them there.
    for (const auto& l : lines) zui::draw_text(ctx, 0, 0, l, 9, {1, 1, 1, 1});
    uint64_t allocs = 0;
    for (auto _ : state) {
        // clear() keeps the capacity, so refilling the list does not allocate again.
        ctx.commands.clear();
        // The counter is read right around the draw calls, which keeps allocations made elsewhere
        // in the loop out of the figure.
        const uint64_t before = bench_allocations();
        float y = 0;
        for (const auto& l : lines) zui::draw_text(ctx, 4, y += 9, l, 9, {1, 1, 1, 1});
        allocs += bench_allocations() - before;
        benchmark::DoNotOptimize(ctx.commands.data());
    }
    // 60 lines of 50 characters make the 3000 glyphs of one round.
    state.counters["allocs_per_glyph"] =
        benchmark::Counter(static_cast<double>(allocs) / (3000.0 * static_cast<double>(state.iterations())));
}
BENCHMARK(BM_draw_text_warm_page_3000_glyphs)->Unit(benchmark::kMicrosecond);

void BM_text_layout_arabic_line_hit(benchmark::State& state) {
    auto atlas = zsupport::atlas_with_builtin();
    // Puts the layout into the cache under the same text and size as the timed calls, so that
    // those are hits.
    zui::text_layout(*atlas, kArabic60, 18);
    for (auto _ : state) benchmark::DoNotOptimize(zui::text_layout(*atlas, kArabic60, 18));
}
BENCHMARK(BM_text_layout_arabic_line_hit)->Unit(benchmark::kMicrosecond);

void BM_text_layout_arabic_line_miss(benchmark::State& state) {
    auto atlas = zsupport::atlas_with_builtin();
    for (auto _ : state) {
        // Only the cached layouts are dropped. The atlas is not reset, so the time is that of
        // shaping the line again.
        atlas->layouts.clear();
        benchmark::DoNotOptimize(zui::text_layout(*atlas, kArabic60, 18));
    }
}
BENCHMARK(BM_text_layout_arabic_line_miss)->Unit(benchmark::kMicrosecond);

// The 95 printable ASCII glyphs rasterised into an empty atlas.
void BM_font_char_glyph_cold_ascii(benchmark::State& state) {
    auto atlas = zsupport::atlas_with_builtin();
    const auto size = static_cast<uint16_t>(state.range(0));
    for (auto _ : state) {
        // The reset is timed too. Without it, later rounds would find the glyphs already in the
        // atlas.
        zui::font_atlas_reset(*atlas);
        for (char32_t c = 32; c < 127; ++c)
            benchmark::DoNotOptimize(zui::font_char_glyph(*atlas, c, size, false));
    }
}
BENCHMARK(BM_font_char_glyph_cold_ascii)->Arg(18)->Arg(36)->Unit(benchmark::kMillisecond);

void BM_font_shape_glyph_rounded_rect_256(benchmark::State& state) {
    auto atlas = zsupport::atlas_with_builtin();
    for (auto _ : state) {
        // Empties the atlas so that the 256 x 256 shape is made anew in each round.
        zui::font_atlas_reset(*atlas);
        benchmark::DoNotOptimize(zui::font_shape_glyph(*atlas, {zui::Shape::rounded_fill, 40, 0}, 256, 256));
    }
}
BENCHMARK(BM_font_shape_glyph_rounded_rect_256)->Unit(benchmark::kMillisecond);

class NullSink final : public zui::TextSink {
public:
    void write(std::string_view) override {}
};

// A full-screen modern console at 1920 x 1080 over 4096 coloured lines.
void BM_console_draw_modern_1080p_4096_lines(benchmark::State& state) {
    auto atlas = zsupport::atlas_with_builtin();
    NullSink sink;
    zui::Console con;
    con.error_sink = &sink;
    // The colour codes cycle through 31 to 37 and each line also has a bold word, so the style
    // changes several times within a line.
    for (int i = 0; i < 4096; ++i)
        zui::console_print(
            con, "\x1b[3" + std::to_string(1 + i % 7) + "mline " + std::to_string(i) +
                     "\x1b[0m with some plain text after the colour and \x1b[1mbold\x1b[0m words\n");
    // The open state is set by hand, since no frame update runs here to slide the console down.
    con.view.slide = 1;
    con.forced = true;
    auto ctx = context(atlas, 1920, 1080);
    // Draws once untimed, so that glyph rasterising stays out of the loop.
    zui::console_draw(con, ctx, std::nullopt, false, false);
    for (auto _ : state) {
        ctx.commands.clear();
        zui::console_draw(con, ctx, std::nullopt, false, false);
        benchmark::DoNotOptimize(ctx.commands.data());
    }
    // The list is cleared at the start of each round, so this is the count of one frame and not a
    // sum.
    state.counters["commands"] = static_cast<double>(ctx.commands.size());
}
BENCHMARK(BM_console_draw_modern_1080p_4096_lines)->Unit(benchmark::kMicrosecond);

} // namespace
