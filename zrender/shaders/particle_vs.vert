#version 460
#extension GL_GOOGLE_include_directive : require
// One camera-facing quad per particle instance, its corner from the vertex index; particles grow with
// their distance so that far ones stay visible.
#define USE_FRAME_UNIFORMS
#include "common.glsl"
#include "view_block.glsl"

layout(location = 0) in vec3 in_centre;
layout(location = 1) in vec4 in_colour;
layout(location = 0) out vec2 out_corner;
layout(location = 1) out vec4 out_colour;
layout(location = 2) out vec3 out_position;

void main() {
    const vec2 corners[6] = vec2[](vec2(-1, -1), vec2(1, -1), vec2(1, 1), vec2(-1, -1), vec2(1, 1), vec2(-1, 1));
    vec2 k = corners[gl_VertexIndex % 6];
    float d = dot(in_centre - view_eye(), view_forward());
    float scale = d < 20.0 ? 1.0 : 1.0 + 0.004 * d;
    if (view_particle_style() > 1.5) scale *= 0.787402;
    vec3 position = in_centre + (view_right() * k.x + view_up() * k.y) * scale * 0.75;
    gl_Position = view_projection() * vec4(position, 1.0);
    out_corner = k;
    out_colour = in_colour;
    out_position = position;
}
