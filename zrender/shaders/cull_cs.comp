#version 460
// GPU culling of the world: one invocation per listed (leaf, surface) pair. The CPU lists the pairs of the
// visible leaves whose boxes touch the frustum, nearest leaf first. A surface that faces the eye and
// touches the frustum appends its indices to its batch's command, once per frame however many leaves list
// it, and its lightmap block to the frame's GPU update list unless the lightmap pass would leave that
// block as it is (lightmap_block.glsl): on most frames most blocks in view keep their texels, and a block
// listed for nothing still costs that pass a workgroup. Workgroups start about in the list's order, so
// each batch lists its surfaces about front to back.
//
// A subgroup none of whose surfaces is kept leaves together: lanes that leave alone are only masked off,
// and the CPU device would still run the rest for them.
// Built with NO_SUBGROUP_OPS for a device without subgroup votes in compute shaders: each lane decides
// alone.
#extension GL_GOOGLE_include_directive : require
#ifdef NO_SUBGROUP_OPS
#define subgroupAny(kept) (kept)
#else
#extension GL_KHR_shader_subgroup_vote : require
#endif
layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

layout(set = 0, binding = 0) readonly buffer Pairs { uint words[]; } pairs;
layout(set = 0, binding = 1) readonly buffer Surfaces { uint words[]; } surfaces;
layout(set = 0, binding = 2) readonly buffer Sources { uint words[]; } sources;
layout(set = 0, binding = 3) buffer Output { uint words[]; } output_indices;
layout(set = 0, binding = 4) buffer Arena { uint words[]; } arena;
layout(set = 0, binding = 5) buffer Marks { uint words[]; } marks;
layout(set = 0, binding = 6) buffer Indirect { uint words[]; } indirect;
layout(set = 0, binding = 7) readonly buffer Blocks { uint words[]; } blocks;

layout(push_constant) uniform Push {
    vec4 planes[4];
    vec4 eye;
    uint frame_stamp;
    uint pair_count; // listed
    uint batch_count;
    uint order_word; // the list of pairs in the indirect buffer
    uint arena_base;
    uint reserved;
    uint limit;
} push;

const uint NONE = 0xFFFFFFFFu;
// The frame's lightmap parameters lie in the arena at byte 2048.
const uint PARAMS_WORD = 512u;

uint block_word(uint word) {
    return blocks.words[word];
}
uint block_buffer_words() {
    return uint(blocks.words.length());
}
uint param_word(uint word) {
    return arena.words[PARAMS_WORD + word];
}
#include "lightmap_block.glsl"

// Whether the lightmap pass would compute the block's texels anew: a light reaches it, or it does not keep
// them. A block the buffer does not hold, or one of no luxels, is never computed.
bool block_changes(uint block) {
    uint state = block_state(block);
    if (state == NONE) return false;
    uint base = block * RECORD_WORDS;
    uvec2 size = block_size(base);
    uint w = size.x, h = size.y;
    if (w == 0u || h == 0u) return false;
    uint light_count = min(param_word(PARAM_COUNT), 64u);
    if (light_count > 0u) {
        BlockPlace place = block_place(base);
        for (uint l = 0u; l < light_count; ++l)
            if (light_reaches(l, place, w, h)) return true;
    }
    return !block_keeps_texels(state, block_flags(false), param_word(PARAM_DIRECTION_LAYERS),
                               block_scales(block_word(base + 1u)));
}

float surface_float(uint base, uint word) {
    return uintBitsToFloat(surfaces.words[base + word]);
}

// Whether the list has an i-th pair; its surface goes in `s`.
bool pair_listed(uint i, out uint s) {
    s = 0u;
    if (i >= push.pair_count) return false;
    uint pair = indirect.words[push.order_word + i];
    s = pairs.words[pair * 2u + 1u];
    return true;
}

// Whether surface s faces the eye and its box touches the frustum.
bool surface_seen(uint s) {
    uint base = s * 16u;
    vec4 plane = vec4(surface_float(base, 0u), surface_float(base, 1u), surface_float(base, 2u),
                      surface_float(base, 3u));
    if (dot(plane.xyz, push.eye.xyz) - plane.w < 0.0) return false;
    vec3 centre = vec3(surface_float(base, 4u), surface_float(base, 5u), surface_float(base, 6u));
    vec3 half_size = vec3(surface_float(base, 8u), surface_float(base, 9u), surface_float(base, 10u));
    for (int i = 0; i < 4; ++i) {
        vec4 p = push.planes[i];
        if (dot(p.xyz, centre) + p.w + dot(abs(p.xyz), half_size) < 0.0) return false;
    }
    return true;
}

void main() {
    uint s;
    if (!pair_listed(gl_GlobalInvocationID.x, s)) return;
    bool kept = surface_seen(s);
    if (!subgroupAny(kept)) return;
    if (!kept) return;
    if (atomicExchange(marks.words[s], push.frame_stamp) == push.frame_stamp) return;
    uint base = s * 16u;

    uint batch = surfaces.words[base + 7u];
    uint block = surfaces.words[base + 11u];
    uint first = surfaces.words[base + 12u];
    uint count = surfaces.words[base + 13u];
    if (batch < push.batch_count && count > 0u) {
        uint command = batch * 5u;
        uint out_first = indirect.words[command + 2u];
        uint offset = atomicAdd(indirect.words[command], count);
        for (uint i = 0u; i < count; ++i)
            output_indices.words[out_first + offset + i] = sources.words[first + i];
    }
    if (block != NONE && block_changes(block)) {
        // The header's fourth word counts every listed block; its x, the lightmap pass's workgroup count,
        // stops at the largest count a dispatch may carry.
        uint header = push.batch_count * 5u;
        uint n = atomicAdd(indirect.words[header + 3u], 1u);
        if (n < push.limit) arena.words[push.arena_base + n] = block;
        if (n < 65535u) atomicMax(indirect.words[header], n + 1u);
    }
}
