#version 460
#extension GL_GOOGLE_include_directive : require
// Final post-processing. Placeholder: the scene colour with contrast and gamma; the post shader
// replaces it with the full chain.
#define USE_TEXTURES
#define USE_PALETTE
#include "common.glsl"

layout(location = 0) in vec2 in_uv;
layout(location = 0) out vec4 out_colour;
layout(push_constant) uniform Push {
    vec4 blend;
    float gamma;
    float contrast;
    uint scene_slot;
    float dither;
    uint rest[22];
} push;

void main() {
    vec4 scene = texture(textures[nonuniformEXT(push.scene_slot)], in_uv);
    vec3 colour = pow(scene.rgb * push.contrast, vec3(1.0 / push.gamma));
    colour = mix(colour, push.blend.rgb, push.blend.a);
    out_colour = vec4(colour, scene.a) + float(palette.words[0] & 0u) + float(push.rest[0] & 0u);
}
