/*
 * Creates the descriptor set and pipeline layouts, the pool, each frame slot's sets, and the
 * entries of the texture array. If ray queries are used, ray_query_layouts_create has to run
 * before descriptor_layouts_create, which adds that set to the main pipeline layout only when it
 * already exists. Sets are then allocated from the pool against these layouts, and
 * write_texture_slot fills array elements at indices such as slot_table_take returns. Creation
 * stores each handle as soon as it is made, so descriptor_layouts_destroy can clean up after a
 * failure halfway.
 */
#include "zrender/descriptors.h"

#include "zrender/check.h"

#include <array>

namespace zrender {

namespace {

VkDescriptorSetLayoutBinding binding(uint32_t index, VkDescriptorType type, uint32_t count,
                                     VkShaderStageFlags stages) {
    VkDescriptorSetLayoutBinding b{};
    b.binding = index;
    b.descriptorType = type;
    b.descriptorCount = count;
    b.stageFlags = stages;
    return b;
}

// flags is either null or an array with one entry per binding in the same order; its length is
// taken from bindings. When null, the flags structure is not chained at all.
zcore::Result<VkDescriptorSetLayout> set_layout(DeviceContext& ctx,
                                                std::span<const VkDescriptorSetLayoutBinding> bindings,
                                                const VkDescriptorBindingFlags* flags) {
    auto flag_info = vk_struct<VkDescriptorSetLayoutBindingFlagsCreateInfo>(
        VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_BINDING_FLAGS_CREATE_INFO);
    flag_info.bindingCount = static_cast<uint32_t>(bindings.size());
    flag_info.pBindingFlags = flags;
    auto info =
        vk_struct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
    if (flags) info.pNext = &flag_info;
    info.bindingCount = static_cast<uint32_t>(bindings.size());
    info.pBindings = bindings.data();
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    ZRENDER_VK_TRY(ctx.fns.vkCreateDescriptorSetLayout(ctx.device, &info, nullptr, &layout));
    return layout;
}

// Declares a single push range starting at 0. Pushes made with the layout must name all of these
// stages and stay within push_bytes.
zcore::Result<VkPipelineLayout> pipeline_layout(DeviceContext& ctx,
                                                std::span<const VkDescriptorSetLayout> sets,
                                                VkShaderStageFlags stages, uint32_t push_bytes) {
    VkPushConstantRange range{stages, 0, push_bytes};
    auto info = vk_struct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
    info.setLayoutCount = static_cast<uint32_t>(sets.size());
    info.pSetLayouts = sets.data();
    info.pushConstantRangeCount = 1;
    info.pPushConstantRanges = &range;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    ZRENDER_VK_TRY(ctx.fns.vkCreatePipelineLayout(ctx.device, &info, nullptr, &layout));
    return layout;
}

// Writes the handle only on success, so a failed creation leaves the field as it was, and
// destruction does not meet a half-made value.
template <typename T> zcore::Result<void> store(zcore::Result<T> made, T& into) {
    if (!made) return std::move(made).take_error();
    into = *made;
    return zcore::ok();
}

// Numbers the bindings 0 to count - 1 with one buffer each, so a caller can index the result by
// binding number to change an entry.
std::vector<VkDescriptorSetLayoutBinding> storage_bindings(uint32_t count, VkShaderStageFlags stages) {
    std::vector<VkDescriptorSetLayoutBinding> out;
    for (uint32_t i = 0; i < count; ++i)
        out.push_back(binding(i, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, stages));
    return out;
}

} // namespace

// Makes the layouts for the fragment-stage ray-query set, an acceleration structure at 0 and
// buffers at 1 to 7, and for the compute set of five buffers with its pipeline layout. The
// pipeline layout comes last because it needs the finished set layout.
zcore::Result<void> ray_query_layouts_create(DeviceContext& ctx, DescriptorLayouts& layouts) {
    std::vector<VkDescriptorSetLayoutBinding> rq;
    rq.push_back(binding(0, VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR, 1, VK_SHADER_STAGE_FRAGMENT_BIT));
    for (uint32_t i = 1; i <= 7; ++i)
        rq.push_back(binding(i, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_FRAGMENT_BIT));
    ZRENDER_TRY(store(set_layout(ctx, rq, nullptr), layouts.ray_query));
    ZRENDER_TRY(
        store(set_layout(ctx, storage_bindings(5, VK_SHADER_STAGE_COMPUTE_BIT), nullptr), layouts.rt_vertex));
    VkDescriptorSetLayout sets[] = {layouts.rt_vertex};
    return store(pipeline_layout(ctx, sets, VK_SHADER_STAGE_COMPUTE_BIT, 8), layouts.rt_vertex_layout);
}

zcore::Result<void> descriptor_layouts_create(DeviceContext& ctx, DescriptorLayouts& layouts) {
    constexpr VkShaderStageFlags vf = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
    // The post set below picks entries from this array by binding constant, so each entry must
    // stand at the index equal to its binding number. The same holds for the flags array, which
    // runs parallel to it.
    const VkDescriptorSetLayoutBinding main[kMainBindingCount] = {
        binding(0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1, vf),
        binding(1, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, kMaxTextureSlots, vf),
        binding(2, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, vf),
        binding(3, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, vf),
        binding(4, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, vf),
        binding(5, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, vf),
        binding(6, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, vf),
        binding(7, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, vf),
        binding(8, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, vf),
        binding(kBindingArena, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, vf),
        binding(10, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, vf),
        binding(11, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, vf),
    };
    // Lets elements stay unwritten as long as no shader accesses them. The texture array needs
    // this, since slots are filled one at a time; images 6, 7 and 8 have it as well.
    constexpr VkDescriptorBindingFlags partial = VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT;
    const VkDescriptorBindingFlags main_flags[kMainBindingCount] = {0,       partial, 0,       0, 0, 0,
                                                                    partial, partial, partial, 0, 0, 0};
    // Binding 0 is the frame-uniform set's; the main set holds the others at their own numbers.
    ZRENDER_TRY(store(set_layout(ctx, std::span(main).subspan(1), main_flags + 1), layouts.main));
    // The dynamic uniform buffer has a set of its own, so its offset can change between draws
    // without binding the large texture set again.
    ZRENDER_TRY(store(set_layout(ctx, std::span(main).first(1), nullptr), layouts.frame));
    // The post set: the main set's texture array, palette and arena at their own binding numbers, so the
    // post and 2D shaders declare their bindings once, in common.glsl.
    const VkDescriptorSetLayoutBinding post[] = {main[kBindingTextures], main[kBindingPalette],
                                                 main[kBindingArena]};
    // Repeats the partial flag of the main set for the texture array, as its slots are filled the
    // same way here.
    const VkDescriptorBindingFlags post_flags[] = {partial, 0, 0};
    ZRENDER_TRY(store(set_layout(ctx, post, post_flags), layouts.post));

    std::vector<VkDescriptorSetLayoutBinding> lightmap = storage_bindings(6, VK_SHADER_STAGE_COMPUTE_BIT);
    // Binding 4 is the one storage image among the buffers; the pool reserves descriptors of that
    // type for it.
    lightmap[4].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    ZRENDER_TRY(store(set_layout(ctx, lightmap, nullptr), layouts.lightmap));
    ZRENDER_TRY(
        store(set_layout(ctx, storage_bindings(8, VK_SHADER_STAGE_COMPUTE_BIT), nullptr), layouts.cull));

    // The position in this list is the set number shaders use: main is 0, frame is 1 and ray
    // query, when present, is 2. Adding it last keeps the first two numbers the same with and
    // without ray queries.
    std::vector<VkDescriptorSetLayout> main_sets = {layouts.main, layouts.frame};
    if (layouts.ray_query) main_sets.push_back(layouts.ray_query);
    ZRENDER_TRY(store(pipeline_layout(ctx, main_sets, vf, kPushConstantBytes), layouts.main_layout));
    VkDescriptorSetLayout post_sets[] = {layouts.post};
    ZRENDER_TRY(store(pipeline_layout(ctx, post_sets, vf, kPushConstantBytes), layouts.post_layout));
    VkDescriptorSetLayout lm[] = {layouts.lightmap};
    ZRENDER_TRY(store(pipeline_layout(ctx, lm, VK_SHADER_STAGE_COMPUTE_BIT, 8), layouts.lightmap_layout));
    VkDescriptorSetLayout cull[] = {layouts.cull};
    return store(pipeline_layout(ctx, cull, VK_SHADER_STAGE_COMPUTE_BIT, 112), layouts.cull_layout);
}

// Skips null handles and nulls the others after destroying them, so it works on a partly built set
// of layouts and a second call does nothing. The GPU must be done with work that uses them.
void descriptor_layouts_destroy(DeviceContext& ctx, DescriptorLayouts& layouts) {
    for (VkPipelineLayout* l : {&layouts.main_layout, &layouts.post_layout, &layouts.lightmap_layout,
                                &layouts.cull_layout, &layouts.rt_vertex_layout}) {
        if (*l) ctx.fns.vkDestroyPipelineLayout(ctx.device, *l, nullptr);
        *l = VK_NULL_HANDLE;
    }
    for (VkDescriptorSetLayout* l : {&layouts.main, &layouts.frame, &layouts.post, &layouts.ray_query,
                                     &layouts.lightmap, &layouts.cull, &layouts.rt_vertex}) {
        if (*l) ctx.fns.vkDestroyDescriptorSetLayout(ctx.device, *l, nullptr);
        *l = VK_NULL_HANDLE;
    }
}

zcore::Result<VkDescriptorPool> descriptor_pool_create(DeviceContext& ctx) {
    // Both frame slots' sets: the main sets' arrays and five single images, the post sets' arrays,
    // palettes and arenas.
    const VkDescriptorPoolSize sizes[] = {
        {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 8},
        {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 2 * (kMaxTextureSlots + 5) + 2 * kMaxTextureSlots},
        {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 96 + 2 * 3},
        {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 4},
    };
    // Two frame slots with five sets each take 10 of the 12 sets. The image count is exact: per
    // slot the main set has the texture array and five single images, and the post set has another
    // array. The pool holds no acceleration-structure descriptors, so a ray-query set cannot come
    // from it.
    auto info = vk_struct<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
    info.maxSets = 10 + 2;
    info.poolSizeCount = 4;
    info.pPoolSizes = sizes;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    ZRENDER_VK_TRY(ctx.fns.vkCreateDescriptorPool(ctx.device, &info, nullptr, &pool));
    return pool;
}

zcore::Result<FrameSets> descriptor_sets_allocate(DeviceContext& ctx, VkDescriptorPool pool,
                                                  const DescriptorLayouts& layouts) {
    // The order here must match the order in which the results go into FrameSets below; a swap
    // would still compile, as the handles share one type. One call allocates the sets for a single
    // frame slot.
    VkDescriptorSetLayout list[] = {layouts.main, layouts.frame, layouts.lightmap, layouts.cull,
                                    layouts.post};
    auto info = vk_struct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
    info.descriptorPool = pool;
    info.descriptorSetCount = 5;
    info.pSetLayouts = list;
    VkDescriptorSet sets[5] = {};
    // Vulkan allocates all five or none, so there is nothing to give back on failure.
    ZRENDER_VK_TRY(ctx.fns.vkAllocateDescriptorSets(ctx.device, &info, sets));
    return FrameSets{sets[0], sets[1], sets[2], sets[3], sets[4]};
}

// Returns the lowest free index, or appends a slot if none is free: with slots 0 and 2 free it
// returns 0. A reused slot is not marked as taken, so the caller must set its lifetime before the
// next call or get the same index again.
zcore::Result<uint32_t> slot_table_take(std::vector<TextureSlot>& slots) {
    for (uint32_t i = 0; i < slots.size(); ++i) {
        if (slots[i].lifetime == kSlotFree) return i;
    }
    // The index doubles as the element in the descriptor array, which has kMaxTextureSlots
    // entries. Appending may move the vector's storage, so references to slots do not outlive this
    // call.
    if (slots.size() >= kMaxTextureSlots) return zcore::Error{"out of texture slots"};
    slots.emplace_back();
    return static_cast<uint32_t>(slots.size() - 1);
}

// Updates one array element at once, outside any command buffer. The layouts do not allow updates
// after binding, so the set must not be in use by pending GPU work.
void write_image_descriptor(const DeviceContext& ctx, VkDescriptorSet set, uint32_t binding, uint32_t element,
                            VkSampler sampler, VkImageView view, VkImageLayout layout) {
    VkDescriptorImageInfo image{sampler, view, layout};
    auto write = vk_struct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
    write.dstSet = set;
    write.dstBinding = binding;
    write.dstArrayElement = element;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    write.pImageInfo = &image;
    ctx.fns.vkUpdateDescriptorSets(ctx.device, 1, &write, 0, nullptr);
}

// Writes the same element in both sets, so a slot number means the same texture to main and post
// shaders. Only the given frame slot's sets change; the other slot needs its own call. The image
// has to be in the shader-read-only layout by the time it is sampled.
void write_texture_slot(const DeviceContext& ctx, const FrameSets& sets, uint32_t slot, VkSampler sampler,
                        VkImageView view) {
    write_image_descriptor(ctx, sets.main, kBindingTextures, slot, sampler, view,
                           VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    if (sets.post)
        write_image_descriptor(ctx, sets.post, kBindingTextures, slot, sampler, view,
                               VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
}

} // namespace zrender
