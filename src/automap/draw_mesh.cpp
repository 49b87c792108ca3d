/*
 * Turns the automap's mesh, trail, markers and player arrow into line and text commands on a
 * DrawContext. World lines pass through automap_project_segment and marker centres through
 * project_point, and both end in draw_segment, which applies the context's origin and scale.
 * automap_draw_mesh pushes mesh lines first, then the trail, the markers and last the arrow, so
 * that order decides what covers what. Nothing is kept between calls except the fade table.
 */
#include "src/automap/draw_common.h"

#include "zframe/render_types.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace zorva::automap {

namespace {

// Height in world units that still counts as the focus's floor. The comparison is strict, so a
// kind 0 line exactly 72 above already takes the colour for higher floors.
constexpr float kFloorBand = 72;

// dz is the line's mid height minus the focus height and matters to kind 0 alone: 200 gives the
// blue, -200 the dark teal. The alpha of 1 is a placeholder that automap_draw_mesh overwrites.
zui::Rgba line_colour(uint8_t kind, float dz) {
    switch (kind) {
    case 0:
        if (std::fabs(dz) < kFloorBand) return {0.48f, 0.92f, 0.96f, 1};
        return dz > 0 ? zui::Rgba{0.48f, 0.58f, 0.95f, 1} : zui::Rgba{0.24f, 0.56f, 0.64f, 1};
    case 1:
        return {0.24f, 0.62f, 1.0f, 1};
    case 2:
        return {0.36f, 0.92f, 0.36f, 1};
    case 3:
        return {1.0f, 0.42f, 0.16f, 1};
    case 4:
        return {0.88f, 0.42f, 1.0f, 1};
    case 5:
        return {0.8f, 0.95f, 1.0f, 1};
    default:
        return {1.0f, 0.82f, 0.24f, 1};
    }
}

zui::Rgba marker_colour(uint8_t kind) {
    switch (kind) {
    case 0:
        return {0.35f, 1.0f, 0.45f, 1};
    case 1:
        return {0.78f, 0.94f, 1.0f, 1};
    case 2:
        return {1.0f, 0.84f, 0.2f, 1};
    default:
        return {0.88f, 0.45f, 1.0f, 1};
    }
}

const char* marker_word(uint8_t kind) {
    return kind == 0 ? "EXIT" : kind <= 2 ? "KEY" : "TELE";
}

// (u / fade)^1.6 from the squared ratio, as r^0.8 read from a table: a power per line was a quarter of
// the time of a large map, and an alpha needs no more than the table's precision.
float fade_power(float r) {
    constexpr int kSteps = 256;
    // Built on the first call and reused after that.
    static const std::array<float, kSteps + 2> table = [] {
        std::array<float, kSteps + 2> t{};
        for (int i = 0; i <= kSteps; ++i) t[i] = std::pow(static_cast<float>(i) / kSteps, 0.8f);
        // At r = 1 the index below is 256 and entry 257 is read as its neighbour, so this extra
        // entry keeps that read inside the array.
        t[kSteps + 1] = 1;
        return t;
    }();
    // For a line at half the fade distance r is 0.25, at is 64, and the result is 0.25^0.8, about
    // 0.33.
    const float at = std::clamp(r, 0.0f, 1.0f) * kSteps;
    const auto i = static_cast<int>(at);
    return table[i] + (table[i + 1] - table[i]) * (at - static_cast<float>(i));
}

float distance(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A marker's centre on screen, or none when it is outside the viewport (or behind the near depth).
std::optional<std::array<float, 2>> project_point(const AutomapCamera& c, const Vec3& p) {
    // The perspective branch measures from the eye, the top-down branch from the focus.
    const float ex = p.x - c.eye.x, ey = p.y - c.eye.y, ez = p.z - c.eye.z;
    const float fx = p.x - c.focus.x, fy = p.y - c.focus.y, fz = p.z - c.focus.z;
    float sx, sy;
    if (c.top_down) {
        sx = c.cx + (fx * c.right.x + fy * c.right.y + fz * c.right.z) * c.ortho_scale;
        // The up component is subtracted because screen y grows downwards.
        sy = c.cy - (fx * c.up.x + fy * c.up.y + fz * c.up.z) * c.ortho_scale;
    } else {
        const float depth = ex * c.forward.x + ey * c.forward.y + ez * c.forward.z;
        // The negated test also rejects a NaN depth, and the limit keeps the divisions below away
        // from zero and negative depths.
        if (!(depth >= 24)) return std::nullopt;
        sx = c.cx + (ex * c.right.x + ey * c.right.y + ez * c.right.z) * c.focal / depth;
        sy = c.cy - (ex * c.up.x + ey * c.up.y + ez * c.up.z) * c.focal / depth;
    }
    if (!(sx >= c.x && sx <= c.x + c.w && sy >= c.y && sy <= c.y + c.h)) return std::nullopt;
    return std::array<float, 2>{sx, sy};
}

void draw_world_segment(zui::DrawContext& ctx, const AutomapCamera& camera, const Vec3& a, const Vec3& b,
                        float width, const zui::Rgba& rgba) {
    if (auto s = automap_project_segment(camera, a, b)) draw_segment(ctx, *s, width, rgba);
}

} // namespace

void draw_segment(zui::DrawContext& ctx, float x0, float y0, float x1, float y1, float width,
                  const zui::Rgba& rgba) {
    // The origin is in unscaled units, so it is added before scaling. The width is scaled as well:
    // 1.6 at scale 2 becomes 3.2.
    const float s = ctx.scale, ox = ctx.origin[0], oy = ctx.origin[1];
    zui::draw_push(
        ctx, zframe::DrawLine{(x0 + ox) * s, (y0 + oy) * s, (x1 + ox) * s, (y1 + oy) * s, width * s, rgba});
}

void draw_segment(zui::DrawContext& ctx, const ScreenSegment& seg, float width, const zui::Rgba& rgba) {
    draw_segment(ctx, seg.x0, seg.y0, seg.x1, seg.y1, width, rgba);
}

float line_width_for_scale(float ui_scale) {
    return std::clamp(0.45f * ui_scale, 1.0f, 2.0f);
}

void draw_compass(zui::DrawContext& ctx, float cx, float cy, float k, float j, float yaw, float alpha) {
    const float a = (90 - yaw) * std::numbers::pi_v<float> / 180;
    const float sn = std::sin(a), cs = std::cos(a);
    draw_segment(ctx, cx, cy, cx + k * sn, cy - k * cs, 1.3f, {1.0f, 0.42f, 0.32f, alpha});
    zui::draw_text(ctx, cx + j * sn - 2.5f, cy - j * cs - 3.5f, "N", 6.5f, {1.0f, 0.78f, 0.38f, alpha});
}

// Without a mesh nothing is drawn, not even the arrow. The camera's fade must not be zero, since
// its square is a divisor.
void automap_draw_mesh(zui::DrawContext& ctx, const AutomapData& data, const AutomapCamera& camera,
                       const AutomapMeshOptions& o, const AutomapPlayer& player) {
    if (!data.mesh) return;
    const float w = o.width, fade = camera.fade, fade2 = fade * fade, inv_fade2 = 1 / fade2;
    const Vec3& f = camera.focus;
    for (const AutomapLine& l : data.mesh->lines) {
        if (!automap_line_visible(l, data.explored, o.reveal)) continue;
        // Distance is taken from the line's midpoint to the focus, so a long line passing close by
        // still goes when its middle lies beyond the fade distance.
        const float mx = (l.a.x + l.b.x) * 0.5f - f.x, my = (l.a.y + l.b.y) * 0.5f - f.y,
                    mz = (l.a.z + l.b.z) * 0.5f - f.z;
        const float u2 = mx * mx + my * my + mz * mz;
        // Written as a negated test so that a NaN midpoint is skipped too and never reaches the
        // integer cast in fade_power.
        if (!(u2 <= fade2)) continue;
        const float dz = l.mid_z - f.z;
        zui::Rgba c = line_colour(l.kind, dz);
        const float near = std::max(1 - fade_power(u2 * inv_fade2), 0.12f);
        // Height dims a line on top of distance: 200 units off the floor leaves 0.6875 of the
        // alpha, and from 480 units on it stays at a quarter. The lower clamp keeps distant lines
        // faintly visible.
        c[3] = std::clamp(near * o.alpha * (1 - std::min(std::fabs(dz) * (1.0f / 640), 0.75f)), 0.06f, 1.0f);
        draw_world_segment(ctx, camera, l.a, l.b, l.kind >= 5 ? 1.4f * w : w, c);
    }
    if (o.markers) {
        const std::size_t n = data.trail.size();
        // Starting at 1 means an empty or single-point trail draws nothing.
        for (std::size_t i = 1; i < n; ++i) {
            const Vec3& p = data.trail[i - 1];
            const Vec3& q = data.trail[i];
            // A jump this long is a teleport, not a walk.
            if (distance(p, q) > 512) continue;
            // The trail is read oldest first. With four points the first segment gets about 0.19
            // of the full alpha and the last about 0.71.
            const float age = std::pow(static_cast<float>(i) / static_cast<float>(n), 1.2f);
            draw_world_segment(ctx, camera, p, q, 1.2f * w, {1.0f, 0.78f, 0.28f, 0.55f * o.alpha * age});
        }
        const float half = o.labels ? 3.5f : 2.5f;
        for (const AutomapMarker& m : data.mesh->markers) {
            if (!automap_marker_visible(m, data.explored, o.reveal)) continue;
            // Only the centre is tested, so a marker's box may reach past the viewport edge by its
            // half size.
            const auto at = project_point(camera, m.position);
            if (!at) continue;
            zui::Rgba c = marker_colour(m.kind);
            c[3] = o.alpha;
            const float x0 = (*at)[0] - half, y0 = (*at)[1] - half, x1 = (*at)[0] + half,
                        y1 = (*at)[1] + half;
            draw_segment(ctx, x0, y0, x1, y0, 1.3f * w, c);
            draw_segment(ctx, x1, y0, x1, y1, 1.3f * w, c);
            draw_segment(ctx, x1, y1, x0, y1, 1.3f * w, c);
            draw_segment(ctx, x0, y1, x0, y0, 1.3f * w, c);
            if (o.labels) zui::draw_text(ctx, x1 + 2, (*at)[1] - 3, marker_word(m.kind), 6, c);
        }
    }
    // The arrow is sized in world units and so grows with the zoom. At 28 the tip is 28 ahead of
    // the player, the wings 18.2 back and 15.4 to each side, and the notch 7 back.
    const float u = o.labels ? 34.0f : 28.0f;
    const float yaw = player.yaw * std::numbers::pi_v<float> / 180;
    const float dx = std::cos(yaw), dy = std::sin(yaw), nx = -dy, ny = dx;
    const Vec3& p = player.position;
    const Vec3 tip{p.x + u * dx, p.y + u * dy, p.z};
    const Vec3 left{p.x - 0.65f * u * dx + 0.55f * u * nx, p.y - 0.65f * u * dy + 0.55f * u * ny, p.z};
    const Vec3 right{p.x - 0.65f * u * dx - 0.55f * u * nx, p.y - 0.65f * u * dy - 0.55f * u * ny, p.z};
    const Vec3 notch{p.x - 0.25f * u * dx, p.y - 0.25f * u * dy, p.z};
    const float aw = std::max(1.6f * w, 1.5f);
    const zui::Rgba ac{1.0f, 0.88f, 0.24f, 1.0f};
    draw_world_segment(ctx, camera, tip, left, aw, ac);
    draw_world_segment(ctx, camera, tip, right, aw, ac);
    draw_world_segment(ctx, camera, left, notch, aw, ac);
    draw_world_segment(ctx, camera, right, notch, aw, ac);
}

} // namespace zorva::automap
