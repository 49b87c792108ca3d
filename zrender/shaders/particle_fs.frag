#version 460
#extension GL_GOOGLE_include_directive : require
// Particle colour: a round dot fading over the outer eighth of its radius squared, or the whole square.
#define USE_FRAME_UNIFORMS
#include "common.glsl"
#include "view_block.glsl"
#include "outputs.glsl"

layout(location = 0) in vec2 in_corner;
layout(location = 1) in vec4 in_colour;
layout(location = 2) in vec3 in_position;

void main() {
    float alpha = in_colour.a;
    if (view_particle_style() < 1.5) {
        float r2 = dot(in_corner, in_corner);
        if (r2 > 1.0) discard;
        alpha *= min(8.0 * (1.0 - r2), 1.0);
    }
    if (clipped(in_position)) discard;
    if (view_goggles() == 2u) {
        float g = 0.55 + 0.45 * luma(in_colour.rgb);
        write_colour(vec4(g, g, g, alpha), vec4(0.0, 0.0, 0.0, alpha));
        return;
    }
    vec3 rgb = apply_fog(in_colour.rgb, in_position, view_fog().rgb);
    write_colour(vec4(rgb, alpha), vec4(saturated_glow(in_colour.rgb) * fog_factor(in_position), alpha));
}
