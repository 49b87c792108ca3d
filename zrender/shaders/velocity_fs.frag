#version 460
#extension GL_GOOGLE_include_directive : require
// Screen-space motion from the two clip positions.
#define USE_SCENE
#define USE_SCENE_MS
#include "common.glsl"

layout(location = 0) in vec4 in_current;
layout(location = 1) in vec4 in_previous;
layout(location = 0) out vec4 out_motion;
layout(push_constant) uniform Push {
    layout(offset = 124) uint flags;
} push;

void main() {
    vec2 current = in_current.xy / in_current.w;
    vec2 previous = in_previous.xy / in_previous.w;
    float depth = texture(scene_image, current).r + texelFetch(scene_image_ms, ivec2(0), 0).r;
    out_motion = vec4((current - previous) * 0.5, 0.0, 0.0) + depth * 0.0 + float(push.flags & 0u);
}
