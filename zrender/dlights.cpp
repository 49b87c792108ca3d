// Dynamic lights: lightmap update parameters and lists, realtime light selection.
#include "zrender/dlights.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace zrender {

LightmapUpdateParams lightmap_update_params_build(std::span<const float, 256> styles,
                                                  std::span<const zframe::DynamicLight> dlights,
                                                  const zframe::RenderSettings& settings,
                                                  int32_t direction_layers) {
    LightmapUpdateParams p;
    std::copy(styles.begin(), styles.end(), p.style_scales.begin());
    p.direction_layer_offset = direction_layers;
    p.hdr = settings.hdr_lightmaps ? 1 : 0;
    // Realtime lights light per pixel instead; the lightmaps then carry the baked light alone.
    if (settings.dynamic_lights && !settings.realtime_dlights) {
        size_t n = std::min<size_t>(dlights.size(), kLightmapMaxLights);
        for (size_t i = 0; i < n; ++i) {
            const zframe::DynamicLight& d = dlights[i];
            p.lights[i] = {d.origin, d.radius, d.colour, d.minimum_light};
        }
        p.light_count = static_cast<uint32_t>(n);
    }
    return p;
}

std::vector<uint32_t> lightmap_update_list(LightmapUpdateSet& set) {
    set.positions.clear();
    uint32_t high = std::min<uint32_t>(set.high, static_cast<uint32_t>(set.words.size()));
    for (uint32_t w = set.low; w < high; ++w) {
        uint64_t bits = set.words[w];
        while (bits) {
            uint32_t bit = static_cast<uint32_t>(std::countr_zero(bits));
            set.positions.push_back(w * 64 + bit);
            bits &= bits - 1;
        }
    }
    return set.positions;
}

std::vector<uint32_t> lightmap_dispatch_chunks(uint64_t blocks) {
    std::vector<uint32_t> out;
    for (uint64_t left = blocks; left > 0;) {
        uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(left, 65535));
        out.push_back(n);
        left -= n;
    }
    return out;
}

std::vector<SelectedLight> dlights_select(std::span<const LightView> views,
                                          std::span<const zframe::DynamicLight> dlights,
                                          const zframe::RenderSettings& settings, uint32_t shadow_capacity) {
    std::vector<SelectedLight> out;
    if (!settings.realtime_dlights || !settings.dynamic_lights || settings.fullbright || views.empty())
        return out;
    struct Candidate {
        float score;
        const zframe::DynamicLight* light;
    };
    std::vector<Candidate> candidates;
    for (const zframe::DynamicLight& d : dlights) {
        if (!(d.radius > std::max(d.minimum_light, 0.0f) + 1.0f)) continue;
        bool seen = false;
        float nearest = std::numeric_limits<float>::infinity();
        for (const LightView& v : views) {
            bool inside = true;
            for (const auto& p : v.frustum.planes) {
                if (!(p[0] * d.origin[0] + p[1] * d.origin[1] + p[2] * d.origin[2] + p[3] >= -d.radius)) {
                    inside = false;
                    break;
                }
            }
            seen |= inside;
            float dx = d.origin[0] - v.eye[0], dy = d.origin[1] - v.eye[1], dz = d.origin[2] - v.eye[2];
            nearest = std::min(nearest, std::sqrt(dx * dx + dy * dy + dz * dz));
        }
        if (!seen) continue;
        candidates.push_back({d.radius / (nearest + d.radius), &d});
    }
    // Highest first by the scores' total order; equal scores keep list order.
    auto key = [](float f) {
        int32_t i = std::bit_cast<int32_t>(f);
        return i < 0 ? ~i ^ INT32_MIN : i; // ascending integers follow the floats' total order
    };
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](const Candidate& a, const Candidate& b) { return key(a.score) > key(b.score); });
    if (candidates.size() > 20) candidates.resize(std::min<size_t>(candidates.size(), kRtMaxLights));
    const uint32_t shadowed = std::min(shadow_capacity, 8u);
    for (size_t k = 0; k < candidates.size() && k < kRtMaxLights; ++k) {
        const zframe::DynamicLight& d = *candidates[k].light;
        SelectedLight s;
        s.shadow = k < shadowed ? 1 : 0;
        s.first_face = static_cast<uint32_t>(6 * k);
        s.origin = d.origin;
        s.radius = d.radius;
        s.min_light = d.minimum_light;
        s.colour = d.colour;
        s.entity = d.entity;
        out.push_back(s);
    }
    return out;
}

float realtime_light_diffuse(float c) {
    float t = std::clamp((c + 0.1f) / 0.2f, 0.0f, 1.0f);
    float smooth = t * t * (3.0f - 2.0f * t);
    return (0.7f + 0.3f * std::max(c, 0.0f)) * smooth;
}

} // namespace zrender
