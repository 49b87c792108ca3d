#version 460
#extension GL_GOOGLE_include_directive : require
// Ambient occlusion under multisampling: sample 0 of the scene depth and of the scene colour's coverage,
// copied into a small two-channel image.
#define USE_SCENE_MS
#define USE_SCENE_MS2
#include "common.glsl"

layout(location = 0) in vec2 in_uv;
layout(location = 0) out vec2 out_value;
layout(push_constant) uniform Push {
    vec2 scale;
    ivec2 largest;
} push;

void main() {
    ivec2 q = clamp(ivec2(gl_FragCoord.xy * push.scale), ivec2(0), push.largest);
    out_value = vec2(texelFetch(scene_image_ms, q, 0).r, texelFetch(scene_image_ms2, q, 0).a);
}
