/*
 * Draws the crosshair with its auto-aim signs, the hit marker, the damage flashes at the screen
 * edges and the bullet-time meter. Settings are read from the console variables at each call, and
 * no state is kept between calls. The crosshair and the hit marker work in whole pixels: they
 * multiply by the context's scale themselves and hold a PixelScope while they fill. The damage
 * flash and the meter divide the context's size by the scale and draw in scaled units. Colours for
 * the crosshair and the marker come in as arguments; crosshair_colour_pick chooses one from the
 * palette.
 */
#include "src/hud/crosshair.h"

#include "zcore/lang.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace zorva::hud {

namespace {

// The fallback stands in only for a variable without a value; a NaN passes through, and callers
// deal with it.
float cvar_or(const zcore::CvarRegistry& cvars, std::string_view name, float fallback) {
    auto v = zcore::cvar_value(cvars, name);
    return v ? *v : fallback;
}

// A setting that is not a number reads as its default, before any clamping.
float setting(const zcore::CvarRegistry& cvars, std::string_view name, float fallback) {
    const float v = cvar_or(cvars, name, fallback);
    return std::isnan(v) ? fallback : v;
}

// A whole-number setting: truncated, with not-a-number and the far ends reading as `fallback`.
int32_t whole_setting(const zcore::CvarRegistry& cvars, std::string_view name, int32_t fallback) {
    const float v = cvar_or(cvars, name, static_cast<float>(fallback));
    // The limit keeps the cast below inside the range of int32_t, outside which it would be
    // undefined. Truncation turns 2.9 into 2.
    if (!std::isfinite(v) || std::fabs(v) > 1e6f) return fallback;
    return static_cast<int32_t>(v);
}

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
float nearest(float v) {
    return std::round(v);
}

// The context's scale set to 1 for a stretch of pixel drawing, put back when the stretch ends.
class PixelScope {
public:
    // The old scale is saved in the initialiser list, before the body overwrites it.
    explicit PixelScope(zui::DrawContext& ctx) : ctx_(ctx), scale_(ctx.scale) { ctx.scale = 1; }
    ~PixelScope() { ctx_.scale = scale_; }
    PixelScope(const PixelScope&) = delete;
    PixelScope& operator=(const PixelScope&) = delete;
    float scale() const { return scale_; }

private:
    zui::DrawContext& ctx_;
    float scale_;
};

struct Rect {
    float x, y, w, h;
};

// A pixel-exact thick line between two pixel points, as fills.
void thick_line(zui::DrawContext& ctx, float x0, float y0, float x1, float y1, float m, const zui::Rgba& c) {
    const float half = std::floor(m / 2);
    // Straight lines need one fill, and a single point becomes an m by m square here. Taking this
    // case first also keeps the slope's divisor below from being zero.
    if (y0 == y1) {
        // With m = 3, a line from x 10 to 14 starts at 9 and is 7 wide, so the thickness extends
        // past both ends.
        zui::draw_fill(ctx, std::min(x0, x1) - half, y0 - half, std::fabs(x1 - x0) + m, m, c);
        return;
    }
    if (x0 == x1) {
        const float lo = std::min(y0, y1), hi = std::max(y0, y1);
        zui::draw_fill(ctx, x0 - half, lo - half, m, hi - lo + m, c);
        return;
    }
    const bool first_low = y0 < y1;
    const float ylo = first_low ? y0 : y1, yhi = first_low ? y1 : y0;
    const float xlo = first_low ? x0 : x1, xhi = first_low ? x1 : x0;
    const float slope = (xhi - xlo) / (yhi - ylo);
    // Rows run from the brush's top at the low end to its bottom at the high end: y 0 to 4 with m
    // = 3 covers rows -1 to 5.
    const auto first = static_cast<int64_t>(std::trunc(ylo - half));
    const auto end = static_cast<int64_t>(std::trunc(yhi - half + m));
    for (int64_t row = first; row < end; ++row) {
        const auto r = static_cast<float>(row);
        // These are the first and last brush centres that touch row r, held to the line's ends.
        // For (0,0) to (4,4) with m = 3, row 2 is touched by centres 1 to 3, so the fill starts at
        // x 0 and is 5 wide. One fill per row keeps a translucent colour from blending twice
        // within the line.
        const float ya = std::clamp(r - m + half + 1, ylo, yhi), yb = std::clamp(r + half, ylo, yhi);
        const float xa = nearest((ya - ylo) * slope + xlo), xb = nearest((yb - ylo) * slope + xlo);
        zui::draw_fill(ctx, std::min(xa, xb) - half, r, std::fabs(xb - xa) + m, 1, c);
    }
}

struct Segment {
    float x0, y0, x1, y1;
};

// Segments are offsets from the centre before the marker's size is applied. A larger `t` moves
// them outwards.
std::vector<Segment> marker_segments(int32_t shape, float t) {
    switch (shape) {
    case 2: {
        // A diamond whose corners lie t + 2 from the centre.
        const float r = t + 2;
        return {{-r, 0, 0, -r}, {-r, 0, 0, r}, {r, 0, 0, -r}, {r, 0, 0, r}};
    }
    case 3: {
        std::vector<Segment> out;
        // Two dashes on each diagonal, from t to t + 2 and from t + 4 to t + 6.
        for (auto [sx, sy] : {std::pair{-1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}}) {
            out.push_back({sx * t, sy * t, sx * (t + 2), sy * (t + 2)});
            out.push_back({sx * (t + 4), sy * (t + 4), sx * (t + 6), sy * (t + 6)});
        }
        return out;
    }
    case 4:
        // Two chevrons below the centre, one 3 units under the other, with their points downwards.
        return {{-3, t, 0, t + 2}, {3, t, 0, t + 2}, {-3, t + 3, 0, t + 5}, {3, t + 3, 0, t + 5}};
    case 5:
        // A square with open corners: at t = 6 each side lies 6 from the centre and runs from -4
        // to 4.
        return {{2 - t, -t, t - 2, -t}, {-t, 2 - t, -t, t - 2}, {2 - t, t, t - 2, t}, {t, 2 - t, t, t - 2}};
    default: {
        // 1 the short X; every other number the long one.
        const float w = shape == 1 ? t - 4 : t - 3.5f;
        const float e = shape == 1 ? w + 2.5f : w + 3;
        return {{-w, -w, -e, -e}, {-w, w, -e, e}, {w, -w, e, -e}, {w, w, e, e}};
    }
    }
}

} // namespace

