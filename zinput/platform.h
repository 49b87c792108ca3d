// The platform layer over SDL3: start-up, the game window and its video modes, text input, relative
// mouse mode, the clipboard, preferred languages, the fatal message box, the event pump and rumble.
// SDL is reached only from this library.
//
//   PlatformContext                  the started platform, shared by the window and the audio output
//   platform_init(hints)             start SDL (audio, video, gamepad, events) after setting hints
//   RenderWindow                     what the renderer needs of a window: extensions, surface, size
//   PlatformWindow, window_create    the one game window
//   window_set_title, video_set_mode, video_list_modes, display_modes_dedup
//   text_input_set, text_input_shows_keyboard, mouse_set_relative, clipboard_get, clipboard_set,
//   preferred_locales, message_box_show
//   program_folder                   the folder the running program was started from
//   window_instance_extensions, window_create_surface, window_drawable_size, window_logical_size
//   platform_next_event, platform_poll_events    SDL events as PlatformEvents (records.h)
//   gamepad_rumble                   rumble one open gamepad
//
// Every failure is SDL's own error text as UTF-8; a text argument holding a NUL byte is refused with
// "string contains NUL" before SDL sees it.
#pragma once

#include "zcore/result.h"
#include "zinput/records.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct SDL_Window;

namespace zinput {

struct PlatformCore; // the open-gamepad table; SDL_Quit when the last share goes

// A share of the running platform. Copies are further shares.
class PlatformContext {
public:
    explicit PlatformContext(std::shared_ptr<PlatformCore> core) : core_(std::move(core)) {}
    PlatformCore& core() const { return *core_; }
    long shares() const { return core_.use_count(); }

private:
    std::shared_ptr<PlatformCore> core_;
};

using Hint = std::pair<std::string, std::string>;
zcore::Result<PlatformContext> platform_init(const std::vector<Hint>& hints);

// Vulkan handles cross this boundary as raw values, so the layer above needs no window-system headers.
using VulkanInstance = void*;   // a VkInstance
using VulkanSurface = uint64_t; // a VkSurfaceKHR; 0 is the null handle

class RenderWindow {
public:
    virtual ~RenderWindow() = default;
    virtual std::vector<std::string> instance_extensions() = 0;
    // The null handle when the platform refuses.
    virtual VulkanSurface create_surface(VulkanInstance instance) = 0;
    virtual std::pair<uint32_t, uint32_t> drawable_size() = 0;
};

class PlatformWindow final : public RenderWindow {
public:
    PlatformWindow(PlatformContext context, SDL_Window* window)
        : context_(std::move(context)), window_(window) {}
    PlatformWindow(PlatformWindow&& other) noexcept;
    PlatformWindow& operator=(PlatformWindow&&) = delete;
    PlatformWindow(const PlatformWindow&) = delete;
    ~PlatformWindow() override;

    SDL_Window* handle() const { return window_; }

    std::vector<std::string> instance_extensions() override;
    VulkanSurface create_surface(VulkanInstance instance) override;
    std::pair<uint32_t, uint32_t> drawable_size() override;

private:
    PlatformContext context_;
    SDL_Window* window_;
};

zcore::Result<PlatformWindow> window_create(const PlatformContext& context, std::string_view title,
                                            int32_t width, int32_t height, bool vulkan);
zcore::Result<void> window_set_title(PlatformWindow& window, std::string_view title);

enum VideoMode : uint8_t { VIDEO_WINDOWED = 0, VIDEO_EXCLUSIVE = 1, VIDEO_DESKTOP = 2 };
zcore::Result<void> video_set_mode(PlatformWindow& window, uint8_t mode, uint32_t width, uint32_t height);

struct DisplayMode {
    uint32_t width = 0, height = 0;
    friend bool operator==(const DisplayMode&, const DisplayMode&) = default;
};
// Sizes in the order given, negative values raised to 0, each size once.
std::vector<DisplayMode> display_modes_dedup(const std::vector<std::pair<int, int>>& sizes);
std::vector<DisplayMode> video_list_modes(PlatformWindow& window);

zcore::Result<void> text_input_set(PlatformWindow& window, bool on);
// Whether switching text input on brings up an on-screen keyboard (a touch device with no keyboard, or
// the screen-keyboard hint set): there text input must stay off while nothing takes text.
bool text_input_shows_keyboard();
zcore::Result<void> mouse_set_relative(PlatformWindow& window, bool on);
std::optional<std::string> clipboard_get();
zcore::Result<void> clipboard_set(std::string_view text);
std::vector<std::string> preferred_locales();
// The folder holding the program's executable, as UTF-8 with a trailing separator; empty when SDL
// cannot tell. Needs no started platform.
std::string program_folder();
bool message_box_show(std::string_view title, std::string_view text);

std::vector<std::string> window_instance_extensions(PlatformWindow& window);
zcore::Result<VulkanSurface> window_create_surface(PlatformWindow& window, VulkanInstance instance);
std::pair<uint32_t, uint32_t> window_drawable_size(PlatformWindow& window);
// The window's size in window coordinates (not pixels), as the user chose it.
std::pair<int32_t, int32_t> window_logical_size(PlatformWindow& window);

std::optional<PlatformEvent> platform_next_event(const PlatformContext& context);
std::vector<PlatformEvent> platform_poll_events(const PlatformContext& context);

zcore::Result<void> gamepad_rumble(const PlatformContext& context, uint32_t instance, uint16_t low,
                                   uint16_t high, uint32_t duration_ms);
// Whether the gamepad of that instance is open, and whether it has a gyroscope.
std::optional<bool> gamepad_has_gyro(const PlatformContext& context, uint32_t instance);

} // namespace zinput
