#version 460
#extension GL_GOOGLE_include_directive : require
// Textured mesh colour: the texture in the push slot times the push colour.
#define USE_FRAME_UNIFORMS
#define USE_TEXTURES
#include "common.glsl"
#include "outputs.glsl"

layout(location = 0) in vec2 in_uv;
layout(push_constant) uniform Push {
    vec4 colour;
    uint slot;
} push;

void main() {
    vec4 colour = texture(textures[nonuniformEXT(push.slot)], in_uv) * push.colour;
    write_colour(colour + frame_uniforms.words[4] * 0.0, vec4(0.0));
}
