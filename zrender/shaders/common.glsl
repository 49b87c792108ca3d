// Sets 0 and 1 of the main pipeline layout, shared by every graphics shader: the frame's uniform block is
// set 1 on its own, the rest set 0. A shader includes this file after defining the USE_* names of the
// bindings it reads, so its interface holds exactly those bindings.
#extension GL_EXT_nonuniform_qualifier : require

#ifdef USE_FRAME_UNIFORMS
layout(set = 1, binding = 0) uniform FrameUniforms {
    vec4 words[128];
} frame_uniforms;
#endif
#ifdef USE_TEXTURES
layout(set = 0, binding = 1) uniform sampler2D textures[];
#endif
#ifdef USE_MODEL_VERTICES
layout(set = 0, binding = 2) readonly buffer ModelVertices {
    uint words[];
} model_vertices;
#endif
#ifdef USE_LIGHTMAPS
layout(set = 0, binding = 3) uniform sampler2DArray lightmaps;
#endif
#ifdef USE_WORLD_TEXTURES
layout(set = 0, binding = 4) readonly buffer WorldTextures {
    uvec4 entries[];
} world_textures;
#endif
#ifdef USE_PALETTE
layout(set = 0, binding = 5) readonly buffer Palette {
    uint words[];
} palette;
#endif
#ifdef USE_SCENE
layout(set = 0, binding = 6) uniform sampler2D scene_image;
#endif
#ifdef USE_SCENE_MS
layout(set = 0, binding = 7) uniform sampler2DMS scene_image_ms;
#endif
#ifdef USE_SCENE_MS2
layout(set = 0, binding = 8) uniform sampler2DMS scene_image_ms2;
#endif
#ifdef USE_ARENA
layout(set = 0, binding = 9) readonly buffer Arena {
    uint words[];
} arena;
#endif
#ifdef USE_LIGHTS
layout(set = 0, binding = 10) readonly buffer Lights {
    uvec4 words[512];
} lights;
#endif
#ifdef USE_SHADOWS
layout(set = 0, binding = 11) uniform sampler2DArrayShadow shadow_maps;
#endif

vec4 unpack_colour(uint word) {
    return unpackUnorm4x8(word);
}
