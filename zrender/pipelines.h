// Shader modules and the pipeline set: every graphics pipeline of a frame, made from one description
// record with dynamic rendering, and the compute pipelines built once.
//
//   spirv_words(bytes)             the module's words, byte-swapped when written in the other order
//   shader_module_from_spirv / shader_module_load
//   VertexLayout, vertex_layout(kind)    world 52, alias 12, mesh 20, particle 16, 2D 24, line 24 bytes
//   GraphicsPipelineDesc, graphics_pipeline_create
//   kLineBlend                     the eight custom blends of the line-batch pipelines
//   PipelineGroup, PipelineSet     the pipelines, the loaded modules, the layouts and the build flags
//   pipeline_modules_load          every module in load order, with the compute pipelines
//   compute_module_source, subgroup_pipelines_create   the culling and lightmap passes by subgroup support
//   pipelines_create(set, ...)     destroys and rebuilds every graphics pipeline of the set
//   pipeline_set_destroy           teardown
#pragma once

#include "zcore/result.h"
#include "zrender/descriptors.h"
#include "zrender/vk_device.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zrender {

zcore::Result<std::vector<uint32_t>> spirv_words(std::span<const uint8_t> bytes);
zcore::Result<VkShaderModule> shader_module_from_spirv(const DeviceContext& ctx,
                                                       std::span<const uint8_t> bytes);
zcore::Result<VkShaderModule> shader_module_load(const DeviceContext& ctx, std::span<const uint8_t> bytes,
                                                 std::vector<VkShaderModule>& modules);

enum class VertexKind { None, World, Alias, Mesh, Particle, Ui, Line };

struct VertexLayout {
    std::vector<VkVertexInputBindingDescription> bindings;
    std::vector<VkVertexInputAttributeDescription> attributes;
};
VertexLayout vertex_layout(VertexKind kind);

struct GraphicsPipelineDesc {
    const VkVertexInputBindingDescription* vertex_bindings = nullptr;
    uint32_t vertex_binding_count = 0;
    const VkVertexInputAttributeDescription* vertex_attributes = nullptr;
    uint32_t vertex_attribute_count = 0;
    VkShaderModule vertex_module = VK_NULL_HANDLE;
    VkShaderModule fragment_module = VK_NULL_HANDLE;
    uint32_t colour_format = VK_FORMAT_R8G8B8A8_UNORM;
    uint32_t samples = 1;
    uint32_t topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    uint32_t blend_mode = 0; // 0 off, 1 alpha, 2 custom colour factors
    uint32_t src_colour_factor = VK_BLEND_FACTOR_ONE;
    uint32_t dst_colour_factor = VK_BLEND_FACTOR_ZERO;
    uint8_t depth_test = 0, depth_write = 0;
    uint8_t depth_attachment = 0;
    uint8_t cull_back = 0;
    uint8_t sample_shading = 0;
    uint8_t depth_compare = 0; // 0 LESS_OR_EQUAL, 1 GREATER
    uint8_t second_attachment = 0;
    uint8_t depth_only = 0;
    uint8_t counter_clockwise = 0;
    uint8_t line_polygon_mode = 0;
    uint8_t colour_writes_off = 0;
};

zcore::Result<VkPipeline> graphics_pipeline_create(const DeviceContext& ctx, VkPipelineLayout layout,
                                                   const GraphicsPipelineDesc& desc);

struct BlendPair {
    VkBlendFactor src, dst;
};
inline constexpr std::array<BlendPair, 8> kLineBlend = {{
    {VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA},
    {VK_BLEND_FACTOR_SRC_COLOR, VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR},
    {VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE},
    {VK_BLEND_FACTOR_SRC_COLOR, VK_BLEND_FACTOR_ONE},
    {VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR},
    {VK_BLEND_FACTOR_ZERO, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA},
    {VK_BLEND_FACTOR_ZERO, VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR},
    {VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA},
}};

inline constexpr uint32_t kLinePipelines = 17;

