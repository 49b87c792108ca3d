#version 460
#extension GL_GOOGLE_include_directive : require
// Alias models: both poses of the vertex decoded from the model vertex pool (MDL, MD3, skeletal or
// pre-posed in the frame arena), blended, placed and shaded with the classic per-vertex light.
#define USE_FRAME_UNIFORMS
#define USE_MODEL_VERTICES
#define USE_ARENA
#include "common.glsl"
#include "view_block.glsl"
#include "alias_normals.glsl"
#include "alias_push.glsl"

layout(location = 0) in uint in_vertex;
layout(location = 1) in vec2 in_uv;

layout(location = 0) out vec2 out_uv;
layout(location = 1) out vec3 out_normal;
layout(location = 2) out vec3 out_position;
layout(location = 3) noperspective out vec2 out_uv_flat;
layout(location = 4) out vec3 out_light;

const uint FLAG_FULL_LIGHT = 2u;
const uint FLAG_PREPOSED = 16u;
const uint FLAG_MD3 = 32u;
const uint FLAG_SKELETAL = 64u;

uint pool(uint i) { return i < uint(model_vertices.words.length()) ? model_vertices.words[i] : 0u; }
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

void mdl_word(uint w, out vec3 position, out vec3 normal) {
    position = vec3(float(w & 255u), float((w >> 8) & 255u), float((w >> 16) & 255u));
    normal = MDL_NORMALS[min(w >> 24, 161u)];
}

void decode(uint base, uint i, out vec3 position, out vec3 normal) {
    uint flags = push.slots.w;
    if ((flags & FLAG_PREPOSED) != 0u) {
        uint at = push.poses.x + i;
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

float shade_of(vec3 n) {
    float d = dot(n, push.shade.xyz);
    return d >= 0.0 ? 1.0 + d : 1.0 + 0.295455 * d;
}

void main() {
    vec3 p0, n0, p1, n1;
    decode(push.poses.x, in_vertex, p0, n0);
    if (push.poses.y != push.poses.x && (push.slots.w & FLAG_PREPOSED) == 0u) {
        decode(push.poses.y, in_vertex, p1, n1);
    } else {
        p1 = p0;
        n1 = n0;
    }
    float b = push.shade.w;
    vec4 world = push.transform * vec4(mix(p0, p1, b), 1.0);
    gl_Position = view_projection() * world;
    float shade = mix(shade_of(n0), shade_of(n1), b);
    out_light = (push.slots.w & FLAG_FULL_LIGHT) != 0u ? vec3(1.0) : push.light.rgb * shade;
    out_uv = in_uv;
    out_uv_flat = in_uv;
    out_position = world.xyz;
    out_normal = transpose(inverse(mat3(push.transform))) * mix(n0, n1, b);
}
