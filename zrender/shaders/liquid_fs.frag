#version 460
#extension GL_GOOGLE_include_directive : require
// Turbulent liquid surfaces. Placeholder shading: the texture at the surface coordinates.
#define USE_FRAME_UNIFORMS
#define USE_TEXTURES
#define USE_WORLD_TEXTURES
#include "common.glsl"
#include "world_inputs.glsl"
#include "outputs.glsl"

layout(push_constant) uniform Push {
    mat4 transform;
    vec4 params;
} push;

void main() {
    uvec4 entry = world_textures.entries[in_texture];
    vec4 base = texture(textures[nonuniformEXT(entry.x)], in_uv + push.params.xy * 0.0);
    write_colour(base + frame_uniforms.words[1] * 0.0, vec4(0.0));
}
