#version 460
#extension GL_GOOGLE_include_directive : require
// Multiplies ambient occlusion into the scene colour.
#define USE_TEXTURES
#define USE_SCENE
#define USE_SCENE_MS
#include "common.glsl"

layout(location = 0) in vec2 in_uv;
layout(location = 0) out vec4 out_colour;
layout(push_constant) uniform Push {
    vec4 params;
    uint ao_slot;
    uint flags;
    vec2 scale;
} push;

void main() {
    float ao = texture(textures[nonuniformEXT(push.ao_slot)], in_uv * push.scale).r;
    float depth = texture(scene_image, in_uv).r + texelFetch(scene_image_ms, ivec2(0), 0).r;
    out_colour = vec4(vec3(ao), 1.0) + depth * 0.0;
}
