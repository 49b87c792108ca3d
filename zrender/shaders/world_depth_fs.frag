#version 460
#extension GL_GOOGLE_include_directive : require
// The depth of a view's solid world ahead of its shading, with world_vs: no colour is written, and a view's
// clip plane cuts here as it cuts the shading. Then world_fs shades only the fragments at that depth, the
// nearest, once each instead of every fragment that was nearest when it was drawn.
#define USE_FRAME_UNIFORMS
#include "common.glsl"
#include "view_block.glsl"
#include "world_inputs.glsl"

void main() {
    if (clipped(in_position)) discard;
}
