// Dynamic lights: lightmap update parameters and lists, realtime light selection.
#include "zrender/dlights.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace zrender {

// With dynamic lights off, or realtime ones on, light_count stays 0 and lightmap_luxel adds
// nothing to the baked samples. The style scales, direction offset and hdr flag are filled in
// either way.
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
        // The first 64 lights in list order are taken, with no ranking; later ones leave no mark
        // on the lightmaps.
        size_t n = std::min<size_t>(dlights.size(), kLightmapMaxLights);
        for (size_t i = 0; i < n; ++i) {
            const zframe::DynamicLight& d = dlights[i];
            p.lights[i] = {d.origin, d.radius, d.colour, d.minimum_light};
        }
        p.light_count = static_cast<uint32_t>(n);
    }
    return p;
}

// Scans the words from low up to but excluding high, capped at the words present. The marks are
// left set; the result is a copy of set.positions, which is rebuilt on each call.
std::vector<uint32_t> lightmap_update_list(LightmapUpdateSet& set) {
    set.positions.clear();
    uint32_t high = std::min<uint32_t>(set.high, static_cast<uint32_t>(set.words.size()));
    for (uint32_t w = set.low; w < high; ++w) {
        uint64_t bits = set.words[w];
        while (bits) {
            uint32_t bit = static_cast<uint32_t>(std::countr_zero(bits));
            set.positions.push_back(w * 64 + bit);
            // Clears the lowest set bit, so the loop runs once per mark. Bits 3 and 5 of word 2
            // give 131, then 133.
            bits &= bits - 1;
        }
    }
    return set.positions;
}

// 150000 blocks give 65535, 65535 and 18930; zero blocks give an empty list. Vulkan guarantees no
// more than 65535 workgroups per dimension.
std::vector<uint32_t> lightmap_dispatch_chunks(uint64_t blocks) {
    std::vector<uint32_t> out;
    for (uint64_t left = blocks; left > 0;) {
        uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(left, 65535));
        out.push_back(n);
        left -= n;
    }
    return out;
}

// Lights that are big enough and touch at least one view's frustum are scored, sorted and copied
// out, strongest first.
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
        // Written as a negated comparison so that a NaN radius is dropped too.
        if (!(d.radius > std::max(d.minimum_light, 0.0f) + 1.0f)) continue;
        bool seen = false;
        float nearest = std::numeric_limits<float>::infinity();
        for (const LightView& v : views) {
            bool inside = true;
            for (const auto& p : v.frustum.planes) {
                // A sphere test: the light fails only when its centre lies more than its radius
                // behind a plane. This relies on unit normals that point inwards.
                if (!(p[0] * d.origin[0] + p[1] * d.origin[1] + p[2] * d.origin[2] + p[3] >= -d.radius)) {
                    inside = false;
                    break;
                }
            }
            seen |= inside;
            float dx = d.origin[0] - v.eye[0], dy = d.origin[1] - v.eye[1], dz = d.origin[2] - v.eye[2];
            // The distance covers every view, even one that does not see the light, so the loop
            // cannot stop at the first hit.
            nearest = std::min(nearest, std::sqrt(dx * dx + dy * dy + dz * dz));
        }
        if (!seen) continue;
        // The score is 1 with an eye at the light and falls with distance: radius 200 at 300 units
        // gives 200 / 500 = 0.4.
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
        // Shadows go to the strongest lights, at most 8; a capacity of 0 gives none.
        s.shadow = k < shadowed ? 1 : 0;
        // Six faces per light, counted by rank whether or not it is shadowed: the fourth light
        // starts at 18.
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

