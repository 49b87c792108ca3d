#version 460
// 2D drawing: pixel positions to clip space with the push screen scale (1 / width, 1 / height).
layout(location = 0) in vec2 in_position;
layout(location = 1) in vec2 in_uv;
layout(location = 2) in vec4 in_colour;
layout(location = 3) in uint in_slot;
layout(push_constant) uniform Push {
    vec2 scale;
} push;
layout(location = 0) out vec2 out_uv;
layout(location = 1) out vec4 out_colour;
layout(location = 2) flat out uint out_slot;

void main() {
    gl_Position = vec4(in_position * push.scale * 2.0 - 1.0, 0.0, 1.0);
    out_uv = in_uv;
    out_colour = in_colour;
    out_slot = in_slot;
}
