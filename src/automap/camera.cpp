/*
 * Builds the automap's camera and projects map lines through it. The camera is placed behind the
 * focus along its view direction, with a right and up axis that both projections share. A segment
 * is then projected, orthographically from above or in perspective after a cut at the near depth,
 * and finally clipped to the viewport, so callers get either a drawable piece or nothing.
 */
#include "src/automap/automap.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zorva::automap {

namespace {

constexpr float kNearDepth = 24;

Vec3 sub(const Vec3& a, const Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
float dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 lerp(const Vec3& a, const Vec3& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

// Parametric clipping of the segment against the viewport's four sides; false when wholly outside.
bool clip_to_viewport(const AutomapCamera& c, ScreenSegment& s) {
    const float dx = s.x1 - s.x0, dy = s.y1 - s.y0;
    float t0 = 0, t1 = 1;
    // One entry per side: left, right, top, bottom. A negative p means the segment enters across
    // that side and raises t0, a positive one lowers t1. For a viewport from 0 to 100 and x from
    // -50 to 150, t0 becomes 0.25 and t1 0.75, which leaves 0 to 100.
    const float p[4] = {-dx, dx, -dy, dy};
    const float q[4] = {s.x0 - c.x, c.x + c.w - s.x0, s.y0 - c.y, c.y + c.h - s.y0};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this side: wholly outside it or not limited by it, and a division by zero is
        // avoided.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const float r = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        if (t0 > t1) return false;
    }
    s = {s.x0 + t0 * dx, s.y0 + t0 * dy, s.x0 + t1 * dx, s.y0 + t1 * dy};
    return true;
}

} // namespace

AutomapCamera automap_camera_make(const AutomapViewport& vp, const Vec3& focus, float yaw, float pitch,
                                  float zoom, bool top_down) {
    AutomapCamera c;
    c.x = vp.x;
    c.y = vp.y;
    c.w = vp.w;
    c.h = vp.h;
    c.cx = vp.x + vp.w * 0.5f;
    c.cy = vp.y + vp.h * 0.5f;
    c.top_down = top_down;
    if (!std::isfinite(zoom)) zoom = 1;
    // The lower bound keeps the divisions and square root by zoom below valid.
    zoom = std::clamp(zoom, 0.25f, 6.0f);
    if (top_down) pitch = 90;
    const float deg = std::numbers::pi_v<float> / 180;
    const float Y = (std::isfinite(yaw) ? yaw : 0) * deg, P = (std::isfinite(pitch) ? pitch : 38) * deg;
    const float dist = 960 / zoom;
    c.focus = focus;
    c.forward = {std::cos(Y) * std::cos(P), std::sin(Y) * std::cos(P), -std::sin(P)};
    c.eye = {focus.x - c.forward.x * dist, focus.y - c.forward.y * dist, focus.z - c.forward.z * dist};
    // Right follows the yaw alone, so that straight down still has one; up completes the frame.
    c.right = {std::sin(Y), -std::cos(Y), 0};
    // This is right cross forward. Looking straight down at yaw 90, right is +x and up is +y.
    c.up = {c.right.y * c.forward.z - c.right.z * c.forward.y,
            c.right.z * c.forward.x - c.right.x * c.forward.z,
            c.right.x * c.forward.y - c.right.y * c.forward.x};
    const float t = std::max(std::min(vp.w, vp.h), 1.0f);
    c.focal = 0.9f * t;
    c.ortho_scale = t * zoom / 1450;
    c.fade = 2400 / std::sqrt(zoom);
    return c;
}

std::optional<ScreenSegment> automap_project_segment(const AutomapCamera& c, const Vec3& a, const Vec3& b) {
    ScreenSegment s;
    if (c.top_down) {
        const Vec3 da = sub(a, c.focus), db = sub(b, c.focus);
        // Screen y grows downwards, so the up component is subtracted.
        s = {c.cx + dot(da, c.right) * c.ortho_scale, c.cy - dot(da, c.up) * c.ortho_scale,
             c.cx + dot(db, c.right) * c.ortho_scale, c.cy - dot(db, c.up) * c.ortho_scale};
    } else {
        Vec3 pa = a, pb = b;
        float za = dot(sub(pa, c.eye), c.forward), zb = dot(sub(pb, c.eye), c.forward);
        if (za < kNearDepth && zb < kNearDepth) return std::nullopt;
        // The end behind the near depth moves along the segment to it, so a line past the camera is cut.
        if (za < kNearDepth) {
            // The depths lie on opposite sides of the near depth, so the divisor is not zero. With
            // za 4 and zb 44 the factor is 0.5, the midpoint.
            pa = lerp(pa, pb, (kNearDepth - za) / (zb - za));
            za = kNearDepth;
        } else if (zb < kNearDepth) {
            pb = lerp(pb, pa, (kNearDepth - zb) / (za - zb));
            zb = kNearDepth;
        }
        const Vec3 ea = sub(pa, c.eye), eb = sub(pb, c.eye);
        const float ka = c.focal / za, kb = c.focal / zb;
        s = {c.cx + dot(ea, c.right) * ka, c.cy - dot(ea, c.up) * ka, c.cx + dot(eb, c.right) * kb,
             c.cy - dot(eb, c.up) * kb};
    }
    // Tested before clipping, where comparisons with NaN are false and would let a bad segment
    // through.
    if (!std::isfinite(s.x0) || !std::isfinite(s.y0) || !std::isfinite(s.x1) || !std::isfinite(s.y1))
        return std::nullopt;
    if (!clip_to_viewport(c, s)) return std::nullopt;
    return s;
}

} // namespace zorva::automap
