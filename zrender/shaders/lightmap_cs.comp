#version 460
// Recomputes the lightmap texels of the listed blocks from the baked samples, the light styles and the
// frame's lightmap lights, into the page array. One 8 x 8 workgroup per listed block; each invocation
// walks the block's luxels in steps of 8. Sample reads past the end of a list count as zero, so a damaged
// block reads nothing it does not own.
//
// The lights are sorted out per block before the luxels: a light that cannot reach the block's plane, or
// whose point on the plane is too far from even the block's nearest luxel along s or t, adds nothing to
// any luxel, so the luxels loop over the others alone. The lanes of a subgroup test the lights between
// them and share the answers by ballot: in a frame of rockets most lights are far from most blocks.
// Built with NO_SUBGROUP_OPS for a device without subgroup votes and ballots in compute shaders: each lane
// then tests every light itself, with the same answers.
//
// A block that keeps its texels (lightmap_block.glsl: no light reaches it now, none reached it then, and its
// other inputs are the same) would write the texels it already has: it leaves before its luxels. The
// culling pass leaves such blocks off its list; a block of the CPU's list may still be one.
#extension GL_GOOGLE_include_directive : require
#ifndef NO_SUBGROUP_OPS
#extension GL_KHR_shader_subgroup_basic : require
#extension GL_KHR_shader_subgroup_ballot : require
#extension GL_KHR_shader_subgroup_vote : require
#endif
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 0) readonly buffer Samples { uint words[]; } samples;
layout(set = 0, binding = 1) buffer Blocks { uint words[]; } blocks;
layout(set = 0, binding = 2) readonly buffer Params { uint words[]; } params;
layout(set = 0, binding = 3) readonly buffer Arena { uint words[]; } arena;
layout(set = 0, binding = 4, rgba16f) uniform writeonly image2DArray pages;
layout(set = 0, binding = 5) readonly buffer Directions { uint words[]; } directions;

layout(push_constant) uniform Push {
    uint first;
    uint count;
} push;

const uint NONE = 0xFFFFFFFFu;

shared bool keep_texels;

uint sample_at(uint index) {
    return index < uint(samples.words.length()) ? samples.words[index] : 0u;
}
uint direction_at(uint index) {
    return index < uint(directions.words.length()) ? directions.words[index] : 0u;
}
uint block_word(uint word) {
    return blocks.words[word];
}
uint block_buffer_words() {
    return uint(blocks.words.length());
}
uint param_word(uint word) {
    return params.words[word];
}
#include "lightmap_block.glsl"

// Light l at a luxel (x, y) of the block: what it adds.
vec3 light_at(uint l, BlockPlace b, uint x, uint y) {
    LightOnPlane o = light_on_plane(l, b);
    if (o.rad < o.minimum) return vec3(0.0);
    float sd = abs(o.ls - float(x)) * b.luxel.x;
    float td = abs(o.lt - float(y)) * b.luxel.y;
    float d = sd > td ? sd + td / 2.0 : td + sd / 2.0;
    if (!(d < o.rad - o.minimum)) return vec3(0.0);
    uint lb = PARAM_LIGHTS + l * 8u;
    vec3 colour = vec3(uintBitsToFloat(params.words[lb + 4u]), uintBitsToFloat(params.words[lb + 5u]),
                       uintBitsToFloat(params.words[lb + 6u]));
    return colour * (o.rad - d) / 128.0;
}

// The lights that may reach the block, one bit each. Every lane of the subgroup must take part.
uvec2 reaching_lights(BlockPlace b, uint w, uint h, uint count) {
    uvec2 mask = uvec2(0u);
#ifdef NO_SUBGROUP_OPS
    for (uint l = 0u; l < count; ++l) {
        if (!light_reaches(l, b, w, h)) continue;
        if (l < 32u)
            mask.x |= 1u << l;
        else
            mask.y |= 1u << (l - 32u);
    }
#else
    for (uint first = 0u; first < count; first += gl_SubgroupSize) {
        uint l = first + gl_SubgroupInvocationID;
        uvec4 ballot = subgroupBallot(l < count && light_reaches(l, b, w, h));
        for (uint i = 0u; i < gl_SubgroupSize && first + i < count; ++i) {
            if (!subgroupBallotBitExtract(ballot, i)) continue;
            uint j = first + i;
            if (j < 32u)
                mask.x |= 1u << j;
            else
                mask.y |= 1u << (j - 32u);
        }
    }
#endif
    return mask;
}

