/*
 * Draws a panel of sample crosshairs and hit markers, one row for each of three states, using the
 * HUD's own drawing code. The cvars are read again at each draw, so a changed setting shows at
 * once. Each sample is drawn in a small context of its own and then moved into the panel.
 */
#include "src/menu/menu_crosshair_preview.h"

#include "src/hud/crosshair.h"

#include "src/menu/menu_cvars.h"

#include "zcore/lang.h"
#include "zcore/mathlib.h"

#include <algorithm>
#include <string>
#include <utility>

namespace zorva::menu {

namespace {

void centred(zui::DrawContext& ctx, float cx, float y, std::string_view english, const zui::Rgba& c) {
    const std::string t = zcore::tr(english);
    zui::draw_text(ctx, cx - zui::draw_text_width(ctx.font.get(), ctx.scale, t, 8) / 2, y, t, 8, c);
}

// A cell of 64 x 60 units at the menu's scale, drawn on its own and moved into place.
template <class Draw> void cell(zui::DrawContext& ctx, float x, float y, Draw&& draw) {
    // The local context gets the scale and size but neither the font nor the origin of ctx. The
    // origin is therefore added in the move, and the sum is scaled: x 508 with origin 0 at scale 2
    // moves the commands by 1016.
    zui::DrawContext local;
    local.scale = ctx.scale;
    local.width = 64 * ctx.scale;
    local.height = 60 * ctx.scale;
    draw(local);
    zui::draw_commands_translate(local.commands, 0, (x + ctx.origin[0]) * ctx.scale,
                                 (y + ctx.origin[1]) * ctx.scale);
    for (auto& c : local.commands) ctx.commands.push_back(std::move(c));
}

} // namespace

uint32_t crosshair_preview_colour(const zcore::CvarRegistry& reg, uint32_t state) {
    std::string_view setting = "crosshair_color";
    // With its switch off, a state keeps the normal crosshair colour.
    if (state == 1 && cvar_on(reg, "crosshair_ontarget")) setting = "crosshair_targetcolor";
    if (state == 2 && cvar_on(reg, "crosshair_onkill")) setting = "crosshair_killcolor";
    const auto v = zcore::cvar_value(reg, setting);
    if (!v || !(*v >= 0)) return 0; // missing, negative or not a number
    // Values above 6 become 6, because the caller indexes the palette without a check.
    return static_cast<uint32_t>(std::min(zcore::float_to_int(*v), 6));
}

void crosshair_preview_draw(zui::DrawContext& ctx, const zcore::CvarRegistry& reg) {
    zui::draw_fill(ctx, 508, 72, 128, 266, zui::Rgba{0.035f, 0.04f, 0.045f, 0.95f});
    zui::draw_rect_outline(ctx, 508, 72, 128, 266, zui::Rgba{0.55f, 0.42f, 0.25f, 1.0f});
    const zui::Rgba accent{0.95f, 0.70f, 0.34f, 1.0f}, text{0.88f, 0.86f, 0.82f, 1.0f};
    centred(ctx, 540, 80, "Crosshair", accent);
    centred(ctx, 604, 80, "+ Marker", accent);
    constexpr std::string_view kStates[3] = {"Normal", "On target", "On kill"};
    for (uint32_t i = 0; i < 3; ++i) {
        // Rows are 76 apart: labels at 98, 174 and 250, each with its 60-unit cells 8 below. The
        // last cells end at 318, clear of the note at 326.
        const float y = 98 + 76 * static_cast<float>(i);
        centred(ctx, 572, y, kStates[i], text);
        const auto& p = hud::kCrosshairPalette[crosshair_preview_colour(reg, i)];
        const zui::Rgba colour{p[0], p[1], p[2], p[3]};
        cell(ctx, 508, y + 8,
             [&](zui::DrawContext& c) { hud::hud_draw_crosshair(c, 60, reg, false, false, colour); });
        cell(ctx, 572, y + 8, [&](zui::DrawContext& c) { hud::hud_draw_hitmarker(c, 60, reg, 1, colour); });
    }
    if (!cvar_on(reg, "hud_hitmarkers"))
        centred(ctx, 572, 326, "Hit markers off", zui::Rgba{0.62f, 0.59f, 0.54f, 1.0f});
}

} // namespace zorva::menu
