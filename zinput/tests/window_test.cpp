// The window as the renderer sees it, on the offscreen driver, and a real X11 window under Xvfb.
#include "zinput/platform.h"

#include "tests/support/zinput/input_rig.h"

#include <SDL3/SDL.h>
#include <SDL3/SDL_vulkan.h>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace zinput;

namespace {

// A Vulkan instance made through the loader SDL found, with the extensions the window asks for.
struct TestInstance {
    // Stays null unless creation succeeded. The surface test reads null as a reason to skip, and
    // the destructor as nothing to destroy.
    VkInstance handle = VK_NULL_HANDLE;
    // VK_NO_PROTOTYPES leaves no Vulkan functions to link against, so each one used is held as a
    // pointer obtained at run time.
    PFN_vkDestroyInstance destroy = nullptr;
    PFN_vkDestroySurfaceKHR destroy_surface = nullptr;

    explicit TestInstance(const std::vector<std::string>& extensions) {
        // With no loader open in SDL this is null, and the object stays empty instead of failing
        // the test from a constructor.
        auto gipa = reinterpret_cast<PFN_vkGetInstanceProcAddr>(SDL_Vulkan_GetVkGetInstanceProcAddr());
        if (!gipa) return;
        // vkCreateInstance is looked up with a null instance because none exists yet.
        auto create = reinterpret_cast<PFN_vkCreateInstance>(gipa(VK_NULL_HANDLE, "vkCreateInstance"));
        std::vector<const char*> names;
        // The pointers borrow from `extensions`, which must stay unchanged until create() returns.
        for (const auto& e : extensions) names.push_back(e.c_str());
        VkApplicationInfo app{};
        app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
        app.apiVersion = VK_API_VERSION_1_3;
        VkInstanceCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
        info.pApplicationInfo = &app;
        info.enabledExtensionCount = static_cast<uint32_t>(names.size());
        info.ppEnabledExtensionNames = names.data();
        if (!create || create(&info, nullptr, &handle) != VK_SUCCESS) {
            // The output handle means nothing after a failed create, so it is set back to null
            // before anything tests it.
            handle = VK_NULL_HANDLE;
            return;
        }
        // These two belong to an instance, so they can be looked up only once the handle is live.
        destroy = reinterpret_cast<PFN_vkDestroyInstance>(gipa(handle, "vkDestroyInstance"));
        destroy_surface = reinterpret_cast<PFN_vkDestroySurfaceKHR>(gipa(handle, "vkDestroySurfaceKHR"));
    }
    ~TestInstance() {
        // Any surface made from this instance has to be destroyed before this runs.
        if (handle && destroy) destroy(handle, nullptr);
    }
};

// Only the variable's presence counts: a value of "0" enables the X11 tests too.
bool x11_run() {
    return std::getenv("ZORVA_X11_TEST") != nullptr;
}

// Pumps until a record of `tag` arrives or ten seconds pass (an X server answers asynchronously, and
// slowly on a machine busy with a parallel test run).
bool wait_for(const PlatformContext& ctx, RecordTag tag) {
    // 1000 rounds with a 10 ms sleep give the ten seconds, plus whatever time the polling takes.
    for (int i = 0; i < 1000; ++i) {
        for (const InputRecord& r : input_records(platform_poll_events(ctx)))
            if (r.tag == tag) return true;
        // Sleeping after the poll lets a record that is already waiting return without delay.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace

TEST(RenderWindowSurface, OffscreenWindowMakesAVulkanSurface) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a Vulkan device: runs in the Linux build only";
#endif
    auto ctx = platform_init(zsupport::headless_hints());
    ASSERT_TRUE(ctx) << ctx.error();
    auto window = window_create(*ctx, "Zorva", 640, 360, true);
    ASSERT_TRUE(window) << window.error();
    RenderWindow& rw = *window;
    auto extensions = rw.instance_extensions();
    ASSERT_FALSE(extensions.empty());
    for (const auto& e : extensions) EXPECT_EQ(e.c_str()[e.size()], '\0');
    TestInstance instance(extensions);
    // A machine without a usable Vulkan driver skips rather than fails. Indexing the first
    // extension relies on the non-empty assertion above.
    if (!instance.handle) GTEST_SKIP() << "no Vulkan instance with " << extensions[0];
    VulkanSurface surface = rw.create_surface(instance.handle);
    // Zero means refusal. The assertion ends the test here, before the destroy call could use a
    // surface that was never made.
    ASSERT_NE(surface, 0u) << SDL_GetError();
    // Done by hand because TestInstance's destructor destroys only the instance, and the surface
    // must go first.
    instance.destroy_surface(instance.handle, reinterpret_cast<VkSurfaceKHR>(surface), nullptr);
    EXPECT_EQ(rw.drawable_size(), (std::pair<uint32_t, uint32_t>{640, 360}));
}

TEST(RenderWindowSurface, RefusedSurfaceIsTheNullHandle) {
    auto ctx = platform_init(zsupport::headless_hints());
    ASSERT_TRUE(ctx);
    auto window = window_create(*ctx, "Zorva", 320, 200, false);
    ASSERT_TRUE(window);
    // The same refusal shows in two forms: the member gives zero, the free function a result that
    // tests false.
    EXPECT_EQ(window->create_surface(nullptr), 0u);
    EXPECT_FALSE(window_create_surface(*window, nullptr));
}

TEST(X11Window, OpensResizesAndSwitchesModes) {
    if (!x11_run()) GTEST_SKIP() << "runs under xvfb-run (ZORVA_X11_TEST)";
    auto ctx = platform_init({{"SDL_VIDEO_DRIVER", "x11"}, {"SDL_AUDIO_DRIVER", "dummy"}});
    ASSERT_TRUE(ctx) << ctx.error();
    // Confirms that the hint took effect, since the checks below mean little on another driver.
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    auto window = window_create(*ctx, "Zorva", 640, 480, false);
    ASSERT_TRUE(window) << window.error();
    SDL_ShowWindow(window->handle());
    SDL_SyncWindow(window->handle());
    // Takes the records left from opening the window, so the wait below looks for one caused by
    // the resize.
    platform_poll_events(*ctx);

    ASSERT_TRUE(video_set_mode(*window, VIDEO_WINDOWED, 800, 600));
    EXPECT_TRUE(wait_for(*ctx, RecordTag::pixel_size));
    // Read after the wait, because the new size holds only once the server has answered.
    EXPECT_EQ(window_drawable_size(*window), (std::pair<uint32_t, uint32_t>{800, 600}));

    // A bare X server has no window manager to grant fullscreen; the request is answered, and the
    // way back to a window of a new size is reported.
    (void)video_set_mode(*window, VIDEO_DESKTOP, 0, 0);
    (void)video_set_mode(*window, VIDEO_EXCLUSIVE, 1024, 768);
    ASSERT_TRUE(video_set_mode(*window, VIDEO_WINDOWED, 200, 100));
    EXPECT_TRUE(wait_for(*ctx, RecordTag::pixel_size));
    // The request was for 200 by 100: both dimensions are raised, to 320 and 200, instead of the
    // call being refused.
    EXPECT_EQ(window_drawable_size(*window), (std::pair<uint32_t, uint32_t>{320, 200}));
    auto modes = video_list_modes(*window);
    // Compares each pair once, so a duplicate fails wherever it sits in the list. An empty list
    // passes.
    for (std::size_t i = 0; i < modes.size(); ++i)
        for (std::size_t j = i + 1; j < modes.size(); ++j) EXPECT_FALSE(modes[i] == modes[j]);
}

TEST(X11Window, TextInputRelativeMouseAndClipboard) {
    if (!x11_run()) GTEST_SKIP() << "runs under xvfb-run (ZORVA_X11_TEST)";
    auto ctx = platform_init({{"SDL_VIDEO_DRIVER", "x11"}, {"SDL_AUDIO_DRIVER", "dummy"}});
    ASSERT_TRUE(ctx) << ctx.error();
    auto window = window_create(*ctx, "Zorva", 640, 480, false);
    ASSERT_TRUE(window);
    SDL_ShowWindow(window->handle());
    SDL_SyncWindow(window->handle());
    ASSERT_TRUE(text_input_set(*window, true));
    // Asks SDL itself rather than trusting the call's own result. The relative mouse checks below
    // do the same.
    EXPECT_TRUE(SDL_TextInputActive(window->handle()));
    ASSERT_TRUE(text_input_set(*window, false));
    EXPECT_FALSE(SDL_TextInputActive(window->handle()));
    auto rel = mouse_set_relative(*window, true);
    ASSERT_TRUE(rel) << rel.error();
    EXPECT_TRUE(SDL_GetWindowRelativeMouseMode(window->handle()));
    ASSERT_TRUE(mouse_set_relative(*window, false));
    EXPECT_FALSE(SDL_GetWindowRelativeMouseMode(window->handle()));
    // The three escaped bytes are one UTF-8 character, so this checks that text beyond ASCII comes
    // back byte for byte.
    ASSERT_TRUE(clipboard_set("x11 \xe2\x9c\x93"));
    EXPECT_EQ(clipboard_get(), "x11 \xe2\x9c\x93");
}
