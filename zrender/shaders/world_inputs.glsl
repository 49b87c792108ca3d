// The outputs of world_vs as the fragment shaders of world surfaces read them.
layout(location = 0) in vec2 in_uv;
layout(location = 1) in vec3 in_lightmap;
layout(location = 2) in vec3 in_position;
layout(location = 3) in vec3 in_normal;
layout(location = 4) flat in uint in_texture;
layout(location = 5) flat in vec2 in_extra;
layout(location = 6) flat in uvec4 in_entry; // the world texture table's entry of in_texture
layout(location = 7) flat in uint in_lights;  // the realtime light count of the light block
