#version 460
#extension GL_GOOGLE_include_directive : require
// Post-processing of one view, in a fixed order: under-water warp, per-object motion blur, the radial
// blur of the screen warp, bloom, palette emulation with its dither, goggles, the screen blend, the
// colour-blindness filter, contrast and gamma, and the plain dither.
#define USE_TEXTURES
#define USE_PALETTE
#include "common.glsl"

layout(location = 0) in vec2 in_uv;
layout(location = 0) out vec4 out_colour;
layout(push_constant) uniform Push {
    vec4 blend;
    float gamma;
    float contrast;
    uint scene_slot;
    float dither;
    uint softemu;
    float output_scale;
    uint colorblind;
    uint mv_slot;
    vec2 mb_scale;
    vec2 share;
    uint goggles;
    float goggles_intensity;
    float goggles_noise;
    float time;
    float screen_warp;
    uint mb_quality;
    vec2 size;
    uint goggles_quality;
    float warp_time;
    uint bloom_slot;
    float bloom_strength;
    vec2 bloom_uv_scale;
} push;

uint bayer16(ivec2 pixel) {
    uint x = uint(pixel.x) & 15u, y = uint(pixel.y) & 15u;
    uint w = (y ^ x) | (x << 8);
    w = (w ^ (w << 2)) & 0x3333u;
    w = (w ^ (w << 1)) & 0x5555u;
    w = w | (w >> 7);
    return bitfieldReverse(w) >> 24;
}

float hash12(vec2 s) {
    vec3 q = fract(vec3(s.x, s.y, s.x) * 0.1031);
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}

float luma(vec3 c) {
    return dot(c, vec3(0.299, 0.587, 0.114));
}

vec3 scene_at(vec2 p) {
    return texture(textures[nonuniformEXT(push.scene_slot)], p).rgb;
}

vec2 motion_at(vec2 p) {
    return texture(textures[nonuniformEXT(push.mv_slot)], p).xy * push.mb_scale;
}

