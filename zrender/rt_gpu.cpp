// The GPU side of the ray-traced geometry: acceleration structures, the state made on first use, the
// world's structures, the per-frame preparation and recording, and the two descriptor sets.
#include "zrender/check.h"
#include "zrender/descriptors.h"
#include "zrender/renderer_state.h"
#include "zrender/rt.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace zrender {

namespace {

constexpr VkBufferUsageFlags kBuildInput =
    VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR;

uint64_t buffer_address(const DeviceContext& ctx, VkBuffer buffer) {
    auto info = vk_struct<VkBufferDeviceAddressInfo>(VK_STRUCTURE_TYPE_BUFFER_DEVICE_ADDRESS_INFO);
    info.buffer = buffer;
    return ctx.fns.vkGetBufferDeviceAddress(ctx.device, &info);
}

// Division instead of a bit mask lets any alignment work, not just powers of two; 0 and 1 leave
// the value as it is. For example 13 aligned to 4 gives 16 / 4 * 4 = 16.
uint64_t align_up(uint64_t v, uint64_t a) {
    return a > 1 ? (v + a - 1) / a * a : v;
}

// The buffer is made larger by one alignment step, so the full size still fits behind the
// rounded-up address. With an alignment of 128, a buffer at address 1000 gives scratch memory from
// 1024, and the 24 bytes lost in front come out of the extra 128.
zcore::Result<RtScratch> scratch_create(DeviceContext& ctx, uint64_t size) {
    const uint64_t alignment = std::max<uint64_t>(ctx.scratch_alignment, 1);
    auto b = gpu_create_buffer(ctx, size + alignment,
                               VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT,
                               MemoryLocation::GpuOnly);
    if (!b) return std::move(b).take_error();
    RtScratch out;
    out.buffer = *b;
    out.address = align_up(buffer_address(ctx, out.buffer.buffer), alignment);
    return out;
}

// The handle test lets the release functions run over state that was only partly created.
void buffer_release(DeviceContext& ctx, GpuBuffer& b) {
    if (b.buffer) gpu_destroy_buffer(ctx, b);
}

// A global memory barrier: it names no buffer, so it covers every resource touched by the given
// stages and accesses.
void memory_barrier(const DeviceFns& f, VkCommandBuffer cmd, VkPipelineStageFlags src_stage,
                    VkAccessFlags src, VkPipelineStageFlags dst_stage, VkAccessFlags dst) {
    auto b = vk_struct<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
    b.srcAccessMask = src;
    b.dstAccessMask = dst;
    f.vkCmdPipelineBarrier(cmd, src_stage, dst_stage, 0, 1, &b, 0, nullptr, 0, nullptr);
}

constexpr VkPipelineStageFlags kBuildStage = VK_PIPELINE_STAGE_ACCELERATION_STRUCTURE_BUILD_BIT_KHR;
constexpr VkAccessFlags kAsRead = VK_ACCESS_ACCELERATION_STRUCTURE_READ_BIT_KHR;
constexpr VkAccessFlags kAsWrite = VK_ACCESS_ACCELERATION_STRUCTURE_WRITE_BIT_KHR;

// The model-triangle geometry: unindexed positions in the slot's model vertex buffer.
VkAccelerationStructureGeometryKHR model_geometry(const DeviceContext& ctx, const RtFrameState& fs,
                                                  uint32_t max_vertex) {
    // Without an index buffer each three consecutive vertices form a triangle, so triangle t uses
    // vertices 3t to 3t + 2. The stride of 12 bytes is three tightly packed floats, the same size
    // per vertex that kRtModelVertexBytes assumes.
    auto g =
        vk_struct<VkAccelerationStructureGeometryKHR>(VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR);
    g.geometryType = VK_GEOMETRY_TYPE_TRIANGLES_KHR;
    auto& t = g.geometry.triangles;
    t.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_TRIANGLES_DATA_KHR;
    t.vertexFormat = VK_FORMAT_R32G32B32_SFLOAT;
    t.vertexData.deviceAddress = buffer_address(ctx, fs.model_vertices.buffer);
    t.vertexStride = 12;
    t.maxVertex = max_vertex;
    t.indexType = VK_INDEX_TYPE_NONE_KHR;
    // The geometry is not marked opaque, so a ray query reports its hits as candidates that the
    // shader has to confirm. The flag makes sure a triangle is reported at most once per ray.
    g.flags = VK_GEOMETRY_NO_DUPLICATE_ANY_HIT_INVOCATION_BIT_KHR;
    return g;
}

VkAccelerationStructureGeometryKHR instance_geometry(const DeviceContext& ctx, const RtFrameState& fs) {
    auto g =
        vk_struct<VkAccelerationStructureGeometryKHR>(VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR);
    g.geometryType = VK_GEOMETRY_TYPE_INSTANCES_KHR;
    g.geometry.instances.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_INSTANCES_DATA_KHR;
    // The buffer holds the instance records themselves, packed one after another as
    // rt_frame_prepare writes them, not a list of pointers to them.
    g.geometry.instances.arrayOfPointers = VK_FALSE;
    g.geometry.instances.data.deviceAddress = buffer_address(ctx, fs.instances.buffer);
    return g;
}

// Fills in what the size query and the build share. Destination, scratch address and, for a refit,
// mode and source are left for the caller to set before recording. The geometry array is
// referenced, not copied, so it must outlive the use of the result.
VkAccelerationStructureBuildGeometryInfoKHR build_info(VkAccelerationStructureTypeKHR type,
                                                       VkBuildAccelerationStructureFlagsKHR flags,
                                                       const VkAccelerationStructureGeometryKHR* geometries,
                                                       uint32_t count) {
    auto info = vk_struct<VkAccelerationStructureBuildGeometryInfoKHR>(
        VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR);
    info.type = type;
    info.flags = flags;
    info.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    info.geometryCount = count;
    info.pGeometries = geometries;
    return info;
}

// Takes one primitive count per geometry, in the same order. The counts are upper limits: a
// structure made with the returned size can hold any build of the same layout with fewer
// primitives. The acceleration structure functions must be loaded, as the pointer is used
// unchecked.
VkAccelerationStructureBuildSizesInfoKHR build_sizes(const DeviceContext& ctx,
                                                     const VkAccelerationStructureBuildGeometryInfoKHR& info,
                                                     const uint32_t* primitive_counts) {
    auto sizes = vk_struct<VkAccelerationStructureBuildSizesInfoKHR>(
        VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_SIZES_INFO_KHR);
    ctx.accel_fns->vkGetAccelerationStructureBuildSizesKHR(
        ctx.device, VK_ACCELERATION_STRUCTURE_BUILD_TYPE_DEVICE_KHR, &info, primitive_counts, &sizes);
    return sizes;
}

// Updates have to be allowed at build time for a later refit to be legal. The size query and each
// build use this same constant, because the sizes are valid only for matching flags and a refit
// must repeat the flags of the build it starts from.
constexpr VkBuildAccelerationStructureFlagsKHR kModelFlags =
    VK_BUILD_ACCELERATION_STRUCTURE_ALLOW_UPDATE_BIT_KHR |
    VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_BUILD_BIT_KHR;

// Works on a slot at any stage of creation, since empty handles are skipped, and leaves it in its
// default state so that a second call does nothing. The descriptor sets are only forgotten here;
// they go away with the pool in state_release.
void frame_state_release(DeviceContext& ctx, RtFrameState& fs) {
    accel_struct_destroy(ctx, fs.tlas);
    accel_struct_destroy(ctx, fs.model_blas);
    for (GpuBuffer* b : {&fs.tlas_scratch.buffer, &fs.instances, &fs.model_scratch.buffer, &fs.model_vertices,
                         &fs.model_triangles, &fs.frame_data})
        buffer_release(ctx, *b);
    fs = RtFrameState{};
}

void world_geometry_release(DeviceContext& ctx, RtWorldGeometry& g) {
    for (AccelStruct& as : g.blas) accel_struct_destroy(ctx, as);
    for (GpuBuffer* b : {&g.indices, &g.materials, &g.bases}) buffer_release(ctx, *b);
    g = RtWorldGeometry{};
}

// Destroying the pool also frees the sets allocated from it, so no set is freed one by one. The
// device must have finished with all of these objects, as nothing here waits for it.
void state_release(DeviceContext& ctx, RtState& st) {
    if (st.world) world_geometry_release(ctx, *st.world);
    st.world.reset();
    for (RtFrameState& fs : st.frames) frame_state_release(ctx, fs);
    if (st.pool) ctx.fns.vkDestroyDescriptorPool(ctx.device, st.pool, nullptr);
    st.pool = VK_NULL_HANDLE;
}

// Objects are stored in the slot as soon as they exist, so on a failure halfway the caller can
// release what was made so far through state_release. This function does no cleanup of its own.
zcore::Result<void> frame_state_create(DeviceContext& ctx, RtState& st, const DescriptorLayouts& layouts,
                                       RtFrameState& fs) {
    VkDescriptorSetLayout list[] = {layouts.ray_query, layouts.rt_vertex};
    auto alloc = vk_struct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
    alloc.descriptorPool = st.pool;
    alloc.descriptorSetCount = 2;
    alloc.pSetLayouts = list;
    VkDescriptorSet sets[2] = {};
    ZRENDER_VK_TRY(ctx.fns.vkAllocateDescriptorSets(ctx.device, &alloc, sets));
    fs.ray_query_set = sets[0];
    fs.vertex_set = sets[1];

    constexpr VkBufferUsageFlags storage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    // The instance and frame data buffers are written by the CPU each frame and so need mapped
    // memory. The model vertices and triangles are filled on the GPU.
    const std::tuple<GpuBuffer*, uint64_t, VkBufferUsageFlags, MemoryLocation> buffers[] = {
        {&fs.instances, kRtInstanceBufferBytes, storage | kBuildInput, MemoryLocation::CpuToGpu},
        {&fs.model_vertices, kRtModelVertexBytes, storage | kBuildInput, MemoryLocation::GpuOnly},
        {&fs.model_triangles, kRtModelTriangleBytes, storage, MemoryLocation::GpuOnly},
        {&fs.frame_data, kRtFrameDataBytes, storage, MemoryLocation::CpuToGpu},
    };
    for (const auto& [target, size, usage, location] : buffers) {
        auto b = gpu_create_buffer(ctx, size, usage, location);
        if (!b) return std::move(b).take_error();
        *target = *b;
    }
    if (!fs.instances.allocation.mapped || !fs.frame_data.allocation.mapped)
        return zcore::Error{"ray-traced reflections: host-visible buffers are not mapped"};
    // Gives the frame tables and instance records defined contents before the first
    // rt_frame_prepare writes them.
    std::memset(fs.frame_data.allocation.mapped, 0, kRtFrameDataBytes);

    // The model structure is sized once for the triangle cap.
    auto geometry = model_geometry(ctx, fs, kRtMaxModelTriangles * 3 - 1);
    auto info = build_info(VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR, kModelFlags, &geometry, 1);
    // Sizing for the cap means the structure never has to grow: rt_models_collect stops at the
    // same number of triangles, so each frame's build fits.
    const uint32_t max_triangles = kRtMaxModelTriangles;
    auto sizes = build_sizes(ctx, info, &max_triangles);
    auto blas = accel_struct_create(ctx, 1, sizes.accelerationStructureSize);
    if (!blas) return std::move(blas).take_error();
    fs.model_blas = *blas;
    // One scratch buffer serves both rebuilds and refits, so it takes the larger of the two needs.
    auto scratch = scratch_create(ctx, std::max(sizes.buildScratchSize, sizes.updateScratchSize));
    if (!scratch) return std::move(scratch).take_error();
    fs.model_scratch = *scratch;

    auto instances = instance_geometry(ctx, fs);
    auto top = build_info(VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR,
                          VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR, &instances, 1);
    // The same cap bounds the instance count in rt_frame_prepare, so a top-level build cannot
    // outgrow this structure.
    const uint32_t max_instances = kRtMaxTopInstances;
    auto top_sizes = build_sizes(ctx, top, &max_instances);
    auto tlas = accel_struct_create(ctx, 0, top_sizes.accelerationStructureSize);
    if (!tlas) return std::move(tlas).take_error();
    fs.tlas = *tlas;
    // The top-level structure is built anew each frame and never refitted, so the build size alone
    // is enough.
    auto top_scratch = scratch_create(ctx, top_sizes.buildScratchSize);
    if (!top_scratch) return std::move(top_scratch).take_error();
    fs.tlas_scratch = *top_scratch;
    return zcore::ok();
}

// The new state is handed to the renderer only once both frame slots are complete. On any error
// r.rt stays empty, so the next rt_world_prepare starts the creation again from the beginning.
zcore::Result<void> state_create(Renderer& r) {
    DeviceContext& ctx = *r.ctx;
    ctx.fns.vkDeviceWaitIdle(ctx.device);
    const DescriptorLayouts& layouts = r.pipelines.layouts;
    // Later code relies on this test: build_sizes and the recording use the function table and the
    // pipeline without which the state could never have been made.
    if (!layouts.ray_query || !layouts.rt_vertex || !ctx.accel_fns || !r.pipelines.rt_vertex_cs)
        return zcore::Error{"ray queries unsupported"};
    auto st = std::make_unique<RtState>();
    // Sized exactly for two frame slots. Each has one ray-query set with 1 acceleration structure
    // and 7 storage buffers and one vertex set with 5 storage buffers, which makes 4 sets, 2
    // structures and 2 * (7 + 5) = 24 buffers. A binding added to either layout must be added here
    // too.
    const VkDescriptorPoolSize sizes[] = {
        {VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR, 2},
        {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 24},
    };
    auto info = vk_struct<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
    info.maxSets = 4;
    info.poolSizeCount = 2;
    info.pPoolSizes = sizes;
    VkResult res = ctx.fns.vkCreateDescriptorPool(ctx.device, &info, nullptr, &st->pool);
    if (res != VK_SUCCESS) return vk_error(res);
    for (RtFrameState& fs : st->frames) {
        // Releases this slot's partial objects and any finished slot before it, because the
        // destructor of the state does not destroy Vulkan objects.
        if (auto made = frame_state_create(ctx, *st, layouts, fs); !made) {
            state_release(ctx, *st);
            return made;
        }
    }
    r.rt = std::move(st);
    return zcore::ok();
}

template <typename T> std::span<const uint8_t> bytes_of(const std::vector<T>& v) {
    return {reinterpret_cast<const uint8_t*>(v.data()), v.size() * sizeof(T)};
}

// Works in two passes over the submodels. The first creates the structures and finds the largest
// scratch need; the second records the builds, which then share one scratch buffer. The result is
// moved into the renderer only after the batch was submitted without error, so a failed build
// leaves no half-filled world behind.
zcore::Result<void> world_build(Renderer& r) {
    DeviceContext& ctx = *r.ctx;
    ctx.fns.vkDeviceWaitIdle(ctx.device);
    if (!r.world || r.world->buffers.empty()) return zcore::Error{"no world"};
    const RenderWorld& w = *r.world;
    const uint64_t vertex_address = buffer_address(ctx, w.buffers[0].buffer);
    RtWorldTriangles tris = rt_world_triangles(w);

    RtWorldGeometry geo;
    // Cleans up on every way out of the function. The scratch buffer is released in any case, the
    // geometry only while keep is false. It holds references to ctx and geo, so geo has to be
    // declared before it.
    struct Guard {
        DeviceContext& ctx;
        RtWorldGeometry& geo;
        RtScratch scratch;
        bool keep = false;
        ~Guard() {
            buffer_release(ctx, scratch.buffer);
            if (!keep) world_geometry_release(ctx, geo);
        }
    } guard{ctx, geo, {}};

    auto batch = upload_begin(ctx);
    if (!batch) return std::move(batch).take_error();
    constexpr VkBufferUsageFlags usage =
        VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT | kBuildInput;
    const std::pair<GpuBuffer*, const std::vector<uint32_t>*> lists[] = {
        {&geo.indices, &tris.indices}, {&geo.materials, &tris.materials}, {&geo.bases, &tris.bases}};
    for (const auto& [target, words] : lists) {
        // A buffer of size zero is not allowed in Vulkan, so a world without triangles still gets
        // 4 words, or 16 bytes, per list.
        auto b =
            gpu_create_buffer(ctx, std::max<uint64_t>(words->size(), 4) * 4, usage, MemoryLocation::GpuOnly);
        if (!b) return std::move(b).take_error();
        *target = *b;
        ZRENDER_TRY(upload_buffer_data(ctx, *batch, target->buffer, 0, bytes_of(*words)));
    }
    memory_barrier(ctx.fns, batch->cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT,
                   kBuildStage, kAsRead);

    const uint64_t index_address = buffer_address(ctx, geo.indices.buffer);
    const uint32_t vertex_count = static_cast<uint32_t>(w.vertices.size());
    // The build infos of the second pass point into these vectors, so they are kept until the
    // builds are recorded. The outer vector gets its full size here and never moves its elements.
    std::vector<std::vector<VkAccelerationStructureGeometryKHR>> geometries(tris.geometries.size());
    geo.blas.resize(tris.geometries.size());
    uint64_t largest = 0;
    for (size_t s = 0; s < tris.geometries.size(); ++s) {
        const std::vector<RtGeometryRange>& ranges = tris.geometries[s];
        // A submodel without triangles keeps its default entry, with present false. The list still
        // has one entry per submodel, so it can be indexed by submodel number, and
        // rt_frame_prepare skips the empty ones.
        if (ranges.empty()) continue;
        geometries[s] = rt_geometries_build(ranges, vertex_address, vertex_count, index_address);
        std::vector<uint32_t> counts;
        for (const RtGeometryRange& g : ranges) counts.push_back(g.triangle_count);
        auto info = build_info(VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR,
                               VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR,
                               geometries[s].data(), static_cast<uint32_t>(geometries[s].size()));
        auto sizes = build_sizes(ctx, info, counts.data());
        auto as = accel_struct_create(ctx, 1, sizes.accelerationStructureSize);
        if (!as) return std::move(as).take_error();
        geo.blas[s] = *as;
        // The builds run one after another, so the shared scratch buffer needs the maximum of the
        // sizes, not their sum.
        largest = std::max(largest, sizes.buildScratchSize);
    }
    auto scratch = scratch_create(ctx, std::max<uint64_t>(largest, 256));
    if (!scratch) return std::move(scratch).take_error();
    guard.scratch = *scratch;

    for (size_t s = 0; s < tris.geometries.size(); ++s) {
        if (!geo.blas[s].present) continue;
        const std::vector<RtGeometryRange>& ranges = tris.geometries[s];
        auto info = build_info(VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR,
                               VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR,
                               geometries[s].data(), static_cast<uint32_t>(geometries[s].size()));
        info.dstAccelerationStructure = geo.blas[s].handle;
        info.scratchData.deviceAddress = guard.scratch.address;
        std::vector<VkAccelerationStructureBuildRangeInfoKHR> build_ranges;
        // The offsets are zero because rt_geometries_build already moved each geometry's index
        // address to its first triangle. An offset here as well would count the start twice.
        for (const RtGeometryRange& g : ranges) build_ranges.push_back({g.triangle_count, 0, 0, 0});
        const VkAccelerationStructureBuildRangeInfoKHR* range_list = build_ranges.data();
        ctx.accel_fns->vkCmdBuildAccelerationStructuresKHR(batch->cmd, 1, &info, &range_list);
        // The next build reuses the scratch memory.
        memory_barrier(ctx.fns, batch->cmd, kBuildStage, kAsWrite, kBuildStage, kAsRead | kAsWrite);
    }
    ZRENDER_TRY(upload_submit_wait(ctx, std::move(*batch)));
    // Set before the move so that the guard leaves the geometry alone. From here the structures
    // belong to the renderer's state, while the scratch buffer is still released on return.
    guard.keep = true;
    r.rt->world = std::move(geo);
    ++r.rt->world_builds;
    return zcore::ok();
}

VkTransformMatrixKHR transform_of(const std::array<float, 12>& rows) {
    VkTransformMatrixKHR t{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) t.matrix[i][j] = rows[static_cast<size_t>(i * 4 + j)];
    return t;
}

constexpr std::array<float, 12> kIdentityRows = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

// The custom index has only 24 bits in the instance record, hence the mask; the flags in bits 22
// and 23 just fit. Culling is turned off so that rays hit triangles from either side, and the mask
// 0xFF lets any ray with a nonzero cull mask see the instance.
VkAccelerationStructureInstanceKHR top_instance(const std::array<float, 12>& rows, uint32_t custom,
                                                uint64_t blas) {
    VkAccelerationStructureInstanceKHR inst{};
    inst.transform = transform_of(rows);
    inst.instanceCustomIndex = custom & 0xFFFFFFu;
    inst.mask = 0xFF;
    inst.instanceShaderBindingTableRecordOffset = 0;
    inst.flags = VK_GEOMETRY_INSTANCE_TRIANGLE_FACING_CULL_DISABLE_BIT_KHR;
    inst.accelerationStructureReference = blas;
    return inst;
}

bool slot_valid(uint32_t slot) {
    return slot < kMaxTextureSlots;
}

} // namespace

