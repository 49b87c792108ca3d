// Screen-space ambient occlusion of a view: the size of its occlusion area, the three push blocks and the
// full-screen passes that make the occlusion (resolve under MSAA, generation) and multiply it into the
// scene. Ending and resuming the view's main rendering around them is the main pass's own business.
//
//   ao_runs                        whether a view runs ambient occlusion (and so splits its main pass)
//   ao_size                        (w_ao, h_ao) from the AO target, the view's render size and the target's
//   AoResolveBlock, AoGenerateBlock, AoApplyBlock, ao_blocks   the 16-, 64- and 32-byte push blocks
//   record_ao_generate             ao-prepare and ao-generate: the resolve (MSAA only) and the occlusion
//   record_ao_apply                ao-apply: the occlusion multiplied into the scene colour
#pragma once

#include "zrender/draw_lists.h"
#include "zrender/frame_stages.h"
#include "zrender/renderer_state.h"

#include <array>
#include <cstdint>
#include <utility>

namespace zrender {

bool ao_runs(const RenderSettings& s, const ViewDrawLists& lists);
std::pair<uint32_t, uint32_t> ao_size(std::pair<uint32_t, uint32_t> ao_target,
                                      std::pair<uint32_t, uint32_t> view,
                                      std::pair<uint32_t, uint32_t> scene_target);

struct AoResolveBlock {
    std::array<float, 2> scale{};
    std::array<int32_t, 2> largest{};
};
static_assert(sizeof(AoResolveBlock) == 16);

struct AoGenerateBlock {
    float tan_x = 1, tan_y = 1, samples = 1, radius = 4;
    float w_ao = 1, h_ao = 1, strength = 0, source_slot = 0;
    std::array<float, 2> scale{};
    std::array<int32_t, 2> largest{};
    uint32_t level = 0;
    std::array<uint32_t, 3> zero{};
};
static_assert(sizeof(AoGenerateBlock) == 64);

struct AoApplyBlock {
    uint32_t ao_slot = 0, samples = 1, level = 0, zero = 0;
    std::array<float, 2> scale{};
    std::array<int32_t, 2> largest{};
};
static_assert(sizeof(AoApplyBlock) == 32);

struct AoBlocks {
    uint32_t w_ao = 1, h_ao = 1;
    AoResolveBlock resolve;
    AoGenerateBlock generate;
    AoApplyBlock apply;
};
struct AoInputs {
    const RenderSettings* settings = nullptr;
    uint32_t render_width = 1, render_height = 1; // the view's render size
    uint32_t target_width = 1, target_height = 1; // the scene target's
    uint32_t ao_width = 1, ao_height = 1;         // the AO target's
    float tan_x = 1, tan_y = 1;
    uint32_t samples = 1;
    uint32_t source_slot = 0; // the resolved depth under MSAA, else the single-sample scene colour
    uint32_t ao_slot = 0;
};
AoBlocks ao_blocks(const AoInputs& in);

// The scene depth must be depth-read-only and, under MSAA, the scene colour shader-read-only. View
// `timed_view`'s timestamps 7 and 8 (when timing is on) close the resolve and the occlusion.
void record_ao_generate(Renderer& r, VkCommandBuffer cmd, const FrameView& view, const ViewDrawLists& lists,
                        const AoBlocks& blocks, uint32_t timed_view);
// Into the scene colour (the multisampled one under MSAA), which must be a colour attachment.
void record_ao_apply(Renderer& r, VkCommandBuffer cmd, const FrameView& view, const AoBlocks& blocks);

} // namespace zrender
