// Water reflections found by ray queries against the frame's scene (set 2): the world and brush
// entities with their triangle lists, and the models' triangles posed for this frame. A miss, or a hit on
// a sky surface, shows the sky in the reflected direction. Included by liquid_fs after common.glsl,
// view_block.glsl, world_shading.glsl and the liquid includes when built with RT_REFLECTIONS.
//
// Set 1: 0 the top-level structure; 1 world vertices (13 floats each); 2 triangle corners; 3 triangle
// materials (texture, bit 31 sky); 4 geometry bases (two per submodel); 5 texture frame tables A and B;
// 6 model instance records; 7 model triangle records (three vec4 each).
#include "rtlight.glsl"

layout(set = 2, binding = 0) uniform accelerationStructureEXT rt_scene;
layout(set = 2, binding = 1, std430) readonly buffer RtWorldVertices { float f[]; } rt_vertices;
layout(set = 2, binding = 2, std430) readonly buffer RtCorners { uint v[]; } rt_corners;
layout(set = 2, binding = 3, std430) readonly buffer RtMaterials { uint m[]; } rt_materials;
layout(set = 2, binding = 4, std430) readonly buffer RtBases { uint b[]; } rt_bases;
layout(set = 2, binding = 5, std430) readonly buffer RtTables { uint t[]; } rt_tables;
struct RtModelRecord {
    vec4 rows[3];
    vec4 light; // rgb, alpha
    vec4 shade; // shade vector, frame blend
    uvec4 poses; // previous, current, top colour, bottom colour
    uvec4 slots; // base, glow, colormap, flags
    uvec4 addresses;
    uvec4 counts;
};
layout(set = 2, binding = 6, std430) readonly buffer RtRecords { RtModelRecord r[]; } rt_records;
layout(set = 2, binding = 7, std430) readonly buffer RtTriangles { vec4 v[]; } rt_triangles;

const uint RT_MODEL_INDEX = 0x800000u;
const uint RT_ALTERNATE = 0x400000u;
const uint RT_SUBMODEL_MASK = 0x3FFFFFu;

// Slots past the table never index the bindless array; "none" reads as nothing.
vec4 rt_lod(uint slot, vec2 uv, float lod) {
    return slot < 4096u ? textureLod(textures[nonuniformEXT(slot)], uv, lod) : vec4(0.0);
}
float rt_image_width(uint slot) {
    return slot < 4096u ? float(max(textureSize(textures[nonuniformEXT(slot)], 0).x, 1)) : 1.0;
}

vec3 rt_vertex_position(uint v) {
    uint b = 13u * v;
    if (b + 12u >= uint(rt_vertices.f.length())) return vec3(0.0);
    return vec3(rt_vertices.f[b], rt_vertices.f[b + 1u], rt_vertices.f[b + 2u]);
}
float rt_vertex_float(uint v, uint k) {
    uint b = 13u * v + k;
    return b < uint(rt_vertices.f.length()) ? rt_vertices.f[b] : 0.0;
}

uint rt_corner(uint i) {
    return i < uint(rt_corners.v.length()) ? rt_corners.v[i] : 0u;
}

// The world triangle's number in the shared numbering.
uint rt_world_triangle(uint custom, uint geometry, uint primitive) {
    uint i = 2u * (custom & RT_SUBMODEL_MASK) + min(geometry, 1u);
    return (i < uint(rt_bases.b.length()) ? rt_bases.b[i] : 0u) + primitive;
}

// The world texture entry of a triangle, through the animation frame tables.
uvec4 rt_world_entry(uint custom, uint triangle, out uint material) {
    material = triangle < uint(rt_materials.m.length()) ? rt_materials.m[triangle] : 0u;
    uint tex = material & 0xFFFFu;
    uint at = ((custom & RT_ALTERNATE) != 0u ? 4096u : 0u) + tex;
    if (tex < 4096u && at < uint(rt_tables.t.length())) tex = rt_tables.t[at];
    return tex < uint(world_textures.entries.length()) ? world_textures.entries[tex]
                                                       : uvec4(0xFFFFFFFFu, 0xFFFFFFFFu, 0u, 0u);
}

vec2 rt_entry_size(uvec4 entry) {
    vec2 size = entry.w != 0u ? vec2(float(entry.w & 0xFFFFu), float(entry.w >> 16))
                              : vec2(rt_image_width(entry.x), rt_image_width(entry.x));
    return max(size, vec2(1.0));
}

