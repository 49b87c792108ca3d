// The cube shadow face matrices of the realtime light block (binding 10), 48 of them from word 97: the lit
// shaders project into a face with them, and the shadow passes draw each face with its own. Include after
// common.glsl with USE_LIGHTS defined.
const uint RT_FACE_WORD = 97u;

mat4 rt_face_matrix(int layer) {
    uint base = RT_FACE_WORD + 4u * uint(layer);
    return mat4(uintBitsToFloat(lights.words[base]), uintBitsToFloat(lights.words[base + 1u]),
                uintBitsToFloat(lights.words[base + 2u]), uintBitsToFloat(lights.words[base + 3u]));
}
