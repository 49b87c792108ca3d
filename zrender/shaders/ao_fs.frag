#version 460
#extension GL_GOOGLE_include_directive : require
// Ambient-occlusion generation: per pixel of the occlusion target, spiral samples of the view-space
// positions around it against its normal; the result is (occlusion factor, linear depth).
#define USE_FRAME_UNIFORMS
#define USE_TEXTURES
#define USE_SCENE
#include "common.glsl"
#include "view_block.glsl"

layout(location = 0) in vec2 in_uv;
layout(location = 0) out vec4 out_value;
layout(push_constant) uniform Push {
    float tan_x, tan_y, samples, radius;
    float w_ao, h_ao, strength, source_slot;
    vec2 scale;
    ivec2 largest;
    uint level;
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

uint source() { return uint(push.source_slot); }

ivec2 scene_pixel(ivec2 q) {
    return clamp(ivec2((vec2(q) + 0.5) * push.scale), ivec2(0), push.largest);
}

float depth_at(ivec2 q) {
    if (push.samples > 1.0) {
        ivec2 c = clamp(q, ivec2(0), ivec2(push.w_ao, push.h_ao) - 1);
        return texelFetch(textures[nonuniformEXT(source())], c, 0).r;
    }
    return texelFetch(scene_image, scene_pixel(q), 0).r;
}

vec3 view_position(ivec2 q, float z) {
    vec2 ndc = (vec2(q) + 0.5) / vec2(push.w_ao, push.h_ao) * 2.0 - 1.0;
    return vec3(ndc * vec2(push.tan_x, push.tan_y) * z, z);
}

vec3 position_at(ivec2 q) {
    return view_position(q, linear_depth(depth_at(q)));
}

void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    float depth = depth_at(p);
    float z = linear_depth(depth);
    if (depth >= 1.0) {
        out_value = vec4(1.0, z, 0.0, 0.0);
        return;
    }
    vec3 v = view_position(p, z);
    vec3 xp = position_at(p + ivec2(1, 0)), xm = position_at(p - ivec2(1, 0));
    vec3 yp = position_at(p + ivec2(0, 1)), ym = position_at(p - ivec2(0, 1));
    vec3 dx = abs(xp.z - z) < abs(z - xm.z) ? xp - v : v - xm;
    vec3 dy = abs(yp.z - z) < abs(z - ym.z) ? yp - v : v - ym;
    vec3 n = normalize(cross(dy, dx));
    if (dot(n, v) > 0.0) n = -n;

    int count = push.level == 0u ? 6 : push.level == 1u ? 8 : 12;
    float r = push.radius / z * push.w_ao * 0.5 / push.tan_x;
    if (r < 1.0) {
        out_value = vec4(1.0, z, 0.0, 0.0);
        return;
    }
    r = min(r, 0.25 * push.h_ao);
    float a = push.level == 0u ? float(bayer16(p & 1)) * 0.0245437
                               : float(bayer16(p & 3)) * 0.0245437 + 0.5 * hash12(vec2(p));
    float sum = 0.0;
    float r2 = push.radius * push.radius;
    for (int k = 0; k < count; ++k) {
        float angle = a + 2.39996 * float(k);
        ivec2 offset = ivec2(round(vec2(cos(angle), sin(angle)) * r * (float(k) + 0.5) / float(count)));
        vec3 s = position_at(p + offset) - v;
        float d2 = dot(s, s);
        float weight = max(1.0 - d2 / r2, 0.0);
        float occluder = max(dot(s, n) / sqrt(d2 + 0.0001) - 0.1 - 0.0005 * z, 0.0);
        sum += weight * occluder;
    }
    float o = clamp(1.0 - 1.5 * push.strength * sum / float(count), 0.0, 1.0);

    float coverage;
    if (push.samples > 1.0)
        coverage = texelFetch(textures[nonuniformEXT(source())], p, 0).g;
    else
        coverage = texelFetch(textures[nonuniformEXT(source())], scene_pixel(p), 0).a;
    float fade = 1.0;
    float density = view_fog().w;
    if (density > 0.0) {
        float d = length(v) * density;
        fade = clamp(exp(-d * d), 0.0, 1.0);
    }
    out_value = vec4(mix(1.0, o, clamp(coverage, 0.0, 1.0) * fade), z, 0.0, 0.0);
}
