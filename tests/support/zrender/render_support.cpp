/*
 * Gives renderer tests a Vulkan setup without a display and ways to read back what the GPU wrote.
 * ValidationCapture sends the validation layer's errors to a log file through environment
 * variables, which must be set before a device starts; the log is compared once the device is
 * gone, so that errors from its destruction count too. The read-back helpers share one path: begin
 * an upload batch, record a copy into a staging or read-back buffer, submit, wait, then read. For
 * checks without a GPU, a table of drawing functions writes its calls as text into one shared log.
 */
#include "tests/support/zrender/render_support.h"

#include "zrender/check.h"
#include "zrender/gpu_memory.h"
#include "zrender/renderer_state.h"
#include "zrender/upload.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <system_error>

namespace zsupport {

// Draws straight into the read-back image in a batch of its own, copies that image to the
// read-back buffer and returns what renderer_take_capture makes of it. The shader inputs come from
// the post descriptor set of the current frame index, so the picture depends on what that set
// refers to at the time of the call.
zcore::Result<zrender::CapturedFrame> post_capture(zrender::Renderer& r, const zrender::PostBlock& block) {
    using namespace zrender;
    const DeviceFns& f = r.ctx->fns;
    if (!r.targets || !r.targets->readback) return zcore::Error{"post_capture needs a headless renderer"};
    const OffscreenTargets& t = *r.targets;
    const uint32_t w = t.readback_width, h = t.readback_height;
    auto batch = upload_begin(*r.ctx);
    if (!batch) return std::move(batch).take_error();
    VkCommandBuffer cmd = batch->cmd;
    VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    // UNDEFINED as the old layout lets the driver drop the previous pixels, which does no harm
    // because the attachment is cleared on load.
    upload_image_barrier(*r.ctx, cmd, t.readback->image.image, VK_IMAGE_LAYOUT_UNDEFINED,
                         VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, range);
    auto attachment = vk_struct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
    attachment.imageView = t.readback->image.view;
    attachment.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    auto rendering = vk_struct<VkRenderingInfo>(VK_STRUCTURE_TYPE_RENDERING_INFO);
    rendering.renderArea = {{0, 0}, {w, h}};
    rendering.layerCount = 1;
    rendering.colorAttachmentCount = 1;
    rendering.pColorAttachments = &attachment;
    f.vkCmdBeginRendering(cmd, &rendering);
    VkViewport viewport{0, 0, float(w), float(h), 0, 1};
    VkRect2D scissor{{0, 0}, {w, h}};
    f.vkCmdSetViewport(cmd, 0, 1, &viewport);
    f.vkCmdSetScissor(cmd, 0, 1, &scissor);
    f.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, r.pipelines.post);
    f.vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, r.pipelines.layouts.post_layout, 0, 1,
                              &r.frames[r.frame_index].sets.post, 0, nullptr);
    f.vkCmdPushConstants(cmd, r.pipelines.layouts.post_layout,
                         VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(block), &block);
    f.vkCmdDraw(cmd, 3, 1, 0, 0);
    f.vkCmdEndRendering(cmd);
    upload_image_barrier(*r.ctx, cmd, t.readback->image.image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                         VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, range);
    // Row length and image height stay 0, which means tightly packed rows in the buffer.
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {w, h, 1};
    f.vkCmdCopyImageToBuffer(cmd, t.readback->image.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                             t.readback_buffer->buffer, 1, &region);
    auto done = upload_submit_wait(*r.ctx, std::move(*batch));
    if (!done) return std::move(done).take_error();
    return renderer_take_capture(r);
}

// Consecutive vertices form the strip, so 5 vertices give the triangles (0,1,2), (1,2,3) and
// (2,3,4). All poses go into one frame group, and only a group of several poses gets intervals.
zformats::AliasModel alias_strip_model(uint32_t verts, uint32_t poses, float radius) {
    zformats::AliasModel m;
    m.scale = {1, 1, 1};
    m.bounding_radius = radius;
    m.skin_width = 8;
    m.skin_height = 8;
    m.num_verts = verts;
    m.skins.push_back({{}, {std::vector<uint8_t>(64, 40)}});
    for (uint32_t i = 0; i < verts; ++i)
        m.tex_coords.push_back({int32_t(i & 1), int32_t(i % 8), int32_t(i / 8 % 8)});
    for (uint32_t i = 0; i + 2 < verts; ++i)
        m.triangles.push_back({int32_t(i & 1), {int32_t(i), int32_t(i + 1), int32_t(i + 2)}});
    zformats::AliasFrameGroup g;
    for (uint32_t p = 0; p < poses; ++p) {
        zformats::AliasFrame f;
        // Vertex 3 in pose 2 becomes (3, 2, 5). The casts wrap at 256, so vertex 256 lands on
        // vertex 0.
        for (uint32_t i = 0; i < verts; ++i) f.verts.push_back({uint8_t(i), uint8_t(p), uint8_t(i + p), 7});
        g.frames.push_back(std::move(f));
    }
    if (poses > 1) g.intervals.assign(poses, 0.1f);
    m.frames.push_back(std::move(g));
    return m;
}

