// The destination images on liquid surfaces of a main view: teleporter windows with their effect rings
// and sparkles, and water reflections. A shader defines USE_FRAME_UNIFORMS and USE_TEXTURES and includes
// common.glsl before this file. In destination views the clip plane is set and neither runs.
//
// Words of the view block used here: 0 clip plane; 1..4 destination planes; 5..8 box minima with the
// image slot; 9..12 box maxima with the mode (1 window, 2 reflection); 17 eye and time; 19, 20 right and
// up; 29 destination image mapping; 72 reflection strength; 73 teleporter-effect count; 74.. the effects.

bool dest_clip_plane_set() {
    return any(notEqual(frame_uniforms.words[0], vec4(0.0)));
}

bool dest_in_window(int i, vec3 P) {
    vec4 plane = frame_uniforms.words[1 + i];
    vec3 lo = frame_uniforms.words[5 + i].xyz - 0.25;
    vec3 hi = frame_uniforms.words[9 + i].xyz + 0.25;
    return abs(dot(plane.xyz, P) + plane.w) <= 0.25 && all(greaterThanEqual(P, lo)) && all(lessThanEqual(P, hi));
}

vec2 dest_uv(vec2 frag, vec2 shift) {
    vec4 m = frame_uniforms.words[29];
    return clamp(frag * m.xy + shift, vec2(0.0), m.zw);
}

float dest_sparkle_hash(vec2 cell) {
    vec3 q = fract(vec3(cell.x, cell.y, cell.x) * 0.1031);
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}

// Teleporter textures: true with the window's colour when the fragment lies in a window.
bool dest_teleporter_window(vec3 P, vec2 st, vec2 frag, out vec4 colour) {
    colour = vec4(0.0);
    if (dest_clip_plane_set()) return false;
    float t = frame_uniforms.words[17].w;
    for (int i = 0; i < 4; ++i) {
        uint slot = uint(frame_uniforms.words[5 + i].w);
        if (slot == 0u || frame_uniforms.words[9 + i].w != 1.0 || !dest_in_window(i, P)) continue;
        vec2 wobble = 0.0015 * sin(st.yx * 0.14 + t * vec2(1.7, -1.3));
        vec2 offset = vec2(0.0);
        float glow = 0.0;
        uint count = min(floatBitsToUint(frame_uniforms.words[73].x), 12u);
        vec3 right = frame_uniforms.words[19].xyz, up = frame_uniforms.words[20].xyz;
        for (uint j = 0u; j < count; ++j) {
            vec4 e = frame_uniforms.words[74u + j];
            if (!dest_in_window(i, e.xyz)) continue;
            float age = t - e.w;
            float fade = 1.0 - smoothstep(0.0, 0.65, age);
            vec3 d = P - e.xyz;
            float rho = length(d);
            float u = rho - 145.0 * age;
            float g = exp(-(0.15 * u) * (0.15 * u)) * fade;
            offset += vec2(dot(d, right), -dot(d, up)) / max(rho, 1.0) * sin(0.375 * u) * g * 0.05;
            glow += 0.12 * g;
        }
        offset = clamp(offset, vec2(-0.025), vec2(0.025));
        glow = min(glow, 0.18);
        vec3 image = texture(textures[nonuniformEXT(slot)], dest_uv(frag, wobble + offset)).rgb;
        vec2 cell = floor(st / 3.0);
        float h = dest_sparkle_hash(cell);
        float twinkle = pow(max(0.0, sin(t * (3.0 * h + 2.0) + 90.0 * h)), 16.0);
        vec2 f = fract(st / 3.0) - 0.5;
        float spot = h >= 0.9 ? exp(-40.0 * dot(f, f)) : 0.0;
        vec3 rgb = image * (0.59 + 0.06 * sin(2.0 * t + 0.13 * st.x + sin(0.1 * st.y))) +
                   vec3(0.8, 0.72, 0.57) * (spot * (0.15 + 0.85 * twinkle) + glow);
        colour = vec4(rgb, 1.0);
        return true;
    }
    return false;
}

// Water and slime (not lava), after fog: the reflection of every reflection window holding the fragment.
vec4 dest_water_reflection(vec4 colour, vec3 P, vec2 st, vec2 frag, vec2 reflection_shift) {
    float strength = frame_uniforms.words[72].x;
    if (!(strength > 0.0) || dest_clip_plane_set()) return colour;
    float t = frame_uniforms.words[17].w;
    vec3 eye = frame_uniforms.words[17].xyz;
    for (int i = 0; i < 4; ++i) {
        if (frame_uniforms.words[9 + i].w != 2.0 || !dest_in_window(i, P)) continue;
        uint slot = uint(frame_uniforms.words[5 + i].w);
        vec3 n = frame_uniforms.words[1 + i].xyz;
        vec3 v = normalize(eye - P);
        float k = min((0.2 + 0.8 * pow(1.0 - clamp(abs(dot(v, n)), 0.0, 1.0), 5.0)) * strength, 0.9);
        vec2 shift = 0.0025 * sin(st.yx * 0.125 + t * vec2(1.3, 1.1)) + reflection_shift;
        vec3 reflection = texture(textures[nonuniformEXT(slot)], dest_uv(frag, shift)).rgb;
        colour = vec4(mix(colour.rgb, reflection, k), max(colour.a, k));
    }
    return colour;
}
