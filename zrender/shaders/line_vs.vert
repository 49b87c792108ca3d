#version 460
#extension GL_GOOGLE_include_directive : require
// 3D line batches, portal quads and gel blobs in world space.
#define USE_FRAME_UNIFORMS
#include "common.glsl"
#include "view_block.glsl"

layout(location = 0) in vec3 in_position;
layout(location = 1) in vec2 in_uv;
layout(location = 2) in vec4 in_colour;
layout(location = 0) out vec2 out_uv;
layout(location = 1) out vec4 out_colour;
layout(location = 2) out vec3 out_position;

void main() {
    gl_Position = view_projection() * vec4(in_position, 1.0);
    out_uv = in_uv;
    out_colour = in_colour;
    out_position = in_position;
}
