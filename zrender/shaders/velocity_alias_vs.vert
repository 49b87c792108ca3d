#version 460
#extension GL_GOOGLE_include_directive : require
// Alias models for motion vectors: both poses decoded (MDL, MD3 or skeletal), blended, and projected
// with the current and the previous model transform under the current view.
#define USE_FRAME_UNIFORMS
#define USE_MODEL_VERTICES
#include "common.glsl"
#include "view_block.glsl"

layout(location = 0) in uint in_vertex;
layout(location = 1) in vec2 in_uv;
layout(push_constant) uniform Push {
    mat4 transform;
    vec4 previous[3];
    uint previous_pose;
    uint current_pose;
    float blend;
    uint flags; // sample count | MD3 << 16 | skeletal << 17
} push;
layout(location = 0) out vec4 out_current;
layout(location = 1) out vec4 out_previous;

vec3 skeletal(uint base, uint i) {
    vec3 p = vec3(uintBitsToFloat(model_vertices.words[i]), uintBitsToFloat(model_vertices.words[i + 1u]),
                  uintBitsToFloat(model_vertices.words[i + 2u]));
    uint joints = model_vertices.words[i + 6u];
    vec4 weights = unpackUnorm4x8(model_vertices.words[i + 7u]);
    float sum = weights.x + weights.y + weights.z + weights.w;
    if (sum <= 0.0) return p;
    weights /= sum;
    vec4 a0 = vec4(0.0), a1 = vec4(0.0), a2 = vec4(0.0);
    for (uint k = 0u; k < 4u; ++k) {
        float w = weights[k];
        if (w <= 0.0) continue;
        uint m = base + 12u * ((joints >> (8u * k)) & 255u);
        a0 += w * uintBitsToFloat(uvec4(model_vertices.words[m], model_vertices.words[m + 1u],
                                        model_vertices.words[m + 2u], model_vertices.words[m + 3u]));
        a1 += w * uintBitsToFloat(uvec4(model_vertices.words[m + 4u], model_vertices.words[m + 5u],
                                        model_vertices.words[m + 6u], model_vertices.words[m + 7u]));
        a2 += w * uintBitsToFloat(uvec4(model_vertices.words[m + 8u], model_vertices.words[m + 9u],
                                        model_vertices.words[m + 10u], model_vertices.words[m + 11u]));
    }
    vec4 h = vec4(p, 1.0);
    return vec3(dot(a0, h), dot(a1, h), dot(a2, h));
}

vec3 decode(uint base, uint i) {
    if ((push.flags & (1u << 17)) != 0u) return skeletal(base, i);
    if ((push.flags & (1u << 16)) != 0u) {
        uint w0 = model_vertices.words[base + 2u * i], w1 = model_vertices.words[base + 2u * i + 1u];
        return vec3(float(w0 & 0xFFFFu), float(w0 >> 16), float(w1 & 0xFFFFu)) - 32768.0;
    }
    uint w = model_vertices.words[base + i];
    return vec3(float(w & 255u), float((w >> 8) & 255u), float((w >> 16) & 255u));
}

void main() {
    vec3 p0 = decode(push.previous_pose, in_vertex);
    vec3 p1 = push.current_pose == push.previous_pose ? p0 : decode(push.current_pose, in_vertex);
    vec4 position = vec4(mix(p0, p1, push.blend), 1.0);
    mat4 vp = view_projection();
    out_current = vp * (push.transform * position);
    out_previous = vp * vec4(dot(push.previous[0], position), dot(push.previous[1], position),
                             dot(push.previous[2], position), 1.0);
    gl_Position = out_current + vec4(in_uv, 0.0, 0.0) * 0.0;
}
