// A renderer whose initialisation fails part-way releases everything it had made: the validation layer's
// object tracker reports any object still alive when the device is destroyed.
#include "zrender/check.h"
#include "zrender/init.h"

#include "tests/support/zrender/render_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Each stub fails once its call count reaches the chosen number, and calls the real entry point before.
int calls = 0;
// Counted from 1. These are globals because a Vulkan entry point has no parameter through which a
// test could pass its own state.
int fail_at = 1;
PFN_vkCreateGraphicsPipelines real_pipelines = nullptr;
PFN_vkCreateImageView real_view = nullptr;

// Counts the call before comparing, so 1 fails the first call and 10 lets nine through. Later
// calls fail as well, so a retry cannot succeed.
bool fail_now() {
    return ++calls >= fail_at;
}

VKAPI_ATTR VkResult VKAPI_CALL fail_sampler(VkDevice, const VkSamplerCreateInfo*,
                                            const VkAllocationCallbacks*, VkSampler*) {
    return VK_ERROR_OUT_OF_DEVICE_MEMORY;
}
VKAPI_ATTR VkResult VKAPI_CALL fail_sets(VkDevice, const VkDescriptorSetAllocateInfo*, VkDescriptorSet*) {
    return VK_ERROR_OUT_OF_POOL_MEMORY;
}
VKAPI_ATTR VkResult VKAPI_CALL fail_submit(VkQueue, uint32_t, const VkSubmitInfo*, VkFence) {
    return VK_ERROR_DEVICE_LOST;
}
VKAPI_ATTR VkResult VKAPI_CALL fail_memory(VkDevice, const VkMemoryAllocateInfo*,
                                           const VkAllocationCallbacks*, VkDeviceMemory*) {
    return VK_ERROR_OUT_OF_DEVICE_MEMORY;
}
VKAPI_ATTR VkResult VKAPI_CALL fail_pipelines(VkDevice device, VkPipelineCache cache, uint32_t count,
                                              const VkGraphicsPipelineCreateInfo* info,
                                              const VkAllocationCallbacks* allocator, VkPipeline* out) {
    if (fail_now()) return VK_ERROR_OUT_OF_HOST_MEMORY;
    return real_pipelines(device, cache, count, info, allocator, out);
}
VKAPI_ATTR VkResult VKAPI_CALL fail_view(VkDevice device, const VkImageViewCreateInfo* info,
                                         const VkAllocationCallbacks* allocator, VkImageView* out) {
    if (fail_now()) return VK_ERROR_OUT_OF_HOST_MEMORY;
    return real_view(device, info, allocator, out);
}

// fail_at matters only to the stubs that call fail_now; the others fail at once. An empty error
// means that only the start of the message is compared.
struct Case {
    const char* name;
    std::function<void(zrender::DeviceFns&)> patch;
    int fail_at;
    std::string error;
};

TEST(InitFailure, EveryStepReleasesWhatItMade) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    const Case cases[] = {
        {"first graphics pipeline",
         [](zrender::DeviceFns& f) { f.vkCreateGraphicsPipelines = fail_pipelines; }, 1,
         "vulkan: A host memory allocation has failed"},
        {"tenth graphics pipeline",
         [](zrender::DeviceFns& f) { f.vkCreateGraphicsPipelines = fail_pipelines; }, 10,
         "vulkan: A host memory allocation has failed"},
        {"descriptor sets", [](zrender::DeviceFns& f) { f.vkAllocateDescriptorSets = fail_sets; }, 1,
         "vulkan: ERROR_OUT_OF_POOL_MEMORY"},
        {"device memory", [](zrender::DeviceFns& f) { f.vkAllocateMemory = fail_memory; }, 1,
         "vulkan: A device memory allocation has failed"},
        {"samplers", [](zrender::DeviceFns& f) { f.vkCreateSampler = fail_sampler; }, 1,
         "vulkan: A device memory allocation has failed"},
        {"first image view", [](zrender::DeviceFns& f) { f.vkCreateImageView = fail_view; }, 1,
         "vulkan: A host memory allocation has failed"},
        {"a shadow-map layer view", [](zrender::DeviceFns& f) { f.vkCreateImageView = fail_view; }, 4,
         "vulkan: A host memory allocation has failed"},
        {"upload submission", [](zrender::DeviceFns& f) { f.vkQueueSubmit = fail_submit; }, 1, ""},
    };
    auto palette = zsupport::test_palette();
    for (const Case& c : cases) {
        // A new capture for each case, so that a leaked object is reported under the case that
        // leaked it.
        zsupport::ValidationCapture validation;
        {
            // The device starts with its real entry points and is patched afterwards, so only
            // renderer_init meets the failure.
            auto ctx = zrender::vk_device_start({}, nullptr);
            ASSERT_TRUE(ctx) << ctx.error();
            // Saved before the patch: read afterwards, the pointer could be the stub itself, which
            // would then call itself without end.
            real_pipelines = (*ctx)->fns.vkCreateGraphicsPipelines;
            real_view = (*ctx)->fns.vkCreateImageView;
            // The count carries over from the previous case unless it is cleared, and "tenth"
            // would then come too early.
            calls = 0;
            fail_at = c.fail_at;
            c.patch((*ctx)->fns);
            // The context is moved in, so the failing call has to release the device along with
            // what it built. The tracker reports leaks at that moment, before the errors are read
            // below.
            auto r = zrender::renderer_init(std::move(*ctx), palette, 64, 48);
            ASSERT_FALSE(r) << c.name;
            // The upload case has no full text to compare; rfind with position 0 matches only at
            // the start, so whatever follows the prefix is accepted.
            if (!c.error.empty())
                EXPECT_EQ(r.error(), c.error) << c.name;
            else
                EXPECT_EQ(r.error().rfind("vulkan: The logical device has been lost.", 0), 0u) << r.error();
        }
        EXPECT_EQ(validation.errors(), "") << c.name;
    }
}

} // namespace
