// Bloom: a prefilter into the largest level of the targets' chain, downsamples level by level, then
// additive upsamples back up; the post pass samples the top level with the strength computed here.
//
//   BloomSettings                  intensity, size and bright as the frame's settings give them
//   bloom_size_factor, bloom_strength   the upsample factor and the post pass's strength
//   bloom_used_size                the part of a level a view of this render size draws into
//   BloomPush, BloomPassPlan, bloom_plan   every pass in recording order with its 44-byte push block
//   BloomResult                    what the post pass takes: uv scale and slot of level 0, strength
//   bloom_record / bloom_pass      the passes into a command buffer
#pragma once

#include "zrender/vk_functions.h"

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace zrender {

struct BloomSettings {
    float intensity = 0, size = 1, bright = 0;
};

float bloom_size_factor(float size);
float bloom_strength(float intensity, float size, uint32_t levels);

std::pair<uint32_t, uint32_t> bloom_used_size(uint32_t alloc_w, uint32_t alloc_h, uint32_t render_w,
                                              uint32_t render_h, uint32_t full_w, uint32_t full_h);

struct BloomPush {
    std::array<float, 2> scale{}, step{}, limit{};
    uint32_t source_slot = 0, second_slot = 0, mode = 0;
    float bright = 0, factor = 1;
};
static_assert(sizeof(BloomPush) == 44);

struct BloomLevelView {
    VkImage image = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    uint32_t slot = 0;
    uint32_t width = 1, height = 1; // allocated
};

struct BloomPassPlan {
    uint32_t level = 0; // the level written
    bool additive = false;
    uint32_t used_width = 1, used_height = 1;
    BloomPush push;
};

struct BloomResult {
    std::array<float, 2> uv_scale{1, 1};
    uint32_t slot = 0;
    float strength = 0;
};

struct BloomPlan {
    std::vector<BloomPassPlan> passes;
    BloomResult result;
};
// Levels from the largest; at least one. Render and full sizes are taken as at least 1.
BloomPlan bloom_plan(std::span<const BloomLevelView> levels, uint32_t scene_slot, uint32_t second_slot,
                     std::pair<uint32_t, uint32_t> render, std::pair<uint32_t, uint32_t> full,
                     const BloomSettings& settings);

// One level pass; the main set is bound already (the bloom shaders read no uniform block, so any dynamic
// offset serves).
void bloom_pass(const DeviceFns& f, VkCommandBuffer cmd, const BloomLevelView& level,
                const BloomPassPlan& pass, VkPipeline pipeline, VkPipelineLayout layout);
// Records the plan's passes: the bloom pipeline for the prefilter and downsamples, the additive one for
// the upsamples. main_set is bound once before them (at offset 0); VK_NULL_HANDLE when the caller has
// bound it.
BloomResult bloom_record(const DeviceFns& f, VkCommandBuffer cmd, VkPipeline bloom, VkPipeline bloom_add,
                         VkPipelineLayout layout, VkDescriptorSet main_set,
                         std::span<const BloomLevelView> levels, uint32_t scene_slot, uint32_t second_slot,
                         std::pair<uint32_t, uint32_t> render, std::pair<uint32_t, uint32_t> full,
                         const BloomSettings& settings);

} // namespace zrender
