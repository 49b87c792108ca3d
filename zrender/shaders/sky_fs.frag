#version 460
#extension GL_GOOGLE_include_directive : require
// Sky surfaces. Placeholder shading until the sky shader lands: the classic back layer from the view's
// block, black when the sky was not split into layers (a "none" slot never indexes the texture array).
#define USE_FRAME_UNIFORMS
#define USE_TEXTURES
#include "common.glsl"
#include "world_inputs.glsl"
#include "outputs.glsl"

void main() {
    uint back = floatBitsToUint(frame_uniforms.words[24].z);
    vec4 colour = back == 0xFFFFFFFFu ? vec4(0.0, 0.0, 0.0, 1.0) : texture(textures[nonuniformEXT(back)], in_uv);
    write_colour(colour, vec4(0.0));
}
