#version 460
#extension GL_GOOGLE_include_directive : require
// Liquid surfaces with reflections found by ray queries. Placeholder: the liquid texture plus one ray
// query along the normal that darkens where it hits.
#extension GL_EXT_ray_query : require
#define USE_FRAME_UNIFORMS
#define USE_TEXTURES
#define USE_LIGHTMAPS
#define USE_WORLD_TEXTURES
#define USE_PALETTE
#define USE_LIGHTS
#define USE_SHADOWS
#include "common.glsl"
#include "world_inputs.glsl"
#include "outputs.glsl"

layout(set = 1, binding = 0) uniform accelerationStructureEXT scene_tlas;
layout(set = 1, binding = 1) readonly buffer RtB1 { uint words[]; } rt_b1;
layout(set = 1, binding = 2) readonly buffer RtB2 { uint words[]; } rt_b2;
layout(set = 1, binding = 3) readonly buffer RtB3 { uint words[]; } rt_b3;
layout(set = 1, binding = 4) readonly buffer RtB4 { uint words[]; } rt_b4;
layout(set = 1, binding = 5) readonly buffer RtB5 { uint words[]; } rt_b5;
layout(set = 1, binding = 6) readonly buffer RtB6 { uint words[]; } rt_b6;
layout(set = 1, binding = 7) readonly buffer RtB7 { uint words[]; } rt_b7;

layout(push_constant) uniform Push {
    mat4 transform;
    vec4 params;
} push;

void main() {
    uvec4 entry = world_textures.entries[in_texture];
    vec4 base = texture(textures[nonuniformEXT(entry.x)], in_uv);
    vec4 light = texture(lightmaps, in_lightmap);
    float shadow = texture(shadow_maps, vec4(in_position.xy, 0.0, in_position.z));

    rayQueryEXT query;
    rayQueryInitializeEXT(query, scene_tlas, gl_RayFlagsOpaqueEXT, 0xFF, in_position, 0.01, in_normal, 4096.0);
    while (rayQueryProceedEXT(query)) {
    }
    float hit = rayQueryGetIntersectionTypeEXT(query, true) == gl_RayQueryCommittedIntersectionNoneEXT ? 1.0 : 0.5;

    uint words = rt_b1.words[0] + rt_b2.words[0] + rt_b3.words[0] + rt_b4.words[0] + rt_b5.words[0] +
                 rt_b6.words[0] + rt_b7.words[0] + palette.words[0] + lights.words[0].x;
    vec4 colour = vec4(base.rgb * light.rgb * hit, base.a) + float(words & 0u) + shadow * 0.0 +
                  frame_uniforms.words[0] * 0.0 + push.params * 0.0;
    write_colour(colour, vec4(0.0));
}
