#version 460
#extension GL_GOOGLE_include_directive : require
// Sprite colour: the texture times the push colour, cut where it falls below two thirds of the sprite's
// alpha; fogged, or grey under thermal goggles. Untextured meshes (wireframes) take the push colour.
#define USE_FRAME_UNIFORMS
#define USE_TEXTURES
#include "common.glsl"
#include "view_block.glsl"
#include "outputs.glsl"

layout(location = 0) in vec2 in_uv;
layout(location = 1) in vec3 in_position;
layout(push_constant) uniform Push {
    vec4 colour;
    uint slot;
} push;

void main() {
    if (push.slot == 0xFFFFFFFFu) {
        write_colour(push.colour, vec4(0.0));
        return;
    }
    vec4 c = texture(textures[nonuniformEXT(push.slot)], in_uv) * push.colour;
    if (c.a < 0.666 * push.colour.a) discard;
    if (view_goggles() == 2u) {
        float g = 0.65 + 0.35 * luma(c.rgb);
        write_colour(vec4(g, g, g, c.a), vec4(0.0, 0.0, 0.0, c.a));
        return;
    }
    vec3 rgb = apply_fog(c.rgb, in_position, view_fog().rgb);
    write_colour(vec4(rgb, c.a), vec4(saturated_glow(c.rgb) * fog_factor(in_position), c.a));
}
