// What is drawn over the view around the crosshair, all in whole screen pixels so that it stays sharp at
// every UI scale: the crosshair with its aim-assist brackets and label, the hit marker, the directional
// damage indicator and the bullet-time meter.
//
//   kCrosshairPalette, crosshair_colour_pick(cvars, expiry, kill, now, aiming)   the colour of this frame
//   hit_marker_fade(expiry, kill, now)        the marker's remaining life, 1 fresh to 0 gone
//   hud_draw_crosshair(ctx, view_h, cvars, locked, engaged, colour)
//   hud_draw_hitmarker(ctx, view_h, cvars, strength, colour)
//   hud_draw_damage(sides, ctx, view_h, enabled, intensity)   the four edge glows: top, right, bottom, left
//   BulletTimeMeter, hud_draw_bullet_time(meter, ctx, enabled)
#pragma once

#include "zcore/cvar.h"
#include "zui/draw2d.h"

#include <array>
#include <cstdint>

namespace zorva::hud {

extern const std::array<std::array<float, 4>, 7> kCrosshairPalette;
std::array<float, 4> crosshair_colour_pick(const zcore::CvarRegistry& cvars, double expiry, bool kill,
                                           double now, bool aiming);
// 0.35 s for a kill, else 0.22 s.
float hit_marker_fade(double expiry, bool kill, double now);

void hud_draw_crosshair(zui::DrawContext& ctx, float view_height, const zcore::CvarRegistry& cvars,
                        bool locked, bool engaged, const zui::Rgba& colour);
void hud_draw_hitmarker(zui::DrawContext& ctx, float view_height, const zcore::CvarRegistry& cvars,
                        float strength, const zui::Rgba& colour);
void hud_draw_damage(const std::array<float, 4>& sides, zui::DrawContext& ctx, float view_height,
                     bool enabled, float intensity);

struct BulletTimeMeter {
    float fraction = 0;
    bool running = false;
    bool shown = false;
};
void hud_draw_bullet_time(const BulletTimeMeter& meter, zui::DrawContext& ctx, bool enabled);

} // namespace zorva::hud
