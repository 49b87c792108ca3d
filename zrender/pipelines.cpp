/*
 * Turns embedded SPIR-V into Vulkan shader modules and builds the renderer's compute and graphics
 * pipelines from them, all held in one PipelineSet. Modules load first and are filed by name in
 * set.by_name; Builder later looks them up there, so pipelines_create depends on
 * pipeline_modules_load having run. Each graphics pipeline starts as a GraphicsPipelineDesc with
 * its defaults, is adjusted field by field and goes through graphics_pipeline_create. Graphics
 * pipelines are torn down and rebuilt as a whole when format, sample count or flags change, while
 * modules, layouts and compute pipelines survive that. Failures travel back as zcore::Result and
 * stop the sequence where they occur, leaving later handles null.
 */
#include "zrender/pipelines.h"

#include "zrender/check.h"
#include "zrender/shader_blobs.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace zrender {

namespace {

constexpr uint32_t kSpirvMagic = 0x07230203u;
constexpr uint32_t kSpirvMagicSwapped = 0x03022307u;

// Mirrors the four bytes of a word: 0x03022307 becomes 0x07230203, which is how the swapped magic
// number turns into the regular one.
uint32_t byte_swap(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

} // namespace

// Copies the bytes instead of casting the pointer, because the input span may not be aligned for
// uint32_t. The first word decides the byte order: if it is the mirrored magic number, every word
// is swapped, and the same check against the regular magic then covers both cases. Empty input
// passes the length test, since 0 divides by 4, and is rejected by the magic check.
zcore::Result<std::vector<uint32_t>> spirv_words(std::span<const uint8_t> bytes) {
    if (bytes.size() % 4 != 0) return zcore::Error{"spv: input length not divisible by 4"};
    std::vector<uint32_t> words(bytes.size() / 4);
    // The guard keeps memcpy from being handed the null pointers that empty spans and vectors may
    // hold.
    if (!bytes.empty()) std::memcpy(words.data(), bytes.data(), bytes.size());
    if (!words.empty() && words[0] == kSpirvMagicSwapped) {
        for (uint32_t& w : words) w = byte_swap(w);
    }
    if (words.empty() || words[0] != kSpirvMagic)
        return zcore::Error{"spv: input missing SPIR-V magic number"};
    return words;
}

zcore::Result<VkShaderModule> shader_module_from_spirv(const DeviceContext& ctx,
                                                       std::span<const uint8_t> bytes) {
    auto words = spirv_words(bytes);
    if (!words) return std::move(words).take_error();
    auto info = vk_struct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
    // codeSize counts bytes while the vector counts words, hence the factor of 4. The info only
    // points at the words, so the vector has to stay alive until the create call returns.
    info.codeSize = words->size() * 4;
    info.pCode = words->data();
    VkShaderModule module = VK_NULL_HANDLE;
    ZRENDER_VK_TRY(ctx.fns.vkCreateShaderModule(ctx.device, &info, nullptr, &module));
    return module;
}

// On success the handle is both returned and appended to the list, and the list is what the owner
// later destroys from; the returned copy must not be destroyed separately. A failed load leaves
// the list untouched.
zcore::Result<VkShaderModule> shader_module_load(const DeviceContext& ctx, std::span<const uint8_t> bytes,
                                                 std::vector<VkShaderModule>& modules) {
    auto module = shader_module_from_spirv(ctx, bytes);
    if (module) modules.push_back(*module);
    return module;
}

// Describes how one vertex of each kind lies in memory. Everything comes from a single buffer at
// binding 0, and each stride equals the end of the last attribute, so vertices are tightly packed.
// These numbers must agree with the code that writes the buffers and with the input locations in
// the shaders.
VertexLayout vertex_layout(VertexKind kind) {
    VertexLayout out;
    auto add = [&](uint32_t location, VkFormat format, uint32_t offset) {
        out.attributes.push_back({location, 0, format, offset});
    };
    auto bind = [&](uint32_t stride, VkVertexInputRate rate) { out.bindings.push_back({0, stride, rate}); };
    switch (kind) {
    // Both vectors stay empty: such a pipeline reads no vertex buffer, and its vertex shader has
    // to produce positions by itself.
    case VertexKind::None:
        break;
    case VertexKind::World:
        // Offsets follow from the sizes: 12 + 8 + 12 + 8 + 12 = 52 bytes, so the fifth attribute
        // starts at 40 and ends at the stride.
        bind(52, VK_VERTEX_INPUT_RATE_VERTEX);
        add(0, VK_FORMAT_R32G32B32_SFLOAT, 0);
        add(1, VK_FORMAT_R32G32_SFLOAT, 12);
        add(2, VK_FORMAT_R32G32B32_SFLOAT, 20);
        add(3, VK_FORMAT_R32G32_SFLOAT, 32);
        add(4, VK_FORMAT_R32G32B32_SFLOAT, 40);
        break;
    case VertexKind::Alias:
        bind(12, VK_VERTEX_INPUT_RATE_VERTEX);
        // An integer format, so the shader receives the raw 32 bits and must declare an unsigned
        // input; no conversion to float takes place.
        add(0, VK_FORMAT_R32_UINT, 0);
        add(1, VK_FORMAT_R32G32_SFLOAT, 4);
        break;
    case VertexKind::Mesh:
        bind(20, VK_VERTEX_INPUT_RATE_VERTEX);
        add(0, VK_FORMAT_R32G32B32_SFLOAT, 0);
        add(1, VK_FORMAT_R32G32_SFLOAT, 12);
        break;
    case VertexKind::Particle:
        // The only layout that advances per instance: all vertices of one instance see the same 16
        // bytes, and the shader has to spread them into a shape by vertex index.
        bind(16, VK_VERTEX_INPUT_RATE_INSTANCE);
        add(0, VK_FORMAT_R32G32B32_SFLOAT, 0);
        add(1, VK_FORMAT_R8G8B8A8_UNORM, 12);
        break;
    case VertexKind::Ui:
        bind(24, VK_VERTEX_INPUT_RATE_VERTEX);
        add(0, VK_FORMAT_R32G32_SFLOAT, 0);
        add(1, VK_FORMAT_R32G32_SFLOAT, 8);
        // UNORM turns each of the four bytes into a float from 0 to 1, so 255 arrives as 1.0. The
        // next attribute, at 20, keeps its bits as an integer.
        add(2, VK_FORMAT_R8G8B8A8_UNORM, 16);
        add(3, VK_FORMAT_R32_UINT, 20);
        break;
    case VertexKind::Line:
        bind(24, VK_VERTEX_INPUT_RATE_VERTEX);
        add(0, VK_FORMAT_R32G32B32_SFLOAT, 0);
        add(1, VK_FORMAT_R32G32_SFLOAT, 12);
        add(2, VK_FORMAT_R8G8B8A8_UNORM, 20);
        break;
    }
    return out;
}

// Translates the flat description into the chain of Vulkan create structs. They are all locals
// that point at one another, which works because Vulkan reads them only during the create call.
// The arrays behind the desc's vertex pointers must likewise live until then. The caller owns the
// returned pipeline.
zcore::Result<VkPipeline> graphics_pipeline_create(const DeviceContext& ctx, VkPipelineLayout layout,
                                                   const GraphicsPipelineDesc& desc) {
    VkPipelineShaderStageCreateInfo stages[2] = {
        vk_struct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO),
        vk_struct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO)};
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = desc.vertex_module;
    stages[0].pName = "main";
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = desc.fragment_module;
    stages[1].pName = "main";

    auto vertex = vk_struct<VkPipelineVertexInputStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
    vertex.vertexBindingDescriptionCount = desc.vertex_binding_count;
    vertex.pVertexBindingDescriptions = desc.vertex_bindings;
    vertex.vertexAttributeDescriptionCount = desc.vertex_attribute_count;
    vertex.pVertexAttributeDescriptions = desc.vertex_attributes;

    auto assembly = vk_struct<VkPipelineInputAssemblyStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
    assembly.topology = static_cast<VkPrimitiveTopology>(desc.topology);

    auto viewport =
        vk_struct<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
    // Only the counts are given; the rectangles are dynamic state, so viewport and scissor must be
    // set in the command buffer before drawing.
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;

    // Depth bias has to remain the last entry, because the count below drops it by stopping at 2
    // when there is no depth attachment.
    VkDynamicState dynamic_states[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR,
                                       VK_DYNAMIC_STATE_DEPTH_BIAS};
    auto dynamic =
        vk_struct<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
    dynamic.dynamicStateCount = desc.depth_attachment ? 3 : 2;
    dynamic.pDynamicStates = dynamic_states;

    auto raster = vk_struct<VkPipelineRasterizationStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
    raster.polygonMode = desc.line_polygon_mode ? VK_POLYGON_MODE_LINE : VK_POLYGON_MODE_FILL;
    raster.cullMode = desc.cull_back ? VK_CULL_MODE_BACK_BIT : VK_CULL_MODE_NONE;
    raster.frontFace = desc.counter_clockwise ? VK_FRONT_FACE_COUNTER_CLOCKWISE : VK_FRONT_FACE_CLOCKWISE;
    // With a depth attachment the bias is enabled and dynamic, so a draw with such a pipeline
    // needs vkCmdSetDepthBias recorded beforehand, with zeros if no bias is wanted.
    raster.depthBiasEnable = desc.depth_attachment ? VK_TRUE : VK_FALSE;
    // Any width other than 1.0 would need the wideLines device feature.
    raster.lineWidth = 1.0f;

    // Zero is not a valid sample count, so it is treated as 1. The cast further down works because
    // each VkSampleCountFlagBits value equals its count: 4 samples is the bit with value 4.
    uint32_t samples = std::max(desc.samples, 1u);
    auto multisample = vk_struct<VkPipelineMultisampleStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
    multisample.rasterizationSamples = static_cast<VkSampleCountFlagBits>(samples);
    // Per-sample shading is requested only with at least two samples. The minimum of 1.0 then asks
    // for the fragment shader to run for every sample, not for a fraction of them.
    multisample.sampleShadingEnable = desc.sample_shading && samples >= 2 ? VK_TRUE : VK_FALSE;
    multisample.minSampleShading = 1.0f;

    auto depth = vk_struct<VkPipelineDepthStencilStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
    depth.depthTestEnable = desc.depth_test ? VK_TRUE : VK_FALSE;
    depth.depthWriteEnable = desc.depth_write ? VK_TRUE : VK_FALSE;
    // The strict GREATER passes only fragments farther away than the stored depth. The usual
    // LESS_OR_EQUAL lets equal depths through, which is what allows a second pass over the same
    // geometry to shade the surface an earlier pass laid down.
    depth.depthCompareOp = desc.depth_compare ? VK_COMPARE_OP_GREATER : VK_COMPARE_OP_LESS_OR_EQUAL;

    VkPipelineColorBlendAttachmentState attachment{};
    // Mode 0 also falls into the else branch and gets the alpha factors, but with blending
    // disabled they have no effect.
    attachment.blendEnable = desc.blend_mode != 0 ? VK_TRUE : VK_FALSE;
    if (desc.blend_mode == 2) {
        attachment.srcColorBlendFactor = static_cast<VkBlendFactor>(desc.src_colour_factor);
        attachment.dstColorBlendFactor = static_cast<VkBlendFactor>(desc.dst_colour_factor);
        // Custom blends change colour only: source alpha times 0 plus destination alpha times 1
        // keeps the target's alpha as it was.
        attachment.srcAlphaBlendFactor = VK_BLEND_FACTOR_ZERO;
        attachment.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    } else {
        attachment.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
        attachment.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        // Alpha accumulates as coverage: drawing 0.5 over 0.5 gives 0.5 + 0.5 * (1 - 0.5) = 0.75.
        attachment.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
        attachment.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    }
    attachment.colorBlendOp = VK_BLEND_OP_ADD;
    attachment.alphaBlendOp = VK_BLEND_OP_ADD;
    // A zero mask still leaves the colour attachment declared, so the pipeline matches the same
    // rendering scope as those that do write colour.
    attachment.colorWriteMask = desc.colour_writes_off
                                    ? 0
                                    : VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                                          VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    // Both attachments get the same state; differing entries would need the independentBlend
    // feature.
    VkPipelineColorBlendAttachmentState attachments[2] = {attachment, attachment};
    // depth_only takes precedence over second_attachment. The count feeds both the blend state and
    // the rendering info, and Vulkan requires those two to agree.
    uint32_t colour_count = desc.depth_only ? 0 : desc.second_attachment ? 2 : 1;
    auto blend = vk_struct<VkPipelineColorBlendStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
    blend.attachmentCount = colour_count;
    blend.pAttachments = attachments;

    // The second format is fixed and counts only when colour_count is 2. The first comes from the
    // desc and must match the image view bound when drawing.
    VkFormat colour_formats[2] = {static_cast<VkFormat>(desc.colour_format), VK_FORMAT_R8G8B8A8_UNORM};
    auto rendering =
        vk_struct<VkPipelineRenderingCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO);
    rendering.colorAttachmentCount = colour_count;
    rendering.pColorAttachmentFormats = colour_formats;
    // depth_only is tested first because the shadow descriptions set depth_attachment as well;
    // they get the 16-bit format, other passes with depth the 32-bit float one. UNDEFINED tells
    // Vulkan that no depth image will be bound.
    rendering.depthAttachmentFormat = desc.depth_only         ? VK_FORMAT_D16_UNORM
                                      : desc.depth_attachment ? VK_FORMAT_D32_SFLOAT
                                                              : VK_FORMAT_UNDEFINED;

    auto info = vk_struct<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
    // Dynamic rendering: the formats arrive through this chained struct and the render pass handle
    // stays null.
    info.pNext = &rendering;
    info.stageCount = 2;
    info.pStages = stages;
    info.pVertexInputState = &vertex;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depth;
    info.pColorBlendState = &blend;
    info.pDynamicState = &dynamic;
    info.layout = layout;
    VkPipeline pipeline = VK_NULL_HANDLE;
    ZRENDER_VK_TRY(
        ctx.fns.vkCreateGraphicsPipelines(ctx.device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline));
    return pipeline;
}

