#version 460
#extension GL_GOOGLE_include_directive : require
// Particle colour: a round dot fading at its edge.
#define USE_FRAME_UNIFORMS
#include "common.glsl"
#include "outputs.glsl"

layout(location = 0) in vec2 in_corner;
layout(location = 1) in vec4 in_colour;

void main() {
    float edge = clamp(1.0 - dot(in_corner, in_corner), 0.0, 1.0);
    write_colour(vec4(in_colour.rgb, in_colour.a * edge) + frame_uniforms.words[4] * 0.0, vec4(0.0));
}