// Red equals the index, so no two entries are alike. Entry 40 is (40, 215, 24), its blue being 280
// & 255.
std::array<uint8_t, 768> test_palette() {
    std::array<uint8_t, 768> p{};
    for (size_t i = 0; i < 256; ++i) {
        p[i * 3] = static_cast<uint8_t>(i);
        p[i * 3 + 1] = static_cast<uint8_t>(255 - i);
        p[i * 3 + 2] = static_cast<uint8_t>((i * 7) & 255);
    }
    return p;
}

std::vector<std::string> HeadlessWindow::window_instance_extensions_slot() {
    return {"VK_KHR_surface", "VK_EXT_headless_surface"};
}

// Every failure comes back as a null handle: the fail_surface switch, a missing entry point or a
// failed create call. Only a surface that was really made raises surfaces_created.
VkSurfaceKHR HeadlessWindow::window_create_surface_slot(VkInstance instance) {
    if (fail_surface) return VK_NULL_HANDLE;
    auto create = reinterpret_cast<PFN_vkCreateHeadlessSurfaceEXT>(
        vkGetInstanceProcAddr(instance, "vkCreateHeadlessSurfaceEXT"));
    if (!create) return VK_NULL_HANDLE;
    VkHeadlessSurfaceCreateInfoEXT info{};
    info.sType = VK_STRUCTURE_TYPE_HEADLESS_SURFACE_CREATE_INFO_EXT;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    if (create(instance, &info, nullptr, &surface) != VK_SUCCESS) return VK_NULL_HANDLE;
    ++surfaces_created;
    return surface;
}

namespace {

void set_env(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value ? value : ""); // an empty value removes the variable
#else
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

} // namespace

// Copies the old value into a string first, because the pointer from getenv may go stale once the
// environment changes. An unset variable leaves old_ empty.
ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    set_env(name, value);
}

// Puts back the value found at construction, or unsets the variable if there was none. Scopes on
// the same name must therefore end in the reverse order of their start.
ScopedEnv::~ScopedEnv() {
    set_env(name_.c_str(), old_ ? old_->c_str() : nullptr);
}

// Writes and closes the settings file before setting the two variables, so a device started
// afterwards finds a complete file.
ValidationCapture::ValidationCapture() {
    // A folder of our own, unique across the test programs that run in parallel.
    std::error_code ec;
    const std::filesystem::path root = std::filesystem::temp_directory_path(ec);
    std::random_device rd;
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    // create_directory returns false for a folder that already exists, so a taken name leads to
    // another try with a new random number.
    for (int attempt = 0; attempt < 100 && dir_.empty(); ++attempt) {
        const std::filesystem::path candidate =
            (ec ? std::filesystem::path("/tmp") : root) /
            ("zrender_validation_" + std::to_string(stamp) + "_" + std::to_string(rd()));
        std::error_code made;
        if (std::filesystem::create_directory(candidate, made) && !made) dir_ = candidate.string();
    }
    if (dir_.empty()) dir_ = (ec ? std::filesystem::path("/tmp") : root).string();
    std::ofstream settings(dir_ + "/vk_layer_settings.txt");
    settings << "khronos_validation.report_flags = error\n"
             << "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
             << "khronos_validation.log_filename = " << dir_ << "/log.txt\n";
    settings.close();
    validation_.emplace("ZRENDER_VALIDATION", "1");
    settings_.emplace("VK_LAYER_SETTINGS_PATH", (dir_ + "/vk_layer_settings.txt").c_str());
}

// Files go before the folder, since remove deletes only an empty directory. The error_code
// overloads keep a failure from throwing here. The environment is restored after this body, when
// the ScopedEnv members are destroyed.
ValidationCapture::~ValidationCapture() {
    std::error_code ec;
    std::filesystem::remove(dir_ + "/log.txt", ec);
    std::filesystem::remove(dir_ + "/vk_layer_settings.txt", ec);
    std::filesystem::remove(dir_, ec); // only when empty: never the shared temporary folder itself
}

