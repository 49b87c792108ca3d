#version 460
#extension GL_GOOGLE_include_directive : require
// World and brush models for motion vectors: current and previous clip positions.
#define USE_FRAME_UNIFORMS
#include "common.glsl"

layout(location = 0) in vec3 in_position;
layout(push_constant) uniform Push {
    mat4 transform;
    mat4 previous;
} push;
layout(location = 0) out vec4 out_current;
layout(location = 1) out vec4 out_previous;

void main() {
    out_current = push.transform * vec4(in_position, 1.0);
    out_previous = push.previous * vec4(in_position, 1.0) + frame_uniforms.words[0] * 0.0;
    gl_Position = out_current;
}