// On success the caller owns both the handle and its buffer and gives them back through
// accel_struct_destroy. The structure is only allocated: it holds nothing to trace until a build
// has been recorded into it.
zcore::Result<AccelStruct> accel_struct_create(DeviceContext& ctx, uint32_t type, uint64_t size) {
    if (!ctx.accel_fns) return zcore::Error{"ray queries unsupported"};
    auto b = gpu_create_buffer(ctx, size,
                               VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_STORAGE_BIT_KHR |
                                   VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT,
                               MemoryLocation::GpuOnly);
    if (!b) return std::move(b).take_error();
    AccelStruct out;
    out.buffer = *b;
    auto info = vk_struct<VkAccelerationStructureCreateInfoKHR>(
        VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_CREATE_INFO_KHR);
    info.buffer = out.buffer.buffer;
    info.offset = 0;
    info.size = size;
    info.type = type == 0 ? VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR
                          : VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR;
    VkResult res = ctx.accel_fns->vkCreateAccelerationStructureKHR(ctx.device, &info, nullptr, &out.handle);
    if (res != VK_SUCCESS) {
        // The buffer is not yet owned by anyone else, so it has to be given back here before the
        // error is returned.
        gpu_destroy_buffer(ctx, out.buffer);
        return vk_error(res);
    }
    auto addr = vk_struct<VkAccelerationStructureDeviceAddressInfoKHR>(
        VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_DEVICE_ADDRESS_INFO_KHR);
    addr.accelerationStructure = out.handle;
    // Top-level instances refer to a bottom-level structure by this address, not by its handle, so
    // it is looked up once and kept.
    out.address = ctx.accel_fns->vkGetAccelerationStructureDeviceAddressKHR(ctx.device, &addr);
    out.present = true;
    return out;
}

