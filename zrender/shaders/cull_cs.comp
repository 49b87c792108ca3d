#version 460
// GPU culling of world surfaces into indirect draw lists. Placeholder: marks the surface of every pair.
layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

layout(set = 0, binding = 0) readonly buffer Pairs { uint words[]; } pairs;
layout(set = 0, binding = 1) readonly buffer Surfaces { uint words[]; } surfaces;
layout(set = 0, binding = 2) readonly buffer Sources { uint words[]; } sources;
layout(set = 0, binding = 3) buffer Output { uint words[]; } output_indices;
layout(set = 0, binding = 4) readonly buffer Arena { uint words[]; } arena;
layout(set = 0, binding = 5) buffer Marks { uint words[]; } marks;
layout(set = 0, binding = 6) buffer Indirect { uint words[]; } indirect;

layout(push_constant) uniform Push {
    vec4 planes[4];
    vec4 eye;
    uint frame_stamp;
    uint pair_count;
    uint batch_count;
    uint leaf_bits;
    uint arena_base;
    uint reserved;
    uint limit;
} push;

void main() {
    uint pair = gl_GlobalInvocationID.x;
    if (pair >= push.pair_count) return;
    uint surface = pairs.words[pair * 2u + 1u];
    uint source = sources.words[surfaces.words[surface]] + arena.words[push.leaf_bits];
    atomicMax(marks.words[surface], push.frame_stamp);
    output_indices.words[pair] = source;
    atomicAdd(indirect.words[0], 0u);
}