namespace {

// Load order of the modules, and also the set of names Builder can find. The ray-tracing entries
// must stay at the front, since they are skipped by count and not by name. A fragment shader used
// with glow needs a partner here, named with "_glow_fs" in place of "_fs".
constexpr std::string_view kModuleOrder[] = {
    "rt_vertex_cs",      "rt_world_fs",       "rt_world_glow_fs", "lightmap_cs",   "world_vs",
    "world_fs",          "world_depth_fs",    "world_shade_fs",   "liquid_fs",     "sky_fs",
    "alias_vs",          "alias_fs",          "mesh_vs",          "mesh_fs",       "particle_vs",
    "particle_fs",       "line_vs",           "line_fs",          "ui_vs",         "ui_fs",
    "fullscreen_vs",     "post_fs",           "resolve_fs",       "ao_fs",         "ao_apply_fs",
    "velocity_alias_vs", "velocity_world_vs", "velocity_fs",      "bloom_fs",      "shadow_world_fs",
    "shadow_alias_fs",   "shadow_world_vs",   "shadow_alias_vs",  "world_glow_fs", "world_shade_glow_fs",
    "liquid_glow_fs",    "sky_glow_fs",       "alias_glow_fs",    "mesh_glow_fs",  "particle_glow_fs",
    "line_glow_fs",      "cull_cs",
};
// Length of the leading ray-tracing block; it has to change together with the entries at the head
// of the list.
constexpr size_t kRtModules = 3;

zcore::Result<VkPipeline> compute_pipeline(const DeviceContext& ctx, VkPipelineLayout layout,
                                           VkShaderModule module) {
    auto info = vk_struct<VkComputePipelineCreateInfo>(VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO);
    info.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    info.stage.module = module;
    info.stage.pName = "main";
    info.layout = layout;
    VkPipeline pipeline = VK_NULL_HANDLE;
    ZRENDER_VK_TRY(
        ctx.fns.vkCreateComputePipelines(ctx.device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline));
    return pipeline;
}

// Builds pipelines in order into the set; the first failure stops the sequence.
class Builder {
public:
    // Builds every layout up front and indexes it by the enum value, None at 0 to Line at 6.
    // Descriptions keep raw pointers into these vectors, so a description must not outlive the
    // Builder that made it.
    Builder(PipelineSet& set, const DeviceContext& ctx) : set_(set), ctx_(ctx) {
        for (VertexKind k : {VertexKind::None, VertexKind::World, VertexKind::Alias, VertexKind::Mesh,
                             VertexKind::Particle, VertexKind::Ui, VertexKind::Line})
            layouts_[static_cast<size_t>(k)] = vertex_layout(k);
    }