void accel_struct_destroy(DeviceContext& ctx, AccelStruct& as) {
    // The structure lives inside the buffer and therefore goes first. Resetting the struct
    // afterwards makes a repeated call harmless.
    if (as.handle && ctx.accel_fns)
        ctx.accel_fns->vkDestroyAccelerationStructureKHR(ctx.device, as.handle, nullptr);
    buffer_release(ctx, as.buffer);
    as = AccelStruct{};
}

// The result has one geometry per range in the same order, so the counts that world_build collects
// from the ranges line up with it.
std::vector<VkAccelerationStructureGeometryKHR> rt_geometries_build(std::span<const RtGeometryRange> ranges,
                                                                    uint64_t vertex_address,
                                                                    uint32_t vertex_count,
                                                                    uint64_t index_address) {
    std::vector<VkAccelerationStructureGeometryKHR> out;
    for (const RtGeometryRange& range : ranges) {
        auto g = vk_struct<VkAccelerationStructureGeometryKHR>(
            VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR);
        g.geometryType = VK_GEOMETRY_TYPE_TRIANGLES_KHR;
        auto& t = g.geometry.triangles;
        t.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_TRIANGLES_DATA_KHR;
        t.vertexFormat = VK_FORMAT_R32G32B32_SFLOAT;
        t.vertexData.deviceAddress = vertex_address;
        t.vertexStride = sizeof(WorldVertex);
        // The highest vertex number the indices may use, not a count. The test keeps an empty
        // vertex list from wrapping to the largest uint32_t.
        t.maxVertex = vertex_count ? vertex_count - 1 : 0;
        t.indexType = VK_INDEX_TYPE_UINT32;
        // Each triangle takes three 4-byte indices, so a range starting at triangle 10 begins 120
        // bytes into the list. Primitive numbers thus restart at 0 in each geometry, and the bases
        // list holds what must be added to get back to the shared numbering.
        t.indexData.deviceAddress = index_address + uint64_t{range.first_triangle} * 12;
        g.flags =
            range.opaque ? VK_GEOMETRY_OPAQUE_BIT_KHR : VK_GEOMETRY_NO_DUPLICATE_ANY_HIT_INVOCATION_BIT_KHR;
        out.push_back(g);
    }
    return out;
}

