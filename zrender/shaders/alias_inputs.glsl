// The outputs of alias_vs as the fragment shaders of alias models read them.
layout(location = 0) in vec2 in_uv;
layout(location = 1) in vec3 in_normal;
layout(location = 2) in vec3 in_position;
layout(location = 3) noperspective in vec2 in_uv_flat;
layout(location = 4) in vec3 in_light;
layout(location = 5) flat in uint in_lights;