// Sums the baked styles, adds the lightmap lights on top, then caps the colour. A block without
// samples starts from its flat fullbright value and gets no direction.
LuxelLight lightmap_luxel(const LightmapBlock& block, std::span<const uint32_t> samples,
                          std::span<const uint32_t> directions, const LightmapUpdateParams& params,
                          uint32_t x, uint32_t y) {
    LuxelLight out;
    const uint64_t w = block.size & 0xFFFF, h = block.size >> 16;
    const bool has_directions = (block.position >> 30) & 1;
    const bool shared_exponent = (block.position >> 31) & 1;
    float rgb[3] = {0, 0, 0}, dir[3] = {0, 0, 0};
    if (block.first_sample == kNone) {
        rgb[0] = rgb[1] = rgb[2] = block.fullbright;
    } else {
        // Samples are stored row by row, one w * h layer per style. In a 4 by 3 block, luxel (1,
        // 2) is at offset 9, and at 21 for the second style.
        uint64_t index = uint64_t{block.first_sample} + uint64_t{y} * w + x;
        for (uint8_t style : block.styles) {
            if (style == 255) break;
            float scale = params.style_scales[style];
            uint32_t v = index < samples.size() ? samples[index] : 0;
            if (shared_exponent) {
                // Three 9-bit mantissas share the top five bits as exponent: mantissa 256 with
                // exponent 16 is 256 / 256 = 1 at style scale 256.
                float e = std::ldexp(1.0f, int((v >> 27) & 31) - 24);
                rgb[0] += float(v & 511) * e * scale / 256;
                rgb[1] += float((v >> 9) & 511) * e * scale / 256;
                rgb[2] += float((v >> 18) & 511) * e * scale / 256;
            } else {
                for (int c = 0; c < 3; ++c) rgb[c] += float((v >> (8 * c)) & 255) * scale;
            }
            if (has_directions && params.direction_layer_offset > 0) {
                uint32_t d = index < directions.size() ? directions[index] : 0;
                // Bytes map from 0..255 to -1..1. A negative style scale weighs nothing here, so
                // it cannot flip the direction.
                for (int c = 0; c < 3; ++c)
                    dir[c] += (float((d >> (8 * c)) & 255) / 255 * 2 - 1) * std::max(scale / 256, 0.0f);
            }
            index += w * h;
        }
        // Brings byte sums to the same units as the other format: 128 * 256 / 32768 = 1. It has to
        // precede the lights, which are added in final units.
        if (!shared_exponent)
            for (float& c : rgb) c *= 1.0f / 32768;
    }
    const float nx = block.plane[0], ny = block.plane[1], nz = block.plane[2];
    for (uint32_t i = 0; i < std::min(params.light_count, kLightmapMaxLights); ++i) {
        const LightmapLight& l = params.lights[i];
        float dist = l.origin[0] * nx + l.origin[1] * ny + l.origin[2] * nz - block.plane[3];
        float rad = l.radius - std::fabs(dist);
        // The radius left on the plane is the light's radius less its distance to it: 300 at 100
        // units leaves 200.
        if (rad < l.minimum_light) continue;
        float p[3] = {l.origin[0] - nx * dist, l.origin[1] - ny * dist, l.origin[2] - nz * dist};
        float ls = p[0] * block.lm_s[0] + p[1] * block.lm_s[1] + p[2] * block.lm_s[2] + block.lm_s[3];
        float lt = p[0] * block.lm_t[0] + p[1] * block.lm_t[1] + p[2] * block.lm_t[2] + block.lm_t[3];
        float sd = std::fabs(ls - float(x)) * block.luxel[0];
        float td = std::fabs(lt - float(y)) * block.luxel[1];
        // Approximates the length without a square root, never below the true one: 30 and 40 give
        // 55 rather than 50.
        float d = sd > td ? sd + td / 2 : td + sd / 2;
        if (d < rad - l.minimum_light)
            for (int c = 0; c < 3; ++c) rgb[c] += l.colour[c] * (rad - d) / 128;
    }
    const float limit = params.hdr ? 64.0f : 2.0f;
    for (int c = 0; c < 3; ++c) out.colour[c] = std::min(rgb[c], limit);
    out.colour[3] = 1;
    float len2 = dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2];
    // Opposed directions can cancel out; the length test avoids dividing by almost nothing and
    // leaves the direction all zero.
    if (params.direction_layer_offset > 0 && has_directions && block.first_sample != kNone &&
        len2 > 0.000001f) {
        float len = std::sqrt(len2);
        out.direction = {dir[0] / len, dir[1] / len, dir[2] / len, 1};
    }
    return out;
}

// Fades in smoothly between cosines -0.1 and 0.1, so the light has no hard edge at grazing angles:
// -0.1 gives 0, 0 gives 0.35, 0.1 gives 0.73 and 1 gives 1.
float realtime_light_diffuse(float c) {
    float t = std::clamp((c + 0.1f) / 0.2f, 0.0f, 1.0f);
    float smooth = t * t * (3.0f - 2.0f * t);
    return (0.7f + 0.3f * std::max(c, 0.0f)) * smooth;
}

} // namespace zrender
