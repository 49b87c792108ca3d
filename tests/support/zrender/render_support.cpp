#include "tests/support/zrender/render_support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace zsupport {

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

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (old_)
        setenv(name_.c_str(), old_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

ValidationCapture::ValidationCapture() {
    char pattern[] = "/tmp/zrender_validation_XXXXXX";
    const char* made = mkdtemp(pattern);
    dir_ = made ? made : "/tmp";
    std::ofstream settings(dir_ + "/vk_layer_settings.txt");
    settings << "khronos_validation.report_flags = error\n"
             << "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
             << "khronos_validation.log_filename = " << dir_ << "/log.txt\n";
    settings.close();
    validation_.emplace("ZRENDER_VALIDATION", "1");
    settings_.emplace("VK_LAYER_SETTINGS_PATH", (dir_ + "/vk_layer_settings.txt").c_str());
}

ValidationCapture::~ValidationCapture() {
    std::remove((dir_ + "/log.txt").c_str());
    std::remove((dir_ + "/vk_layer_settings.txt").c_str());
    rmdir(dir_.c_str());
}

std::string ValidationCapture::errors() const {
    std::ifstream log(dir_ + "/log.txt");
    std::stringstream text;
    text << log.rdbuf();
    return text.str();
}

std::unique_ptr<ValidationCapture> DeviceTest::validation_;
std::unique_ptr<zrender::DeviceContext> DeviceTest::ctx_;

void DeviceTest::SetUpTestSuite() {
    validation_ = std::make_unique<ValidationCapture>();
    auto ctx = zrender::vk_device_start({}, nullptr);
    ASSERT_TRUE(ctx) << ctx.error();
    ctx_ = std::move(*ctx);
}

void DeviceTest::TearDownTestSuite() {
    ctx_.reset();
    EXPECT_EQ(validation_->errors(), "");
    validation_.reset();
}

} // namespace zsupport
