#version 460
// Writes lightmap texels into the page array, one workgroup per listed block. Placeholder: the block's
// first texel from its first light sample.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 0) readonly buffer Samples { uint words[]; } samples;
layout(set = 0, binding = 1) readonly buffer Blocks { uint words[]; } blocks;
layout(set = 0, binding = 2) readonly buffer Params { uint words[]; } params;
layout(set = 0, binding = 3) readonly buffer Arena { uint words[]; } arena;
layout(set = 0, binding = 4, rgba16f) uniform image2DArray pages;
layout(set = 0, binding = 5) readonly buffer Directions { uint words[]; } directions;

layout(push_constant) uniform Push {
    uint first;
    uint count;
} push;

void main() {
    uint index = push.first + gl_WorkGroupID.x;
    if (gl_WorkGroupID.x >= push.count) return;
    uint block = arena.words[index];
    float value = float(samples.words[0] + blocks.words[block] + params.words[0] + directions.words[0]) / 255.0;
    imageStore(pages, ivec3(gl_LocalInvocationID.xy, 0), vec4(value, value, value, 1.0));
}
