#version 460
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_control_flow_attributes : require
// Solid world and brush surfaces: texture, lightmap, realtime lights, direction-mapped shading, caustics
// under water, glow, range, fog, palette-emulation dither and the thermal look; also the wireframe
// overlay and the lightmap view. Built with NO_CUTS for the solid world of a main view after its depth
// (world_shade_fs): such a view has no clip plane and such a surface no fence texels, so nothing is cut,
// and a shader that cuts nothing lets the CPU device test the depth before it shades.
#define USE_FRAME_UNIFORMS
#define USE_TEXTURES
#define USE_LIGHTMAPS
#define USE_LIGHTS
#define USE_SHADOWS
#include "common.glsl"
#include "view_block.glsl"
#include "world_shading.glsl"
#include "rtlight.glsl"
#include "world_inputs.glsl"
#include "outputs.glsl"

layout(push_constant) uniform Push {
    mat4 transform;
    vec4 params; // x alpha, y 0 or the wireframe variant + 1
} push;

// The moving light pattern on a surface under water or slime; a share of the lit colour.
vec3 caustics(vec3 P, vec3 N, vec3 base) {
    float amount = frame_uniforms.words[28].y;
    uint code = uint(in_extra.y + 0.5);
    uint liquid = code & 3u;
    float surface = in_extra.x;
    if ((liquid != 1u && liquid != 3u) || !(P.z < surface)) return vec3(0.0);
    float fade = liquid_fade(P);
    if (fade <= 0.0) return vec3(0.0);
    uint slot = view_noise_slot();
    if (slot == 0xFFFFFFFFu) return vec3(0.0);
    float depth = surface - P.z;
    float t = view_time();
    vec2 cell = (floor(P.xy + vec2(0.55, 0.35) * depth) + vec2(0.5)) / 224.0;
    float s1 = textureLod(textures[nonuniformEXT(slot)], cell + vec2(0.0315, 0.0216) * t, 0.0).r;
    float s2 =
        textureLod(textures[nonuniformEXT(slot)], cell * 1.31 + vec2(0.37, 0.19) + vec2(-0.0261, 0.0342) * t, 0.0).g;
    float pattern = clamp(0.55 * (s1 + s2) + 0.9 * s1 * s2, 0.0, 1.5);
    float weight = clamp(depth / 8.0, 0.0, 1.0) * exp(-depth / 384.0) * mix(0.55, 1.0, abs(N.z)) *
                   ((code & 4u) != 0u ? 0.4 : 1.0) * fade;
    vec3 tint = liquid == 3u ? vec3(0.55, 1.0, 0.35) : vec3(0.75, 0.92, 1.0);
    return base * tint * pattern * weight * amount * 1.8;
}