    // Returns a null handle for an unknown name and leaves it to build to report the error, so
    // descriptions can be put together without checks at each step.
    VkShaderModule module(std::string_view name, bool glow = false) const {
        std::string key(name);
        // Cuts the three characters of "_fs" and appends the glow suffix: "world_fs" gives
        // "world", then "world_glow_fs". The name passed with glow set must therefore end in
        // "_fs".
        if (glow) key = key.substr(0, key.size() - 3) + "_glow_fs";
        auto it = set_.by_name.find(key);
        return it == set_.by_name.end() ? VK_NULL_HANDLE : it->second;
    }

    GraphicsPipelineDesc desc(VertexKind kind, std::string_view vs, std::string_view fs,
                              bool glow = false) const {
        const VertexLayout& l = layouts_[static_cast<size_t>(kind)];
        GraphicsPipelineDesc d;
        d.vertex_bindings = l.bindings.data();
        d.vertex_binding_count = static_cast<uint32_t>(l.bindings.size());
        d.vertex_attributes = l.attributes.data();
        d.vertex_attribute_count = static_cast<uint32_t>(l.attributes.size());
        d.vertex_module = module(vs);
        d.fragment_module = module(fs, glow);
        // Tied to the same flag as the module choice, so that a glow shader and the second colour
        // attachment go together.
        d.second_attachment = glow ? 1 : 0;
        return d;
    }