void main() {
    if (gl_WorkGroupID.x >= push.count) return;
    uint list_word = push.first + gl_WorkGroupID.x;
    if (list_word >= uint(arena.words.length())) return;
    uint block = arena.words[list_word];
    uint state = block_state(block);
    if (state == NONE) return;
    uint base = block * RECORD_WORDS;
    uvec2 size = block_size(base);
    uint w = size.x, h = size.y;
    if (w == 0u || h == 0u) return;
    bool outside = gl_LocalInvocationID.x >= w || gl_LocalInvocationID.y >= h;
    uint light_count = min(params.words[PARAM_COUNT], 64u);
    BlockPlace place = BlockPlace(vec4(0.0), vec4(0.0), vec4(0.0), vec2(0.0));
    uvec2 lights = uvec2(0u);
    uint style_word = blocks.words[base + 1u];
    uvec4 scales = block_scales(style_word);
    uint layers_word = params.words[PARAM_DIRECTION_LAYERS];
    // One subgroup finds whether the block keeps its texels, and one lane of it compares and writes the
    // block's inputs, before any other subgroup goes on: the subgroups of a workgroup may run one after
    // another, and a later one must not take the inputs written for this dispatch as the old ones.
#ifdef NO_SUBGROUP_OPS
    bool decider = gl_LocalInvocationIndex == 0u, leader = decider;
#else
    bool decider = gl_SubgroupID == 0u, leader = decider && gl_SubgroupInvocationID == 0u;
#endif
    if (decider && light_count > 0u) {
        place = block_place(base);
        lights = reaching_lights(place, w, h, light_count);
    }
    uint flags = block_flags(lights != uvec2(0u));
    if (leader) {
        keep_texels = block_keeps_texels(state, flags, layers_word, scales);
        if (!keep_texels) {
            for (uint i = 0u; i < 4u; ++i) blocks.words[state + i] = scales[i];
            blocks.words[state + 4u] = flags;
            blocks.words[state + 5u] = layers_word;
        }
    }
    barrier();
    // The same answer in every lane: the whole workgroup leaves together.
    if (keep_texels) return;
    // A subgroup with no luxel of the block leaves at once; in the others every lane helps with the lights.
#ifdef NO_SUBGROUP_OPS
    if (outside) return;
#else
    if (subgroupAll(outside)) return;
#endif
    if (!decider && light_count > 0u) {
        place = block_place(base);
        lights = reaching_lights(place, w, h, light_count);
    }
    // An invocation past the block's luxels writes nothing: it leaves before reading the rest of the record,
    // which the CPU device reads lane by lane.
    if (outside) return;
    uint first_sample = blocks.words[base + 0u];
    uint position = blocks.words[base + 3u];
    int page = int(block_float(base, 18u));

    uint atlas_x = position & 0x3FFFu, atlas_y = (position >> 14) & 0x3FFFu;
    bool has_directions = ((position >> 30) & 1u) != 0u;
    bool shared_exponent = ((position >> 31) & 1u) != 0u;
    int direction_layers = int(layers_word);
    float limit = params.words[PARAM_HDR] != 0u ? 64.0 : 2.0;
    // The fullbright level only matters to blocks without samples.
    float fullbright = first_sample == NONE ? block_float(base, 19u) : 0.0;

    for (uint y = gl_LocalInvocationID.y; y < h; y += 8u) {
        for (uint x = gl_LocalInvocationID.x; x < w; x += 8u) {
            vec3 rgb = vec3(0.0);
            vec3 dir = vec3(0.0);
            if (first_sample == NONE) {
                rgb = vec3(fullbright);
            } else {
                uint index = first_sample + y * w + x;
                for (uint i = 0u; i < 4u; ++i) {
                    uint style = (style_word >> (8u * i)) & 255u;
                    if (style == 255u) break;
                    float scale = uintBitsToFloat(params.words[style]);
                    uint v = sample_at(index);
                    if (shared_exponent) {
                        float e = exp2(float(int((v >> 27) & 31u) - 24));
                        rgb += vec3(float(v & 511u), float((v >> 9) & 511u), float((v >> 18) & 511u)) * e *
                               scale / 256.0;
                    } else {
                        rgb += vec3(float(v & 255u), float((v >> 8) & 255u), float((v >> 16) & 255u)) * scale;
                    }
                    if (has_directions && direction_layers > 0) {
                        uint d = direction_at(index);
                        vec3 dv = vec3(float(d & 255u), float((d >> 8) & 255u), float((d >> 16) & 255u)) / 255.0 *
                                      2.0 - 1.0;
                        dir += dv * max(scale / 256.0, 0.0);
                    }
                    index += w * h;
                }
                if (!shared_exponent) rgb *= 1.0 / 32768.0;
            }
            // In list order, as the sum was always taken.
            for (uvec2 m = lights; m.x != 0u || m.y != 0u;) {
                uint l;
                if (m.x != 0u) {
                    l = uint(findLSB(m.x));
                    m.x &= m.x - 1u;
                } else {
                    l = 32u + uint(findLSB(m.y));
                    m.y &= m.y - 1u;
                }
                rgb += light_at(l, place, x, y);
            }
            rgb = min(rgb, vec3(limit));
            ivec2 at = ivec2(int(atlas_x + x), int(atlas_y + y));
            imageStore(pages, ivec3(at, page), vec4(rgb, 1.0));
            if (direction_layers > 0) {
                vec4 out_dir = vec4(0.0);
                if (has_directions && first_sample != NONE && dot(dir, dir) > 0.000001)
                    out_dir = vec4(normalize(dir), 1.0);
                imageStore(pages, ivec3(at, page + direction_layers), out_dir);
            }
        }
    }
}
