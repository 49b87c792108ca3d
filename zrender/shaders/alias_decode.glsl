// Vertex decoding of the model vertex pool, shared by alias_vs and velocity_alias_vs so the picture and
// its motion vectors always place a vertex alike. Include after common.glsl with USE_MODEL_VERTICES and
// USE_ARENA. A read past the pool gives 0 rather than whatever lies beyond it.
const uint ALIAS_MDL = 0u;
const uint ALIAS_MD3 = 1u;
const uint ALIAS_SKELETAL = 2u;

uint pool(uint i) { return i < uint(model_vertices.words.length()) ? model_vertices.words[i] : 0u; }
float pool_float(uint i) { return uintBitsToFloat(pool(i)); }
vec4 pool_row(uint m) { return vec4(pool_float(m), pool_float(m + 1u), pool_float(m + 2u), pool_float(m + 3u)); }

// i is the word offset of the vertex's 8-word record; the joint matrices start at the pose base.
void alias_skeletal(uint base, uint i, out vec3 position, out vec3 normal) {
    vec3 p = vec3(pool_float(i), pool_float(i + 1u), pool_float(i + 2u));
    vec3 n = vec3(pool_float(i + 3u), pool_float(i + 4u), pool_float(i + 5u));
    uint joints = pool(i + 6u);
    vec4 weights = unpackUnorm4x8(pool(i + 7u));
    float sum = weights.x + weights.y + weights.z + weights.w;
    position = p;
    normal = n;
    if (sum <= 0.0) return; // unweighted: the bind pose
    weights /= sum;
    vec4 a0 = vec4(0.0), a1 = vec4(0.0), a2 = vec4(0.0);
    for (uint k = 0u; k < 4u; ++k) {
        float w = weights[k];
        if (w <= 0.0) continue;
        uint m = base + 12u * ((joints >> (8u * k)) & 255u);
        a0 += w * pool_row(m);
        a1 += w * pool_row(m + 4u);
        a2 += w * pool_row(m + 8u);
    }
    vec4 h = vec4(p, 1.0);
    position = vec3(dot(a0, h), dot(a1, h), dot(a2, h));
    vec3 t = vec3(dot(a0.xyz, n), dot(a1.xyz, n), dot(a2.xyz, n));
    normal = dot(t, t) > 1e-8 ? normalize(t) : n;
}

// Two words a vertex: x and y, then z, the zenith and the azimuth byte; positions offset by 32768.
void alias_md3(uint base, uint i, out vec3 position, out vec3 normal) {
    uint w0 = pool(base + 2u * i), w1 = pool(base + 2u * i + 1u);
    position = vec3(float(w0 & 0xFFFFu), float(w0 >> 16), float(w1 & 0xFFFFu)) - 32768.0;
    float a = float((w1 >> 16) & 255u) * 0.0246399, c = float(w1 >> 24) * 0.0246399;
    normal = vec3(cos(c) * sin(a), sin(c) * sin(a), cos(a));
}

#include "mdl_normals.glsl"

// One word: three position bytes and the normal table entry, bytes past the table taking its last entry.
void alias_mdl_word(uint w, out vec3 position, out vec3 normal) {
    position = vec3(float(w & 255u), float((w >> 8) & 255u), float((w >> 16) & 255u));
    normal = mdl_normal(min(w >> 24, 161u));
}

void alias_decode(uint kind, uint base, uint i, out vec3 position, out vec3 normal) {
    if (kind == ALIAS_SKELETAL)
        alias_skeletal(base, i, position, normal);
    else if (kind == ALIAS_MD3)
        alias_md3(base, i, position, normal);
    else
        alias_mdl_word(pool(base + i), position, normal);
}