    // Stores the handle only on success and does not destroy what was there, so the slot must be
    // null or already released on entry. post_set picks the pipeline layout, which has to match
    // the descriptor sets bound for the draw.
    zcore::Result<void> build(VkPipeline& into, const GraphicsPipelineDesc& d, bool post_set = false) {
        if (!d.vertex_module || !d.fragment_module) return zcore::Error{"spv: shader module missing"};
        auto made =
            graphics_pipeline_create(ctx_, post_set ? set_.layouts.post_layout : set_.layouts.main_layout, d);
        if (!made) return std::move(made).take_error();
        into = *made;
        return zcore::ok();
    }

private:
    PipelineSet& set_;
    const DeviceContext& ctx_;
    std::array<VertexLayout, 7> layouts_;
};

struct GroupParams {
    uint32_t samples;
    bool sample_shading;
    bool line_sample_shading;
    bool glow;
};

// Builds the scene pipelines for one combination of sample count and attachments. The lambdas take
// a description by value and return a changed copy, so they nest: culled(opaque(scene(...))) is a
// base with depth writes and back-face culling added. The base tests depth without writing it, and
// alpha leaves it so, which means translucent surfaces are hidden by solid ones but do not hide
// each other.
zcore::Result<void> build_group(Builder& b, PipelineGroup& g, const GroupParams& p) {
    auto scene = [&](VertexKind kind, std::string_view vs, std::string_view fs, bool shading) {
        GraphicsPipelineDesc d = b.desc(kind, vs, fs, p.glow);
        d.samples = p.samples;
        d.sample_shading = shading ? 1 : 0;
        d.depth_attachment = 1;
        d.depth_test = 1;
        return d;
    };
    auto opaque = [](GraphicsPipelineDesc d) {
        d.depth_write = 1;
        return d;
    };
    auto alpha = [](GraphicsPipelineDesc d) {
        d.blend_mode = 1;
        return d;
    };
    auto culled = [](GraphicsPipelineDesc d) {
        d.cull_back = 1;
        return d;
    };
    bool s = p.sample_shading;
    ZRENDER_TRY(b.build(g.world_opaque, opaque(scene(VertexKind::World, "world_vs", "world_fs", s))));
    ZRENDER_TRY(b.build(g.world_translucent, alpha(scene(VertexKind::World, "world_vs", "world_fs", s))));
    GraphicsPipelineDesc depth = opaque(scene(VertexKind::World, "world_vs", "world_fs", s));
    // Set after the description is made because this shader has no glow partner in the module
    // list; asking for one would yield a null handle and fail the build. The attachment count
    // still follows p.glow, so the pass can share the scene's attachments.
    depth.fragment_module = b.module("world_depth_fs");
    depth.colour_writes_off = 1;
    ZRENDER_TRY(b.build(g.world_depth, depth));
    // Tests without writing: it relies on world_depth having filled the depth first. Both use the
    // same vertex shader, and LESS_OR_EQUAL passes where the depths are equal.
    ZRENDER_TRY(b.build(g.world_shade, scene(VertexKind::World, "world_vs", "world_shade_fs", s)));
    ZRENDER_TRY(b.build(g.world_solid, opaque(scene(VertexKind::World, "world_vs", "world_shade_fs", s))));
    ZRENDER_TRY(b.build(g.liquid_opaque, opaque(scene(VertexKind::World, "world_vs", "liquid_fs", s))));
    ZRENDER_TRY(b.build(g.liquid_translucent, alpha(scene(VertexKind::World, "world_vs", "liquid_fs", s))));
    ZRENDER_TRY(b.build(g.sky, opaque(scene(VertexKind::World, "world_vs", "sky_fs", s))));
    ZRENDER_TRY(b.build(g.alias_opaque, culled(opaque(scene(VertexKind::Alias, "alias_vs", "alias_fs", s)))));
    ZRENDER_TRY(
        b.build(g.alias_translucent, culled(alpha(scene(VertexKind::Alias, "alias_vs", "alias_fs", s)))));
    ZRENDER_TRY(b.build(g.particles, alpha(scene(VertexKind::Particle, "particle_vs", "particle_fs", s))));
    // Indices 0 to 7 are triangle lists and 8 to 15 line lists, each running through the eight
    // blends; 16 is the extra one. For example, n = 11 is a line list with kLineBlend[3], source
    // colour added onto the target, and n = 3 is the same blend for triangles. Callers selecting a
    // pipeline must use the same numbering.
    for (uint32_t n = 0; n < kLinePipelines; ++n) {
        GraphicsPipelineDesc d = scene(VertexKind::Line, "line_vs", "line_fs", p.line_sample_shading);
        d.blend_mode = 2;
        if (n < 16) {
            d.topology = n < 8 ? VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST : VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
            d.src_colour_factor = kLineBlend[n % 8].src;
            d.dst_colour_factor = kLineBlend[n % 8].dst;
        } else {
            // Drawn over everything: the scene's depth attachment stays bound, the test is off.
            d.topology = VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
            d.depth_test = 0;
            d.src_colour_factor = VK_BLEND_FACTOR_SRC_ALPHA;
            d.dst_colour_factor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        }
        ZRENDER_TRY(b.build(g.lines[n], d));
    }
    return zcore::ok();
}

// Resets the handle as well, so a second call on the same slot does nothing and rebuild code can
// test for null.
void destroy(const DeviceContext& ctx, VkPipeline& p) {
    if (p) ctx.fns.vkDestroyPipeline(ctx.device, p, nullptr);
    p = VK_NULL_HANDLE;
}

// A pipeline added to PipelineGroup has to be listed here too, otherwise neither a rebuild nor the
// teardown would release it. The pointers lead into the group itself and are valid only as long as
// it stays in place.
void group_handles(PipelineGroup& g, std::vector<VkPipeline*>& out) {
    for (VkPipeline* p : {&g.world_opaque, &g.world_translucent, &g.world_depth, &g.world_shade,
                          &g.world_solid, &g.liquid_opaque, &g.liquid_translucent, &g.sky, &g.alias_opaque,
                          &g.alias_translucent, &g.particles})
        out.push_back(p);
    for (VkPipeline& p : g.lines) out.push_back(&p);
}

} // namespace

