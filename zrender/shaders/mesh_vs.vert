#version 460
#extension GL_GOOGLE_include_directive : require
// Sprites and other world-space meshes: world position to clip space with the view's matrix.
#define USE_FRAME_UNIFORMS
#include "common.glsl"
#include "view_block.glsl"

layout(location = 0) in vec3 in_position;
layout(location = 1) in vec2 in_uv;
layout(location = 0) out vec2 out_uv;
layout(location = 1) out vec3 out_position;

void main() {
    gl_Position = view_projection() * vec4(in_position, 1.0);
    out_uv = in_uv;
    out_position = in_position;
}
