// The swell and the ripples of a liquid surface (rings on water and slime, glowing bumps on lava): the
// shifted texture coordinate, the brightness, the lava glow and the reflection shift of a fragment.
// Include after world_shading.glsl.

struct LiquidWaves {
    vec2 st;
    float brightness;
    float glow;
    vec2 reflection_shift;
};

LiquidWaves liquid_waves(vec3 P, vec2 st, uint kind, vec3 dpx, vec3 dpy) {
    LiquidWaves out_waves = LiquidWaves(st, 1.0, 0.0, vec2(0.0));
    vec4 water = frame_uniforms.words[28]; // ripple amount, caustics amount, ripple count, quality
    float amount = water.x;
    if (kind < 1u || kind > 3u || !(amount > 0.0)) return out_waves;
    float fade = liquid_fade(P);
    if (fade <= 0.0) return out_waves;
    vec3 c = cross(dpx, dpy);
    if (!(abs(c.z) / sqrt(max(dot(c, c), 1e-12)) > 0.7)) return out_waves;
    float A = amount * fade;
    float t = view_time();
    bool lava = kind == 2u;
    float T = lava ? 0.3 * t : t;
    float G = (lava ? 0.2 : 0.5) * min(A, 1.5);
    const vec4 waves[3] = vec4[](vec4(0.8, 0.6, 0.09, 1.3), vec4(-0.45, 0.89, 0.13, -1.7), vec4(0.31, -0.95, 0.21, 2.1));
    vec2 swell = vec2(0.0);
    for (int i = 0; i < 3; ++i) {
        vec4 w = waves[i];
        swell += w.xy * cos(w.z * dot(w.xy, P.xy) + T * w.w) * w.z * 0.9 / (1.0 + float(i));
    }
    swell *= G;
    vec2 gradient = vec2(0.0);
    float glow_sum = 0.0;
    uint count = uint(clamp(water.z, 0.0, 32.0));
    for (uint i = 0u; i < count; ++i) {
        vec4 r = frame_uniforms.words[32u + i];
        float age = t - r.w;
        if (age < 0.0 || age > 2.5 || abs(P.z - r.z) > 24.0) continue;
        float strength = frame_uniforms.words[64u + i / 4u][i % 4u];
        vec2 v = P.xy - r.xy;
        float decay = 1.0 - 0.4 * age;
        float s0 = strength * decay * decay;
        if (lava) {
            float sigma = 5.0 * age + 8.0;
            float R = 60.0 * (1.0 - exp(-0.9 * age));
            float reach = R + 3.0 * sigma;
            if (abs(v.x) > reach || abs(v.y) > reach) continue;
            float rho2 = dot(v, v);
            if (rho2 > reach * reach) continue;
            float rho = sqrt(rho2);
            float u = rho - R;
            float g = exp(-u * u / (2.0 * sigma * sigma));
            gradient += v / max(rho, 0.001) * (-3.0 * s0 * g * u / (sigma * sigma));
            glow_sum += s0 * (0.35 * g + 0.6 * exp(-rho2 / 288.0) * exp(-1.8 * age));
        } else {
            float sigma = 7.0 * age + 5.0;
            float R = 85.0 * age;
            float reach = R + 3.0 * sigma;
            if (abs(v.x) > reach || abs(v.y) > reach) continue;
            float rho2 = dot(v, v);
            if (rho2 > reach * reach) continue;
            float rho = sqrt(rho2);
            if (rho < max(R - 3.0 * sigma, 0.0)) continue;
            float u = rho - R;
            float g = exp(-u * u / (2.0 * sigma * sigma));
            float s = s0 / (1.0 + 2.55 * age);
            gradient += v / max(rho, 0.001) * s * g * (-0.4 * sin(0.4 * u) - u * cos(0.4 * u) / (sigma * sigma));
        }
    }
    if (lava) {
        vec2 o = swell + A * gradient;
        out_waves.st = st + 3.0 * o;
        out_waves.brightness = 1.0 + 0.8 * clamp(dot(o, vec2(0.6, 0.45)), -0.5, 0.5);
        out_waves.glow = min(A * glow_sum, 1.5);
    } else {
        vec2 o = swell + 2.5 * A * gradient;
        out_waves.st = st + 5.0 * o;
        out_waves.brightness =
            1.0 + 1.4 * clamp(dot(o, vec2(0.6, 0.45)), -0.6, 0.6) + 0.2 * smoothstep(0.25, 0.7, length(o));
        out_waves.reflection_shift = 0.02 * o;
    }
    return out_waves;
}
