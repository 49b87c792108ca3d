// Descriptor layouts, the descriptor pool, the per-frame sets and the bindless texture slot table.
//
//   kMaxTextureSlots, binding numbers and FrameArena regions named by descriptors
//   DescriptorLayouts              the set layouts and pipeline layouts every shader is built against
//   descriptor_layouts_create / descriptor_layouts_destroy
//   descriptor_pool_create         one pool for both frame slots, sized once
//   descriptor_sets_allocate       a frame slot's main, frame-uniform, lightmap-update, cull and post sets
//   TextureSlot, slot_table_take   the slot table and its first-free allocation rule
//   write_image_descriptor         one combined image sampler into a main set
//   write_texture_slot             a texture slot's descriptor into every set that holds the texture array
#pragma once

#include "zcore/result.h"
#include "zframe/render_types.h"
#include "zrender/gpu_memory.h"
#include "zrender/vk_device.h"

#include <array>
#include <cstdint>
#include <vector>

namespace zrender {

// The frame records are the renderer's vocabulary: zrender::FrameDesc is zframe::FrameDesc.
using namespace zframe;

inline constexpr uint32_t kMaxTextureSlots = 4096;
// The main set's bindings are numbered 1 to 11; binding 0, the frame's uniform block, is set 1's own.
inline constexpr uint32_t kMainBindingCount = 12;
inline constexpr uint32_t kBindingUniforms = 0;
inline constexpr uint32_t kBindingTextures = 1;
inline constexpr uint32_t kBindingPalette = 5;
inline constexpr uint32_t kBindingArena = 9;
inline constexpr uint32_t kBindingShadowMaps = 11;
inline constexpr uint32_t kPushConstantBytes = 128;

inline constexpr uint64_t kArenaBytes = 0x3000000; // 48 MiB per frame slot
inline constexpr uint64_t kFrameUniformBytes = 2048;
// The lightmap parameters; the culling shader reads them through its arena binding at this offset too
// (PARAMS_WORD in cull_cs.comp).
inline constexpr uint64_t kLightmapParamsOffset = 2048;
inline constexpr uint64_t kLightmapParamsBytes = 4096;
// The MDL normal table as 162 packed float triplets, in the fixed region's unused bytes behind the
// lightmap parameters, written once per slot: the model vertex shaders read it through the arena binding,
// because the CPU device runs a constant table indexed per vertex far slower.
inline constexpr uint64_t kMdlNormalsOffset = 6144; // shaders/mdl_normals.glsl reads it at word 1536
inline constexpr uint64_t kMdlNormalsBytes = 162 * 3 * 4;
static_assert(kMdlNormalsOffset >= kLightmapParamsOffset + kLightmapParamsBytes &&
              kMdlNormalsOffset + kMdlNormalsBytes <= 8192); // the GPU update list starts at byte 8192
inline constexpr uint64_t kLightTableOffset = 532480;
inline constexpr uint64_t kLightTableBytes = 8192;

// The main pipeline layout's sets.
inline constexpr uint32_t kMainSet = 0;
inline constexpr uint32_t kFrameUniformSet = 1;
inline constexpr uint32_t kRayQuerySet = 2; // only with ray queries

// Binding a set with a dynamic offset makes the CPU device copy the whole set into fresh memory, which for
// the main set with its texture array is about a megabyte (some 0.7 ms a bind). So the frame's uniform
// block, the one binding a view moves by its dynamic offset, is a set of its own (`frame`), and the main
// set has no dynamic offset. The post set holds the main set's texture array, palette and arena and
// nothing else, for the passes behind the scenes (post-processing and the 2D list, whose text runs keep
// their words in the arena), which read no frame uniforms.
struct DescriptorLayouts {
    VkDescriptorSetLayout main = VK_NULL_HANDLE;
    VkDescriptorSetLayout frame = VK_NULL_HANDLE;
    VkDescriptorSetLayout post = VK_NULL_HANDLE;
    VkDescriptorSetLayout ray_query = VK_NULL_HANDLE; // only with ray queries
    VkDescriptorSetLayout lightmap = VK_NULL_HANDLE;
    VkDescriptorSetLayout cull = VK_NULL_HANDLE;
    VkDescriptorSetLayout rt_vertex = VK_NULL_HANDLE; // only with ray queries
    VkPipelineLayout main_layout = VK_NULL_HANDLE;
    VkPipelineLayout post_layout = VK_NULL_HANDLE; // the post set, the main layout's push range
    VkPipelineLayout lightmap_layout = VK_NULL_HANDLE;
    VkPipelineLayout cull_layout = VK_NULL_HANDLE;
    VkPipelineLayout rt_vertex_layout = VK_NULL_HANDLE;
};

// The ray-query layouts come first because the main pipeline layout includes set 2 when they exist.
zcore::Result<void> ray_query_layouts_create(DeviceContext& ctx, DescriptorLayouts& layouts);
zcore::Result<void> descriptor_layouts_create(DeviceContext& ctx, DescriptorLayouts& layouts);
void descriptor_layouts_destroy(DeviceContext& ctx, DescriptorLayouts& layouts);

zcore::Result<VkDescriptorPool> descriptor_pool_create(DeviceContext& ctx);

struct FrameSets {
    VkDescriptorSet main = VK_NULL_HANDLE;
    VkDescriptorSet frame = VK_NULL_HANDLE; // the frame's uniform block, bound at each view's offset
    VkDescriptorSet lightmap = VK_NULL_HANDLE;
    VkDescriptorSet cull = VK_NULL_HANDLE;
    VkDescriptorSet post = VK_NULL_HANDLE;
};
zcore::Result<FrameSets> descriptor_sets_allocate(DeviceContext& ctx, VkDescriptorPool pool,
                                                  const DescriptorLayouts& layouts);

struct TextureSlot {
    GpuImage image;         // no image while free, or for a view the slot does not own
    bool owns_image = true; // false: a target's view made elsewhere; freeing the table leaves it alone
    SamplerIndex sampler = kSamplerNearestRepeat;
    SlotLifetime lifetime = kSlotFree;
};

// The lowest free slot, else a new one appended while fewer than 4096 exist (left free until filled).
zcore::Result<uint32_t> slot_table_take(std::vector<TextureSlot>& slots);

// One write of a buffer descriptor (one element at `binding`), for a batch of vkUpdateDescriptorSets.
inline VkWriteDescriptorSet buffer_descriptor_write(VkDescriptorSet set, uint32_t binding,
                                                    VkDescriptorType type,
                                                    const VkDescriptorBufferInfo* info) {
    VkWriteDescriptorSet w{};
    w.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    w.dstSet = set;
    w.dstBinding = binding;
    w.descriptorCount = 1;
    w.descriptorType = type;
    w.pBufferInfo = info;
    return w;
}

void write_image_descriptor(const DeviceContext& ctx, VkDescriptorSet set, uint32_t binding, uint32_t element,
                            VkSampler sampler, VkImageView view, VkImageLayout layout);
// Texture slot `slot` of one frame slot's sets: the main set's array and the post set's.
void write_texture_slot(const DeviceContext& ctx, const FrameSets& sets, uint32_t slot, VkSampler sampler,
                        VkImageView view);

} // namespace zrender
