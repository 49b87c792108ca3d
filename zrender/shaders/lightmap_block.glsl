// A lightmap block's record, its last inputs and its lights, as the lightmap pass reads them and as the
// culling pass reads them to leave off its list the blocks that pass would leave as they are. The including
// shader defines block_word(i), word i of the block buffer, block_buffer_words(), that buffer's length, and
// param_word(i), word i of the frame's lightmap parameters.
//
// The block buffer holds a record of RECORD_WORDS words per block, then STATE_WORDS words per block of the
// inputs its texels were last computed from (the scales of its styles, the HDR flag, whether any light
// reached it, the direction layers), and in its last word the block count.
const uint RECORD_WORDS = 20u, STATE_WORDS = 8u;
const uint PARAM_COUNT = 256u, PARAM_DIRECTION_LAYERS = 257u, PARAM_HDR = 258u, PARAM_LIGHTS = 260u;

float block_float(uint base, uint word) {
    return uintBitsToFloat(block_word(base + word));
}

// Where the stored inputs of the block start, or 0xFFFFFFFF when the buffer holds no such block (or is
// not laid out as it should be): nothing is computed for it.
uint block_state(uint block) {
    uint length = block_buffer_words();
    if (length == 0u) return 0xFFFFFFFFu;
    uint block_count = block_word(length - 1u);
    if (block >= block_count || block_count * (RECORD_WORDS + STATE_WORDS) + 1u != length)
        return 0xFFFFFFFFu;
    return block_count * RECORD_WORDS + block * STATE_WORDS;
}

// The block's luxels across and down, from its record at `base`; a block of none is never computed.
uvec2 block_size(uint base) {
    uint size = block_word(base + 2u);
    return uvec2(size & 0xFFFFu, size >> 16);
}

// The scales of the block's styles this frame, 0 past its last style.
uvec4 block_scales(uint style_word) {
    uvec4 scales = uvec4(0u);
    for (uint i = 0u; i < 4u; ++i) {
        uint style = (style_word >> (8u * i)) & 255u;
        if (style == 255u) break;
        scales[i] = param_word(style);
    }
    return scales;
}

// The block's input flags this frame: bit 1 HDR, bit 0 some light reaches it.
uint block_flags(bool lit) {
    return (param_word(PARAM_HDR) != 0u ? 2u : 0u) | (lit ? 1u : 0u);
}

// Whether the block keeps the texels it has: no light reaches it now, none did when they were computed,
// and the rest of its inputs are the same.
bool block_keeps_texels(uint state, uint flags, uint layers_word, uvec4 scales) {
    return flags == block_word(state + 4u) && (flags & 1u) == 0u && layers_word == block_word(state + 5u) &&
           scales == uvec4(block_word(state), block_word(state + 1u), block_word(state + 2u),
                           block_word(state + 3u));
}

struct BlockPlace {
    vec4 lm_s, lm_t, plane;
    vec2 luxel;
};

BlockPlace block_place(uint base) {
    BlockPlace b;
    b.lm_s = vec4(block_float(base, 4u), block_float(base, 5u), block_float(base, 6u), block_float(base, 7u));
    b.lm_t = vec4(block_float(base, 8u), block_float(base, 9u), block_float(base, 10u), block_float(base, 11u));
    b.plane = vec4(block_float(base, 12u), block_float(base, 13u), block_float(base, 14u), block_float(base, 15u));
    b.luxel = vec2(block_float(base, 16u), block_float(base, 17u));
    return b;
}

// Light l on the block's plane: its radius less its distance from the plane, its minimum light, and the
// luxel coordinates of its point on the plane.
struct LightOnPlane {
    float rad, minimum, ls, lt;
};

LightOnPlane light_on_plane(uint l, BlockPlace b) {
    uint lb = PARAM_LIGHTS + l * 8u;
    vec3 origin = vec3(uintBitsToFloat(param_word(lb)), uintBitsToFloat(param_word(lb + 1u)),
                       uintBitsToFloat(param_word(lb + 2u)));
    float radius = uintBitsToFloat(param_word(lb + 3u));
    LightOnPlane o;
    o.minimum = uintBitsToFloat(param_word(lb + 7u));
    float dist = dot(origin, b.plane.xyz) - b.plane.w;
    o.rad = radius - abs(dist);
    vec3 p = origin - b.plane.xyz * dist;
    o.ls = dot(p, b.lm_s.xyz) + b.lm_s.w;
    o.lt = dot(p, b.lm_t.xyz) + b.lm_t.w;
    return o;
}

// Whether light l may add to a luxel of a w x h block. A luxel's distance is at least the larger of its
// distances along s and t, each at least the nearest luxel's; a negative or undefined luxel size, or an
// undefined point, keeps the light, and the luxels decide.
bool light_reaches(uint l, BlockPlace b, uint w, uint h) {
    LightOnPlane o = light_on_plane(l, b);
    if (o.rad < o.minimum) return false;
    float reach = o.rad - o.minimum;
    float near_s = abs(o.ls - clamp(o.ls, 0.0, float(w - 1u))) * b.luxel.x;
    float near_t = abs(o.lt - clamp(o.lt, 0.0, float(h - 1u))) * b.luxel.y;
    return !((b.luxel.x >= 0.0 && near_s >= reach) || (b.luxel.y >= 0.0 && near_t >= reach));
}
