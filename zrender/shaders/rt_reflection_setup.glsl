// The bindings of set 0 that the ray-traced water reflection reads beyond the liquid shader's own, and the
// ray-query extension. Included by liquid_fs before common.glsl when built with RT_REFLECTIONS.
#extension GL_EXT_ray_query : require
#define USE_LIGHTMAPS
#define USE_PALETTE
#define USE_LIGHTS
#define USE_SHADOWS
