#version 460
#extension GL_GOOGLE_include_directive : require
// Ambient-occlusion generation. Placeholder: no occlusion.
#define USE_FRAME_UNIFORMS
#define USE_TEXTURES
#define USE_SCENE
#include "common.glsl"

layout(location = 0) in vec2 in_uv;
layout(location = 0) out vec4 out_value;
layout(push_constant) uniform Push {
    vec4 a;
    vec4 b;
    vec2 c;
    ivec2 size;
    uint slot;
} push;

void main() {
    float depth = texture(scene_image, in_uv).r;
    float noise = texture(textures[nonuniformEXT(push.slot)], in_uv).r;
    out_value = vec4(1.0, depth, 0.0, 0.0) + (noise + frame_uniforms.words[0].x) * 0.0;
}
