// The Vulkan entry points the renderer calls, loaded at start-up from the loader library.
//
//   ZRENDER_VK_GLOBAL / _INSTANCE / _SURFACE / _DEVICE / _SWAPCHAIN / _ACCEL    the lists, as X-macros
//   VkLoader                       the opened loader library and its global entry points
//   InstanceFns, SurfaceFns        instance-level tables
//   DeviceFns, SwapchainFns, AccelFns   device-level tables
//   vk_loader_open()               opens the loader ("vulkan loader: ..." on failure)
//   load_instance_fns / load_surface_fns / load_device_fns / load_swapchain_fns / load_accel_fns
#pragma once

#include "zcore/result.h"

#include <vulkan/vulkan.h>

#include <memory>

namespace zrender {

// Each list takes a macro X and applies it once to each name, so the same list can declare fields
// here and be expanded again with another X to do the loading. These three commands can be looked
// up with a null instance, which is why they sit apart: the renderer needs them before
// vkCreateInstance has given it an instance.
#define ZRENDER_VK_GLOBAL(X)                                                                                 \
    X(vkCreateInstance)                                                                                      \
    X(vkEnumerateInstanceExtensionProperties)                                                                \
    X(vkEnumerateInstanceLayerProperties)

// These commands need a live VkInstance to be looked up. vkGetDeviceProcAddr belongs here because
// the device-level loaders take an InstanceFns and reach their own commands through it, so this
// table has to be filled before them. The names ending in 2 are the core Vulkan 1.1 ones, not the
// KHR aliases, so a complete table needs an instance that offers them.
#define ZRENDER_VK_INSTANCE(X)                                                                               \
    X(vkDestroyInstance)                                                                                     \
    X(vkEnumeratePhysicalDevices)                                                                            \
    X(vkGetPhysicalDeviceProperties)                                                                         \
    X(vkGetPhysicalDeviceProperties2)                                                                        \
    X(vkGetPhysicalDeviceQueueFamilyProperties)                                                              \
    X(vkGetPhysicalDeviceMemoryProperties)                                                                   \
    X(vkGetPhysicalDeviceMemoryProperties2)                                                                  \
    X(vkGetPhysicalDeviceFeatures)                                                                           \
    X(vkGetPhysicalDeviceFeatures2)                                                                          \
    X(vkGetPhysicalDeviceFormatProperties)                                                                   \
    X(vkEnumerateDeviceExtensionProperties)                                                                  \
    X(vkCreateDevice)                                                                                        \
    X(vkGetDeviceProcAddr)

// These come from the VK_KHR_surface instance extension. They have a table of their own because a
// table must be complete to load: mixed into the instance list, they would make loading fail on an
// instance created without that extension, such as one that draws without a window.
#define ZRENDER_VK_SURFACE(X)                                                                                \
    X(vkDestroySurfaceKHR)                                                                                   \
    X(vkGetPhysicalDeviceSurfaceSupportKHR)                                                                  \
    X(vkGetPhysicalDeviceSurfaceCapabilitiesKHR)                                                             \
    X(vkGetPhysicalDeviceSurfaceFormatsKHR)                                                                  \
    X(vkGetPhysicalDeviceSurfacePresentModesKHR)

// A name added here becomes a field of DeviceFns and, since a table must be complete, a
// requirement on each device the renderer accepts. vkGetBufferDeviceAddress is the core 1.2 name,
// and vkCmdBeginRendering and vkCmdEndRendering are core 1.3 names. The list has no render pass or
// framebuffer commands, so graphics work goes through dynamic rendering.
#define ZRENDER_VK_DEVICE(X)                                                                                 \
    X(vkDestroyDevice)                                                                                       \
    X(vkGetDeviceQueue)                                                                                      \
    X(vkDeviceWaitIdle)                                                                                      \
    X(vkQueueSubmit)                                                                                         \
    X(vkQueueWaitIdle)                                                                                       \
    X(vkCreateCommandPool)                                                                                   \
    X(vkDestroyCommandPool)                                                                                  \
    X(vkAllocateCommandBuffers)                                                                              \
    X(vkFreeCommandBuffers)                                                                                  \
    X(vkBeginCommandBuffer)                                                                                  \
    X(vkEndCommandBuffer)                                                                                    \
    X(vkResetCommandBuffer)                                                                                  \
    X(vkCreateFence)                                                                                         \
    X(vkDestroyFence)                                                                                        \
    X(vkWaitForFences)                                                                                       \
    X(vkResetFences)                                                                                         \
    X(vkCreateSemaphore)                                                                                     \
    X(vkDestroySemaphore)                                                                                    \
    X(vkAllocateMemory)                                                                                      \
    X(vkFreeMemory)                                                                                          \
    X(vkMapMemory)                                                                                           \
    X(vkUnmapMemory)                                                                                         \
    X(vkCreateBuffer)                                                                                        \
    X(vkDestroyBuffer)                                                                                       \
    X(vkGetBufferMemoryRequirements)                                                                         \
    X(vkBindBufferMemory)                                                                                    \
    X(vkCreateImage)                                                                                         \
    X(vkDestroyImage)                                                                                        \
    X(vkGetImageMemoryRequirements)                                                                          \
    X(vkBindImageMemory)                                                                                     \
    X(vkCreateImageView)                                                                                     \
    X(vkDestroyImageView)                                                                                    \
    X(vkCreateSampler)                                                                                       \
    X(vkDestroySampler)                                                                                      \
    X(vkCreateDescriptorSetLayout)                                                                           \
    X(vkDestroyDescriptorSetLayout)                                                                          \
    X(vkCreateDescriptorPool)                                                                                \
    X(vkDestroyDescriptorPool)                                                                               \
    X(vkAllocateDescriptorSets)                                                                              \
    X(vkUpdateDescriptorSets)                                                                                \
    X(vkCreatePipelineLayout)                                                                                \
    X(vkDestroyPipelineLayout)                                                                               \
    X(vkCreateShaderModule)                                                                                  \
    X(vkDestroyShaderModule)                                                                                 \
    X(vkCreateGraphicsPipelines)                                                                             \
    X(vkCreateComputePipelines)                                                                              \
    X(vkDestroyPipeline)                                                                                     \
    X(vkCmdCopyBuffer)                                                                                       \
    X(vkCmdCopyBufferToImage)                                                                                \
    X(vkCmdCopyImageToBuffer)                                                                                \
    X(vkCmdPipelineBarrier)                                                                                  \
    X(vkCmdClearColorImage)                                                                                  \
    X(vkCmdClearAttachments)                                                                                 \
    X(vkCmdBindPipeline)                                                                                     \
    X(vkCmdBindDescriptorSets)                                                                               \
    X(vkCmdPushConstants)                                                                                    \
    X(vkCmdDispatch)                                                                                         \
    X(vkCmdDispatchIndirect)                                                                                 \
    X(vkCmdBeginRendering)                                                                                   \
    X(vkCmdEndRendering)                                                                                     \
    X(vkCmdSetViewport)                                                                                      \
    X(vkCmdSetScissor)                                                                                       \
    X(vkCmdSetDepthBias)                                                                                     \
    X(vkCmdBindVertexBuffers)                                                                                \
    X(vkCmdBindIndexBuffer)                                                                                  \
    X(vkCmdDraw)                                                                                             \
    X(vkCmdDrawIndexed)                                                                                      \
    X(vkCmdDrawIndexedIndirect)                                                                              \
    X(vkCreateQueryPool)                                                                                     \
    X(vkDestroyQueryPool)                                                                                    \
    X(vkGetQueryPoolResults)                                                                                 \
    X(vkCmdResetQueryPool)                                                                                   \
    X(vkCmdCopyQueryPoolResults)                                                                             \
    X(vkCmdWriteTimestamp)                                                                                   \
    X(vkGetBufferDeviceAddress)

// These belong to the VK_KHR_swapchain device extension, so the device must have been created with
// it enabled before they are looked up. Keeping them out of the device list lets a device without
// presentation still load a complete DeviceFns.
#define ZRENDER_VK_SWAPCHAIN(X)                                                                              \
    X(vkCreateSwapchainKHR)                                                                                  \
    X(vkDestroySwapchainKHR)                                                                                 \
    X(vkGetSwapchainImagesKHR)                                                                               \
    X(vkAcquireNextImageKHR)                                                                                 \
    X(vkQueuePresentKHR)

// These belong to the VK_KHR_acceleration_structure device extension, which many devices lack.
// With a separate table, its absence fails just this load and leaves DeviceFns usable. Builds name
// their input, scratch and instance data by device address, so users of this table also need
// vkGetBufferDeviceAddress from the device list.
#define ZRENDER_VK_ACCEL(X)                                                                                  \
    X(vkCreateAccelerationStructureKHR)                                                                      \
    X(vkDestroyAccelerationStructureKHR)                                                                     \
    X(vkGetAccelerationStructureBuildSizesKHR)                                                               \
    X(vkGetAccelerationStructureDeviceAddressKHR)                                                            \
    X(vkCmdBuildAccelerationStructuresKHR)

// A Vulkan record with its structure type set and every other field zero.
template <typename T> T vk_struct(VkStructureType type) {
    // The empty braces do the zeroing. Without them pNext would hold an indeterminate pointer, and
    // the driver would follow it as an extension chain.
    T value{};
    // Nothing ties the type value to T, so a mismatched pair compiles and the driver then reads
    // the record as another layout. A correct pair is
    // vk_struct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO).
    value.sType = type;
    return value;
}

// Turns one list entry into one field that starts as null: vkCreateDevice becomes
// "PFN_vkCreateDevice vkCreateDevice = nullptr;". The semicolon is part of the macro, which is why
// the lists are expanded below without one. The field has the same name as the Vulkan command, so
// a call through a table reads like the plain call.
#define ZRENDER_VK_MEMBER(name) PFN_##name name = nullptr;

// The opened loader library. Closing it is the last thing a renderer does.
class VkLoader {
public:
    // The function pointers in the tables lead into this library or into drivers it has opened, so
    // none may be called once it is closed. Destroy the device, then the instance, and only then
    // let the loader go.
    ~VkLoader();
    // Has to be spelled out, because declaring the copy constructor below stops the compiler from
    // supplying a default one. The object it makes is empty, with null pointers throughout, until
    // vk_loader_open fills it.
    VkLoader() = default;
    // A copy would hold the same library handle, and two destructors would then answer for one
    // library. Declaring the copy operations also removes the implicit moves, so ownership passes
    // by moving the unique_ptr and the object itself stays at one address.
    VkLoader(const VkLoader&) = delete;
    VkLoader& operator=(const VkLoader&) = delete;

