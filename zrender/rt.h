// Ray-traced geometry for the liquid reflections: the world's bottom-level structures, built once per
// loaded world; per frame slot a model-triangle structure refitted or rebuilt every frame and a top-level
// structure over the world, the brush entities and the models; and the two descriptor sets that hand all
// of it to the shaders. Without ray queries none of it exists and liquids keep their planar reflections.
//
//   AccelStruct, accel_struct_create, accel_struct_destroy   one acceleration structure and its buffer
//   RtGeometryRange, RtWorldTriangles, rt_world_triangles    the world's triangles per submodel (CPU half)
//   rt_geometries_build            the triangle geometries of a submodel's ranges
//   RtModelInstance, RtModelKey    the 144-byte record the shaders read; the refit-or-rebuild key
//   RtFrameTables, rt_texture_frames    tables A and B of the texture animation frames
//   RtModelCollection, rt_models_collect the model instances taken, with the caps
//   rt_update_decide               whether the model structure is refitted or rebuilt this frame
//   rt_entity_rows                 a brush entity's transform rows from its angles and origin
//   RtFrameState, RtWorldGeometry, RtState    what the renderer keeps
//   RtFrameSummary                 what a frame's preparation hands to its recording
//   rt_world_prepare               state creation and the world build (called before the views)
//   rt_frame_prepare / rt_frame_record / rt_frame_active   the per-frame steps
//   rt_descriptors_write, rt_world_free, rt_state_destroy
#pragma once

#include "zcore/result.h"
#include "zframe/render_types.h"
#include "zrender/draw_lists.h"
#include "zrender/gpu_memory.h"
#include "zrender/vk_device.h"
#include "zrender/world.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace zrender {

struct Renderer;

// Fixed capacities: every per-frame buffer is made once.
inline constexpr uint32_t kRtMaxTopInstances = 2048;
inline constexpr uint32_t kRtMaxModelTriangles = 131072;
inline constexpr uint32_t kRtMaxModelInstances = 4096;
inline constexpr uint32_t kRtMaxUpdates = 32;
inline constexpr uint32_t kRtFrameTableEntries = 4096;
inline constexpr uint64_t kRtRecordsOffset = 32768;
inline constexpr uint64_t kRtInstanceBufferBytes = uint64_t{kRtMaxTopInstances} * 64;
inline constexpr uint64_t kRtModelVertexBytes = uint64_t{kRtMaxModelTriangles} * 3 * 12;
inline constexpr uint64_t kRtModelTriangleBytes = uint64_t{kRtMaxModelTriangles} * 48;
inline constexpr uint64_t kRtFrameDataBytes = kRtRecordsOffset + uint64_t{kRtMaxModelInstances} * 144;
// Custom index bits of the top-level instances.
inline constexpr uint32_t kRtAlternateFrames = 1u << 22;
inline constexpr uint32_t kRtModelTriangles = 1u << 23;
inline constexpr uint32_t kRtSkyMaterial = 1u << 31;

struct AccelStruct {
    VkAccelerationStructureKHR handle = VK_NULL_HANDLE;
    uint64_t address = 0;
    GpuBuffer buffer;
    bool present = false;
};

// type: 0 top level, 1 bottom level.
zcore::Result<AccelStruct> accel_struct_create(DeviceContext& ctx, uint32_t type, uint64_t size);
void accel_struct_destroy(DeviceContext& ctx, AccelStruct& as);

struct RtGeometryRange {
    uint32_t first_triangle = 0, triangle_count = 0;
    uint8_t opaque = 1;
    friend bool operator==(const RtGeometryRange&, const RtGeometryRange&) = default;
};

// All submodels' triangles in one numbering: each submodel's opaque triangles, then its fence triangles.
struct RtWorldTriangles {
    std::vector<uint32_t> indices;   // three world vertex numbers per triangle
    std::vector<uint32_t> materials; // texture number, bit 31 for sky textures
    std::vector<uint32_t> bases;     // two per submodel: first triangle of geometry 0 and of geometry 1
    std::vector<std::vector<RtGeometryRange>> geometries; // per submodel, empty when it has no triangles
};
RtWorldTriangles rt_world_triangles(const RenderWorld& world);

std::vector<VkAccelerationStructureGeometryKHR> rt_geometries_build(std::span<const RtGeometryRange> ranges,
                                                                    uint64_t vertex_address,
                                                                    uint32_t vertex_count,
                                                                    uint64_t index_address);