std::span<const std::string_view> pipeline_module_order(bool ray_queries) {
    std::span<const std::string_view> all(kModuleOrder);
    return ray_queries ? all : all.subspan(kRtModules);
}

namespace {

// The embedded module of that name, made into a shader module the set owns.
zcore::Result<VkShaderModule> embedded_module_load(const DeviceContext& ctx, std::string_view name,
                                                   PipelineSet& set) {
    // An unknown name yields an empty span. Catching it here gives an error that names the module,
    // where spirv_words would only report a missing magic number.
    std::span<const uint8_t> bytes = embedded_shader(name);
    if (bytes.empty()) return zcore::Error{fmt::format("spv: no embedded module {}", name)};
    return shader_module_load(ctx, bytes, set.modules);
}

} // namespace

// The lightmap pass needs both vote and ballot, the culling pass only vote. A device with vote but
// no ballot therefore gets lightmap_plain_cs together with the regular cull_cs.
std::string_view compute_module_source(const DeviceContext& ctx, std::string_view name) {
    if (name == "lightmap_cs" && !(ctx.subgroup_vote && ctx.subgroup_ballot)) return "lightmap_plain_cs";
    if (name == "cull_cs" && !ctx.subgroup_vote) return "cull_plain_cs";
    return name;
}

// Can run again after the first build. Each replacement pipeline is made before the old one is
// destroyed, so a failure leaves that pass with its previous pipeline. Modules from earlier runs
// remain in set.modules until the set is destroyed.
zcore::Result<void> subgroup_pipelines_create(const DeviceContext& ctx, PipelineSet& set) {
    const struct {
        std::string_view name;
        VkPipelineLayout layout;
        VkPipeline* pipeline;
    } passes[] = {{"lightmap_cs", set.layouts.lightmap_layout, &set.lightmap_cs},
                  {"cull_cs", set.layouts.cull_layout, &set.cull_cs}};
    for (const auto& pass : passes) {
        auto module = embedded_module_load(ctx, compute_module_source(ctx, pass.name), set);
        if (!module) return std::move(module).take_error();
        // Filed under the pass name even when the plain build was loaded, so lookups need not know
        // which one was chosen. insert_or_assign replaces the entry of an earlier run, where
        // emplace would keep the old one.
        set.by_name.insert_or_assign(std::string(pass.name), *module);
        auto p = compute_pipeline(ctx, pass.layout, *module);
        if (!p) return std::move(p).take_error();
        destroy(ctx, *pass.pipeline);
        *pass.pipeline = *p;
    }
    return zcore::ok();
}

