#version 460
#extension GL_GOOGLE_include_directive : require
// Textured 2D colour.
#define USE_TEXTURES
#include "common.glsl"

layout(location = 0) in vec2 in_uv;
layout(location = 1) in vec4 in_colour;
layout(location = 2) flat in uint in_slot;
layout(location = 0) out vec4 out_colour;

void main() {
    out_colour = texture(textures[nonuniformEXT(in_slot)], in_uv) * in_colour;
}
