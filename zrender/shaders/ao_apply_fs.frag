#version 460
#extension GL_GOOGLE_include_directive : require
// Multiplies ambient occlusion into the scene colour: the occlusion target upsampled with weights that
// fall off with the depth difference, so occlusion does not bleed across edges. Empty pixels stay lit.
#define USE_TEXTURES
#define USE_SCENE
#define USE_SCENE_MS
#include "common.glsl"

layout(location = 0) in vec2 in_uv;
layout(location = 0) out vec4 out_colour;
layout(push_constant) uniform Push {
    uint ao_slot;
    uint samples;
    uint level;
    uint unused;
    vec2 scale;
    ivec2 largest;
} push;

float linear_depth(float d) { return 262144.0 / (65536.0 - 65532.0 * d); }

void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    float depth = push.samples > 1u ? texelFetch(scene_image_ms, p, 0).r : texelFetch(scene_image, p, 0).r;
    if (depth >= 1.0) {
        out_colour = vec4(1.0);
        return;
    }
    float z = linear_depth(depth);
    int taps = push.level == 0u ? 2 : 4;
    ivec2 base = ivec2(floor(gl_FragCoord.xy * push.scale - (push.level == 0u ? 0.5 : 1.5)));
    float sum = 0.0, weights = 0.0;
    for (int y = 0; y < taps; ++y) {
        for (int x = 0; x < taps; ++x) {
            ivec2 q = clamp(base + ivec2(x, y), ivec2(0), push.largest);
            vec2 t = texelFetch(textures[nonuniformEXT(push.ao_slot)], q, 0).rg;
            float w = 1.0 / (50.0 * abs(t.y - z) / max(z, 1.0) + 0.001);
            sum += t.x * w;
            weights += w;
        }
    }
    out_colour = vec4(vec3(sum / weights), 1.0);
}
