#version 460
// Animates alias models into vertex buffers for ray-tracing geometry, through buffer device addresses.
// Placeholder: copies each triangle's source positions.
#extension GL_EXT_buffer_reference : require
#extension GL_EXT_buffer_reference_uvec2 : require
layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

layout(buffer_reference, std430, buffer_reference_align = 4) buffer Floats { float values[]; };

layout(set = 0, binding = 0) readonly buffer Instances { uvec2 addresses[]; } instances;
layout(set = 0, binding = 1) readonly buffer Triangles { uint words[]; } triangles;
layout(set = 0, binding = 2) readonly buffer Poses { uint words[]; } poses;
layout(set = 0, binding = 3) buffer Vertices { float values[]; } vertices;
layout(set = 0, binding = 4) readonly buffer Models { uint words[]; } models;

layout(push_constant) uniform Push {
    uint instance_count;
    uint triangle_count;
} push;

void main() {
    uint t = gl_GlobalInvocationID.x;
    if (t >= push.triangle_count || push.instance_count == 0u) return;
    Floats source = Floats(instances.addresses[0]);
    uint word = triangles.words[t] + poses.words[0] + models.words[0];
    vertices.values[t] = source.values[word];
}