// Reads the whole log afresh on each call. A log file that does not exist gives an empty string,
// just like a log without errors.
std::string ValidationCapture::errors() const {
    std::ifstream log(dir_ + "/log.txt");
    std::stringstream text;
    text << log.rdbuf();
    return text.str();
}

std::unique_ptr<ValidationCapture> DeviceTest::validation_;
std::unique_ptr<zrender::DeviceContext> DeviceTest::ctx_;

// The capture comes before vk_device_start because its variables must be in place by then. Where
// the suite is skipped, both statics stay null.
void DeviceTest::SetUpTestSuite() {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    validation_ = std::make_unique<ValidationCapture>();
    auto ctx = zrender::vk_device_start({}, nullptr);
    ASSERT_TRUE(ctx) << ctx.error();
    ctx_ = std::move(*ctx);
}

// Destroys the device first, so that errors reported during its destruction reach the log before
// the comparison.
void DeviceTest::TearDownTestSuite() {
    ctx_.reset();
    if (!validation_) return;
    EXPECT_EQ(validation_->errors(), "");
    validation_.reset();
}

} // namespace zsupport

namespace zsupport {

// Returns an empty vector when a step fails, which looks the same as a read of size 0. The staging
// buffer is freed after the wait, when the GPU no longer uses it.
std::vector<uint8_t> gpu_buffer_read(zrender::DeviceContext& ctx, VkBuffer buffer, uint64_t offset,
                                     uint64_t size) {
    std::vector<uint8_t> out;
    auto staging =
        zrender::gpu_create_buffer(ctx, std::max<uint64_t>(size, 4), VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                   zrender::MemoryLocation::CpuToGpu);
    if (!staging) return out;
    auto batch = zrender::upload_begin(ctx);
    if (batch) {
        VkBufferCopy region{offset, 0, size};
        if (size) ctx.fns.vkCmdCopyBuffer(batch->cmd, buffer, staging->buffer, 1, &region);
        if (zrender::upload_submit_wait(ctx, std::move(*batch)))
            out.assign(staging->allocation.mapped, staging->allocation.mapped + size);
    }
    zrender::gpu_destroy_buffer(ctx, *staging);
    return out;
}

std::vector<float> gpu_image_layer_read(zrender::DeviceContext& ctx, VkImage image, uint32_t size,
                                        uint32_t layer) {
    std::vector<float> out;
    // Four 16-bit channels take 8 bytes per texel: a 16 x 16 layer is 2048 bytes and yields 1024
    // floats.
    const uint64_t bytes = uint64_t{size} * size * 8;
    auto staging = zrender::gpu_create_buffer(ctx, bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                              zrender::MemoryLocation::CpuToGpu);
    if (!staging) return out;
    auto batch = zrender::upload_begin(ctx);
    if (batch) {
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, layer, 1};
        region.imageExtent = {size, size, 1};
        ctx.fns.vkCmdCopyImageToBuffer(batch->cmd, image, VK_IMAGE_LAYOUT_GENERAL, staging->buffer, 1,
                                       &region);
        if (zrender::upload_submit_wait(ctx, std::move(*batch))) {
            const auto* h = reinterpret_cast<const uint16_t*>(staging->allocation.mapped);
            out.resize(bytes / 2);
            for (size_t i = 0; i < out.size(); ++i) out[i] = half_to_float(h[i]);
        }
    }
    zrender::gpu_destroy_buffer(ctx, *staging);
    return out;
}

// Splits the value into 1 sign, 5 exponent and 10 mantissa bits. 0xC000 has sign 1, exponent 16
// and mantissa 0, which gives -(1024 * 2^-9) = -2.
float half_to_float(uint16_t h) {
    const uint32_t sign = (h >> 15) & 1, exp = (h >> 10) & 31, mant = h & 1023;
    float v;
    // Subnormals have no implied leading 1, so mantissa 1 is 2^-24. Zero comes out of the same
    // formula.
    if (exp == 0)
        v = std::ldexp(static_cast<float>(mant), -24);
    else if (exp == 31)
        v = mant ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    else
        v = std::ldexp(static_cast<float>(mant + 1024), static_cast<int>(exp) - 25);
    return sign ? -v : v;
}

// The log is static because the lambdas in the table become plain function pointers and cannot
// capture one.
std::vector<std::string>& command_log() {
    static std::vector<std::string> log;
    return log;
}

template <class T> T handle(uintptr_t n) {
    return reinterpret_cast<T>(n);
}
uintptr_t id(const void* h) {
    return reinterpret_cast<uintptr_t>(h);
}

