// Test helpers for the renderer: palettes, a window on VK_EXT_headless_surface, and a capture of the
// validation layer's error messages.
//
//   test_palette()                 a palette with distinct entries (a ramp over the three channels)
//   alias_strip_model(verts, poses)    a classic model: a triangle strip with one skin, every pose animated
//   post_capture(renderer, block)  one post-shader draw over the whole read-back target, read back
//   HeadlessWindow                 a RenderWindow whose surface is a headless one, counting its calls
//   ScopedEnv                      sets or clears an environment variable for one scope
//   ValidationCapture              turns on the validation layer, logging error messages to a file
//   DeviceTest                     a test suite sharing one started device under the validation layer
//   HeadlessRendererTest<w, h>     a test per headless renderer under the validation layer, test palette
//   ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE()   first in a test or suite set-up that needs a Vulkan device
//   gpu_buffer_read                a device buffer's bytes, copied back through a staging buffer
//   gpu_image_layer_read           one layer of an RGBA16F array image in the GENERAL layout, as floats
//   half_to_float                  one IEEE half-precision value
//   command_log_fns, command_log   a device table whose drawing calls append a line of text to a log
//   frame_capture(renderer, desc)  renders one frame and returns its read-back picture
//   pixel_at(frame, x, y)          one RGBA8 pixel of a capture (a test failure when it lies outside)
#pragma once

#include "zformats/mdl.h"
#include "zrender/post.h"
#include "zrender/render_window.h"
#include "zrender/renderer.h"
#include "zrender/vk_device.h"
#include "zrender/vk_functions.h"

#include <gtest/gtest.h>

#include <memory>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The Windows build's tests run under Wine, where no Vulkan device is set up to test on.
#ifdef _WIN32
#define ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE()                                                                \
    GTEST_SKIP() << "needs a Vulkan device: runs in the Linux build only"
#else
#define ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE() static_cast<void>(0)
#endif

namespace zsupport {

std::array<uint8_t, 768> test_palette();

// verts at least 3; a radius of `radius`; poses of 0.1 s each when there are several.
zformats::AliasModel alias_strip_model(uint32_t verts, uint32_t poses, float radius = 10.0f);

// Headless renderers only: the block goes to the post pipeline as it is.
zcore::Result<zrender::CapturedFrame> post_capture(zrender::Renderer& r, const zrender::PostBlock& block);

class HeadlessWindow : public zrender::RenderWindow {
public:
    HeadlessWindow(uint32_t width, uint32_t height) : width_(width), height_(height) {}

    std::vector<std::string> window_instance_extensions_slot() override;
    VkSurfaceKHR window_create_surface_slot(VkInstance instance) override;
    std::pair<uint32_t, uint32_t> window_drawable_size() override { return {width_, height_}; }

    bool fail_surface = false;
    int surfaces_created = 0;

private:
    uint32_t width_, height_;
};

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value); // value null: unset
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// While it lives, renderers start with the validation layer, whose error messages go to a log file.
class ValidationCapture {
public:
    ValidationCapture();
    ~ValidationCapture();
    ValidationCapture(const ValidationCapture&) = delete;
    ValidationCapture& operator=(const ValidationCapture&) = delete;

    // Every error message logged so far.
    std::string errors() const;

private:
    std::string dir_;
    std::optional<ScopedEnv> validation_, settings_;
};

// Every test of the suite uses ctx(); the suite fails when the layer reported an error by its end.
class DeviceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    static zrender::DeviceContext& ctx() { return *ctx_; }

private:
    static std::unique_ptr<ValidationCapture> validation_;
    static std::unique_ptr<zrender::DeviceContext> ctx_;
};

// The buffer needs transfer-source usage; the device is idle afterwards.
std::vector<uint8_t> gpu_buffer_read(zrender::DeviceContext& ctx, VkBuffer buffer, uint64_t offset,
                                     uint64_t size);
// Four floats per texel, rows top to bottom.
std::vector<float> gpu_image_layer_read(zrender::DeviceContext& ctx, VkImage image, uint32_t size,
                                        uint32_t layer);
float half_to_float(uint16_t h);

// Pipeline and buffer bindings, depth bias, push constants (offset, size, stages, floats 0, 12, 16..19)
// and indexed indirect draws; handles are written as numbers. The log is the caller's to clear.
zrender::DeviceFns command_log_fns();
std::vector<std::string>& command_log();

zrender::CapturedFrame frame_capture(zrender::Renderer& r, const zframe::FrameDesc& desc);
std::array<uint8_t, 4> pixel_at(const zrender::CapturedFrame& frame, uint32_t x, uint32_t y);
std::array<uint8_t, 4> pixel_at(const zrender::CapturedFrame& frame, std::array<uint32_t, 2> p);

// Each test gets its own headless renderer of w x h pixels with the test palette (`r_`, `palette_`),
// under the validation layer, whose log must be empty once the renderer is gone.
template <uint32_t W = 64, uint32_t H = 48> class HeadlessRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
        validation_.emplace();
        palette_ = test_palette();
        auto r = zrender::renderer_new_headless(W, H, palette_);
        ASSERT_TRUE(r) << r.error();
        r_ = std::move(*r);
    }
    void TearDown() override {
        r_.reset();
        if (validation_) {
            EXPECT_EQ(validation_->errors(), "");
        }
    }

    std::optional<ValidationCapture> validation_;
    std::array<uint8_t, 768> palette_{};
    zrender::RendererPtr r_;
};

} // namespace zsupport