vec3 rt_weights(vec2 b) { return vec3(1.0 - b.x - b.y, b.x, b.y); }

// The world triangle's interpolated texture coordinate (texels).
vec2 rt_world_uv(uint triangle, vec3 w) {
    vec2 uv = vec2(0.0);
    for (uint c = 0u; c < 3u; ++c) {
        uint v = rt_corner(3u * triangle + c);
        uv += w[c] * vec2(rt_vertex_float(v, 3u), rt_vertex_float(v, 4u));
    }
    return uv;
}

bool rt_model_triangle_ok(uint t) { return 3u * t + 2u < uint(rt_triangles.v.length()); }

uint rt_model_instance(uint t) {
    uint i = floatBitsToUint(rt_triangles.v[3u * t + 2u].y);
    return min(i, uint(rt_records.r.length()) - 1u);
}

vec2 rt_model_st(uint t, vec3 w) {
    vec4 a = rt_triangles.v[3u * t], b = rt_triangles.v[3u * t + 1u];
    return w.x * a.xy + w.y * a.zw + w.z * b.xy;
}

// Fence texels and alpha-tested model skins let the ray through, at the level of the ray's footprint.
bool rt_candidate_confirmed(uint custom, uint geometry, uint primitive, vec2 bary, float cone) {
    vec3 w = rt_weights(bary);
    if ((custom & RT_MODEL_INDEX) != 0u) {
        if (!rt_model_triangle_ok(primitive)) return true;
        RtModelRecord rec = rt_records.r[rt_model_instance(primitive)];
        if ((rec.slots.w & 1u) == 0u) return true;
        float lod = log2(max(cone * rt_image_width(rec.slots.x) / 192.0, 0.0001));
        return rt_lod(rec.slots.x, rt_model_st(primitive, w), lod).a >= 0.666;
    }
    uint triangle = rt_world_triangle(custom, geometry, primitive);
    uint material;
    uvec4 entry = rt_world_entry(custom, triangle, material);
    vec2 size = rt_entry_size(entry);
    float lod = log2(max(cone * rt_image_width(entry.x) / size.x, 0.0001));
    return rt_lod(entry.x, rt_world_uv(triangle, w) / size, lod).a >= 0.666;
}

// The sky box face that direction d looks at, at level 0.
vec4 rt_skybox_sample(vec3 d) {
    vec3 a = abs(d);
    uvec4 sides = floatBitsToUint(frame_uniforms.words[23]);
    uvec4 caps = floatBitsToUint(frame_uniforms.words[24]);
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
    return rt_lod(slot, uv, 0.0);
}

// The sky seen along R, with the sky's own fog.
vec3 rt_sky(vec3 R) {
    vec4 sky = frame_uniforms.words[22]; // sky fog, sky-box flag, layer alpha
    vec3 colour;
    if (sky.y > 0.5) {
        vec3 n = normalize(R);
        vec4 base = rt_skybox_sample(n);
        vec4 w = frame_uniforms.words[31];
        if (w.x == 0.0 && w.y == 0.0 && w.z == 0.0) {
            colour = base.rgb;
        } else {
            float p = w.w;
            vec4 A = rt_skybox_sample(n + w.xyz * p);
            vec4 B = rt_skybox_sample(n + w.xyz * (fract(p) - 0.5));
            float k = abs(2.0 * p);
            float aA = A.a * (1.0 - k), aB = B.a * k;
            colour = base.rgb * (1.0 - (aA + aB)) + A.rgb * aA + B.rgb * aB;
        }
    } else {
        vec3 e = R;
        e.z *= 3.0;
        vec3 n = normalize(e);
        vec2 st = n.xy * 2.953125;
        float t = frame_uniforms.words[17].w;
        uvec4 caps = floatBitsToUint(frame_uniforms.words[24]);
        vec4 back = rt_lod(caps.z, st + t / 16.0, 0.0);
        vec4 front = rt_lod(caps.w, st + t / 8.0, 0.0);
        colour = mix(back.rgb, front.rgb, front.a * sky.z);
    }
    vec4 fog = view_fog();
    if (fog.w > 0.0) colour = mix(colour, fog.rgb, sky.x);
    return colour;
}

vec3 rt_palette_rgb(uint index) { return unpack_colour(palette.words[min(index, 255u)]).rgb; }

