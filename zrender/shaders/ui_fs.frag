#version 460
#extension GL_GOOGLE_include_directive : require
// 2D colour: the texture in the vertex's slot (white for slot 0xFFFFFFFF) times the vertex colour;
// fully transparent results are discarded. A slot with bit 30 set names a text run's words in the arena
// (zrender/draw_list_build.h): the fragment samples its own cell's glyph as that cell's quad would.
#define USE_TEXTURES
#define USE_ARENA
#include "common.glsl"

layout(location = 0) in vec2 in_uv;
layout(location = 1) in vec4 in_colour;
layout(location = 2) flat in uint in_slot;
layout(location = 0) out vec4 out_colour;
layout(push_constant) uniform Push {
    vec2 scale;
    vec2 to_2d; // output pixels to 2D units
    uint run_words;
}
push;

const uint kRunBit = 0x40000000u;
const float kInset = 1.0 / 2048.0;

vec4 run_texel(uint at) {
    uint base = push.run_words + at;
    vec2 origin = vec2(uintBitsToFloat(arena.words[base]), uintBitsToFloat(arena.words[base + 1u]));
    float size = uintBitsToFloat(arena.words[base + 2u]);
    uint slot = arena.words[base + 3u];
    int count = int(arena.words[base + 4u]);
    vec2 p = gl_FragCoord.xy * push.to_2d;
    float d = p.x - origin.x;
    int cell = int(floor(d / size));
    // The division may round across a cell edge; the edge itself is exact.
    if (d >= float(cell + 1) * size) {
        ++cell;
    } else if (d < float(cell) * size) {
        --cell;
    }
    uint i = uint(clamp(cell, 0, count - 1));
    uint code = (arena.words[base + 5u + i / 4u] >> (8u * (i % 4u))) & 0xFFu;
    if (code == 32u) discard;
    vec2 grid = vec2(float(code & 15u), float(code >> 4u));
    vec2 uv0 = grid / 16.0 + kInset, uv1 = (grid + 1.0) / 16.0 - kInset;
    vec2 corner = vec2(origin.x + float(i) * size, origin.y);
    vec2 uv = uv0 + (uv1 - uv0) * ((p - corner) / size);
    // Neighbouring cells' glyphs are far apart in the texture: the footprint is the cell's own.
    vec2 step = (uv1 - uv0) / size * push.to_2d;
    return textureGrad(textures[nonuniformEXT(slot)], uv, vec2(step.x, 0.0), vec2(0.0, step.y));
}

void main() {
    vec4 texel;
    if (in_slot == 0xFFFFFFFFu) {
        texel = vec4(1.0);
    } else if ((in_slot & kRunBit) != 0u) {
        texel = run_texel(in_slot & ~kRunBit);
    } else {
        texel = texture(textures[nonuniformEXT(in_slot)], in_uv);
    }
    vec4 c = texel * in_colour;
    if (c.a <= 0.0) discard;
    out_colour = c;
}
