// Procedural shapes rasterised into the font atlas with 4 x 4 supersampling.
#include "zui/font_atlas.h"

#include <algorithm>
#include <cmath>

namespace zui {

namespace {

inline constexpr uint16_t kMaxShapeSide = 256;

double segment_distance(double px, double py, double ax, double ay, double bx, double by) {
    const double vx = bx - ax, vy = by - ay;
    const double len2 = vx * vx + vy * vy;
    double t = len2 > 0 ? ((px - ax) * vx + (py - ay) * vy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = px - (ax + t * vx), ey = py - (ay + t * vy);
    return std::sqrt(ex * ex + ey * ey);
}

bool inside(const ShapeKind& s, double x, double y, double W, double H) {
    const double dx = x - W / 2, dy = y - H / 2;
    const double m = std::min(W, H);
    const double t = s.thickness;
    auto rounded = [&](double& r) {
        r = std::min({static_cast<double>(s.radius), W / 2, H / 2});
        const double qx = std::fabs(dx) - W / 2 + r, qy = std::fabs(dy) - H / 2 + r;
        const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
        return std::min(std::max(qx, qy), 0.0) + std::sqrt(ox * ox + oy * oy);
    };
    switch (s.kind) {
    case Shape::rounded_fill: {
        double r = 0;
        const double d = rounded(r);
        return d <= r;
    }
    case Shape::rounded_border: {
        double r = 0;
        const double d = rounded(r);
        return d - r <= 0 && d - r > -t;
    }
    case Shape::cross: {
        const double c = 0.32 * m;
        return segment_distance(dx, dy, -c, -c, c, c) <= t / 2 ||
               segment_distance(dx, dy, -c, c, c, -c) <= t / 2;
    }
    case Shape::circle:
        return std::fabs(std::hypot(dx, dy) - 0.34 * m) <= t / 2;
    case Shape::square:
        return std::fabs(std::max(std::fabs(dx), std::fabs(dy)) - 0.3 * m) <= t / 2;
    case Shape::triangle: {
        const double J = 0.36 * m, K = 0.75 * J;
        return segment_distance(dx, dy, 0, -J, -J, K) <= t / 2 ||
               segment_distance(dx, dy, -J, K, J, K) <= t / 2 ||
               segment_distance(dx, dy, J, K, 0, -J) <= t / 2;
    }
    case Shape::arrow_down:
        return y >= 0.2 * H && y <= 0.8 * H && std::fabs(dx) <= ((0.8 * H - y) / (0.6 * H)) * W / 2;
    case Shape::arrow_up:
        return y >= 0.2 * H && y <= 0.8 * H && std::fabs(dx) <= ((y - 0.2 * H) / (0.6 * H)) * W / 2;
    case Shape::arrow_right:
        return x >= 0.2 * W && x <= 0.8 * W && std::fabs(dy) <= ((0.8 * W - x) / (0.6 * W)) * H / 2;
    }
    return false;
}

// The rounded-box distance moves by at most the distance between two points, and every sample lies
// within 0.54 of its pixel's centre: a centre that deep inside or outside decides all 16 samples.
std::optional<float> rounded_pixel(const ShapeKind& s, double cx, double cy, double W, double H) {
    if (s.kind != Shape::rounded_fill && s.kind != Shape::rounded_border) return std::nullopt;
    const double r = std::min({static_cast<double>(s.radius), W / 2, H / 2});
    const double qx = std::fabs(cx - W / 2) - W / 2 + r, qy = std::fabs(cy - H / 2) - H / 2 + r;
    const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
    const double d = std::min(std::max(qx, qy), 0.0) + std::sqrt(ox * ox + oy * oy);
    constexpr double reach = 0.54;
    if (s.kind == Shape::rounded_fill) {
        if (d + reach <= r) return 1.0f;
        if (d - reach > r) return 0.0f;
        return std::nullopt;
    }
    const double t = s.thickness;
    if (d - reach > r || d + reach <= r - t) return 0.0f;
    if (d + reach <= r && d - reach > r - t) return 1.0f;
    return std::nullopt;
}

} // namespace

std::vector<float> shape_coverage(ShapeKind shape, uint32_t w, uint32_t h) {
    std::vector<float> out(std::size_t{w} * h, 0.0f);
    const double W = w, H = h;
    for (uint32_t j = 0; j < h; ++j)
        for (uint32_t i = 0; i < w; ++i) {
            if (auto whole = rounded_pixel(shape, i + 0.5, j + 0.5, W, H)) {
                out[std::size_t{j} * w + i] = *whole;
                continue;
            }
            int n = 0;
            for (int b = 0; b < 4; ++b)
                for (int a = 0; a < 4; ++a)
                    n += inside(shape, i + (a + 0.5) / 4, j + (b + 0.5) / 4, W, H) ? 1 : 0;
            out[std::size_t{j} * w + i] = static_cast<float>(n) * 0.0625f;
        }
    return out;
}

std::optional<GlyphEntry> font_shape_glyph(FontAtlas& atlas, ShapeKind shape, uint16_t w, uint16_t h) {
    const GlyphKey key = glyph_key_shape(shape, w, h);
    if (auto it = atlas.glyphs.find(key); it != atlas.glyphs.end()) return it->second;
    if (w == 0 || h == 0 || w > kMaxShapeSide || h > kMaxShapeSide) return std::nullopt;
    const std::vector<float> coverage = shape_coverage(shape, w, h);
    auto at = atlas_pack_coverage(atlas, w, h, coverage);
    if (!at) return std::nullopt;
    GlyphEntry e{(*at)[0], (*at)[1], w, h, 0, 0};
    atlas.glyphs[key] = e;
    return e;
}

} // namespace zui
