#version 460
#extension GL_GOOGLE_include_directive : require
// Lit alias models: the skin with its shirt and pants colours, per-vertex shade plus realtime lights,
// specular, glow, range, fog, dither and the goggles looks; also the wireframe and see-through overlays.
#define USE_FRAME_UNIFORMS
#define USE_TEXTURES
#define USE_PALETTE
#define USE_LIGHTS
#define USE_SHADOWS
#include "common.glsl"
#include "view_block.glsl"
#include "world_shading.glsl"
#include "rtlight.glsl"
#include "alias_inputs.glsl"
#include "alias_push.glsl"
#include "outputs.glsl"

const uint NO_SLOT = 0xFFFFFFFFu;

vec4 layer(uint slot, vec2 uv, bool flat_sampling) {
    if (flat_sampling) {
        vec2 size = vec2(textureSize(textures[nonuniformEXT(slot)], 0));
        return textureLod(textures[nonuniformEXT(slot)], uv - 0.5 / max(size, vec2(1.0)), 0.0);
    }
    return texture(textures[nonuniformEXT(slot)], uv);
}

vec3 palette_rgb(uint index) { return unpack_colour(palette.words[min(index, 255u)]).rgb; }

// A shade of the skin's shirt (or pants) range moved to the row of the player's colour.
vec3 translated_shift(uint shade, uint row, uint first) {
    uint j = shade - 1u;
    uint index = row < 8u ? 16u * row + j : 16u * row + 15u - j;
    return palette_rgb(index) - palette_rgb(shade + first);
}

void main() {
    vec3 Q = in_position;
    if (clipped(Q)) discard;
    uint flags = push.slots.w;
    if ((flags & 0x800u) != 0u) {
        vec4 wire = (flags & 0x1000u) != 0u ? vec4(1.0, 0.32, 0.12, 0.35) : vec4(0.75, 0.95, 1.0, 0.9);
        write_colour(wire, vec4(0.0));
        return;
    }
    bool flat_sampling = view_model_warp() == 2u;
    vec2 uv = flat_sampling ? in_uv_flat : in_uv;
    vec4 T = push.slots.x == NO_SLOT ? vec4(1.0) : layer(push.slots.x, uv, flat_sampling);
    if ((flags & 1u) != 0u && T.a < 0.666) discard;
    vec3 c = T.rgb;
    if (push.slots.z != NO_SLOT && (flags & 4u) != 0u) {
        vec4 C = layer(push.slots.z, uv, flat_sampling);
        uint r = uint(C.r * 255.0 + 0.5), g = uint(C.g * 255.0 + 0.5);
        if (r > 0u) c += translated_shift(min(r, 16u), push.poses.z & 15u, 15u);
        if (g > 0u) c += translated_shift(min(g, 16u), push.poses.w & 15u, 95u);
    }
    uint mode = view_mode_word();
    bool fullbright = (mode & 16u) != 0u;
    bool lit = (flags & 2u) == 0u && !fullbright;
    vec3 L = 2.0 * in_light;
    float n2 = dot(in_normal, in_normal);
    vec3 N = n2 > 0.0 ? in_normal * inversesqrt(n2) : vec3(0.0, 0.0, 1.0);
    if (in_lights > 0u && lit) L += 1.28 * realtime_light_sum(Q, N);
    c *= L;
    float sv = view_specular();
    if (sv > 0.0 && lit) {
        vec3 D = normalize(mat3(push.transform) * push.shade.xyz);
        vec3 H = normalize(D + normalize(view_eye() - Q));
        c += L * pow(max(dot(N, H), 0.0), 20.0) * max(dot(N, D), 0.0) * sv * 0.7 * (0.3 + 0.7 * luma(T.rgb));
    }
    vec3 G = push.slots.y != NO_SLOT ? layer(push.slots.y, uv, flat_sampling).rgb : vec3(0.0);
    c += G;
    c = surface_range(c);
    vec4 fog = view_fog();
    float fog_k = fog_factor(Q);
    if (fog.w > 0.0) c = mix(fog.rgb, c, fog_k);
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    float dither = view_dither().x;
    if (view_model_warp() == 0u) {
        if (dither != 0.0) c += (float(bayer16(pixel)) / 256.0 - 0.5) * dither;
    } else if (fog.w > 0.0) {
        vec3 s = sqrt(max(c, vec3(0.0))) + triangular(float(bayer16(pixel)) / 128.0 - 1.0) * dither;
        c = s * s;
    }
    float alpha = ((flags & 96u) != 0u && (flags & 1u) == 0u) ? T.a * push.light.a : push.light.a;
    bool thermal = view_goggles() == 2u;
    if (thermal) {
        if ((flags & 0x400u) != 0u) {
            write_colour(vec4(0.42, 0.42, 0.42, 1.0), vec4(0.0, 0.0, 0.0, 1.0));
            return;
        }
        uint k = (flags >> 8) & 3u;
        float v;
        if (k == 0u)
            v = 0.2 * luma(c) + 0.05;
        else if (k == 1u)
            v = 0.42 + 0.15 * luma(T.rgb);
        else if (k == 2u)
            v = 0.6 + 0.25 * luma(clamp(in_light, 0.0, 1.0)) + 0.1 * luma(T.rgb);
        else
            v = 0.85 + 0.15 * luma(T.rgb);
        c = vec3(min(v + luma(G), 1.0));
    }
    write_colour(vec4(c, alpha), vec4(thermal ? vec3(0.0) : G * fog_k, alpha));
}