void main() {
    ivec2 pixel = ivec2(floor(gl_FragCoord.xy));
    vec2 uv = in_uv;

    // 1. Warp.
    vec2 warped = uv;
    if (push.warp_time >= 0.0) {
        float a = push.size.x / push.size.y;
        float t = push.warp_time;
        warped.x = (uv.x + 0.0033333 * sin(15.7079 * uv.y + t)) * 0.9933333 + 0.0033333;
        warped.y = (uv.y + 0.0033333 * a * sin(15.7079 * a * uv.x + t)) * (1.0 - 0.0066667 * a) + 0.0033333 * a;
    }
    vec2 p = warped * push.share;

    // 2. Scene.
    vec3 c = scene_at(p);

    // 3. Motion blur.
    if (push.mb_scale.x > 0.0) {
        vec2 m = motion_at(p);
        vec2 mp = m * push.size;
        float l = dot(mp, mp);
        if (push.mb_quality != 0u && l < 0.25) {
            const vec2 dirs[8] = vec2[8](vec2(1, 0), vec2(0.707107, 0.707107), vec2(0, 1),
                                         vec2(-0.707107, 0.707107), vec2(-1, 0), vec2(-0.707107, -0.707107),
                                         vec2(0, -1), vec2(0.707107, -0.707107));
            for (int i = 0; i < 8; ++i) {
                vec2 n = motion_at(p + dirs[i] * (24.0 / push.size));
                vec2 np = n * push.size;
                float nl = dot(np, np);
                if (nl > l) {
                    m = n;
                    l = nl;
                }
            }
        }
        if (l >= 0.25) {
            float len = length(m);
            if (len > 0.06) m *= 0.06 / len;
            int n = push.mb_quality != 0u ? 12 : 6;
            float j = float(bayer16(pixel)) / 256.0 - 0.5;
            vec3 sum = vec3(0.0);
            for (int k = 0; k < n; ++k) sum += scene_at(p - m * ((float(k) + 0.5 + j) / float(n) - 0.5));
            c = sum / float(n);
        }
    }

    // 4. Screen-warp blur.
    if (push.screen_warp > 0.0) {
        float w = push.screen_warp * smoothstep(0.4, 1.1, length((uv - 0.5) * 2.0));
        if (w >= 0.0001) {
            vec2 step_ = (warped * push.share - push.share * 0.5) * (0.12 * w);
            vec3 sum = c;
            for (int k = 1; k <= 8; ++k) sum += scene_at(p - step_ * (float(k) / 8.0));
            c = sum / 9.0;
        }
    }

    // 5. Bloom.
    if (push.bloom_strength > 0.0) {
        vec2 b = warped * push.bloom_uv_scale;
        c += push.bloom_strength * texture(textures[nonuniformEXT(push.bloom_slot)], b).rgb;
    }

    // 6. Palette emulation.
    if (push.softemu != 0u) {
        if (push.softemu == 1u) {
            ivec2 q = ivec2(floor(gl_FragCoord.xy * push.output_scale));
            float r = float(bayer16(q)) / 128.0 - 1.0;
            float n = r >= 0.0 ? sqrt(r) - 1.0 : 1.0 - sqrt(-r);
            vec3 s = sqrt(max(c, vec3(0.0))) + n * push.dither;
            c = s * s;
        }
        c = clamp(c, 0.0, 1.0);
        uvec3 q = uvec3(c * 127.0 + 0.5);
        uint i = q.r + 128u * q.g + 16384u * q.b;
        uint index = (palette.words[256u + i / 4u] >> (8u * (i & 3u))) & 0xFFu;
        c = unpack_colour(palette.words[index]).rgb;
    }

    // 7. Goggles.
    if (push.goggles != 0u) {
        vec2 cell = floor(gl_FragCoord.xy);
        float noise = (hash12(cell + fract(push.time * 7.31) * 517.0) - 0.5) * push.goggles_noise;
        float l = luma(c);
        float e = 0.0;
        if (push.goggles_quality > 0u) {
            vec2 texel = 1.0 / vec2(textureSize(textures[nonuniformEXT(push.scene_slot)], 0));
            if (push.goggles_quality == 1u) {
                const vec2 offs[4] = vec2[4](vec2(4.94975, 4.94975), vec2(-4.94975, 4.94975),
                                             vec2(-4.94975, -4.94975), vec2(4.94975, -4.94975));
                for (int k = 0; k < 4; ++k) e += max(luma(scene_at(p + offs[k] * texel)) - 0.5, 0.0);
                e /= 4.0;
            } else {
                for (int k = 0; k < 8; ++k) {
                    float angle = float(k) * 0.78539816;
                    vec2 o = vec2(cos(angle), sin(angle)) * 7.0;
                    e += max(luma(scene_at(p + o * texel)) - 0.5, 0.0);
                }
                e /= 8.0;
            }
        }
        float g = smoothstep(0.62, 0.32, length((uv - 0.5) * vec2(1.0, 0.8)));
        if (push.goggles == 1u) {
            float k = 1.0 - exp(-7.0 * l * push.goggles_intensity) + 1.6 * e + 0.14 * noise;
            if (pixel.y % 3 == 0) k *= 1.0 - 0.18 * push.goggles_noise;
            k *= 0.92 + 0.08 * sin(9.0 * push.time);
            c = vec3(0.32, 1.0, 0.38) * max(k, 0.0) * g + vec3(0.0, 0.015, 0.0);
        } else {
            const vec3 stops[6] = vec3[6](vec3(0.02, 0.03, 0.1), vec3(0.22, 0.28, 0.4), vec3(0.5, 0.1, 0.58),
                                          vec3(0.95, 0.18, 0.08), vec3(1.0, 0.62, 0.05), vec3(1.0, 1.0, 0.82));
            float k = clamp((l - 0.1) * push.goggles_intensity + 0.1 + 0.8 * e + 0.06 * noise, 0.0, 1.0);
            int j = min(int(5.0 * k), 4);
            c = mix(stops[j], stops[j + 1], 5.0 * k - float(j)) * mix(0.55, 1.0, g);
        }
    }

    // 8. Screen blend.
    c = mix(c, push.blend.rgb, push.blend.a);

    // 9. Colour-blindness filter.
    if (push.colorblind != 0u) {
        vec3 c0, c1, c2;
        if (push.colorblind == 1u) {
            c0 = vec3(0.56667, 0.55833, 0.0);
            c1 = vec3(0.43333, 0.44167, 0.24167);
            c2 = vec3(0.0, 0.0, 0.75833);
        } else if (push.colorblind == 2u) {
            c0 = vec3(0.625, 0.7, 0.0);
            c1 = vec3(0.375, 0.3, 0.3);
            c2 = vec3(0.0, 0.0, 0.7);
        } else {
            c0 = vec3(0.95, 0.0, 0.0);
            c1 = vec3(0.05, 0.43333, 0.475);
            c2 = vec3(0.0, 0.56667, 0.525);
        }
        vec3 s = c.r * c0 + c.g * c1 + c.b * c2;
        vec3 d = c - s;
        c = clamp(c + vec3(0.0, 0.7 * d.r + d.g, 0.7 * d.r + d.b), 0.0, 1.0);
    }

    // 10. Contrast and gamma.
    c = pow(max(c * push.contrast, vec3(0.0)), vec3(push.gamma));

    // 11. Plain dither.
    if (push.softemu == 0u && push.dither != 0.0) c += (float(bayer16(pixel)) / 256.0 - 0.5) * push.dither;

    out_colour = vec4(c, 1.0);
}
