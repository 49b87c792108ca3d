// RenderWindow: how the renderer sees the game window. The platform layer implements it; the renderer
// calls it only while it is being built and keeps no reference afterwards.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zrender {

class RenderWindow {
public:
    virtual ~RenderWindow() = default;
    // The instance extensions the platform needs for window surfaces; empty when it reports none.
    virtual std::vector<std::string> window_instance_extensions_slot() = 0;
    // The window's surface for the new instance, or VK_NULL_HANDLE when the platform fails.
    virtual VkSurfaceKHR window_create_surface_slot(VkInstance instance) = 0;
    // The drawable size in pixels; negative platform values become 0.
    virtual std::pair<uint32_t, uint32_t> window_drawable_size() = 0;
};

} // namespace zrender