// After the first call it does nothing until a world is present whose structures are missing, as
// after rt_world_free. A failed build leaves them missing, so the next call tries again and waits
// for the device each time.
zcore::Result<void> rt_world_prepare(Renderer& r) {
    if (!r.rt) {
        ZRENDER_TRY(state_create(r));
        if (r.world) {
            // Even when the world build fails the state itself exists, so the sets are written
            // before the error is returned; the world bindings then point at the placeholder
            // buffer.
            if (auto built = world_build(r); !built) {
                r.ctx->fns.vkDeviceWaitIdle(r.ctx->device);
                rt_descriptors_write(r);
                return built;
            }
        }
        r.ctx->fns.vkDeviceWaitIdle(r.ctx->device);
        rt_descriptors_write(r);
        return zcore::ok();
    }
    if (!r.world || r.rt->world) return zcore::ok();
    ZRENDER_TRY(world_build(r));
    // Descriptor sets must not be changed while submitted commands may still use them, so the
    // device has to be idle before the write.
    r.ctx->fns.vkDeviceWaitIdle(r.ctx->device);
    rt_descriptors_write(r);
    return zcore::ok();
}

// Writes straight into the slot's mapped buffers, so the GPU must be done with the slot's previous
// frame. The summary it returns is what rt_frame_record needs to record the matching builds, and
// it must be recorded with the same slot.
std::optional<RtFrameSummary> rt_frame_prepare(Renderer& r, uint32_t slot, const FrameDesc& desc, double time,
                                               std::span<const ModelInstance> models) {
    if (!r.rt) return std::nullopt;
    RtState& st = *r.rt;
    // Cleared before any of the tests below, so an early return leaves the frame marked inactive
    // instead of keeping the answer of the frame before.
    st.active = false;
    st.last.reset();
    if (!st.world || !r.world || slot >= st.frames.size() || !r.ctx->ray_queries) return std::nullopt;
    // Settings above 2 count as 2, so any value from 2 up turns the ray-traced reflections on.
    if (std::min(desc.settings.water_reflections, 2u) != 2) return std::nullopt;
    RtFrameState& fs = st.frames[slot];
    uint8_t* data = fs.frame_data.allocation.mapped;
    auto* top = reinterpret_cast<VkAccelerationStructureInstanceKHR*>(fs.instances.allocation.mapped);
    if (!data || !top) return std::nullopt;
    const RenderWorld& w = *r.world;

    // 1. Texture frame tables; entries past the world's textures name themselves.
    RtFrameTables tables =
        rt_texture_frames(w.texture_anims, static_cast<uint32_t>(w.texture_kinds.size()), time);
    // The two tables fill the buffer up to the records: 2 * 4096 entries of 4 bytes are 32768
    // bytes, which is kRtRecordsOffset. Changing the number of entries means changing that offset
    // as well.
    auto* a = reinterpret_cast<uint32_t*>(data);
    auto* b = a + kRtFrameTableEntries;
    for (uint32_t i = 0; i < kRtFrameTableEntries; ++i) {
        a[i] = i < tables.primary.size() ? tables.primary[i] : i;
        b[i] = i < tables.alternate.size() ? tables.alternate[i] : i;
    }

    // 2. Model instances.
    // The model pass reads the index range through the buffer's address, unchecked by the device.
    RtModelCollection taken = rt_models_collect(models, [&r](const ModelInstance& m) {
        if (m.model >= r.models.size() || r.models[m.model].kind != ModelKind::Mesh ||
            !r.models[m.model].mesh)
            return false;
        // Indices are 4 bytes each, so the buffer size divided by 4 is their number. The sum is
        // formed in 64 bits; in 32 bits a huge first index could wrap and pass the test.
        return uint64_t{m.first_index} + m.index_count <= r.models[m.model].mesh->index_buffer.size / 4;
    });
    if (taken.overflow && !st.warned) {
        // The flag lives in the state, not in the frame, so the message is printed once and not
        // again each frame.
        st.warned = true;
        std::fprintf(stderr, "ray-traced reflections: more than %u model triangles, some models left out\n",
                     kRtMaxModelTriangles);
    }

    // 3. Refit while the same models are seen, at most 32 frames in a row.
    RtUpdateDecision decision = rt_update_decide(fs.previous, fs.model_built ? fs.updates : kRtMaxUpdates,
                                                 taken.keys, taken.triangles);
    fs.updates = decision.updates;
    // After a refit the stored keys already equal the current ones, so they only need replacing on
    // a rebuild.
    if (!decision.update) fs.previous = taken.keys;

    // 4. The instance records, with "none" slots read through the fallback slot.
    for (size_t k = 0; k < taken.taken.size(); ++k) {
        const ModelInstance& m = models[taken.taken[k]];
        const MeshModel& mesh = *r.models[m.model].mesh;
        RtModelInstance rec;
        // The instance matrix is stored column by column and the record wants rows, so the indices
        // swap: the translation at matrix[12], [13] and [14] lands in rows[3], [7] and [11]. The
        // fourth matrix row is dropped.
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 4; ++col)
                rec.rows[static_cast<size_t>(row * 4 + col)] = m.matrix[static_cast<size_t>(col * 4 + row)];
        // Takes the 64 bytes that start at byte 64 of the instance, so this depends on the member
        // layout of ModelInstance. The skin slots written next replace bytes 48 to 59 of the copy.
        std::memcpy(rec.push.data(), reinterpret_cast<const uint8_t*>(&m) + 64, 64);
        for (size_t s = 0; s < 3; ++s) {
            uint32_t v = m.skin[s];
            if (!slot_valid(v)) v = r.fallback_slot;
            std::memcpy(rec.push.data() + 48 + 4 * s, &v, 4);
        }
        // The records carry raw addresses, so the mesh buffers must stay alive until the GPU has
        // finished this frame.
        rec.vertex_address = buffer_address(*r.ctx, mesh.vertex_buffer.buffer);
        rec.index_address = buffer_address(*r.ctx, mesh.index_buffer.buffer);
        rec.first_index = m.first_index;
        rec.triangle_count = taken.keys[k].triangle_count;
        rec.first_triangle = taken.first_triangle[k];
        std::memcpy(data + kRtRecordsOffset + k * sizeof(RtModelInstance), &rec, sizeof(rec));
    }

    // 5. Top-level instances: the world, the brush entities, then the models.
    uint32_t count = 0;
    const std::vector<AccelStruct>& blas = st.world->blas;
    // Submodel 0 is placed without a transform and with custom index 0. It is left out if it has
    // no triangles.
    if (!blas.empty() && blas[0].present) top[count++] = top_instance(kIdentityRows, 0, blas[0].address);
    for (const RenderEntity& e : desc.entities) {
        if (count >= kRtMaxTopInstances) break;
        // Entities with key 0 cannot be hidden through the visibility set.
        if (e.key != 0 && r.visibility.hidden_entities.count(e.key)) continue;
        if (e.model >= r.models.size() || r.models[e.model].kind != ModelKind::Brush) continue;
        const uint32_t sub = r.models[e.model].submodel;
        if (sub >= blas.size() || !blas[sub].present) continue;
        // The submodel number fills the low bits and a nonzero frame sets bit 22, so submodel 5
        // with its alternate frames gets 5 + 4194304 = 4194309. Numbers must stay below 2^22 to
        // keep clear of the flags.
        const uint32_t custom = sub | (e.frame != 0 ? kRtAlternateFrames : 0);
        top[count++] = top_instance(rt_entity_rows(e.angles, e.origin), custom, blas[sub].address);
    }
    // All models together form one instance, because their triangles share one structure. The
    // identity rows mean that the positions in the model vertex buffer are used as they are.
    if (taken.triangles > 0 && count < kRtMaxTopInstances)
        top[count++] = top_instance(kIdentityRows, kRtModelTriangles, fs.model_blas.address);

    st.active = true;
    RtFrameSummary out;
    out.model_instances = static_cast<uint32_t>(taken.taken.size());
    out.model_triangles = taken.triangles;
    out.top_instances = count;
    out.update = decision.update ? 1 : 0;
    st.last = out;
    return out;
}

