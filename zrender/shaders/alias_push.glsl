// The model push block: the leading 128 bytes of the renderer's model instance record.
layout(push_constant) uniform Push {
    mat4 transform;
    vec4 light;      // rgb, alpha
    vec4 shade;      // shade vector, frame blend
    uvec4 poses;     // previous pose, current pose, top colour, bottom colour
    uvec4 slots;     // base, glow, colormap, flags
} push;
