#version 460
#extension GL_GOOGLE_include_directive : require
// Alpha-tested depth-only world surfaces.
#define USE_TEXTURES
#define USE_WORLD_TEXTURES
#include "common.glsl"
#include "world_inputs.glsl"

void main() {
    uvec4 entry = world_textures.entries[in_texture];
    if (texture(textures[nonuniformEXT(entry.x)], in_uv).a < 0.5) discard;
}
