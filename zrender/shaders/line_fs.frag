#version 460
#extension GL_GOOGLE_include_directive : require
// Line batch colour. Placeholder: texture times vertex colour; the soft depth fade comes later.
#define USE_FRAME_UNIFORMS
#define USE_TEXTURES
#define USE_SCENE
#define USE_SCENE_MS
#include "common.glsl"
#include "outputs.glsl"

layout(location = 0) in vec2 in_uv;
layout(location = 1) in vec4 in_colour;
layout(push_constant) uniform Push {
    vec4 colour;
    uint slot;
} push;

void main() {
    float depth = texture(scene_image, in_uv).r + texelFetch(scene_image_ms, ivec2(0), 0).r;
    vec4 colour = texture(textures[nonuniformEXT(push.slot)], in_uv) * in_colour * push.colour;
    write_colour(colour + depth * 0.0 + frame_uniforms.words[4] * 0.0, vec4(0.0));
}
