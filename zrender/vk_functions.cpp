/*
 * Finds the system's Vulkan library at run time and fills tables of function pointers from it. The
 * tables come in stages, each needing the one before: the library gives vkGetInstanceProcAddr,
 * that gives the global and instance functions, and the instance table's vkGetDeviceProcAddr gives
 * the device functions. A table is returned complete or not at all, so callers need not test
 * single entries.
 */
#include "zrender/vk_functions.h"

#include <fmt/format.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace zrender {

namespace {

// Returns null on failure with a reason in error. When both names fail, the text is from the last
// one tried; when the second succeeds, the text left by the first is ignored by the caller.
void* open_library(std::string& error) {
#if defined(_WIN32)
    HMODULE module = LoadLibraryExW(L"vulkan-1.dll", nullptr, 0);
    if (!module) error = "LoadLibraryExW failed";
    return reinterpret_cast<void*>(module);
#else
    // The versioned name is what distributions install for programs; the plain one is a developer link.
    for (const char* name : {"libvulkan.so.1", "libvulkan.so"}) {
        if (void* lib = dlopen(name, RTLD_NOW | RTLD_LOCAL)) return lib;
        const char* text = dlerror();
        error = text ? text : "cannot open libvulkan.so.1";
    }
    return nullptr;
#endif
}

void* find_symbol(void* library, const char* name) {
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
#else
    return dlsym(library, name);
#endif
}

void close_library(void* library) {
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(library));
#else
    dlclose(library);
#endif
}

zcore::Error missing(const char* name) {
    return zcore::Error{fmt::format("vulkan: no entry point {}", name)};
}

} // namespace

VkLoader::~VkLoader() {
    if (library_) close_library(library_);
}

zcore::Result<std::unique_ptr<VkLoader>> vk_loader_open() {
    std::string error;
    void* library = open_library(error);
    if (!library) return zcore::Error{"vulkan loader: " + error};
    auto loader = std::make_unique<VkLoader>();
    // The loader owns the library from here, so the early returns below close it through the
    // destructor.
    loader->library_ = library;
    loader->vkGetInstanceProcAddr =
        reinterpret_cast<PFN_vkGetInstanceProcAddr>(find_symbol(library, "vkGetInstanceProcAddr"));
    if (!loader->vkGetInstanceProcAddr)
        return zcore::Error{"vulkan loader: Cannot load `vkGetInstanceProcAddr` symbol from library"};
// These functions exist before any instance does, hence the null instance in the lookup.
#define ZRENDER_LOAD_GLOBAL(name)                                                                            \
    loader->name = reinterpret_cast<PFN_##name>(loader->vkGetInstanceProcAddr(VK_NULL_HANDLE, #name));       \
    if (!loader->name) return zcore::Error{"vulkan loader: Cannot load `" #name "` symbol from library"};
    ZRENDER_VK_GLOBAL(ZRENDER_LOAD_GLOBAL)
#undef ZRENDER_LOAD_GLOBAL
    return loader;
}

// Both macros use the local names of the functions below: loader, instance and fns here, and fns,
// device and out in the device version. Renaming one of those breaks the expansion.
#define ZRENDER_LOAD_INSTANCE(name)                                                                          \
    fns.name = reinterpret_cast<PFN_##name>(loader.vkGetInstanceProcAddr(instance, #name));                  \
    if (!fns.name) return missing(#name);
#define ZRENDER_LOAD_DEVICE(name)                                                                            \
    out.name = reinterpret_cast<PFN_##name>(fns.vkGetDeviceProcAddr(device, #name));                         \
    if (!out.name) return missing(#name);

zcore::Result<InstanceFns> load_instance_fns(const VkLoader& loader, VkInstance instance) {
    InstanceFns fns;
    ZRENDER_VK_INSTANCE(ZRENDER_LOAD_INSTANCE)
    return fns;
}

zcore::Result<SurfaceFns> load_surface_fns(const VkLoader& loader, VkInstance instance) {
    SurfaceFns fns;
    ZRENDER_VK_SURFACE(ZRENDER_LOAD_INSTANCE)
    return fns;
}

// Pointers fetched this way belong to the given device and must not be used with another.
zcore::Result<DeviceFns> load_device_fns(const InstanceFns& fns, VkDevice device) {
    DeviceFns out;
    ZRENDER_VK_DEVICE(ZRENDER_LOAD_DEVICE)
    return out;
}

// Succeeds only if the swapchain extension was enabled when the device was created.
zcore::Result<SwapchainFns> load_swapchain_fns(const InstanceFns& fns, VkDevice device) {
    SwapchainFns out;
    ZRENDER_VK_SWAPCHAIN(ZRENDER_LOAD_DEVICE)
    return out;
}

zcore::Result<AccelFns> load_accel_fns(const InstanceFns& fns, VkDevice device) {
    AccelFns out;
    ZRENDER_VK_ACCEL(ZRENDER_LOAD_DEVICE)
    return out;
}

} // namespace zrender
