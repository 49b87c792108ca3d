/*
 * Works out the figures of a running video export and draws them as a panel with a Cancel button.
 * export_screen_draw gets done, total and fraction from export_figures and has the line functions
 * turn them into text; no figures means the preparing state. Layout is in virtual units, the
 * drawable's size divided by a whole scale, and the pointer must come in the same units. Nothing
 * is kept between calls, so each draw depends on its input alone.
 */
#include "src/program/export_screen.h"

#include "zcore/lang.h"
#include "zui/wrap.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace zorva::program {

namespace {

constexpr zui::Rgba kAccent{0.95f, 0.7f, 0.34f, 1}, kBorder{0.55f, 0.42f, 0.25f, 1};
constexpr zui::Rgba kDim{0.62f, 0.59f, 0.54f, 1}, kText{0.88f, 0.86f, 0.82f, 1};

// The width is measured with the same font, scale and size as the drawing uses, or the right edge
// would not line up.
void text_right(zui::DrawContext& ctx, float right, float y, std::string_view text, float size,
                const zui::Rgba& c) {
    zui::draw_text(ctx, right - zui::draw_text_width(ctx.font.get(), ctx.scale, text, size), y, text, size,
                   c);
}

void text_centred(zui::DrawContext& ctx, float screen_width, float y, std::string_view text, float size,
                  const zui::Rgba& c) {
    const float w = zui::draw_text_width(ctx.font.get(), ctx.scale, text, size);
    // Rounded down to a whole virtual unit.
    zui::draw_text(ctx, std::floor((screen_width - w) / 2), y, text, size, c);
}

} // namespace

std::string export_time_text(double seconds) {
    // This form of the test turns NaN into 0 as well as negative values.
    if (!(seconds > 0)) seconds = 0;
    // The upper limit keeps huge or infinite values within what uint64_t can hold; converting a
    // larger double would be undefined.
    const auto s = static_cast<uint64_t>(std::min(seconds, 1e15));
    // Fractions are cut, not rounded: 3599.9 gives "59:59", and 3725 gives "1:02:05".
    if (s < 3600) return fmt::format("{}:{:02}", s / 60, s % 60);
    return fmt::format("{}:{:02}:{:02}", s / 3600, (s / 60) % 60, s % 60);
}

// Gives none until recording has begun and an end is known, either the export's own or the demo's
// length.
std::optional<ExportFigures> export_figures(const ExportProgressInput& in) {
    if (!in.recording) return std::nullopt;
    const std::optional<double> end = in.end ? in.end : in.demo_length;
    if (!end) return std::nullopt;
    ExportFigures f;
    const double range = *end - in.start;
    f.total = std::max(range, 0.0);
    // Held between 0 and the range, so a position slightly before the start does not give a
    // negative time.
    f.done = range > 0 ? std::min(std::max(in.position - in.start, 0.0), range) : 0;
    // An empty range counts as complete, which also avoids dividing by zero.
    f.fraction = f.total > 0 ? f.done / f.total : 1;
    // Assumes the rest goes at the average speed so far: 20 seconds spent at a fraction of 0.25
    // leave 20 * 0.75 / 0.25 = 60. Up to 2 percent no guess is made, as it would jump about and at
    // 0 would divide by zero.
    if (f.fraction > 0.02) f.time_left = in.elapsed * (1 - f.fraction) / f.fraction;
    return f;
}

std::string export_progress_line(const ExportFigures& f) {
    // Rounded down, so 99.9 percent shows as 99 and 100 appears only when the range is done.
    const double pct = std::floor(std::clamp(f.fraction, 0.0, 1.0) * 100);
    return fmt::format("{} / {}   {}%", export_time_text(f.done), export_time_text(f.total),
                       static_cast<int>(pct));
}

std::optional<std::string> export_time_left_line(const ExportFigures& f) {
    if (!f.time_left) return std::nullopt;
    return zcore::tr("About {} left", {export_time_text(*f.time_left)});
}

