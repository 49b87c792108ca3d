// Slang shader presets: the renderer's side of a preset chain. The chain itself (its shaders, passes,
// images and pipelines) belongs to a runtime behind the narrow interface below, so that every build has
// one (the built-in runtime) and tests can put a recording one in its place.
//
//   PresetImage, PresetRunOptions  what one run of a chain renders from and into
//   PresetChain, PresetRuntime     the runtime interface: load a chain, its parameters, set one, record
//                                  a frame
//   preset_runtime_builtin         the build's own runtime (zrender/preset_chain.h holds its chain)
//   ShaderPresetState              the loaded chain, its input image, parameters and clear-history flag
//   shader_preset_load             drops any loaded preset, then loads the file at exactly the given path
//   shader_preset_set_params       one parameter by its exact name, clamped to its bounds
//   shader_preset_loaded           whether a preset is loaded
//   shader_preset_run              records the chain into the frame's command buffer
//   shader_preset_input_size / _ensure   the input image's size, and the frame's making of it
//   shader_preset_release          drops the preset and its input image (the device is idle first)
#pragma once

#include "zcore/result.h"
#include "zrender/gpu_memory.h"
#include "zrender/preset_file.h"
#include "zrender/vk_functions.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace zrender {

struct DeviceContext;
struct Renderer;

struct PresetImage {
    VkImage image = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkFormat format = VK_FORMAT_UNDEFINED;
    uint32_t width = 0, height = 0;
};

struct PresetRunOptions {
    bool clear_history = false;
    int32_t frame_direction = 1;
    uint32_t total_subframes = 1, current_subframe = 1;
};

class PresetChain {
public:
    virtual ~PresetChain() = default;
    virtual std::vector<PresetParameter> preset_parameters() const = 0;
    virtual void preset_set_parameter(std::string_view name, float value) = 0;
    // Viewport (0, 0) over the whole output, no extra transform.
    virtual zcore::Result<void> preset_record(VkCommandBuffer cmd, const PresetImage& input,
                                              const PresetImage& output, uint64_t frame_count,
                                              const PresetRunOptions& options) = 0;
};

class PresetRuntime {
public:
    virtual ~PresetRuntime() = default;
    // The preset at exactly `path` (no search), as a chain for this device with `frames_in_flight` frames.
    virtual zcore::Result<std::unique_ptr<PresetChain>>
    preset_load(const std::filesystem::path& path, DeviceContext& ctx, uint32_t frames_in_flight) = 0;
};

std::unique_ptr<PresetRuntime> preset_runtime_builtin();

struct ShaderPresetState {
    std::unique_ptr<PresetChain> chain;
    std::optional<GpuImage> input; // made by the frame at its size
    VkFormat input_format = VK_FORMAT_UNDEFINED;
    std::vector<PresetParameter> parameters;
    bool clear_history = true;
};

zcore::Result<std::vector<PresetParameter>> shader_preset_load(Renderer& r,
                                                               std::optional<std::filesystem::path> path);
bool shader_preset_set_params(Renderer& r, std::string_view name, float value);
// Whether a preset is loaded (a renderer made again has none).
bool shader_preset_loaded(const Renderer& r);
zcore::Result<void> shader_preset_run(ShaderPresetState& state, VkCommandBuffer cmd, VkImageView output_view,
                                      VkFormat output_format, uint32_t width, uint32_t height,
                                      uint64_t frame_count);
std::pair<uint32_t, uint32_t> shader_preset_input_size(std::pair<uint32_t, uint32_t> target,
                                                       std::pair<uint32_t, uint32_t> drawable,
                                                       bool shader_scale);
zcore::Result<void> shader_preset_input_ensure(Renderer& r, bool shader_scale);
void shader_preset_release(Renderer& r);

} // namespace zrender
