#version 460
#extension GL_GOOGLE_include_directive : require
// 3D line batches in world space.
#define USE_FRAME_UNIFORMS
#include "common.glsl"

layout(location = 0) in vec3 in_position;
layout(location = 1) in vec2 in_uv;
layout(location = 2) in vec4 in_colour;
layout(location = 0) out vec2 out_uv;
layout(location = 1) out vec4 out_colour;

void main() {
    mat4 view = mat4(frame_uniforms.words[0], frame_uniforms.words[1], frame_uniforms.words[2],
                     frame_uniforms.words[3]);
    gl_Position = view * vec4(in_position, 1.0);
    out_uv = in_uv;
    out_colour = in_colour;
}