void main() {
    vec3 P = in_position;
    // Taken before any fragment may leave, so that they stay defined.
    vec3 dpx = dFdx(P), dpy = dFdy(P);
    vec3 fw = fwidth(P);
#ifndef NO_CUTS
    if (clipped(P)) discard;
#endif
    if (push.params.y > 0.0) {
        write_colour(push.params.y <= 1.0 ? vec4(0.75, 0.95, 1.0, 0.9) : vec4(1.0, 0.32, 0.12, 0.35), vec4(0.0));
        return;
    }
    float alpha = push.params.x;
    uint mode = view_mode_word();
    uint banding = mode & 15u;
    bool fullbright = (mode & 16u) != 0u;
    uvec4 entry = in_entry;
    vec2 size = entry.w != 0u ? vec2(float(entry.w & 0xFFFFu), float(entry.w >> 16))
                              : vec2(textureSize(textures[nonuniformEXT(entry.x)], 0));
    size = max(size, vec2(1.0));
    float bias = banding >= 2u ? -1.0 : (banding == 1u ? -0.5 : 0.0);
    vec2 uv = in_uv / size;
    vec4 T = texture(textures[nonuniformEXT(entry.x)], uv, bias);
    bool fence = (entry.z & 16u) != 0u;
#ifndef NO_CUTS
    if (fence && T.a < 0.666) discard;
#endif

    vec3 L = in_lightmap;
    vec2 s16 = 16.0 * vec2(textureSize(lightmaps, 0).xy);
    if (banding != 0u) L.xy = (floor(L.xy * s16) + 0.5) / s16;
    if ((mode & 32u) != 0u) {
        write_colour(vec4(texture(lightmaps, L).rgb, alpha), vec4(0.0));
        return;
    }
    vec3 light = fullbright ? vec3(1.0) : texture(lightmaps, L).rgb;

    vec3 to_eye = view_eye() - P;
    vec3 N;
    float n2 = dot(in_normal, in_normal);
    if (n2 > 1e-6) {
        N = in_normal * inversesqrt(n2);
        if (fence && dot(N, to_eye) < 0.0) N = -N;
    } else {
        N = normalize(cross(dpx, dpy));
        if (dot(N, to_eye) < 0.0) N = -N;
    }

    float hdr = view_hdr();
    if (in_lights > 0u && !fullbright) light += realtime_light_sum(P, N);
    if (!(hdr > 0.0)) light = min(light, vec3(2.0));
    if (banding >= 2u) light = floor(light * 31.5 + 0.5) * 0.031746;

    vec3 specular = vec3(0.0);
    float deluxe = frame_uniforms.words[86].x;
    if (deluxe > 0.0 && !fullbright) {
        vec3 D = texture(lightmaps, vec3(L.xy, L.z + deluxe)).rgb;
        if (dot(D, D) > 0.0001) {
            D = normalize(D);
            float k = max(dot(N, D), 0.0);
            light *= mix(1.0, 0.75 + 0.5 * k, frame_uniforms.words[86].w);
            float sv = view_specular();
            if (sv > 0.0) {
                vec3 H = normalize(D + normalize(to_eye));
                specular = light * pow(max(dot(N, H), 0.0), 24.0) * k * sv * (0.35 + 0.65 * luma(T.rgb));
            }
        }
    }

    vec3 base = T.rgb * light;
    vec3 c = base + specular;
    // The frame-wide switches are tested on their own, so that the shader skips what they turn off instead
    // of working it out for every fragment and adding nothing.
    [[dont_flatten]] if (frame_uniforms.words[28].y > 0.0) c += caustics(P, N, base);
    vec3 before_glow = c;
    vec3 G = entry.y != 0xFFFFFFFFu ? texture(textures[nonuniformEXT(entry.y)], uv, bias).rgb : vec3(0.0);
    c += G;
    c = surface_range(c);
    vec4 fog = view_fog();
    float fog_k = fog_factor(P);
    if (fog.w > 0.0) c = mix(fog.rgb, c, fog_k);

    ivec2 pixel = ivec2(gl_FragCoord.xy);
    vec2 dither = view_dither();
    [[dont_flatten]] if (banding == 1u) {
        float w = clamp(max(fw.x, max(fw.y, fw.z)) * 0.5 - 0.125, 0.0, 1.0);
        w *= w;
        vec3 r = sqrt(max(c, vec3(0.0)));
        float texture_noise = triangular(2.0 * hash12(L.xy * s16) - 1.0) * dot(r, vec3(0.25, 0.625, 0.125)) * dither.y;
        float screen_noise = fog.w > 0.0 ? triangular(float(bayer16(pixel)) / 128.0 - 1.0) * dither.x : 0.0;
        vec3 s = r + mix(texture_noise, screen_noise, w);
        c = s * s;
    } else if (banding == 0u && dither.x != 0.0) {
        c += (float(bayer16(pixel)) / 256.0 - 0.5) * dither.x;
    }

    bool thermal = view_goggles() == 2u;
    if (thermal) c = vec3(min(1.6 * luma(G) + 0.2 * luma(base) + 0.05, 1.0));
    vec3 X = hdr > 0.0 ? max(before_glow - 1.0, vec3(0.0)) * 0.45 : vec3(0.0);
    vec3 glow = thermal ? vec3(0.0) : (X + G) * fog_k;
    write_colour(vec4(c, alpha), vec4(glow, alpha));
}
