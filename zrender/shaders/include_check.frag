#version 460
#extension GL_GOOGLE_include_directive : require
// Compiles the shader includes that no module uses yet, so that they are checked with every build.
#define USE_FRAME_UNIFORMS
#define USE_TEXTURES
#define USE_LIGHTS
#define USE_SHADOWS
#include "common.glsl"
#include "liquid_destinations.glsl"
#include "rtlight.glsl"

layout(location = 0) in vec3 in_position;
layout(location = 1) in vec3 in_normal;
layout(location = 2) in vec2 in_st;
layout(location = 0) out vec4 out_colour;

void main() {
    vec4 colour = vec4(realtime_light_sum(in_position, normalize(in_normal)), 1.0);
    vec4 window;
    if (dest_teleporter_window(in_position, in_st, gl_FragCoord.xy, window)) colour = window;
    out_colour = dest_water_reflection(colour, in_position, in_st, gl_FragCoord.xy, vec2(0.0));
}
