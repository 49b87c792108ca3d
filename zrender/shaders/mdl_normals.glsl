// The MDL normal table: 162 float triplets in the frame arena's fixed region from byte 6144 (word 1536,
// kMdlNormalsOffset), written once per frame slot. The including shader declares the arena as a buffer
// named arena with a uint array words. A constant table indexed per vertex would cost the CPU device a copy
// of the whole table for every batch of vertices.
vec3 mdl_normal(uint i) {
    uint at = 1536u + 3u * i;
    return uintBitsToFloat(uvec3(arena.words[at], arena.words[at + 1u], arena.words[at + 2u]));
}
