#version 460
#extension GL_GOOGLE_include_directive : require
// Turbulent liquid surfaces: swell and ripples, the lava glow, teleporter windows and water reflections,
// fog and the goggles look. Liquids take no lightmap.
#define USE_FRAME_UNIFORMS
#define USE_TEXTURES
#define USE_WORLD_TEXTURES
#ifdef RT_REFLECTIONS
#include "rt_reflection_setup.glsl"
#endif
#include "common.glsl"
#include "view_block.glsl"
#include "world_shading.glsl"
#include "liquid_ripples.glsl"
#include "liquid_destinations.glsl"
#include "world_inputs.glsl"
#include "outputs.glsl"
#ifdef RT_REFLECTIONS
#include "rt_reflection.glsl"
#endif

layout(push_constant) uniform Push {
    mat4 transform;
    vec4 params; // x alpha
} push;

void main() {
    vec3 P = in_position;
    vec3 dpx = dFdx(P), dpy = dFdy(P);
    if (clipped(P)) discard;
    if ((view_mode_word() & 32u) != 0u) {
        write_colour(vec4(0.24, 0.24, 0.24, 1.0), vec4(0.0));
        return;
    }
    uvec4 entry = in_entry;
    uint kind = entry.z & 15u;
    vec2 st = in_uv;
    float t = view_time();
    float fog_k = fog_factor(P);
    if (kind == 4u) {
        vec4 window;
        if (dest_teleporter_window(P, st, gl_FragCoord.xy, window)) {
            float h = dest_sparkle_hash(floor(st / 3.0));
            float twinkle = pow(max(0.0, sin(t * (3.0 * h + 2.0) + 90.0 * h)), 16.0);
            vec2 f = fract(st / 3.0) - 0.5;
            float spot = h >= 0.9 ? exp(-40.0 * dot(f, f)) : 0.0;
            write_colour(window, vec4(vec3(0.8, 0.72, 0.57) * spot * (0.15 + 0.85 * twinkle) * fog_k, 1.0));
            return;
        }
    }
    LiquidWaves w = liquid_waves(P, st, kind, dpx, dpy);
    vec2 s = w.st;
    vec4 T = texture(textures[nonuniformEXT(entry.x)], (s + 8.0 * sin(s.yx * 0.125 + t)) / 64.0);
    if (w.glow > 0.0) T.rgb = mix(T.rgb, 1.5 * T.rgb + vec3(0.35, 0.18, 0.02), clamp(w.glow, 0.0, 1.0));
    vec4 alphas = frame_uniforms.words[25];
    float a = (kind >= 1u && kind <= 4u ? alphas[kind - 1u] : 1.0) * push.params.x;
    if (view_goggles() == 2u) {
        float v = kind == 2u ? 0.88 + 0.12 * luma(T.rgb) : 0.7 * (0.2 * luma(T.rgb) + 0.05);
        write_colour(vec4(vec3(v), a), vec4(0.0, 0.0, 0.0, a));
        return;
    }
    vec3 c = T.rgb * w.brightness;
    vec4 fog = view_fog();
    if (fog.w > 0.0) c = mix(fog.rgb, c, fog_k);
    vec4 colour = vec4(c, a);
#ifdef RT_REFLECTIONS
    if (kind == 1u || kind == 3u) colour = rt_water_reflection(colour, P, st, dpx, dpy, w.reflection_shift);
#else
    if (kind == 1u || kind == 3u) colour = dest_water_reflection(colour, P, st, gl_FragCoord.xy, w.reflection_shift);
#endif
    float k = kind == 2u ? 0.55 * (1.0 + w.glow) : (kind == 4u ? 0.5 : 0.0);
    write_colour(colour, vec4(T.rgb * w.brightness * k * fog_k, a));
}
