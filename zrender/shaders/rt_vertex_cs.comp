#version 460
#extension GL_GOOGLE_include_directive : require
// Poses the frame's model triangles for the ray-traced reflections: one invocation per output triangle
// finds its instance, reads the corners through the model's own index and vertex buffers (by device
// address), decodes and blends them as the model vertex shader does, and writes world-space positions
// and the triangle's texture coordinates and shades.
#extension GL_EXT_buffer_reference : require
#extension GL_EXT_buffer_reference_uvec2 : require
layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

layout(buffer_reference, std430, buffer_reference_align = 4) readonly buffer Words { uint w[]; };

struct RtModelRecord {
    vec4 rows[3];
    vec4 light;
    vec4 shade;  // shade vector, frame blend
    uvec4 poses; // previous pose, current pose, top colour, bottom colour
    uvec4 slots; // base, glow, colormap, flags
    uvec4 addresses; // vertex buffer, index buffer
    uvec4 counts;    // first index, triangle count, first output triangle, 0
};

layout(set = 0, binding = 0, std430) readonly buffer Pool { uint words[]; } pool_words;
layout(set = 0, binding = 1, std430) readonly buffer Arena { uint words[]; } arena;
layout(set = 0, binding = 2, std430) readonly buffer Records { RtModelRecord r[]; } records;
layout(set = 0, binding = 3, std430) writeonly buffer Vertices { float f[]; } vertices;
layout(set = 0, binding = 4, std430) writeonly buffer Triangles { vec4 v[]; } triangles;

layout(push_constant) uniform Push {
    uint instance_count;
    uint triangle_count;
} push;

const uint FLAG_PREPOSED = 16u;
const uint FLAG_MD3 = 32u;
const uint FLAG_SKELETAL = 64u;

uint pool(uint i) { return i < uint(pool_words.words.length()) ? pool_words.words[i] : 0u; }
float pool_float(uint i) { return uintBitsToFloat(pool(i)); }
vec4 pool_row(uint m) { return vec4(pool_float(m), pool_float(m + 1u), pool_float(m + 2u), pool_float(m + 3u)); }

void skeletal(uint base, uint i, out vec3 position, out vec3 normal) {
    vec3 p = vec3(pool_float(i), pool_float(i + 1u), pool_float(i + 2u));
    vec3 n = vec3(pool_float(i + 3u), pool_float(i + 4u), pool_float(i + 5u));
    uint joints = pool(i + 6u);
    vec4 weights = unpackUnorm4x8(pool(i + 7u));
    float sum = weights.x + weights.y + weights.z + weights.w;
    position = p;
    normal = n;
    if (sum <= 0.0) return;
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
    vec3 m = vec3(dot(a0.xyz, n), dot(a1.xyz, n), dot(a2.xyz, n));
    normal = dot(m, m) > 1e-8 ? normalize(m) : n;
}

// The normal table as the model vertex shaders read it, with no shared copy behind a barrier.
#include "mdl_normals.glsl"

void mdl_word(uint w, out vec3 position, out vec3 normal) {
    position = vec3(float(w & 255u), float((w >> 8) & 255u), float((w >> 16) & 255u));
    normal = mdl_normal(min(w >> 24, 161u));
}

void decode(uint flags, uint base, uint i, out vec3 position, out vec3 normal) {
    if ((flags & FLAG_PREPOSED) != 0u) {
        uint at = base + i;
        mdl_word(at < uint(arena.words.length()) ? arena.words[at] : 0u, position, normal);
    } else if ((flags & FLAG_SKELETAL) != 0u) {
        skeletal(base, i, position, normal);
    } else if ((flags & FLAG_MD3) != 0u) {
        uint w0 = pool(base + 2u * i), w1 = pool(base + 2u * i + 1u);
        position = vec3(float(w0 & 0xFFFFu), float(w0 >> 16), float(w1 & 0xFFFFu)) - 32768.0;
        float a = float((w1 >> 16) & 255u) * 0.0246399, c = float(w1 >> 24) * 0.0246399;
        normal = vec3(cos(c) * sin(a), sin(c) * sin(a), cos(a));
    } else {
        mdl_word(pool(base + i), position, normal);
    }
}

float shade_of(vec3 n, vec3 shade) {
    float d = dot(n, shade);
    return d >= 0.0 ? 1.0 + d : 1.0 + 0.295455 * d;
}

void main() {
    uint t = gl_GlobalInvocationID.x;
    uint count = min(push.instance_count, uint(records.r.length()));
    if (t >= push.triangle_count || count == 0u) return;
    // The last instance whose first output triangle is at most t.
    uint lo = 0u, hi = count;
    while (hi - lo > 1u) {
        uint mid = (lo + hi) / 2u;
        if (records.r[mid].counts.z <= t) lo = mid; else hi = mid;
    }
    RtModelRecord rec = records.r[lo];
    uint i = t - rec.counts.z;
    if (i >= rec.counts.y) return;
    Words indices = Words(rec.addresses.zw);
    Words mesh = Words(rec.addresses.xy);
    uint flags = rec.slots.w;
    float b = rec.shade.w;
    bool two_poses = rec.poses.y != rec.poses.x && (flags & FLAG_PREPOSED) == 0u;
    vec2 st[3];
    float shade[3];
    for (uint c = 0u; c < 3u; ++c) {
        uint index = indices.w[rec.counts.x + 3u * i + c];
        uint word = mesh.w[3u * index];
        st[c] = vec2(uintBitsToFloat(mesh.w[3u * index + 1u]), uintBitsToFloat(mesh.w[3u * index + 2u]));
        vec3 p0, n0, p1, n1;
        decode(flags, rec.poses.x, word, p0, n0);
        if (two_poses) {
            decode(flags, rec.poses.y, word, p1, n1);
        } else {
            p1 = p0;
            n1 = n0;
        }
        vec4 h = vec4(mix(p0, p1, b), 1.0);
        uint o = 9u * t + 3u * c;
        vertices.f[o] = dot(rec.rows[0], h);
        vertices.f[o + 1u] = dot(rec.rows[1], h);
        vertices.f[o + 2u] = dot(rec.rows[2], h);
        shade[c] = mix(shade_of(n0, rec.shade.xyz), shade_of(n1, rec.shade.xyz), b);
    }
    triangles.v[3u * t] = vec4(st[0], st[1]);
    triangles.v[3u * t + 1u] = vec4(st[2], shade[0], shade[1]);
    triangles.v[3u * t + 2u] = vec4(shade[2], uintBitsToFloat(lo), 0.0, 0.0);
}