// The first group: world and liquids eight, alias two, particles and the seventeen line batches.
struct PipelineGroup {
    VkPipeline world_opaque = VK_NULL_HANDLE, world_translucent = VK_NULL_HANDLE;
    // The solid world's depth alone, then its shading against that depth without writing it.
    VkPipeline world_depth = VK_NULL_HANDLE, world_shade = VK_NULL_HANDLE;
    // The solid world of a view without a clip plane in one pass: the shader cuts nothing, so the depth
    // is tested before the shading and a fragment behind what is already drawn is never shaded.
    VkPipeline world_solid = VK_NULL_HANDLE;
    VkPipeline liquid_opaque = VK_NULL_HANDLE, liquid_translucent = VK_NULL_HANDLE;
    VkPipeline sky = VK_NULL_HANDLE;
    VkPipeline alias_opaque = VK_NULL_HANDLE, alias_translucent = VK_NULL_HANDLE;
    VkPipeline particles = VK_NULL_HANDLE;
    std::array<VkPipeline, kLinePipelines> lines{};

    bool empty() const { return world_opaque == VK_NULL_HANDLE; }
};

enum Wireframe : uint32_t {
    kWireWorld,
    kWireWorldNoDepth,
    kWireAlias,
    kWireAliasNoDepth,
    kWireMesh,
    kWireMeshNoDepth,
    kWireCount
};

struct PipelineSet {
    DescriptorLayouts layouts;
    std::vector<VkShaderModule> modules; // every loaded module, destroyed with the set
    std::unordered_map<std::string, VkShaderModule> by_name;

    VkPipeline lightmap_cs = VK_NULL_HANDLE, cull_cs = VK_NULL_HANDLE, rt_vertex_cs = VK_NULL_HANDLE;

    PipelineGroup main;
    PipelineGroup single_sample; // empty when the main group already is single-sample with one attachment
    VkPipeline rt_world_opaque = VK_NULL_HANDLE, rt_world_translucent = VK_NULL_HANDLE;
    VkPipeline alias_single_reversed = VK_NULL_HANDLE;
    VkPipeline alias_see_through = VK_NULL_HANDLE;
    std::array<VkPipeline, kWireCount> wireframe{};
    VkPipeline mesh = VK_NULL_HANDLE, ui = VK_NULL_HANDLE, post = VK_NULL_HANDLE, resolve = VK_NULL_HANDLE;
    VkPipeline ao = VK_NULL_HANDLE, ao_apply = VK_NULL_HANDLE;
    VkPipeline velocity_alias = VK_NULL_HANDLE, velocity_world = VK_NULL_HANDLE;
    VkPipeline shadow_world = VK_NULL_HANDLE, shadow_alias = VK_NULL_HANDLE;
    VkPipeline bloom = VK_NULL_HANDLE, bloom_add = VK_NULL_HANDLE;

    VkFormat colour_format = VK_FORMAT_R8G8B8A8_UNORM;
    uint32_t samples = 1;
    bool wireframe_wanted = false; // sticky once set
    bool sample_shading = false;
    bool particle_quality_high = false;
    bool second_attachment = false;
};

// The module order of the set (the three ray-tracing modules first, only with ray queries).
std::span<const std::string_view> pipeline_module_order(bool ray_queries);

// Loads the embedded modules and builds the compute pipelines; the layouts must exist.
zcore::Result<void> pipeline_modules_load(const DeviceContext& ctx, PipelineSet& set);

// The module a compute pass is built from: its own, or for the culling and lightmap passes their build
// without the subgroup operations the device lacks in compute shaders.
std::string_view compute_module_source(const DeviceContext& ctx, std::string_view name);
// (Re)builds the culling and lightmap pipelines from those modules; the device must be idle.
zcore::Result<void> subgroup_pipelines_create(const DeviceContext& ctx, PipelineSet& set);

// samples is mapped to the nearest count the device supports before anything is built.
zcore::Result<void> pipelines_create(PipelineSet& set, const DeviceContext& ctx, VkFormat colour_format,
                                     uint32_t samples);
// Every graphics pipeline handle of the set, for counting and teardown.
std::vector<VkPipeline*> pipeline_set_graphics(PipelineSet& set);
void pipeline_set_destroy(PipelineSet& set, DeviceContext& ctx);

} // namespace zrender
