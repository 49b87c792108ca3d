#version 460
#extension GL_GOOGLE_include_directive : require
// World and brush surfaces: the instance matrix places the vertex in the world, the view projects it.
// The draw's instance index is the surface's texture number. Built with SHADOW_FACE it projects into the
// cube shadow face whose layer the push block's third word behind the matrix names, with that face's matrix.
#define USE_FRAME_UNIFORMS
#define USE_WORLD_TEXTURES
#define USE_LIGHTS
#include "common.glsl"
#include "view_block.glsl"
#ifdef SHADOW_FACE
#include "rt_faces.glsl"
#endif

layout(location = 0) in vec3 in_position;
layout(location = 1) in vec2 in_uv;
layout(location = 2) in vec3 in_lightmap;
layout(location = 3) in vec2 in_extra;
layout(location = 4) in vec3 in_normal;

layout(push_constant) uniform Push {
    mat4 transform;
    vec4 params;
} push;

layout(location = 0) out vec2 out_uv;
layout(location = 1) out vec3 out_lightmap;
layout(location = 2) out vec3 out_position;
layout(location = 3) out vec3 out_normal;
layout(location = 4) flat out uint out_texture;
layout(location = 5) flat out vec2 out_extra;
layout(location = 6) flat out uvec4 out_entry;
layout(location = 7) flat out uint out_lights;

void main() {
    vec4 world = push.transform * vec4(in_position, 1.0);
#ifdef SHADOW_FACE
    gl_Position = rt_face_matrix(int(floatBitsToUint(push.params.z))) * world;
#else
    gl_Position = view_projection() * world;
#endif
    out_uv = in_uv;
    out_lightmap = in_lightmap;
    out_position = world.xyz;
    out_normal = mat3(push.transform) * in_normal;
    out_texture = uint(gl_InstanceIndex);
    // The texture's table entry and the realtime light count once a vertex rather than once a fragment:
    // the CPU device reads storage buffers lane by lane.
    out_entry = world_textures.entries[gl_InstanceIndex];
    out_lights = lights.words[0].x;
    out_extra = in_extra;
}