// The order of the commands matters: the compute pass fills the model vertices, the model
// structure is built from them, the top-level structure is built over that, and only then may
// fragment shaders trace. A barrier separates each step from the next. Without a summary nothing
// is recorded or bound.
void rt_frame_record(Renderer& r, VkCommandBuffer cmd, uint32_t slot,
                     const std::optional<RtFrameSummary>& s) {
    DeviceContext& ctx = *r.ctx;
    const DescriptorLayouts& layouts = r.pipelines.layouts;
    if (!s || !r.rt || !ctx.accel_fns || !layouts.ray_query || slot >= r.rt->frames.size()) return;
    const DeviceFns& f = ctx.fns;
    const auto& accel = *ctx.accel_fns;
    RtFrameState& fs = r.rt->frames[slot];
    const uint32_t T = s->model_triangles;
    if (T > 0) {
        f.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, r.pipelines.rt_vertex_cs);
        f.vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, layouts.rt_vertex_layout, 0, 1,
                                  &fs.vertex_set, 0, nullptr);
        const uint32_t push[2] = {s->model_instances, T};
        f.vkCmdPushConstants(cmd, layouts.rt_vertex_layout, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof(push),
                             push);
        // Rounds up to one group per 64 triangles, so the last partly filled group is not lost:
        // 100 triangles need 2 groups.
        f.vkCmdDispatch(cmd, (T + 63) / 64, 1, 1);
        // The fragment stage is included because the pass's triangle buffer is also bound in the
        // ray-query set.
        memory_barrier(f, cmd, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_ACCESS_SHADER_WRITE_BIT,
                       kBuildStage | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                       kAsRead | VK_ACCESS_SHADER_READ_BIT);
        // Three vertices per triangle, so 2 triangles end at vertex 5. The test for T > 0 above
        // keeps this from wrapping.
        auto geometry = model_geometry(ctx, fs, 3 * T - 1);
        auto info = build_info(VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR, kModelFlags, &geometry, 1);
        const bool update = s->update && fs.model_built;
        info.mode = update ? VK_BUILD_ACCELERATION_STRUCTURE_MODE_UPDATE_KHR
                           : VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
        // A refit runs in place, with the same structure as source and destination. Vulkan
        // requires the primitive count to match the last build, which holds because equal keys
        // mean equal triangle counts.
        info.srcAccelerationStructure = update ? fs.model_blas.handle : VK_NULL_HANDLE;
        info.dstAccelerationStructure = fs.model_blas.handle;
        info.scratchData.deviceAddress = fs.model_scratch.address;
        VkAccelerationStructureBuildRangeInfoKHR range{T, 0, 0, 0};
        const VkAccelerationStructureBuildRangeInfoKHR* ranges = &range;
        accel.vkCmdBuildAccelerationStructuresKHR(cmd, 1, &info, &ranges);
        // The top-level build reads the model structure it refers to, so it has to wait for this
        // build to finish.
        memory_barrier(f, cmd, kBuildStage, kAsWrite, kBuildStage, kAsRead);
        fs.model_built = true;
    }
    auto instances = instance_geometry(ctx, fs);
    auto top = build_info(VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR,
                          VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR, &instances, 1);
    top.dstAccelerationStructure = fs.tlas.handle;
    top.scratchData.deviceAddress = fs.tlas_scratch.address;
    // For a top-level structure the primitive count is the number of instances. It may be 0, which
    // gives an empty structure that rays simply miss.
    VkAccelerationStructureBuildRangeInfoKHR range{s->top_instances, 0, 0, 0};
    const VkAccelerationStructureBuildRangeInfoKHR* ranges = &range;
    accel.vkCmdBuildAccelerationStructuresKHR(cmd, 1, &top, &ranges);
    memory_barrier(f, cmd, kBuildStage, kAsWrite, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, kAsRead);
    f.vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layouts.main_layout, kRayQuerySet, 1,
                              &fs.ray_query_set, 0, nullptr);
}

