// Helpers shared by the world, liquid and model surface shaders. Include after view_block.glsl.
uint bayer16(ivec2 pixel) {
    uint x = uint(pixel.x) & 15u, y = uint(pixel.y) & 15u;
    uint w = (y ^ x) | (x << 8);
    w = (w ^ (w << 2)) & 0x3333u;
    w = (w ^ (w << 1)) & 0x5555u;
    w = w | (w >> 7);
    return bitfieldReverse(w) >> 24;
}

float hash12(vec2 s) {
    vec3 q = fract(vec3(s.x, s.y, s.x) * 0.1031);
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}

float triangular(float r) { return r >= 0.0 ? sqrt(r) - 1.0 : 1.0 - sqrt(-r); }

uint view_mode_word() { return floatBitsToUint(frame_uniforms.words[27].x); }
uint view_model_warp() { return floatBitsToUint(frame_uniforms.words[27].y); }
uint view_noise_slot() { return floatBitsToUint(frame_uniforms.words[27].w); }
vec2 view_dither() { return frame_uniforms.words[26].xy; }
float view_time() { return frame_uniforms.words[17].w; }
float view_hdr() { return frame_uniforms.words[86].y; }
float view_specular() { return frame_uniforms.words[86].z; }

// HDR keeps colours below 1 with a soft knee from 0.85; otherwise the colour is clamped.
vec3 surface_range(vec3 c) {
    if (view_hdr() > 0.0) {
        c = max(c, vec3(0.0));
        float m = max(c.r, max(c.g, c.b));
        if (m > 0.85) c = c * (0.85 + 0.15 * (m - 0.85) / (m - 0.7)) / m;
        return c;
    }
    return clamp(c, vec3(0.0), vec3(1.0));
}

// How much of the ripples and caustics remains at P: full near the eye, none beyond the far distance,
// which the quality setting pushes out.
float liquid_fade(vec3 P) {
    uint q = uint(frame_uniforms.words[28].w + 0.5);
    float near = q == 0u ? 640.0 : 1024.0, far = q == 0u ? 1024.0 : 1536.0;
    float d = length(P - view_eye());
    if (d <= near) return 1.0;
    if (d >= far) return 0.0;
    return 1.0 - smoothstep(near, far, d);
}
