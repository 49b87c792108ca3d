// Members of the view's uniform block (binding 0, read as vec4 words) that the scene shaders share, and the
// small helpers built on them. Include after common.glsl with USE_FRAME_UNIFORMS defined.
vec4 view_clip_plane() { return frame_uniforms.words[0]; }
mat4 view_projection() {
    return mat4(frame_uniforms.words[13], frame_uniforms.words[14], frame_uniforms.words[15],
                frame_uniforms.words[16]);
}
vec3 view_eye() { return frame_uniforms.words[17].xyz; }
vec4 view_fog() { return frame_uniforms.words[18]; }
vec3 view_right() { return frame_uniforms.words[19].xyz; }
vec3 view_up() { return frame_uniforms.words[20].xyz; }
vec3 view_forward() { return frame_uniforms.words[21].xyz; }
float view_particle_style() { return frame_uniforms.words[22].w; }
uint view_goggles() { return floatBitsToUint(frame_uniforms.words[27].z); }
vec4 view_destination_mapping() { return frame_uniforms.words[29]; }
vec4 view_motion_mapping() { return frame_uniforms.words[30]; }

float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

// 1 without fog; else how much of the surface colour survives the distance.
float fog_factor(vec3 p) {
    vec4 fog = view_fog();
    if (!(fog.w > 0.0)) return 1.0;
    float d = length(p - view_eye()) * fog.w;
    return clamp(exp(-d * d), 0.0, 1.0);
}

vec3 apply_fog(vec3 c, vec3 p, vec3 fog_colour) {
    return mix(fog_colour, c, fog_factor(p));
}

bool clipped(vec3 p) {
    vec4 plane = view_clip_plane();
    return dot(plane.xyz, p) + plane.w < 0.0;
}

// The glow of a colour, weighted towards saturated bright colours.
vec3 saturated_glow(vec3 c) {
    float m = max(c.r, max(c.g, c.b)), n = min(c.r, min(c.g, c.b));
    float s = m > 0.0 ? (m - n) / m : 0.0;
    return c * smoothstep(0.55, 0.95, m) * mix(0.35, 1.0, s);
}

// Linear depth of a depth-buffer value: near plane 4, far plane 65536.
float linear_depth(float d) { return 262144.0 / (65536.0 - 65532.0 * d); }