// Only the entries set here may be called. They ignore the command buffer, so a test can pass a
// null one. Floats go through std::to_string and appear with six decimals, 1 as 1.000000.
zrender::DeviceFns command_log_fns() {
    zrender::DeviceFns f{};
    f.vkCmdBindPipeline = [](VkCommandBuffer, VkPipelineBindPoint, VkPipeline p) {
        command_log().push_back("pipeline " + std::to_string(id(p)));
    };
    f.vkCmdSetDepthBias = [](VkCommandBuffer, float c, float clamp, float slope) {
        command_log().push_back("bias " + std::to_string(c) + " " + std::to_string(clamp) + " " +
                                std::to_string(slope));
    };
    // Logs the count but only the first buffer and offset, so both arrays need at least one
    // element.
    f.vkCmdBindVertexBuffers = [](VkCommandBuffer, uint32_t first, uint32_t n, const VkBuffer* b,
                                  const VkDeviceSize* o) {
        command_log().push_back("vertices " + std::to_string(first) + " " + std::to_string(n) + " " +
                                std::to_string(id(b[0])) + " " + std::to_string(o[0]));
    };
    f.vkCmdBindIndexBuffer = [](VkCommandBuffer, VkBuffer b, VkDeviceSize o, VkIndexType t) {
        command_log().push_back("indices " + std::to_string(id(b)) + " " + std::to_string(o) +
                                (t == VK_INDEX_TYPE_UINT32 ? " u32" : " other"));
    };
    f.vkCmdPushConstants = [](VkCommandBuffer, VkPipelineLayout, VkShaderStageFlags stages, uint32_t offset,
                              uint32_t size, const void* data) {
        // Copies 20 floats, 80 bytes, whatever size says, so the pushed block must be at least
        // that long.
        float v[20];
        std::memcpy(v, data, sizeof(v));
        bool both = stages == (VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT);
        command_log().push_back("push " + std::to_string(offset) + " " + std::to_string(size) +
                                (both ? " vf " : " ? ") + std::to_string(v[0]) + " " + std::to_string(v[12]) +
                                " " + std::to_string(v[16]) + " " + std::to_string(v[17]) + " " +
                                std::to_string(v[18]) + " " + std::to_string(v[19]));
    };
    f.vkCmdDrawIndexedIndirect = [](VkCommandBuffer, VkBuffer b, VkDeviceSize o, uint32_t n,
                                    uint32_t stride) {
        command_log().push_back("draw " + std::to_string(id(b)) + " " + std::to_string(o) + " " +
                                std::to_string(n) + " " + std::to_string(stride));
    };
    f.vkCmdDrawIndexed = [](VkCommandBuffer, uint32_t n, uint32_t instances, uint32_t first, int32_t,
                            uint32_t) {
        command_log().push_back("indexed " + std::to_string(n) + " " + std::to_string(instances) + " " +
                                std::to_string(first));
    };
    f.vkCmdDraw = [](VkCommandBuffer, uint32_t n, uint32_t instances, uint32_t, uint32_t) {
        command_log().push_back("plain " + std::to_string(n) + " " + std::to_string(instances));
    };
    return f;
}

// x is checked by itself because an x past the row's end would land in the next row: in a frame 64
// wide, (64, 0) and (0, 1) both start at byte 256. A pixel outside is a non-fatal failure and
// reads as four zeros.
std::array<uint8_t, 4> pixel_at(const zrender::CapturedFrame& frame, uint32_t x, uint32_t y) {
    const size_t at = (size_t{y} * frame.width + x) * 4;
    if (x >= frame.width || y >= frame.height || at + 4 > frame.pixels.size()) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is outside the capture";
        return {};
    }
    return {frame.pixels[at], frame.pixels[at + 1], frame.pixels[at + 2], frame.pixels[at + 3]};
}

std::array<uint8_t, 4> pixel_at(const zrender::CapturedFrame& frame, std::array<uint32_t, 2> p) {
    return pixel_at(frame, p[0], p[1]);
}

// The request has to come before render_frame and the take after it. Failures are recorded without
// stopping the test, and a failed take gives an empty capture, on which pixel_at fails in turn.
zrender::CapturedFrame frame_capture(zrender::Renderer& r, const zframe::FrameDesc& desc) {
    zrender::renderer_request_capture(r);
    auto done = zrender::render_frame(r, desc);
    EXPECT_TRUE(done) << done.error();
    auto frame = zrender::renderer_take_capture(r);
    EXPECT_TRUE(frame) << frame.error();
    return frame ? std::move(*frame) : zrender::CapturedFrame{};
}

} // namespace zsupport