vec3 rt_translated_shift(uint shade, uint row, uint first) {
    uint j = shade - 1u;
    uint index = row < 8u ? 16u * row + j : 16u * row + 15u - j;
    return rt_palette_rgb(index) - rt_palette_rgb(shade + first);
}

vec3 rt_model_hit(uint t, vec3 w, float cone) {
    if (!rt_model_triangle_ok(t)) return vec3(0.0);
    RtModelRecord rec = rt_records.r[rt_model_instance(t)];
    vec4 b = rt_triangles.v[3u * t + 1u], c = rt_triangles.v[3u * t + 2u];
    vec2 st = rt_model_st(t, w);
    float shade = w.x * b.z + w.y * b.w + w.z * c.x;
    float lod = log2(max(cone * rt_image_width(rec.slots.x) / 192.0, 0.0001));
    vec3 base = rt_lod(rec.slots.x, st, lod).rgb;
    uint flags = rec.slots.w;
    if ((flags & 4u) != 0u && rec.slots.z < 4096u) {
        vec4 C = rt_lod(rec.slots.z, st, 0.0);
        uint r = uint(C.r * 255.0 + 0.5), g = uint(C.g * 255.0 + 0.5);
        if (r > 0u) base += rt_translated_shift(min(r, 16u), rec.poses.z & 15u, 15u);
        if (g > 0u) base += rt_translated_shift(min(g, 16u), rec.poses.w & 15u, 95u);
    }
    vec3 light = (flags & 2u) != 0u ? vec3(2.0) : 2.0 * rec.light.rgb * shade;
    vec3 glow = rt_lod(rec.slots.y, st, lod).rgb;
    return clamp(base * light + glow, 0.0, 1.0);
}

// A world hit; `sky` is set for a sky surface, whose colour the caller takes from the sky.
vec3 rt_world_hit(uint custom, uint geometry, uint primitive, vec3 w, mat4x3 to_world, vec3 hit, vec3 R,
                  float cone, out bool sky) {
    uint triangle = rt_world_triangle(custom, geometry, primitive);
    uint material;
    uvec4 entry = rt_world_entry(custom, triangle, material);
    sky = (material & 0x80000000u) != 0u;
    if (sky) return vec3(0.0);
    vec2 uv = vec2(0.0);
    vec3 lm = vec3(0.0), n = vec3(0.0), p[3];
    for (uint c = 0u; c < 3u; ++c) {
        uint v = rt_corner(3u * triangle + c);
        p[c] = rt_vertex_position(v);
        uv += w[c] * vec2(rt_vertex_float(v, 3u), rt_vertex_float(v, 4u));
        lm += w[c] * vec3(rt_vertex_float(v, 5u), rt_vertex_float(v, 6u), rt_vertex_float(v, 7u));
        n += w[c] * vec3(rt_vertex_float(v, 10u), rt_vertex_float(v, 11u), rt_vertex_float(v, 12u));
    }
    if (dot(n, n) <= 1e-6) n = cross(p[1] - p[0], p[2] - p[0]);
    vec3 N = mat3(to_world) * n;
    N = dot(N, N) > 0.0 ? normalize(N) : vec3(0.0, 0.0, 1.0);
    if (dot(N, R) > 0.0) N = -N;
    float t = view_time();
    float width = rt_image_width(entry.x);
    if ((entry.z & 15u) != 0u) {
        vec2 warped = (uv + 8.0 * sin(uv.yx * 0.125 + t)) / 64.0;
        return rt_lod(entry.x, warped, log2(max(cone, 0.0001)) + log2(width / 64.0)).rgb;
    }
    vec2 size = rt_entry_size(entry);
    float lod = log2(max(cone * width / size.x, 0.0001));
    vec3 base = rt_lod(entry.x, uv / size, lod).rgb;
    bool fullbright = (view_mode_word() & 16u) != 0u;
    vec3 light = vec3(1.0);
    if (!fullbright) {
        light = textureLod(lightmaps, lm, 0.0).rgb;
        if (lights.words[0].x > 0u) light += realtime_light_sum(hit, N);
        light = min(light, vec3(2.0));
    }
    vec3 glow = rt_lod(entry.y, uv / size, lod).rgb;
    return clamp(base * light + glow, 0.0, 1.0);
}

