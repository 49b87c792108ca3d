#version 460
#extension GL_GOOGLE_include_directive : require
// Bloom: mode 0 prefilters the scene (plus the softly thresholded glow output) into the largest level,
// mode 1 downsamples one level into the next, both with a 13-tap filter; mode 2 upsamples a level with a
// 9-tap tent, which the additive pipeline adds to the level above.
#define USE_TEXTURES
#include "common.glsl"

layout(location = 0) in vec2 in_uv;
layout(location = 0) out vec4 out_colour;
layout(push_constant) uniform Push {
    vec2 scale;
    vec2 step_size;
    vec2 limit;
    uint source_slot;
    uint second_slot;
    uint mode;
    float bright;
    float factor;
} push;

// The source at q, clamped from above to the used area so no tap reads past what was drawn.
vec3 tap(vec2 q) {
    vec2 uv = min(q, push.limit);
    vec3 c = texture(textures[nonuniformEXT(push.source_slot)], uv).rgb;
    if (push.mode == 0u && push.bright > 0.0) {
        vec3 g = texture(textures[nonuniformEXT(push.second_slot)], uv).rgb;
        float peak = max(g.r, max(g.g, g.b));
        c += g * smoothstep(0.35, 0.9, peak) * push.bright;
    }
    return c;
}

void main() {
    vec2 p = gl_FragCoord.xy * push.scale;
    vec2 r = push.step_size;
    vec3 sum;
    if (push.mode == 2u) {
        sum = tap(p) * 4.0;
        sum += (tap(p + vec2(r.x, 0.0)) + tap(p - vec2(r.x, 0.0)) + tap(p + vec2(0.0, r.y)) +
                tap(p - vec2(0.0, r.y))) * 2.0;
        sum += tap(p + vec2(r.x, r.y)) + tap(p + vec2(-r.x, r.y)) + tap(p + vec2(r.x, -r.y)) +
               tap(p + vec2(-r.x, -r.y));
        sum *= push.factor * 0.0625;
    } else {
        sum = tap(p) * 0.125;
        sum += (tap(p + vec2(1.0, 1.0) * r) + tap(p + vec2(-1.0, 1.0) * r) + tap(p + vec2(1.0, -1.0) * r) +
                tap(p + vec2(-1.0, -1.0) * r)) * 0.125;
        sum += (tap(p + vec2(0.0, 2.0) * r) + tap(p + vec2(0.0, -2.0) * r) + tap(p + vec2(2.0, 0.0) * r) +
                tap(p + vec2(-2.0, 0.0) * r)) * 0.0625;
        sum += (tap(p + vec2(2.0, 2.0) * r) + tap(p + vec2(-2.0, 2.0) * r) + tap(p + vec2(2.0, -2.0) * r) +
                tap(p + vec2(-2.0, -2.0) * r)) * 0.03125;
    }
    out_colour = vec4(sum, 1.0);
}