// crosshair_colour_pick limits its index to 6, the last row here, so a change in the number of
// rows must change that limit too.
const std::array<std::array<float, 4>, 7> kCrosshairPalette{{{1, 1, 1, 1},
                                                             {1, 0.85f, 0.1f, 1},
                                                             {0.2f, 1, 0.3f, 1},
                                                             {0.2f, 0.9f, 1, 1},
                                                             {1, 0.3f, 0.9f, 1},
                                                             {1, 0, 0, 1},
                                                             {0.65f, 0.65f, 0.65f, 1}}};

// Falls in a straight line from 1 to 0 at `expiry`, over 0.35 for a kill and 0.22 for a hit. A hit
// with 0.11 left gives 0.5.
float hit_marker_fade(double expiry, bool kill, double now) {
    double d = kill ? 0.35 : 0.22;
    return static_cast<float>(std::clamp((expiry - now) / d, 0.0, 1.0));
}

std::array<float, 4> crosshair_colour_pick(const zcore::CvarRegistry& cvars, double expiry, bool kill,
                                           double now, bool aiming) {
    float fade = hit_marker_fade(expiry, kill, now);
    std::string_view var = "crosshair_color";
    // A kill still fading outranks aiming at a target, and each needs its own switch to be on;
    // otherwise the plain colour holds.
    if (kill && fade > 0 && cvar_or(cvars, "crosshair_onkill", 0) != 0)
        var = "crosshair_killcolor";
    else if (aiming && cvar_or(cvars, "crosshair_ontarget", 0) != 0)
        var = "crosshair_targetcolor";
    float v = cvar_or(cvars, var, 0);
    // NaN and negative values must go before the cast to an unsigned index. Then 2.9 picks row 2,
    // and anything above 6 picks row 6.
    if (std::isnan(v) || v < 0) v = 0;
    auto index = static_cast<std::size_t>(std::min(v, 6.0f));
    return kCrosshairPalette[index];
}