namespace {

// The panel's and the Cancel button's top-left corners, in the screen's virtual units.
struct ScreenPlaces {
    float k, vw, vh, x, y, bx, by;
};
// For 1280 x 720, k is 3 and the virtual size about 426.7 x 240, which puts the panel at 63, 74
// and the button at 173, 144. export_screen_draw works out the same places itself, so a change of
// layout has to be made in both.
ScreenPlaces screen_places(uint32_t width, uint32_t height) {
    ScreenPlaces p{};
    p.k = static_cast<float>(std::clamp<uint32_t>(height / 240, 1, 8));
    p.vw = static_cast<float>(width) / p.k;
    p.vh = static_cast<float>(height) / p.k;
    p.x = std::floor((p.vw - 300) / 2);
    p.y = std::floor((p.vh - 92) / 2);
    p.bx = p.x + 110;
    p.by = p.y + 70;
    return p;
}

} // namespace

bool export_screen_cancel_hit(uint32_t width, uint32_t height, float px, float py) {
    const ScreenPlaces p = screen_places(width, height);
    // The right and bottom edges do not belong to the button, which is 80 x 15 units.
    return px >= p.bx && px < p.bx + 80 && py >= p.by && py < p.by + 15;
}

void export_screen_draw(zui::DrawContext& ctx, uint32_t width, uint32_t height, const ExportProgressInput& in,
                        const std::optional<std::pair<float, float>>& pointer) {
    // Its own scale over the whole drawable, not the menus' centred frame.
    const float k = static_cast<float>(std::clamp<uint32_t>(height / 240, 1, 8));
    ctx.width = static_cast<float>(width);
    ctx.height = static_cast<float>(height);
    ctx.scale = k;
    ctx.origin = {0, 0};
    const float vw = ctx.width / k, vh = ctx.height / k;
    if (in.recording && in.preview)
        zui::draw_push(
            ctx, zframe::DrawPicture{0, 0, ctx.width, ctx.height, *in.preview, 0, 0, 1, 1, {1, 1, 1, 1}});
    else
        zui::draw_fill(ctx, 0, 0, vw, vh, {0, 0, 0, 1});
    // Drawn over the preview to dim it, so that the panel stands out.
    zui::draw_fill(ctx, 0, 0, vw, vh, {0, 0, 0, 0.45f});
    const float x = std::floor((vw - 300) / 2), y = std::floor((vh - 92) / 2);
    zui::draw_panel(ctx, x, y, 300, 92, 4, {0, 0, 0, 0.85f}, kBorder);
    text_centred(ctx, vw, y + 6, zcore::tr("Exporting video", {}), 11, kAccent);
    zui::draw_fill(ctx, x + 14, y + 38, 272, 6, {1, 1, 1, 0.18f});
    if (auto f = export_figures(in)) {
        std::string name = in.output_path;
        // Shows the file name without its folders; both kinds of slash count as separators.
        if (auto slash = name.find_last_of("/\\"); slash != std::string::npos) name = name.substr(slash + 1);
        float line_y = y + 22;
        for (const auto& line : zui::text_wrap_lines(name, 52)) {
            text_centred(ctx, vw, line_y, line, 9, kDim);
            line_y += 9;
        }
        // The full bar is 272 units wide, so a fraction of 0.5 fills 136.
        zui::draw_fill(ctx, x + 14, y + 38, 272 * static_cast<float>(std::clamp(f->fraction, 0.0, 1.0)), 6,
                       {0.85f, 0.65f, 0.3f, 0.95f});
        zui::draw_text(ctx, x + 14, y + 48, export_progress_line(*f), 8, kText);
        if (auto left = export_time_left_line(*f)) text_right(ctx, x + 286, y + 48, *left, 8, kText);
        text_right(ctx, x + 292, y + 81, in.encoder ? *in.encoder : std::string("PNG"), 7, kDim);
    } else {
        text_centred(ctx, vw, y + 22, zcore::tr("Preparing...", {}), 9, kDim);
    }
    const float bx = x + 110, by = y + 70;
    // The same test that export_cancel_clicked uses, so the button lights up exactly where a click
    // would cancel.
    const bool inside = pointer && export_screen_cancel_hit(width, height, pointer->first, pointer->second);
    zui::draw_panel(ctx, bx, by, 80, 15, 3,
                    inside ? zui::Rgba{0.6f, 0.38f, 0.12f, 0.45f} : zui::Rgba{1, 1, 1, 0.1f}, kBorder);
    constexpr int32_t kPadA = 217; // the gamepad's A button, which cancels as Enter does
    zui::draw_button(in.pad_glyphs.value_or(zui::GlyphFamily{}), ctx, zui::Rect{bx, by, 80, 15},
                     in.pad_glyphs.has_value(), kPadA, zcore::tr("Cancel", {}), 9, kAccent);
}

} // namespace zorva::program