// An active frame is not enough: both ray-traced liquid pipelines must exist as well.
bool rt_frame_active(const Renderer& r) {
    return r.rt && r.rt->active && r.pipelines.rt_world_opaque && r.pipelines.rt_world_translucent;
}

// Rewrites the sets of both frame slots, so neither may be in use by the GPU. It has to run again
// whenever one of the bound buffers is replaced, since a set keeps the handles it was given.
void rt_descriptors_write(Renderer& r) {
    if (!r.rt || !r.ctx) return;
    DeviceContext& ctx = *r.ctx;
    RtState& st = *r.rt;
    // The four world bindings switch together: either all point at real data or all at the
    // placeholder, never a mixture.
    const bool world = r.world && !r.world->buffers.empty() && st.world;
    const VkDescriptorBufferInfo placeholder{r.placeholder.buffer, 0, VK_WHOLE_SIZE};
    auto whole = [](const GpuBuffer& b) { return VkDescriptorBufferInfo{b.buffer, 0, VK_WHOLE_SIZE}; };
    for (uint32_t slot = 0; slot < st.frames.size(); ++slot) {
        RtFrameState& fs = st.frames[slot];
        const FrameSlot& frame = r.frames[slot];
        auto as_info = vk_struct<VkWriteDescriptorSetAccelerationStructureKHR>(
            VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET_ACCELERATION_STRUCTURE_KHR);
        as_info.accelerationStructureCount = 1;
        as_info.pAccelerationStructures = &fs.tlas.handle;
        // The array order is the binding order, shifted by one because binding 0 is the top-level
        // structure. The frame data buffer appears twice, split at kRtRecordsOffset: the frame
        // tables in front, the instance records from there to the end.
        const VkDescriptorBufferInfo rq[7] = {
            world ? whole(r.world->buffers[0]) : placeholder,
            world ? whole(st.world->indices) : placeholder,
            world ? whole(st.world->materials) : placeholder,
            world ? whole(st.world->bases) : placeholder,
            {fs.frame_data.buffer, 0, kRtRecordsOffset},
            {fs.frame_data.buffer, kRtRecordsOffset, VK_WHOLE_SIZE},
            whole(fs.model_triangles),
        };
        const VkDescriptorBufferInfo vertex[5] = {
            whole(r.model_vertex_pool),
            whole(frame.arena),
            {fs.frame_data.buffer, kRtRecordsOffset, VK_WHOLE_SIZE},
            whole(fs.model_vertices),
            whole(fs.model_triangles),
        };
        // One structure, 7 ray-query buffers and 5 vertex buffers make the 13 writes. The array
        // has no room for more, so it must grow with any new binding.
        VkWriteDescriptorSet writes[13] = {};
        uint32_t n = 0;
        auto write = [&](VkDescriptorSet set, uint32_t binding, VkDescriptorType type,
                         const VkDescriptorBufferInfo* info) {
            writes[n++] = buffer_descriptor_write(set, binding, type, info);
        };
        write(fs.ray_query_set, 0, VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR, nullptr);
        // An acceleration structure has no buffer info; its handle travels in the chained struct.
        // That struct must stay alive until the update call below.
        writes[0].pNext = &as_info;
        for (uint32_t i = 0; i < 7; ++i)
            write(fs.ray_query_set, i + 1, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, &rq[i]);
        for (uint32_t i = 0; i < 5; ++i)
            write(fs.vertex_set, i, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, &vertex[i]);
        ctx.fns.vkUpdateDescriptorSets(ctx.device, n, writes, 0, nullptr);
    }
}

// Does not wait for the device, so no submitted work may still use the structures. The descriptor
// sets keep the old handles until the next rt_descriptors_write; until then the missing world
// makes rt_frame_prepare return none, so nothing is traced.
void rt_world_free(Renderer& r) {
    if (!r.rt || !r.rt->world || !r.ctx) return;
    world_geometry_release(*r.ctx, *r.rt->world);
    r.rt->world.reset();
    r.rt->active = false;
}

// Must run while the device context still exists, as resetting the pointer alone would free the
// CPU side only. Calling it again is harmless, because the state is gone after the first time.
void rt_state_destroy(Renderer& r) {
    if (!r.rt || !r.ctx) return;
    state_release(*r.ctx, *r.rt);
    r.rt.reset();
}

} // namespace zrender
