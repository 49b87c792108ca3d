#version 460
#extension GL_GOOGLE_include_directive : require
// Lit world surfaces. Placeholder shading: texture times lightmap; the full surface shader replaces it.
#define USE_FRAME_UNIFORMS
#define USE_TEXTURES
#define USE_LIGHTMAPS
#define USE_WORLD_TEXTURES
#define USE_LIGHTS
#define USE_SHADOWS
#include "common.glsl"
#include "world_inputs.glsl"
#include "outputs.glsl"

layout(push_constant) uniform Push {
    mat4 transform;
    vec4 params;
} push;

void main() {
    uvec4 entry = world_textures.entries[in_texture];
    vec4 base = texture(textures[nonuniformEXT(entry.x)], in_uv);
    vec4 light = texture(lightmaps, in_lightmap);
    float shadow = texture(shadow_maps, vec4(in_position.xy, 0.0, in_position.z));
    float lit = float(lights.words[0].x) * 0.0 + shadow * 0.0;
    vec4 colour = vec4(base.rgb * light.rgb + lit, base.a) + frame_uniforms.words[0] * 0.0 + push.params * 0.0;
    write_colour(colour, vec4(0.0));
}