zcore::Result<void> pipeline_modules_load(const DeviceContext& ctx, PipelineSet& set) {
    for (std::string_view name : pipeline_module_order(ctx.ray_queries)) {
        // Built with the module the device's subgroup operations allow, below.
        if (name == "lightmap_cs" || name == "cull_cs") continue;
        auto module = embedded_module_load(ctx, name, set);
        if (!module) return std::move(module).take_error();
        set.by_name.emplace(std::string(name), *module);
        // The one compute module left in this loop, and it appears only when ray queries are
        // available; without them set.rt_vertex_cs stays null.
        if (name == "rt_vertex_cs") {
            auto p = compute_pipeline(ctx, set.layouts.rt_vertex_layout, *module);
            if (!p) return std::move(p).take_error();
            set.rt_vertex_cs = *p;
        }
    }
    return subgroup_pipelines_create(ctx, set);
}

// Gathers pointers to the slots, not the handles, so callers can reset them. Slots of variants
// that were not built are included and hold null, which anyone counting has to allow for. Compute
// pipelines are left out on purpose of the rebuild: pipelines_create destroys everything returned
// here and does not remake those.
std::vector<VkPipeline*> pipeline_set_graphics(PipelineSet& set) {
    std::vector<VkPipeline*> out;
    group_handles(set.main, out);
    group_handles(set.single_sample, out);
    for (VkPipeline& p : set.wireframe) out.push_back(&p);
    for (VkPipeline* p :
         {&set.rt_world_opaque, &set.rt_world_translucent, &set.alias_single_reversed, &set.alias_see_through,
          &set.mesh, &set.ui, &set.post, &set.resolve, &set.ao, &set.ao_apply, &set.velocity_alias,
          &set.velocity_world, &set.shadow_world, &set.shadow_alias, &set.bloom, &set.bloom_add})
        out.push_back(p);
    return out;
}

