// Texture animation frames and destination scissors. Times and pixel positions pass through the
// saturating conversions: a NaN or huge time, or a corner far off screen, stays a defined index.
#include "zrender/world_draw.h"

#include "zrender/numeric.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zrender {

namespace {

int64_t saturate_i64(double v) {
    if (std::isnan(v)) return 0;
    if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    if (v >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(v);
}

} // namespace

uint32_t texture_anim_frame(const TextureAnim& anim, uint32_t texture, uint32_t surface, bool alternate,
                            double time) {
    const std::vector<uint32_t>& list = alternate && !anim.alternate.empty() ? anim.alternate : anim.primary;
    if (list.empty()) return texture;
    const uint64_t n = list.size();
    if (anim.random) {
        uint64_t h = (uint64_t{surface} * 0x9E3779B1u & 0xFFFFFFFFu) >> 16;
        return list[h < n ? h : h % n];
    }
    int64_t frame = saturate_i64(time * 5.0);
    int64_t m = frame % static_cast<int64_t>(n);
    if (m < 0) m += static_cast<int64_t>(n);
    return list[static_cast<size_t>(m)];
}

ScissorRect destination_scissor(const Vec3f& mins, const Vec3f& maxs, const Mat4& vp, uint32_t width,
                                uint32_t height, float margin) {
    const ScissorRect whole{0, 0, width, height};
    double lo[2] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    double hi[2] = {-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    const uint32_t sides[2] = {width, height};
    for (int c = 0; c < 8; ++c) {
        Vec3f p{(c & 1) ? maxs[0] + 0.25f : mins[0] - 0.25f, (c & 2) ? maxs[1] + 0.25f : mins[1] - 0.25f,
                (c & 4) ? maxs[2] + 0.25f : mins[2] - 0.25f};
        float clip[4];
        for (int row = 0; row < 4; ++row)
            clip[row] = vp[row] * p[0] + vp[4 + row] * p[1] + vp[8 + row] * p[2] + vp[12 + row];
        for (float v : clip)
            if (!std::isfinite(v)) return whole;
        // A corner behind the eye cannot be projected; the window may then cover anything.
        if (clip[3] <= 0) return whole;
        for (int a = 0; a < 2; ++a) {
            double px = (double(clip[a]) / clip[3] * 0.5 + 0.5) * sides[a];
            lo[a] = std::min(lo[a], px);
            hi[a] = std::max(hi[a], px);
        }
    }
    ScissorRect out;
    uint32_t start[2], end[2];
    for (int a = 0; a < 2; ++a) {
        double m = std::ceil(double(sides[a]) * margin) + 2;
        double s = std::clamp(std::floor(lo[a]) - m, 0.0, double(sides[a]));
        double e = std::clamp(std::ceil(hi[a]) + m, 0.0, double(sides[a]));
        start[a] = saturate_u32(s);
        end[a] = std::max(saturate_u32(e), start[a]);
    }
    out.x = start[0];
    out.y = start[1];
    out.width = end[0] - start[0];
    out.height = end[1] - start[1];
    return out;
}

} // namespace zrender
