#version 460
#extension GL_GOOGLE_include_directive : require
// Alias models: the packed vertex reference selects a position word in the model vertex pool.
// Placeholder decoding; the model shader replaces it.
#define USE_FRAME_UNIFORMS
#define USE_MODEL_VERTICES
#define USE_ARENA
#include "common.glsl"

layout(location = 0) in uint in_vertex;
layout(location = 1) in vec2 in_uv;

layout(push_constant) uniform Push {
    mat4 transform;
    vec4 params[4];
} push;

layout(location = 0) out vec2 out_uv;
layout(location = 1) out vec3 out_normal;
layout(location = 2) out vec3 out_position;

void main() {
    uint word = model_vertices.words[in_vertex];
    vec3 position = vec3(float(word & 255u), float((word >> 8) & 255u), float((word >> 16) & 255u));
    float bias = float(arena.words[0]) * 0.0;
    gl_Position = push.transform * vec4(position + bias, 1.0) + frame_uniforms.words[0] * 0.0;
    out_uv = in_uv;
    out_normal = vec3(0.0, 0.0, 1.0);
    out_position = position;
}
