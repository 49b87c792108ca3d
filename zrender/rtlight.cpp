// The realtime light block and the cube shadow matrices.
#include "zrender/rtlight.h"

#include <algorithm>
#include <cmath>

namespace zrender {

namespace {

using V = std::array<float, 3>;

V cross(const V& a, const V& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

float dot(const V& a, const V& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

} // namespace

std::array<Mat4, 6> rtlight_face_matrices(const std::array<float, 3>& origin, float radius) {
    // NaN fails the comparison and takes the smallest far plane too.
    const float far = radius > 8.0f ? radius : 8.0f;
    const float a = far / (far - 4.0f), b = -4.0f * far / (far - 4.0f);
    static constexpr std::array<std::pair<V, V>, 6> kFaces{{
        {{1, 0, 0}, {0, 0, 1}},
        {{-1, 0, 0}, {0, 0, 1}},
        {{0, 1, 0}, {0, 0, 1}},
        {{0, -1, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}},
        {{0, 0, -1}, {1, 0, 0}},
    }};
    std::array<Mat4, 6> out{};
    for (size_t i = 0; i < 6; ++i) {
        const V& f = kFaces[i].first;
        const V& u = kFaces[i].second;
        V s = cross(f, u);
        // Rows: s, -u, A f, f; translations from d = p - o.
        Mat4& m = out[i];
        for (int c = 0; c < 3; ++c) {
            m[c * 4 + 0] = s[c];
            m[c * 4 + 1] = -u[c];
            m[c * 4 + 2] = a * f[c];
            m[c * 4 + 3] = f[c];
        }
        m[12] = -dot(s, origin);
        m[13] = dot(u, origin);
        m[14] = -a * dot(f, origin) + b;
        m[15] = -dot(f, origin);
    }
    return out;
}

RtLightBlock rtlight_block_build(std::span<const SelectedLight> lights, uint32_t shadow_quality,
                                 uint32_t shadow_size) {
    RtLightBlock block;
    const size_t count = std::min<size_t>(lights.size(), kRtMaxLights);
    block.count = static_cast<uint32_t>(count);
    block.shadow_quality = std::min(shadow_quality, 2u);
    block.shadow_size = shadow_size;
    for (size_t i = 0; i < count; ++i) {
        const SelectedLight& l = lights[i];
        RtLightEntry& e = block.lights[i];
        // A slot range past the block would write beyond it; such a light is drawn unshadowed.
        bool shadowed = l.shadow != 0 && l.first_face <= kRtMaxFaceMatrices - 6;
        if (shadowed) {
            auto faces = rtlight_face_matrices(l.origin, l.radius);
            std::copy(faces.begin(), faces.end(), block.faces.begin() + l.first_face);
        }
        e.origin = l.origin;
        e.radius = l.radius;
        e.colour = l.colour;
        e.min_light = std::max(l.min_light, 0.0f);
        e.first_face = shadowed ? static_cast<int32_t>(l.first_face) : -1;
    }
    return block;
}

} // namespace zrender