// The old pipelines go first, so they must no longer be in use by the GPU, and there is no way
// back to them if a later step fails. Slots not reached, or not wanted under the current flags,
// are then null instead of stale.
zcore::Result<void> pipelines_create(PipelineSet& set, const DeviceContext& ctx, VkFormat colour_format,
                                     uint32_t samples) {
    for (VkPipeline* p : pipeline_set_graphics(set)) destroy(ctx, *p);
    // A count the device cannot rasterize would make invalid pipelines and targets.
    samples = nearest_sample_count(std::max(samples, 1u), ctx.sample_counts);
    // Wanting per-sample shading is not enough, since Vulkan allows it only with the
    // sampleRateShading feature. Line batches additionally need the high particle quality setting.
    bool shading = set.sample_shading && ctx.sample_rate_shading;
    bool glow = set.second_attachment;
    Builder b(set, ctx);

    ZRENDER_TRY(build_group(b, set.main, {samples, shading, shading && set.particle_quality_high, glow}));

    if (ctx.ray_queries) {
        GraphicsPipelineDesc d = b.desc(VertexKind::World, "world_vs", "rt_world_fs", glow);
        d.samples = samples;
        d.sample_shading = shading;
        d.depth_attachment = 1;
        d.depth_test = 1;
        d.depth_write = 1;
        ZRENDER_TRY(b.build(set.rt_world_opaque, d));
        // The same description serves both pipelines: turning depth writes off and alpha blending
        // on makes the translucent one.
        d.depth_write = 0;
        d.blend_mode = 1;
        ZRENDER_TRY(b.build(set.rt_world_translucent, d));
    }

    // Takes no glow flag and keeps the default of one sample, so it fits only a single-sample
    // target with one colour attachment. Declaring counter-clockwise as front makes back-face
    // culling drop the triangles that alias_opaque keeps, and the other way round.
    GraphicsPipelineDesc reversed = b.desc(VertexKind::Alias, "alias_vs", "alias_fs");
    reversed.depth_attachment = 1;
    reversed.depth_test = 1;
    reversed.depth_write = 1;
    reversed.cull_back = 1;
    reversed.counter_clockwise = 1;
    ZRENDER_TRY(b.build(set.alias_single_reversed, reversed));

    // Skipped when the main group already has one sample and one attachment; the slots stay null
    // and PipelineGroup::empty() reports that. With 4 samples, or with glow at 1 sample, the
    // second group is built.
    if (samples > 1 || glow) ZRENDER_TRY(build_group(b, set.single_sample, {1, false, false, false}));

    GraphicsPipelineDesc see = b.desc(VertexKind::Alias, "alias_vs", "alias_fs", glow);
    see.samples = samples;
    see.sample_shading = shading;
    see.depth_attachment = 1;
    see.depth_test = 1;
    // Passes only where something nearer is already in the depth buffer, so it shows the hidden
    // parts of a model. Depth is not written, and the factors ONE and ONE add the colour onto what
    // covers it.
    see.depth_compare = 1;
    see.cull_back = 1;
    see.blend_mode = 2;
    see.src_colour_factor = VK_BLEND_FACTOR_ONE;
    see.dst_colour_factor = VK_BLEND_FACTOR_ONE;
    ZRENDER_TRY(b.build(set.alias_see_through, see));

    // Line polygon mode requires a device feature; without it the wireframe slots remain null even
    // when wanted, so users have to check the handle.
    if (set.wireframe_wanted && ctx.non_solid_fill) {
        struct Wire {
            Wireframe slot;
            VertexKind kind;
            std::string_view vs, fs;
            bool depth;
        };
        const Wire wires[] = {
            {kWireWorld, VertexKind::World, "world_vs", "world_fs", true},
            {kWireWorldNoDepth, VertexKind::World, "world_vs", "world_fs", false},
            {kWireAlias, VertexKind::Alias, "alias_vs", "alias_fs", true},
            {kWireAliasNoDepth, VertexKind::Alias, "alias_vs", "alias_fs", false},
            {kWireMesh, VertexKind::Mesh, "mesh_vs", "mesh_fs", true},
            {kWireMeshNoDepth, VertexKind::Mesh, "mesh_vs", "mesh_fs", false},
        };
        for (const Wire& w : wires) {
            GraphicsPipelineDesc d = b.desc(w.kind, w.vs, w.fs, glow);
            d.samples = samples;
            d.sample_shading = shading;
            d.depth_attachment = 1;
            // The variants without depth still declare the depth attachment, because they are
            // drawn in the same rendering scope as the scene.
            d.depth_test = w.depth ? 1 : 0;
            d.blend_mode = 1;
            d.line_polygon_mode = 1;
            ZRENDER_TRY(b.build(set.wireframe[w.slot], d));
        }
    }

    GraphicsPipelineDesc mesh = b.desc(VertexKind::Mesh, "mesh_vs", "mesh_fs", glow);
    mesh.samples = samples;
    mesh.sample_shading = shading;
    mesh.depth_attachment = 1;
    mesh.depth_test = 1;
    // Blends and writes depth at once, unlike the translucent pipelines of the group, so a mesh
    // also hides whatever is drawn behind it later.
    mesh.depth_write = 1;
    mesh.blend_mode = 1;
    ZRENDER_TRY(b.build(set.mesh, mesh));

    GraphicsPipelineDesc ui = b.desc(VertexKind::Ui, "ui_vs", "ui_fs");
    ui.colour_format = colour_format;
    ui.blend_mode = 1;
    // The passes behind the scenes read the post set (descriptors.h).
    ZRENDER_TRY(b.build(set.ui, ui, true));

    // Base for the screen passes: no vertex buffers, no depth, one sample and one colour
    // attachment of the given format, which must match the image the pass renders into.
    auto full = [&](std::string_view fs, VkFormat format) {
        GraphicsPipelineDesc d = b.desc(VertexKind::None, "fullscreen_vs", fs);
        d.colour_format = format;
        return d;
    };
    ZRENDER_TRY(b.build(set.post, full("post_fs", colour_format), true));
    ZRENDER_TRY(b.build(set.resolve, full("resolve_fs", VK_FORMAT_R32G32_SFLOAT)));
    ZRENDER_TRY(b.build(set.ao, full("ao_fs", VK_FORMAT_R16G16_SFLOAT)));
    GraphicsPipelineDesc apply = full("ao_apply_fs", VK_FORMAT_R8G8B8A8_UNORM);
    // Uses the scene's sample count, unlike the other screen passes. With factors ZERO and
    // SRC_COLOR the target is multiplied by the shader output: 0.8 in the target and 0.5 from the
    // shader leave 0.4, and alpha is unchanged.
    apply.samples = samples;
    apply.blend_mode = 2;
    apply.src_colour_factor = VK_BLEND_FACTOR_ZERO;
    apply.dst_colour_factor = VK_BLEND_FACTOR_SRC_COLOR;
    ZRENDER_TRY(b.build(set.ao_apply, apply));

    // Both velocity pipelines share one fragment shader and write two signed half floats per
    // pixel. They declare no depth attachment, so neither can test against scene depth through
    // fixed function.
    GraphicsPipelineDesc va = b.desc(VertexKind::Alias, "velocity_alias_vs", "velocity_fs");
    va.colour_format = VK_FORMAT_R16G16_SFLOAT;
    va.cull_back = 1;
    ZRENDER_TRY(b.build(set.velocity_alias, va));
    GraphicsPipelineDesc vw = b.desc(VertexKind::World, "velocity_world_vs", "velocity_fs");
    vw.colour_format = VK_FORMAT_R16G16_SFLOAT;
    ZRENDER_TRY(b.build(set.velocity_world, vw));

    auto shadow = [&](VertexKind kind, std::string_view vs, std::string_view fs) {
        GraphicsPipelineDesc d = b.desc(kind, vs, fs);
        d.depth_only = 1;
        // depth_only alone already selects the format, but this flag is what switches on depth
        // bias and its dynamic state, so shadow draws can set a bias.
        d.depth_attachment = 1;
        d.depth_test = 1;
        d.depth_write = 1;
        return d;
    };
    ZRENDER_TRY(b.build(set.shadow_world, shadow(VertexKind::World, "shadow_world_vs", "shadow_world_fs")));
    ZRENDER_TRY(b.build(set.shadow_alias, shadow(VertexKind::Alias, "shadow_alias_vs", "shadow_alias_fs")));

    GraphicsPipelineDesc bloom = full("bloom_fs", VK_FORMAT_R16G16B16A16_SFLOAT);
    ZRENDER_TRY(b.build(set.bloom, bloom));
    // Reuses the description for a variant that adds its output to the target instead of replacing
    // it.
    bloom.blend_mode = 2;
    bloom.src_colour_factor = VK_BLEND_FACTOR_ONE;
    bloom.dst_colour_factor = VK_BLEND_FACTOR_ONE;
    ZRENDER_TRY(b.build(set.bloom_add, bloom));

    // Recorded only after every build succeeded, and samples is the mapped count, not the
    // requested one: targets created from set.samples then match the pipelines.
    set.colour_format = colour_format;
    set.samples = samples;
    return zcore::ok();
}

// The GPU must have finished with all of these objects. set.modules is the owning list and by_name
// holds the same handles again, so modules are destroyed through the list alone and the map is
// just cleared.
void pipeline_set_destroy(PipelineSet& set, DeviceContext& ctx) {
    for (VkPipeline* p : pipeline_set_graphics(set)) destroy(ctx, *p);
    destroy(ctx, set.rt_vertex_cs);
    destroy(ctx, set.lightmap_cs);
    destroy(ctx, set.cull_cs);
    for (VkShaderModule m : set.modules) ctx.fns.vkDestroyShaderModule(ctx.device, m, nullptr);
    set.modules.clear();
    set.by_name.clear();
    descriptor_layouts_destroy(ctx, set.layouts);
}

// Linear search by exact name. An empty span means the name was not found, and
// embedded_module_load depends on that.
std::span<const uint8_t> embedded_shader(std::string_view name) {
    for (const EmbeddedShader& s : embedded_shaders()) {
        if (s.name == name) return s.bytes;
    }
    return {};
}

} // namespace zrender
