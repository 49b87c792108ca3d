// Vulkan device start-up: loader, instance, optional surface, the chosen device, its one queue and the
// upload command pool, with the limits and optional features the rest of the renderer consults.
//
//   DeviceContext                  everything the renderer needs to talk to the GPU
//   parse_device_index(text)       the ZRENDER_DEVICE number: unsigned decimal, one leading "+" allowed
//   device_type_score(type)        3 discrete, 2 integrated, 1 virtual or other, 0 CPU
//   DeviceCandidate, choose_device the device choice by score, with the override and its warning
//   choose_queue_family(...)       the first family with graphics and compute (and presentation)
//   choose_device_extensions(...)  swapchain, memory budget and the three ray-query extensions
//   choose_core_features(...)      the core features the renderer turns on
//   max_sample_count / nearest_sample_count
//   vk_device_start(exts, window)  the whole start-up
//   device_context_destroy(ctx)    the end of teardown: upload pool, memory, device, surface, instance
#pragma once

#include "zcore/result.h"
#include "zrender/gpu_alloc.h"
#include "zrender/render_window.h"
#include "zrender/vk_functions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zrender {

struct DeviceContext {
    std::string device_name;
    std::string driver_name; // the driver's name and version text; empty when the device gives none
    GpuAllocator allocator;
    bool ray_queries = false;
    std::unique_ptr<VkLoader> loader;
    VkInstance instance = VK_NULL_HANDLE;
    InstanceFns instance_fns;
    std::optional<SurfaceFns> surface_fns;     // absent when headless
    std::optional<SwapchainFns> swapchain_fns; // absent when headless
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    VkPhysicalDeviceProperties properties{};
    VkPhysicalDeviceMemoryProperties memory{};
    VkDevice device = VK_NULL_HANDLE;
    DeviceFns fns;
    VkQueue queue = VK_NULL_HANDLE;
    uint32_t queue_family = 0;
    VkCommandPool upload_pool = VK_NULL_HANDLE;
    std::optional<AccelFns> accel_fns; // present only with ray queries
    uint64_t scratch_alignment = 16;
    uint32_t max_msaa_samples = 1;
    VkSampleCountFlags sample_counts = VK_SAMPLE_COUNT_1_BIT; // usable for colour and depth together
    float max_anisotropy = 1.0f;
    float timestamp_period = 1.0f;
    bool sample_rate_shading = false;
    bool non_solid_fill = false;
    bool memory_budget = false;
    // Subgroup votes and ballots in compute shaders: the culling and lightmap passes use them where the
    // device has them, and a build of their shaders without them otherwise.
    bool subgroup_vote = false;
    bool subgroup_ballot = false;

    DeviceContext() = default;
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;
    ~DeviceContext();

    AllocDevice alloc_device() const { return {fns, device, memory, ray_queries}; }
};

std::optional<uint32_t> parse_device_index(std::string_view text);
uint32_t device_type_score(VkPhysicalDeviceType type);

struct DeviceCandidate {
    uint32_t api_version = 0;
    VkPhysicalDeviceType type = VK_PHYSICAL_DEVICE_TYPE_OTHER;
    bool has_queue_family = false;
};

struct DeviceChoice {
    std::optional<size_t> index; // none: no usable device
    std::string warning;         // one line for standard error when the override could not be used
};

// env: the ZRENDER_DEVICE value, or null when it is unset.
DeviceChoice choose_device(std::span<const DeviceCandidate> devices, const char* env);

// present: whether a family can present to the surface; empty when headless.
std::optional<uint32_t> choose_queue_family(std::span<const VkQueueFamilyProperties> families,
                                            const std::function<bool(uint32_t)>& present);

struct RayQuerySupport {
    bool acceleration_structure = false, ray_query = false, buffer_device_address = false;
};

struct DeviceExtensionChoice {
    std::vector<const char*> extensions;
    bool memory_budget = false;
    bool ray_queries = false;
};

// query_ray_support runs only when the three ray-tracing extensions are offered and ray queries are wanted.
DeviceExtensionChoice choose_device_extensions(std::span<const std::string> available, bool surface,
                                               bool no_rt,
                                               const std::function<RayQuerySupport()>& query_ray_support);

VkPhysicalDeviceFeatures choose_core_features(const VkPhysicalDeviceFeatures& supported);

// 8, 4, 2 or 1: the largest count both colour and depth attachments allow.
uint32_t max_sample_count(VkSampleCountFlags colour, VkSampleCountFlags depth);
// The supported count nearest to the request (the lower one of two at equal distance); 1 when none is.
uint32_t nearest_sample_count(uint32_t requested, VkSampleCountFlags supported);

zcore::Result<std::unique_ptr<DeviceContext>>
vk_device_start(std::span<const std::string> instance_extensions, RenderWindow* window);

void device_context_destroy(DeviceContext& ctx);

} // namespace zrender
