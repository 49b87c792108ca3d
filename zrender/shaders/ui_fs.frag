#version 460
#extension GL_GOOGLE_include_directive : require
// 2D colour: the texture in the vertex's slot (white for slot 0xFFFFFFFF) times the vertex colour;
// fully transparent results are discarded.
#define USE_TEXTURES
#include "common.glsl"

layout(location = 0) in vec2 in_uv;
layout(location = 1) in vec4 in_colour;
layout(location = 2) flat in uint in_slot;
layout(location = 0) out vec4 out_colour;

void main() {
    vec4 texel = in_slot == 0xFFFFFFFFu ? vec4(1.0) : texture(textures[nonuniformEXT(in_slot)], in_uv);
    vec4 c = texel * in_colour;
    if (c.a <= 0.0) discard;
    out_colour = c;
}
