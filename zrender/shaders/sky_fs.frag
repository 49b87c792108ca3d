#version 460
#extension GL_GOOGLE_include_directive : require
// Sky surfaces. Placeholder shading: the sky texture named by the frame uniforms.
#define USE_FRAME_UNIFORMS
#define USE_TEXTURES
#include "common.glsl"
#include "world_inputs.glsl"
#include "outputs.glsl"

void main() {
    uint slot = floatBitsToUint(frame_uniforms.words[2].x);
    vec4 colour = texture(textures[nonuniformEXT(slot)], in_uv);
    write_colour(colour, vec4(0.0));
}
