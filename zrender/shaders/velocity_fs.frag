#version 460
#extension GL_GOOGLE_include_directive : require
// Screen-space motion from the two clip positions; fragments well behind the scene write nothing.
#define USE_FRAME_UNIFORMS
#define USE_SCENE
#define USE_SCENE_MS
#include "common.glsl"
#include "view_block.glsl"

layout(location = 0) in vec4 in_current;
layout(location = 1) in vec4 in_previous;
layout(location = 0) out vec4 out_motion;
layout(push_constant) uniform Push {
    layout(offset = 124) uint flags; // the low 16 bits: the scene's sample count
} push;

void main() {
    vec4 m = view_motion_mapping();
    ivec2 q = clamp(ivec2(gl_FragCoord.xy * m.xy), ivec2(0), ivec2(m.zw));
    float d = (push.flags & 0xFFFFu) > 1u ? texelFetch(scene_image_ms, q, 0).r : texelFetch(scene_image, q, 0).r;
    // More than about 2 % and 2 units behind the scene: hidden.
    if (262144.0 / (65536.0 - 65532.0 * gl_FragCoord.z) > 267387.0 / (65536.0 - 65532.0 * d) + 2.0) discard;
    out_motion = vec4((in_current.xy / in_current.w - in_previous.xy / in_previous.w) * 0.5, 0.0, 0.0);
}
