// The realtime lights of the frame (binding 10) summed at a fragment, with the cube shadow maps
// (binding 11). A shader defines USE_LIGHTS and USE_SHADOWS and includes common.glsl before this file.
//
// Block layout: header (count, shadow quality, shadow map size, 0); 32 lights of three uvec4 words
// (origin and radius, colour and minimum light, first shadow layer or -1); then 48 face matrices from
// word 97.

const uint RT_MAX_LIGHTS = 32u;

#include "rt_faces.glsl"

float rt_shadow_factor(vec3 P, vec3 N, vec3 origin, float dist, int first_face, uint quality, float S) {
    if (first_face < 0) return 1.0;
    vec3 Q = P + N * (0.5 + 3.0 * dist / S);
    vec3 d = Q - origin;
    vec3 a = abs(d);
    int face;
    if (a.x >= a.y && a.x >= a.z)
        face = d.x >= 0.0 ? 0 : 1;
    else if (a.y >= a.z)
        face = d.y >= 0.0 ? 2 : 3;
    else
        face = d.z >= 0.0 ? 4 : 5;
    int layer = first_face + face;
    if (layer < 0 || layer >= 48) return 1.0;
    vec4 clip = rt_face_matrix(layer) * vec4(Q, 1.0);
    vec3 ndc = clip.xyz / clip.w;
    vec2 uv = clamp(ndc.xy * 0.5 + 0.5, vec2(1.0 / S), vec2(1.0 - 1.0 / S));
    if (quality == 0u) return texture(shadow_maps, vec4(uv, float(layer), ndc.z));
    float sum = 0.0;
    if (quality == 1u) {
        for (int k = 0; k < 4; ++k) {
            vec2 o = vec2(float(k & 1) - 0.5, float(k >> 1) - 0.5) / S;
            sum += texture(shadow_maps, vec4(uv + o, float(layer), ndc.z));
        }
        return sum / 4.0;
    }
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            sum += texture(shadow_maps, vec4(uv + vec2(x, y) * 1.25 / S, float(layer), ndc.z));
    return sum / 9.0;
}

// P: the fragment's world position; N: its unit normal. The sum is added to the lightmap light of world
// surfaces, or times 1.28 to a model's light, by the caller.
vec3 realtime_light_sum(vec3 P, vec3 N) {
    uvec4 header = lights.words[0];
    uint count = min(header.x, RT_MAX_LIGHTS);
    float S = max(float(header.z), 1.0);
    vec3 sum = vec3(0.0);
    for (uint i = 0u; i < count; ++i) {
        uvec4 a = lights.words[1u + 3u * i];
        uvec4 b = lights.words[2u + 3u * i];
        uvec4 c = lights.words[3u + 3u * i];
        vec3 origin = uintBitsToFloat(a.xyz);
        float radius = uintBitsToFloat(a.w);
        vec3 colour = uintBitsToFloat(b.xyz);
        float minimum = uintBitsToFloat(b.w);
        vec3 L = origin - P;
        float dist = length(L);
        float att = radius - dist;
        if (att <= minimum) continue;
        float cs = dot(N, L) / max(dist, 0.001);
        float diffuse = (0.7 + 0.3 * max(cs, 0.0)) * smoothstep(-0.1, 0.1, cs);
        if (diffuse <= 0.0) continue;
        float shadow = rt_shadow_factor(P, N, origin, dist, int(c.x), header.y, S);
        sum += colour * (att / 128.0) * diffuse * shadow;
    }
    return sum;
}