// Water and slime of a main view: the reflection found along the rippled normal, blended by the
// Fresnel-like weight. dpx, dpy: the screen derivatives of P, taken in uniform control flow.
vec4 rt_water_reflection(vec4 colour, vec3 P, vec2 st, vec3 dpx, vec3 dpy, vec2 reflection_shift) {
    float strength = frame_uniforms.words[72].x;
    if (!(strength > 0.0) || any(notEqual(frame_uniforms.words[0], vec4(0.0)))) return colour;
    vec3 E = view_eye();
    float d = length(E - P);
    vec3 V = d > 0.0 ? (E - P) / d : vec3(0.0, 0.0, 1.0);
    vec3 c = cross(dpx, dpy);
    vec3 N = dot(c, c) > 0.0 ? normalize(c) : vec3(0.0, 0.0, 1.0);
    if (dot(N, V) < 0.0) N = -N;
    vec3 fw = abs(dpx) + abs(dpy);
    float k = max(fw.x, max(fw.y, fw.z)) / max(d, 1.0);
    float t = view_time();

    vec3 T = abs(N.z) > 0.7 ? normalize(vec3(1.0, 0.0, 0.0) - N * N.x) : normalize(vec3(0.0, 0.0, 1.0) - N * N.z);
    vec3 B = cross(N, T);
    vec2 wobble = 0.012 * sin(st.yx * 0.125 + t * vec2(1.3, 1.1));
    vec2 o = reflection_shift / 0.02; // the ripple offset
    vec3 Nr = normalize(N + T * wobble.x + B * wobble.y - 0.35 * sign(N.z) * vec3(o, 0.0));
    vec3 R = reflect(-V, Nr);
    float rn = dot(R, N);
    if (rn < 0.02) R = normalize(R + N * (0.02 - rn));

    vec3 origin = P + 0.5 * N;
    rayQueryEXT q;
    rayQueryInitializeEXT(q, rt_scene, gl_RayFlagsNoneEXT, 0xFF, origin, 0.0, R, 65536.0);
    while (rayQueryProceedEXT(q)) {
        if (rayQueryGetIntersectionTypeEXT(q, false) != gl_RayQueryCandidateIntersectionTriangleEXT) continue;
        float s = rayQueryGetIntersectionTEXT(q, false);
        if (rt_candidate_confirmed(uint(rayQueryGetIntersectionInstanceCustomIndexEXT(q, false)),
                                   uint(rayQueryGetIntersectionGeometryIndexEXT(q, false)),
                                   uint(rayQueryGetIntersectionPrimitiveIndexEXT(q, false)),
                                   rayQueryGetIntersectionBarycentricsEXT(q, false), (d + s) * k))
            rayQueryConfirmIntersectionEXT(q);
    }

    vec3 reflection;
    if (rayQueryGetIntersectionTypeEXT(q, true) == gl_RayQueryCommittedIntersectionNoneEXT) {
        reflection = rt_sky(R);
    } else {
        float s = rayQueryGetIntersectionTEXT(q, true);
        float cone = (d + s) * k;
        uint custom = uint(rayQueryGetIntersectionInstanceCustomIndexEXT(q, true));
        uint primitive = uint(rayQueryGetIntersectionPrimitiveIndexEXT(q, true));
        vec3 w = rt_weights(rayQueryGetIntersectionBarycentricsEXT(q, true));
        bool sky = false;
        if ((custom & RT_MODEL_INDEX) != 0u) {
            reflection = rt_model_hit(primitive, w, cone);
        } else {
            reflection = rt_world_hit(custom, uint(rayQueryGetIntersectionGeometryIndexEXT(q, true)), primitive, w,
                                      rayQueryGetIntersectionObjectToWorldEXT(q, true), origin + R * s, R, cone,
                                      sky);
        }
        if (sky) {
            reflection = rt_sky(R);
        } else {
            vec4 fog = view_fog();
            if (fog.w > 0.0) {
                float x = (d + s) * fog.w;
                reflection = mix(fog.rgb, reflection, clamp(exp(-x * x), 0.0, 1.0));
            }
        }
    }
    float q_weight = min((0.2 + 0.8 * pow(1.0 - clamp(dot(V, N), 0.0, 1.0), 5.0)) * strength, 0.9);
    return vec4(mix(colour.rgb, reflection, q_weight), max(colour.a, q_weight));
}
