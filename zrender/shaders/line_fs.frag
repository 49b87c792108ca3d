#version 460
#extension GL_GOOGLE_include_directive : require
// Line batches: the texture times the vertex colour, softened where they meet the scene depth, fogged
// towards the fog colour or black by their blend. Portal quads (mode 8) show their destination image in a
// disc with a bright rim; gel blobs (9 high quality, 10) are shaded as a thick glossy layer.
#define USE_FRAME_UNIFORMS
#define USE_TEXTURES
#define USE_SCENE
#define USE_SCENE_MS
#include "common.glsl"
#include "view_block.glsl"
#include "outputs.glsl"

layout(location = 0) in vec2 in_uv;
layout(location = 1) in vec4 in_colour;
layout(location = 2) in vec3 in_position;
layout(push_constant) uniform Push {
    float fog_colour_factor;
    float soft_factor;
    float depth_samples;
    float mode;
    uint slot;
} push;

const vec3 kSun = vec3(0.321521, 0.229658, 0.91863);

vec4 texel(vec2 uv) {
    return texture(textures[nonuniformEXT(push.slot)], uv);
}

float scene_depth() {
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    int samples = int(push.depth_samples);
    if (samples > 1) {
        float d = 1.0;
        for (int s = 0; s < samples; ++s) d = min(d, texelFetch(scene_image_ms, pixel, s).r);
        return d;
    }
    if (samples == 1) return texelFetch(scene_image_ms, pixel, 0).r;
    return texelFetch(scene_image, pixel, 0).r;
}

void portal() {
    vec2 q = in_uv * 2.0 - 1.0;
    float rho = length(q);
    float w = fwidth(rho);
    if (rho > 1.0) discard;
    vec3 inside;
    if (push.slot != 0xFFFFFFFFu) {
        vec4 m = view_destination_mapping();
        inside = texture(textures[nonuniformEXT(push.slot)], clamp(gl_FragCoord.xy * m.xy, vec2(0.0), m.zw)).rgb;
    } else {
        inside = in_colour.rgb * (0.25 + 0.2 * rho);
    }
    vec3 rim = mix(in_colour.rgb, vec3(1.0), 0.35 * (1.0 - smoothstep(0.9, 1.0, rho)));
    float edge = smoothstep(0.84 - 1.5 * w, 0.9, rho);
    float alpha = 1.0 - smoothstep(1.0 - 1.5 * w, 1.0, rho);
    write_colour(vec4(mix(inside, rim, edge), alpha), vec4(rim * edge * 0.6, alpha));
}

vec4 gel(float e) {
    vec3 p = in_position;
    vec3 dx = dFdx(p), dy = dFdy(p);
    vec3 n0 = normalize(cross(dx, dy));
    vec3 v = normalize(view_eye() - p);
    if (dot(n0, v) < 0.0) n0 = -n0;
    vec3 h2 = normalize(normalize(v + 0.6 * view_up() - 0.3 * view_right()) + v);
    vec3 n;
    float specular;
    vec4 t;
    if (e >= 9.5) {
        float a = texel(in_uv).a;
        vec3 g = dx * dFdx(a) / max(dot(dx, dx), 1e-6) + dy * dFdy(a) / max(dot(dy, dy), 1e-6);
        n = normalize(n0 - 9.0 * g);
        specular = 0.75 * pow(max(dot(n, h2), 0.0), 80.0);
        t = texel(in_uv);
    } else {
        vec2 du = dFdx(in_uv), dv = dFdy(in_uv);
        vec3 a_axis = cross(dy, n0) * du.x + cross(n0, dx) * dv.x;
        vec3 b_axis = cross(dy, n0) * du.y + cross(n0, dx) * dv.y;
        float len = sqrt(max(max(dot(a_axis, a_axis), dot(b_axis, b_axis)), 1e-12));
        a_axis /= len;
        b_axis /= len;
        float h = texel(in_uv).a;
        float j = sqrt(max(dot(du, du), dot(dv, dv)) / max(max(dot(dx, dx), dot(dy, dy)), 1e-12));
        vec2 uv = in_uv - vec2(dot(v, a_axis), dot(v, b_axis)) / max(dot(v, n0), 0.3) * h * 4.0 * j;
        float width = float(textureSize(textures[nonuniformEXT(push.slot)], 0).x);
        float s = max(1.6 * j, 1.0 / max(width, 1.0));
        float gx = texel(uv + vec2(s, 0.0)).a - texel(uv - vec2(s, 0.0)).a;
        float gy = texel(uv + vec2(0.0, s)).a - texel(uv - vec2(0.0, s)).a;
        n = normalize(n0 - 3.5 * (a_axis * gx + b_axis * gy));
        specular = 0.7 * pow(max(dot(n, normalize(kSun + v)), 0.0), 70.0) + 0.45 * pow(max(dot(n, h2), 0.0), 260.0);
        t = texel(uv);
    }
    float a = t.a;
    vec3 base = in_colour.rgb * t.rgb;
    float rim = pow(1.0 - max(dot(n, v), 0.0), 3.0);
    float k = clamp(1.4 * max(in_colour.r, max(in_colour.g, in_colour.b)), 0.3, 1.2);
    float edge = smoothstep(0.03, 0.18, a) * (1.0 - smoothstep(0.18, 0.4, a));
    vec3 c = base * (0.6 + 0.4 * max(dot(n, kSun), 0.0)) * mix(0.75, 1.2, a) * (1.0 - 0.35 * edge) +
             specular * k + 0.6 * base * rim;
    return vec4(c, smoothstep(0.0, 0.08, a) * in_colour.a);
}

void main() {
    if (clipped(in_position)) discard;
    float e = push.mode;
    if (e > 7.5 && e < 8.5) {
        portal();
        return;
    }
    vec4 c = e > 8.5 ? gel(e) : texel(in_uv) * in_colour;
    int mode = int(e);
    if (push.soft_factor > 0.0) {
        float depth = scene_depth();
        float fade = 1.0;
        if (depth < 1.0)
            fade = clamp((linear_depth(depth) - dot(in_position - view_eye(), view_forward())) * push.soft_factor,
                         0.0, 1.0);
        if (mode == 1 || mode == 3 || mode == 4 || mode == 6 || mode == 7) c.rgb *= fade;
        if (mode == 0 || mode == 2 || mode == 4 || mode == 5 || mode == 7) c.a *= fade;
    }
    vec3 glow = vec3(0.0);
    if (mode == 2 || mode == 3)
        glow = c.rgb;
    else if (mode == 0 || mode == 7)
        glow = saturated_glow(c.rgb);
    if (view_goggles() == 2u) glow = vec3(0.0);
    // Additive and multiplying modes (factor 0) fade to black in fog, blended ones to the fog colour.
    float f = fog_factor(in_position);
    c.rgb = mix(view_fog().rgb * push.fog_colour_factor, c.rgb, f);
    write_colour(c, vec4(glow * f, c.a));
}
