// The libraries the window, input, sound and renderer layers stand on are installed and usable:
// SDL3 starts with its headless drivers, and the Vulkan loader finds a device (the CPU device on a
// machine without a GPU) that offers what the renderer needs.
#include <SDL3/SDL.h>
#include <vulkan/vulkan.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

TEST(Platform, Sdl3StartsHeadless) {
    int version = SDL_GetVersion();
    // SDL packs the version into one int as major * 1000000 + minor * 1000 + micro, so 3.2.4
    // arrives as 3002004 and the macros take it apart.
    EXPECT_GE(SDL_VERSIONNUM_MAJOR(version), 3);
    EXPECT_GE(SDL_VERSIONNUM_MINOR(version), 2);
    // A failure ends the test here, because the polling below needs the event subsystem running.
    ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS)) << SDL_GetError();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    SDL_Quit();
}

namespace {

// Destroys the instance on every way out of the test, since a failed ASSERT returns early. Keep a
// single owner: a copy would destroy the same handle twice.
struct Instance {
    VkInstance handle = VK_NULL_HANDLE;
    ~Instance() {
        if (handle) vkDestroyInstance(handle, nullptr);
    }
};

// Asks twice: the first call, with a null array, yields the count that sizes the vector, and the
// second fills it. A device without extensions gives an empty vector and false.
bool has_extension(VkPhysicalDevice device, const char* name) {
    uint32_t count = 0;
    vkEnumerateDeviceExtensionProperties(device, nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> props(count);
    vkEnumerateDeviceExtensionProperties(device, nullptr, &count, props.data());
    for (const auto& p : props)
        if (std::strcmp(p.extensionName, name) == 0) return true;
    return false;
}

} // namespace

TEST(Platform, VulkanInstanceListsACpuDevice) {
    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "zorva platform test";
    app.apiVersion = VK_API_VERSION_1_3;
    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &app;

    Instance instance;
    ASSERT_EQ(vkCreateInstance(&info, nullptr, &instance.handle), VK_SUCCESS);

    uint32_t count = 0;
    ASSERT_EQ(vkEnumeratePhysicalDevices(instance.handle, &count, nullptr), VK_SUCCESS);
    ASSERT_GE(count, 1u);
    std::vector<VkPhysicalDevice> devices(count);
    ASSERT_EQ(vkEnumeratePhysicalDevices(instance.handle, &count, devices.data()), VK_SUCCESS);

    bool found_cpu = false;
    for (VkPhysicalDevice device : devices) {
        VkPhysicalDeviceProperties props;
        vkGetPhysicalDeviceProperties(device, &props);
        // Other device types are skipped, so a machine that lists GPUs alone fails at the final
        // check on found_cpu.
        if (props.deviceType != VK_PHYSICAL_DEVICE_TYPE_CPU) continue;
        found_cpu = true;
        EXPECT_GE(VK_API_VERSION_MINOR(props.apiVersion), 3u) << props.deviceName;
        EXPECT_TRUE(has_extension(device, VK_EXT_DESCRIPTOR_INDEXING_EXTENSION_NAME)) << props.deviceName;
        EXPECT_TRUE(has_extension(device, VK_KHR_RAY_QUERY_EXTENSION_NAME)) << props.deviceName;
    }
    EXPECT_TRUE(found_cpu);
}