    // The root of the lookup chain: global and instance-level commands are resolved through it,
    // and the device-level ones through the vkGetDeviceProcAddr it leads to. It is public because
    // load_instance_fns and load_surface_fns receive just a const VkLoader.
    PFN_vkGetInstanceProcAddr vkGetInstanceProcAddr = nullptr;
    // Expands to one field for each of the three global commands, usable as soon as the loader is
    // open and before any instance exists.
    ZRENDER_VK_GLOBAL(ZRENDER_VK_MEMBER)

private:
    // The opener is a free function so that it can report failure through Result, which a
    // constructor cannot do. Friendship lets it store the handle while other code has no way to
    // replace or close it.
    friend zcore::Result<std::unique_ptr<VkLoader>> vk_loader_open();
    // The handle of the opened library, owned by this object. It is null in a loader that was
    // constructed but not opened, so the destructor can meet null here.
    void* library_ = nullptr;
};

// The tables are plain sets of pointers that own nothing and can be copied freely. Copying one
// does not keep the loader or the instance alive, and the pointers are valid just for the instance
// they were looked up with.
struct InstanceFns {
    ZRENDER_VK_INSTANCE(ZRENDER_VK_MEMBER)
};
// Tied to one instance in the same way as InstanceFns, and useful only if that instance has the
// surface extension enabled.
struct SurfaceFns {
    ZRENDER_VK_SURFACE(ZRENDER_VK_MEMBER)
};
// Pointers obtained through vkGetDeviceProcAddr are specific to one device: calling them with a
// queue, command buffer or other object of a second device is invalid. Each VkDevice therefore
// needs a table of its own. In return, calls skip the loader's own dispatch step.
struct DeviceFns {
    ZRENDER_VK_DEVICE(ZRENDER_VK_MEMBER)
};
// Same rule of one table per device. Its present call takes a queue, which must come from that
// same device.
struct SwapchainFns {
    ZRENDER_VK_SWAPCHAIN(ZRENDER_VK_MEMBER)
};
// A default-made table is all null, so code must hold a successfully loaded one before it records
// a build.
struct AccelFns {
    ZRENDER_VK_ACCEL(ZRENDER_VK_MEMBER)
};

// On success the caller owns the loader and must keep it for as long as any table or Vulkan object
// made through it is in use.
zcore::Result<std::unique_ptr<VkLoader>> vk_loader_open();

// A table is complete or the call fails naming the first missing entry point.
zcore::Result<InstanceFns> load_instance_fns(const VkLoader& loader, VkInstance instance);
// Takes the loader rather than an InstanceFns because surface commands are looked up at instance
// level, through vkGetInstanceProcAddr.
zcore::Result<SurfaceFns> load_surface_fns(const VkLoader& loader, VkInstance instance);
// Needs an InstanceFns already loaded from the instance that the device was created under, since
// the lookup goes through its vkGetDeviceProcAddr.
zcore::Result<DeviceFns> load_device_fns(const InstanceFns& fns, VkDevice device);
// Call this for devices created with the swapchain extension; otherwise the lookups can yield null
// and the load fails as incomplete.
zcore::Result<SwapchainFns> load_swapchain_fns(const InstanceFns& fns, VkDevice device);
// A failure here can be treated as the feature being absent, since the other tables do not depend
// on this one.
zcore::Result<AccelFns> load_accel_fns(const InstanceFns& fns, VkDevice device);

} // namespace zrender
