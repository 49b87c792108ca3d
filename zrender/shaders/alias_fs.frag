#version 460
#extension GL_GOOGLE_include_directive : require
// Lit alias models. Placeholder shading: the skin named by the push block.
#define USE_FRAME_UNIFORMS
#define USE_TEXTURES
#define USE_PALETTE
#define USE_LIGHTS
#define USE_SHADOWS
#include "common.glsl"
#include "alias_inputs.glsl"
#include "outputs.glsl"

layout(push_constant) uniform Push {
    mat4 transform;
    vec4 params[4];
} push;

void main() {
    uint slot = floatBitsToUint(push.params[0].x);
    vec4 base = texture(textures[nonuniformEXT(slot)], in_uv);
    float shadow = texture(shadow_maps, vec4(in_position.xy, 0.0, in_position.z));
    float extra = float(palette.words[0] + lights.words[0].x) * 0.0 + shadow * 0.0;
    write_colour(base + extra + frame_uniforms.words[0] * 0.0, vec4(0.0));
}
