#version 460
#extension GL_GOOGLE_include_directive : require
// Alias models: both poses of the vertex decoded from the model vertex pool (MDL, MD3, skeletal or
// pre-posed in the frame arena), blended, placed and shaded with the classic per-vertex light. Built with
// SHADOW_FACE it projects into the cube shadow face whose layer the push block's light colour carries.
#define USE_FRAME_UNIFORMS
#define USE_MODEL_VERTICES
#define USE_ARENA
#define USE_LIGHTS
#include "common.glsl"
#include "view_block.glsl"
#ifdef SHADOW_FACE
#include "rt_faces.glsl"
#endif
#include "alias_decode.glsl"
#include "alias_push.glsl"

layout(location = 0) in uint in_vertex;
layout(location = 1) in vec2 in_uv;

layout(location = 0) out vec2 out_uv;
layout(location = 1) out vec3 out_normal;
layout(location = 2) out vec3 out_position;
layout(location = 3) noperspective out vec2 out_uv_flat;
layout(location = 4) out vec3 out_light;
layout(location = 5) flat out uint out_lights; // the realtime light count, read once a vertex

const uint FLAG_FULL_LIGHT = 2u;
const uint FLAG_PREPOSED = 16u;
const uint FLAG_MD3 = 32u;
const uint FLAG_SKELETAL = 64u;

void decode(uint base, uint i, out vec3 position, out vec3 normal) {
    uint flags = push.slots.w;
    if ((flags & FLAG_PREPOSED) != 0u) {
        uint at = push.poses.x + i;
        alias_mdl_word(at < uint(arena.words.length()) ? arena.words[at] : 0u, position, normal);
    } else {
        uint kind = (flags & FLAG_SKELETAL) != 0u ? ALIAS_SKELETAL
                    : (flags & FLAG_MD3) != 0u    ? ALIAS_MD3
                                                  : ALIAS_MDL;
        alias_decode(kind, base, i, position, normal);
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
#ifdef SHADOW_FACE
    gl_Position = rt_face_matrix(int(floatBitsToUint(push.light.r))) * world;
#else
    gl_Position = view_projection() * world;
#endif
    float shade = mix(shade_of(n0), shade_of(n1), b);
    out_light = (push.slots.w & FLAG_FULL_LIGHT) != 0u ? vec3(1.0) : push.light.rgb * shade;
    out_lights = lights.words[0].x;
    out_uv = in_uv;
    out_uv_flat = in_uv;
    out_position = world.xyz;
    out_normal = transpose(inverse(mat3(push.transform))) * mix(n0, n1, b);
}
