#version 460
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_demote_to_helper_invocation : require
// Sky surfaces: the sky box with its drifting wind copy, or the classic two scrolling layers; then fog,
// the lightmap view and the thermal look. The sky writes alpha 0.
#define USE_FRAME_UNIFORMS
#define USE_TEXTURES
#include "common.glsl"
#include "view_block.glsl"
#include "world_inputs.glsl"
#include "outputs.glsl"

const uint NO_SLOT = 0xFFFFFFFFu;

vec4 slot_sample(uint slot, vec2 uv) {
    return slot == NO_SLOT ? vec4(0.0) : texture(textures[nonuniformEXT(slot)], uv);
}

// The face of the box that direction d looks at; the border texels are never reached.
vec4 skybox_sample(vec3 d) {
    vec3 a = abs(d);
    uvec4 sides = floatBitsToUint(frame_uniforms.words[23]); // rt, bk, lf, ft
    uvec4 caps = floatBitsToUint(frame_uniforms.words[24]);  // up, dn
    uint slot;
    vec2 st;
    float major;
    if (a.x >= a.y && a.x >= a.z) {
        slot = d.x > 0.0 ? sides.x : sides.z;
        st = d.x > 0.0 ? vec2(-d.y, d.z) : vec2(d.y, d.z);
        major = a.x;
    } else if (a.y >= a.z) {
        slot = d.y > 0.0 ? sides.y : sides.w;
        st = d.y > 0.0 ? vec2(d.x, d.z) : vec2(-d.x, d.z);
        major = a.y;
    } else {
        slot = d.z > 0.0 ? caps.x : caps.y;
        st = d.z > 0.0 ? vec2(-d.y, -d.x) : vec2(-d.y, d.x);
        major = a.z;
    }
    vec2 uv = st / max(major, 1e-20) * 0.5 + 0.5;
    uv.y = 1.0 - uv.y;
    uv = clamp(uv, vec2(0.0019531), vec2(0.9980469));
    return slot_sample(slot, uv);
}

void main() {
    vec3 P = in_position;
    if (clipped(P)) demote;
    if ((floatBitsToUint(frame_uniforms.words[27].x) & 32u) != 0u) {
        write_colour(vec4(0.0), vec4(0.0));
        return;
    }
    vec4 sky = frame_uniforms.words[22]; // sky fog, sky-box flag, layer alpha
    vec3 d = P - view_eye();
    vec3 colour;
    if (sky.y > 0.5) {
        vec3 n = normalize(d);
        vec4 base = skybox_sample(n);
        vec4 w = frame_uniforms.words[31];
        if (w.x == 0.0 && w.y == 0.0 && w.z == 0.0) {
            colour = base.rgb;
        } else {
            float p = w.w;
            vec4 A = skybox_sample(n + w.xyz * p);
            vec4 B = skybox_sample(n + w.xyz * (fract(p) - 0.5));
            float k = abs(2.0 * p);
            float aA = A.a * (1.0 - k), aB = B.a * k;
            colour = base.rgb * (1.0 - (aA + aB)) + A.rgb * aA + B.rgb * aB;
        }
    } else {
        vec3 e = d;
        e.z *= 3.0;
        vec3 n = normalize(e);
        vec2 st = n.xy * 2.953125;
        float t = frame_uniforms.words[17].w;
        uvec4 caps = floatBitsToUint(frame_uniforms.words[24]);
        vec4 back = slot_sample(caps.z, st + t / 16.0);
        vec4 front = slot_sample(caps.w, st + t / 8.0);
        colour = mix(back.rgb, front.rgb, front.a * sky.z);
    }
    vec4 fog = view_fog();
    if (fog.w > 0.0) colour = mix(colour, fog.rgb, sky.x);
    if (view_goggles() == 2u) colour = vec3(0.02);
    write_colour(vec4(colour, 0.0), vec4(0.0));
}
