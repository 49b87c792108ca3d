#version 460
#extension GL_GOOGLE_include_directive : require
// Resolves multisampled depth and a second multisampled image into a two-channel target.
#define USE_SCENE_MS
#define USE_SCENE_MS2
#include "common.glsl"

layout(location = 0) in vec2 in_uv;
layout(location = 0) out vec2 out_value;
layout(push_constant) uniform Push {
    ivec2 size;
    int samples;
    uint flags;
} push;

void main() {
    ivec2 pixel = ivec2(in_uv * vec2(push.size));
    float depth = texelFetch(scene_image_ms, pixel, 0).r;
    float second = texelFetch(scene_image_ms2, pixel, 0).r;
    out_value = vec2(depth, second);
}