struct RtModelInstance {
    std::array<float, 12> rows{}; // three rows of four: rotation and translation
    std::array<uint8_t, 64> push{};
    uint64_t vertex_address = 0, index_address = 0;
    uint32_t first_index = 0, triangle_count = 0, first_triangle = 0, zero = 0;
};
static_assert(sizeof(RtModelInstance) == 144);

struct RtModelKey {
    uint32_t model = 0, first_index = 0, triangle_count = 0;
    friend bool operator==(const RtModelKey&, const RtModelKey&) = default;
};

struct RtFrameTables {
    std::vector<uint32_t> primary, alternate; // n entries each
};
// n = min(texture count, 4096); d = floor(time x 5), saturating, NaN giving 0.
RtFrameTables rt_texture_frames(std::span<const TextureAnim> anims, uint32_t texture_count, double time);

struct RtModelCollection {
    std::vector<uint32_t> taken; // indices into the instance list
    std::vector<RtModelKey> keys;
    std::vector<uint32_t> first_triangle;
    uint32_t triangles = 0;
    bool overflow = false; // an instance did not fit and collection stopped
};
// traceable: the instance names a registered mesh model and an index range inside its index buffer.
RtModelCollection rt_models_collect(std::span<const ModelInstance> instances,
                                    const std::function<bool(const ModelInstance&)>& traceable);

struct RtUpdateDecision {
    bool update = false;
    uint32_t updates = 0; // the count of consecutive updates after this frame
};
RtUpdateDecision rt_update_decide(std::span<const RtModelKey> previous, uint32_t updates,
                                  std::span<const RtModelKey> current, uint32_t triangles);

// Rows (cp cy, sr sp cy - cr sy, cr sp cy + sr sy, ox), (cp sy, sr sp sy + cr cy, cr sp sy - sr cy, oy),
// (-sp, sr cp, cr cp, oz) with p the negated pitch.
std::array<float, 12> rt_entity_rows(const std::array<float, 3>& angles, const std::array<float, 3>& origin);

struct RtScratch {
    GpuBuffer buffer;
    uint64_t address = 0; // rounded up to the scratch alignment
};

struct RtFrameState {
    std::vector<RtModelKey> previous;
    uint32_t updates = 0;
    bool model_built = false; // the model structure holds a build a refit may start from
    RtScratch tlas_scratch;
    GpuBuffer instances;
    RtScratch model_scratch;
    GpuBuffer model_vertices;
    GpuBuffer model_triangles;
    GpuBuffer frame_data;
    AccelStruct tlas;
    AccelStruct model_blas;
    VkDescriptorSet ray_query_set = VK_NULL_HANDLE;
    VkDescriptorSet vertex_set = VK_NULL_HANDLE;
};

struct RtWorldGeometry {
    std::vector<AccelStruct> blas; // per submodel; empty entries for submodels without triangles
    GpuBuffer indices, materials, bases;
};

struct RtFrameSummary {
    uint32_t model_instances = 0;
    uint32_t model_triangles = 0;
    uint32_t top_instances = 0;
    uint8_t update = 0;
};

struct RtState {
    VkDescriptorPool pool = VK_NULL_HANDLE;
    std::array<RtFrameState, 2> frames;
    std::optional<RtWorldGeometry> world;
    bool warned = false;                // the model-cap warning, once in the renderer's life
    uint32_t world_builds = 0;          // how often the world structures were built, for tests
    bool active = false;                // this frame's liquids use the ray-traced pipelines
    std::optional<RtFrameSummary> last; // the latest frame's summary, for tests
};

// Before the views: the state on first use, then the world structures once per loaded world.
zcore::Result<void> rt_world_prepare(Renderer& r);
// After the views: none unless ray-traced reflections are on and the state, the world structures and a
// world all exist.
std::optional<RtFrameSummary> rt_frame_prepare(Renderer& r, uint32_t slot, const zframe::FrameDesc& desc,
                                               double time, std::span<const ModelInstance> models);
// Before culling: the model triangles, both builds and the ray-query set.
void rt_frame_record(Renderer& r, VkCommandBuffer cmd, uint32_t slot, const std::optional<RtFrameSummary>& s);
// Whether this frame's liquids are drawn with the ray-traced pipelines.
bool rt_frame_active(const Renderer& r);
void rt_descriptors_write(Renderer& r);
void rt_world_free(Renderer& r);
// Teardown: the world's structures, every frame slot's buffers and structures, the pool.
void rt_state_destroy(Renderer& r);

} // namespace zrender
