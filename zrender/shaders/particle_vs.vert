#version 460
#extension GL_GOOGLE_include_directive : require
// One camera-facing quad per particle instance, its corners from the vertex index.
#define USE_FRAME_UNIFORMS
#include "common.glsl"

layout(location = 0) in vec3 in_centre;
layout(location = 1) in vec4 in_colour;
layout(location = 0) out vec2 out_corner;
layout(location = 1) out vec4 out_colour;

void main() {
    const vec2 corners[6] = vec2[](vec2(-1, -1), vec2(1, -1), vec2(1, 1), vec2(-1, -1), vec2(1, 1), vec2(-1, 1));
    vec2 corner = corners[gl_VertexIndex % 6];
    mat4 view = mat4(frame_uniforms.words[0], frame_uniforms.words[1], frame_uniforms.words[2],
                     frame_uniforms.words[3]);
    gl_Position = view * vec4(in_centre, 1.0) + vec4(corner, 0.0, 0.0);
    out_corner = corner;
    out_colour = in_colour;
}