void hud_draw_crosshair(zui::DrawContext& ctx, float view_height, const zcore::CvarRegistry& cvars,
                        bool locked, bool engaged, const zui::Rgba& colour) {
    const float s = ctx.scale;
    const float z = std::clamp(setting(cvars, "crosshair_size", 1), 0.5f, 4.0f);
    const float cx = std::floor(ctx.width / 2);
    // `view_height` is in scaled units and becomes pixels here, while the context's height is in
    // pixels already.
    const float cy =
        std::isfinite(view_height) ? std::floor(view_height * s / 2) : std::floor(ctx.height / 2);
    // The minimums keep the parts visible at small scales. At size 1 and scale 2 the arm `a` is 7,
    // the thickness `t` 1, the gap `g` 3, the dot 2 and the box 4.
    const float a = std::max(nearest(3.5f * z * s), 2.0f);
    const float t = std::max(nearest(0.5f * z * s), 1.0f);
    const float h = std::floor(t / 2);
    const float g = std::max(t + 1, nearest(0.45f * a));
    const float dot = std::max(t + 1, nearest(z * s));
    const float d = std::floor(dot / 2);
    const float box = std::max(nearest(0.6f * a), t + 2);
    const float o = std::max(nearest(0.5f * s), 1.0f);
    {
        PixelScope pixels(ctx);
        if (setting(cvars, "crosshair", 0) != 0) {
            const int32_t shape = whole_setting(cvars, "crosshair_shape", 0);
            // The right and lower arms start `t` further out to clear the centre line's own
            // thickness. With the numbers above, left covers cx - 7 to cx - 3 and right cx + 4 to
            // cx + 8.
            const Rect left{cx - a, cy - h, a - g, t}, right{cx + g + t, cy - h, a - g, t},
                down{cx - h, cy + g + t, t, a - g}, up{cx - h, cy - a, t, a - g},
                centre{cx - d, cy - d, dot, dot};
            std::vector<Rect> rects;
            switch (shape) {
            case 1:
                rects = {left, right, down, up};
                break;
            case 2:
                rects = {centre};
                break;
            case 3:
                rects = {left, right, down, up, centre};
                break;
            case 4:
                rects = {left, right, down, centre};
                break;
            case 5:
                // The upright sides start below the top bar and stop at the bottom one, so no
                // corner is filled twice with a translucent colour.
                rects = {{cx - box, cy - box, 2 * box + t, t},
                         {cx - box, cy + box, 2 * box + t, t},
                         {cx - box, cy - box + t, t, 2 * box - t},
                         {cx + box, cy - box + t, t, 2 * box - t}};
                break;
            default:
                rects = {{cx - a, cy - h, 2 * a + t, t}, {cx - h, cy - a, t, 2 * a + t}};
                break;
            }
            // The outlines are drawn before any coloured bar, so one bar's outline cannot cover
            // its neighbour.
            if (setting(cvars, "crosshair_outline", 1) != 0)
                for (const Rect& r : rects)
                    zui::draw_fill(ctx, r.x - o, r.y - o, r.w + 2 * o, r.h + 2 * o, {0, 0, 0, 0.85f});
            for (const Rect& r : rects) zui::draw_fill(ctx, r.x, r.y, r.w, r.h, colour);
        }
        // The lock brackets do not depend on the crosshair being shown: eight bars form four
        // corners around it.
        if (locked && setting(cvars, "assist_autoaim_indicator", 0) != 0) {
            const float r = a + 3 * s, l = std::max(nearest(2 * s), 2.0f);
            const Rect bars[] = {{cx - r, cy - r, l + t, t},     {cx - r, cy - r, t, l + t},
                                 {cx - r, cy + r, l + t, t},     {cx - r, cy + r - l, t, l + t},
                                 {cx + r - l, cy - r, l + t, t}, {cx + r, cy - r, t, l + t},
                                 {cx + r - l, cy + r, l + t, t}, {cx + r, cy + r - l, t, l + t}};
            for (const Rect& b : bars) zui::draw_fill(ctx, b.x, b.y, b.w, b.h, colour);
        }
    }
    if (engaged && setting(cvars, "assist_autoaim", 0) != 0 &&
        setting(cvars, "assist_autoaim_mode", 0) == 1) {
        const std::string label = zcore::lang_translate(zcore::lang_current(), "AUTO AIM");
        const float w = zui::draw_text_width(ctx.font.get(), ctx.scale, label, 6);
        // The PixelScope has ended, so the pixel positions are divided by the scale for the text,
        // which sits 8 units below the arm's end.
        const float x = cx / s - w / 2, y = (cy + a) / s + 8;
        zui::draw_text(ctx, x + 0.5f, y + 0.5f, label, 6, {0, 0, 0, 0.9f});
        zui::draw_text(ctx, x, y, label, 6, {1.0f, 0.85f, 0.1f, 1.0f});
    }
}

