#version 460
#extension GL_GOOGLE_include_directive : require
// Alias models for motion vectors: both poses decoded (MDL, MD3 or skeletal), blended, and projected
// with the current and the previous model transform under the current view.
#define USE_FRAME_UNIFORMS
#define USE_MODEL_VERTICES
#define USE_ARENA
#include "common.glsl"
#include "view_block.glsl"
#include "alias_decode.glsl"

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

vec3 decode(uint base, uint i) {
    uint kind = (push.flags & (1u << 17)) != 0u   ? ALIAS_SKELETAL
                : (push.flags & (1u << 16)) != 0u ? ALIAS_MD3
                                                  : ALIAS_MDL;
    vec3 position, normal;
    alias_decode(kind, base, i, position, normal);
    return position;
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
