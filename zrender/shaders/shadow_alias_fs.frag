#version 460
#extension GL_GOOGLE_include_directive : require
// Depth-only alias models of the shadow maps: alpha-tested skins let the light through their holes.
#define USE_TEXTURES
#include "common.glsl"
#include "alias_inputs.glsl"
#include "alias_push.glsl"

void main() {
    if ((push.slots.w & 1u) == 0u || push.slots.x == 0xFFFFFFFFu) return;
    if (textureLod(textures[nonuniformEXT(push.slots.x)], in_uv, 0.0).a < 0.666) discard;
}
