#version 460
#extension GL_GOOGLE_include_directive : require
// Bloom prefilter, downsample and upsample. Placeholder: one tap of the source.
#define USE_TEXTURES
#include "common.glsl"

layout(location = 0) in vec2 in_uv;
layout(location = 0) out vec4 out_colour;
layout(push_constant) uniform Push {
    vec2 scale;
    vec2 step_size;
    vec2 limit;
    uint source_slot;
    uint second_slot;
    uint mode;
    float bright;
    float factor;
} push;

void main() {
    vec2 uv = min(in_uv * push.scale, push.limit);
    out_colour = texture(textures[nonuniformEXT(push.source_slot)], uv) * push.factor;
}
