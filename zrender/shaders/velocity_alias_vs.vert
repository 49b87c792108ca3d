#version 460
#extension GL_GOOGLE_include_directive : require
// Alias models for motion vectors: current and previous clip positions.
#define USE_FRAME_UNIFORMS
#define USE_MODEL_VERTICES
#include "common.glsl"

layout(location = 0) in uint in_vertex;
layout(location = 1) in vec2 in_uv;
layout(push_constant) uniform Push {
    mat4 transform;
    mat4 previous;
} push;
layout(location = 0) out vec4 out_current;
layout(location = 1) out vec4 out_previous;

void main() {
    uint word = model_vertices.words[in_vertex];
    vec4 position = vec4(float(word & 255u), float((word >> 8) & 255u), float((word >> 16) & 255u), 1.0);
    out_current = push.transform * position;
    out_previous = push.previous * position + frame_uniforms.words[0] * 0.0 + in_uv.x * 0.0;
    gl_Position = out_current;
}
