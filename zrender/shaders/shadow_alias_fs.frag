#version 460
#extension GL_GOOGLE_include_directive : require
// Alpha-tested depth-only alias models.
#define USE_TEXTURES
#include "common.glsl"
#include "alias_inputs.glsl"

layout(push_constant) uniform Push {
    mat4 transform;
    vec4 params[4];
} push;

void main() {
    uint slot = floatBitsToUint(push.params[0].x);
    if (texture(textures[nonuniformEXT(slot)], in_uv).a < 0.5) discard;
}