void hud_draw_hitmarker(zui::DrawContext& ctx, float view_height, const zcore::CvarRegistry& cvars,
                        float strength, const zui::Rgba& colour) {
    // The negated comparison turns away zero and negative strengths.
    if (!std::isfinite(strength) || !(strength > 0)) return;
    const float s = ctx.scale;
    const float p = std::clamp(setting(cvars, "hitmarker_size", 1), 0.5f, 4.0f) * s;
    if (!std::isfinite(p) || !std::isfinite(view_height)) return;
    const float cx = std::floor(ctx.width / 2), cy = std::floor(view_height * s / 2);
    const float b = std::min(strength, 1.0f);
    // The marker spreads as it fades: t goes from 6 at full strength towards 8.
    const float t = 6 + 2 * (1 - b);
    const std::vector<Segment> segments = marker_segments(whole_setting(cvars, "hitmarker_shape", 1), t);
    // Opacity stays full until the strength falls below a third; at 0.2 it is 0.6. It replaces the
    // alpha of `colour`.
    const float a = std::min(3 * b, 1.0f);
    const float core = std::max(nearest(0.65f * p), 1.0f);
    const float outline = 2 * std::max(nearest(0.5f * s), 1.0f) + core;
    zui::Rgba lit = colour;
    lit[3] = a;
    PixelScope pixels(ctx);
    // The dark pass covers the whole marker first, so the lit lines stay on top where segments
    // meet.
    for (const auto& [m, c] : {std::pair{outline, zui::Rgba{0, 0, 0, 0.85f * a}}, std::pair{core, lit}})
        for (const Segment& sg : segments)
            thick_line(ctx, nearest(sg.x0 * p + cx), nearest(sg.y0 * p + cy), nearest(sg.x1 * p + cx),
                       nearest(sg.y1 * p + cy), m, c);
}

void hud_draw_damage(const std::array<float, 4>& sides, zui::DrawContext& ctx, float view_height,
                     bool enabled, float intensity) {
    if (!enabled) return;
    // Not a number reads as the full flash, the setting's default.
    const float d = std::isnan(intensity) ? 1.0f : std::clamp(intensity, 0.0f, 1.0f);
    // The lower bound keeps a zero scale from causing a division by zero.
    const float s = std::max(ctx.scale, 1e-6f);
    const float w = ctx.width / s, h = view_height;
    // The flash reaches 12 percent of the shorter side inwards, in 24 strips: a view 200 high
    // gives a depth of 24 and strips 1 thick.
    const float e = 0.12f * (std::isnan(h) ? w : std::min(h, w));
    const float g = e / 24;
    for (std::size_t side = 0; side < 4; ++side) {
        const float v = sides[side];
        for (int i = 0; i < 24; ++i) {
            const float f = static_cast<float>(i) / 24;
            // The square makes the flash fade quickly inwards: halfway in, a quarter of the edge's
            // strength is left.
            const float alpha = (1 - f) * (1 - f) * v * d;
            // Written as a negation so that a NaN in `sides` is skipped as well.
            if (!(alpha > 0.001f)) continue;
            const zui::Rgba c{0.9f, 0, 0, std::min(alpha, 1.0f)};
            // The sides run clockwise from the top: 0 top, 1 right, 2 bottom, 3 left.
            switch (side) {
            case 0:
                zui::draw_fill(ctx, 0, f * e, w, g, c);
                break;
            case 1:
                zui::draw_fill(ctx, w - f * e - g, 0, g, h, c);
                break;
            case 2:
                zui::draw_fill(ctx, 0, h - f * e - g, w, g, c);
                break;
            default:
                zui::draw_fill(ctx, f * e, 0, g, h, c);
                break;
            }
        }
    }
}

void hud_draw_bullet_time(const BulletTimeMeter& meter, zui::DrawContext& ctx, bool enabled) {
    if (!enabled || !meter.shown) return;
    const float w = ctx.width / std::max(ctx.scale, 1e-6f);
    const float x0 = w / 2 - 60;
    // A NaN shows an empty bar.
    const float fraction = std::isnan(meter.fraction) ? 0.0f : std::clamp(meter.fraction, 0.0f, 1.0f);
    zui::draw_fill(ctx, x0, 22, 120, 6, {0, 0, 0, 0.7f});
    // The bar sits one unit inside its dark frame, so a full one is 118 wide and half of it 59.
    zui::draw_fill(ctx, x0 + 1, 23, 118 * fraction, 4,
                   meter.running ? zui::Rgba{0.4f, 0.8f, 1.0f, 0.9f} : zui::Rgba{0.8f, 0.7f, 0.4f, 0.8f});
    const std::string label = zcore::lang_translate(zcore::lang_current(), "BULLET TIME");
    const float tw = zui::draw_text_width(ctx.font.get(), ctx.scale, label, 8);
    zui::draw_text(ctx, w / 2 - tw / 2, 10, label, 8, {0.9f, 0.9f, 0.9f, 1.0f});
}

} // namespace zorva::hud
