#include "tests/support/zrender/render_support.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

namespace zsupport {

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
        for (uint32_t i = 0; i < verts; ++i) f.verts.push_back({uint8_t(i), uint8_t(p), uint8_t(i + p), 7});
        g.frames.push_back(std::move(f));
    }
    if (poses > 1) g.intervals.assign(poses, 0.1f);
    m.frames.push_back(std::move(g));
    return m;
}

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

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    set_env(name, value);
}

ScopedEnv::~ScopedEnv() {
    set_env(name_.c_str(), old_ ? old_->c_str() : nullptr);
}

ValidationCapture::ValidationCapture() {
    // A folder of our own, unique across the test programs that run in parallel.
    std::error_code ec;
    const std::filesystem::path root = std::filesystem::temp_directory_path(ec);
    std::random_device rd;
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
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

ValidationCapture::~ValidationCapture() {
    std::error_code ec;
    std::filesystem::remove(dir_ + "/log.txt", ec);
    std::filesystem::remove(dir_ + "/vk_layer_settings.txt", ec);
    std::filesystem::remove(dir_, ec); // only when empty: never the shared temporary folder itself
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
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    validation_ = std::make_unique<ValidationCapture>();
    auto ctx = zrender::vk_device_start({}, nullptr);
    ASSERT_TRUE(ctx) << ctx.error();
    ctx_ = std::move(*ctx);
}

void DeviceTest::TearDownTestSuite() {
    ctx_.reset();
    if (!validation_) return;
    EXPECT_EQ(validation_->errors(), "");
    validation_.reset();
}

} // namespace zsupport
