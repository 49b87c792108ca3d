#version 460
#extension GL_GOOGLE_include_directive : require
// Depth-only world surfaces of the shadow maps: fence texels below the alpha cut let the light through.
#define USE_TEXTURES
#include "common.glsl"
#include "world_inputs.glsl"

void main() {
    uvec4 entry = in_entry;
    if ((entry.z & 16u) == 0u) return;
    vec2 size = entry.w != 0u ? vec2(float(entry.w & 0xFFFFu), float(entry.w >> 16))
                              : vec2(textureSize(textures[nonuniformEXT(entry.x)], 0));
    if (textureLod(textures[nonuniformEXT(entry.x)], in_uv / max(size, vec2(1.0)), 0.0).a < 0.666) discard;
}
