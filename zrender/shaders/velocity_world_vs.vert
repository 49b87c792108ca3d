#version 460
#extension GL_GOOGLE_include_directive : require
// World and brush models for motion vectors: the current and the previous model transform projected
// under the current view.
#define USE_FRAME_UNIFORMS
#include "common.glsl"
#include "view_block.glsl"

layout(location = 0) in vec3 in_position;
layout(push_constant) uniform Push {
    mat4 transform;
    vec4 previous[3];
    uvec4 flags; // the last word: the sample count
} push;
layout(location = 0) out vec4 out_current;
layout(location = 1) out vec4 out_previous;

void main() {
    vec4 p = vec4(in_position, 1.0);
    mat4 vp = view_projection();
    out_current = vp * (push.transform * p);
    out_previous = vp * vec4(dot(push.previous[0], p), dot(push.previous[1], p), dot(push.previous[2], p), 1.0);
    gl_Position = out_current;
}
