/*
 * Wraps SDL's startup, window, video mode, clipboard, locale and Vulkan calls, reporting most
 * failures as zcore errors. platform_init comes first and yields the context that windows are
 * created from; destroying its PlatformCore shuts SDL down. Text bound for SDL is checked for NUL
 * and copied to get a terminator. Lists and strings from SDL are copied out, and freed where SDL
 * hands over ownership.
 */
#include "zinput/platform.h"

#include "zcore/game_text.h"
#include "zinput/platform_core.h"

#include <SDL3/SDL.h>
#include <SDL3/SDL_vulkan.h>

#include <algorithm>
#include <cstring>

namespace zinput {

// Pads are closed before SDL_Quit, while the gamepad subsystem that their handles belong to still
// exists.
PlatformCore::~PlatformCore() {
    for (auto& [instance, pad] : gamepads) SDL_CloseGamepad(pad.handle);
    gamepads.clear();
    SDL_Quit();
}

// Call it directly after the failing SDL call, before another one replaces the message.
zcore::Error sdl_error() {
    return zcore::Error{zcore::utf8_lossy(SDL_GetError())};
}

// SDL reads C strings, so text with a NUL inside would be cut there without any error.
bool has_nul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

zcore::Error nul_error() {
    return zcore::Error{"string contains NUL"};
}

zcore::Result<PlatformContext> platform_init(const std::vector<Hint>& hints) {
    // All hints are checked before the first is set, so a bad one leaves SDL untouched.
    for (const auto& [name, value] : hints)
        if (has_nul(name) || has_nul(value)) return nul_error();
    // Touches are handled as touches; synthetic mouse events would press MOUSE1 as well.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    // The caller's hints come after the touch default and can override it, and before SDL_Init,
    // which reads some of them.
    for (const auto& [name, value] : hints) SDL_SetHint(name.c_str(), value.c_str());
    constexpr SDL_InitFlags flags = SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_GAMEPAD | SDL_INIT_EVENTS;
    static_assert(flags == 0x6030);
    if (!SDL_Init(flags)) return sdl_error();
    // The core is made only after SDL_Init succeeds, so a failed start never reaches its SDL_Quit.
    return PlatformContext(std::make_shared<PlatformCore>());
}

// The moved-from window is left with null, so only one destructor destroys the SDL window.
PlatformWindow::PlatformWindow(PlatformWindow&& other) noexcept
    : context_(std::move(other.context_)), window_(std::exchange(other.window_, nullptr)) {}

// This body runs before the context_ member is destroyed, so the window goes first and SDL
// afterwards.
PlatformWindow::~PlatformWindow() {
    if (window_) SDL_DestroyWindow(window_);
}

std::vector<std::string> PlatformWindow::instance_extensions() {
    return window_instance_extensions(*this);
}

// Reduces any failure to 0 and drops the message; window_create_surface keeps it.
VulkanSurface PlatformWindow::create_surface(VulkanInstance instance) {
    auto surface = window_create_surface(*this, instance);
    return surface ? *surface : 0;
}

std::pair<uint32_t, uint32_t> PlatformWindow::drawable_size() {
    return window_drawable_size(*this);
}

zcore::Result<PlatformWindow> window_create(const PlatformContext& context, std::string_view title,
                                            int32_t width, int32_t height, bool vulkan) {
    if (has_nul(title)) return nul_error();
    // With high pixel density the size in pixels can exceed the size in window units, so
    // window_drawable_size and window_logical_size may differ.
    SDL_WindowFlags flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIGH_PIXEL_DENSITY;
    if (vulkan) flags |= SDL_WINDOW_VULKAN;
    std::string owned(title);
    SDL_Window* window = SDL_CreateWindow(owned.c_str(), width, height, flags);
    if (!window) return sdl_error();
    return PlatformWindow(context, window);
}

zcore::Result<void> window_set_title(PlatformWindow& window, std::string_view title) {
    if (has_nul(title)) return nul_error();
    std::string owned(title);
    if (!SDL_SetWindowTitle(window.handle(), owned.c_str())) return sdl_error();
    return {};
}

// Any mode other than windowed or exclusive means fullscreen at the desktop's mode, where width
// and height are ignored. A failure partway returns at once and leaves the earlier steps applied.
zcore::Result<void> video_set_mode(PlatformWindow& window, uint8_t mode, uint32_t width, uint32_t height) {
    SDL_Window* w = window.handle();
    // With both limits a request of 0 by 0 becomes 320 by 200, and 4000000000 becomes 1048576
    // instead of turning negative as an int.
    width = std::max<uint32_t>(width, 320);
    height = std::max<uint32_t>(height, 200);
    // SDL takes sizes as int; a size past that range is no size any display offers.
    int iw = static_cast<int>(std::min<uint32_t>(width, 1u << 20));
    int ih = static_cast<int>(std::min<uint32_t>(height, 1u << 20));
    if (mode == VIDEO_WINDOWED) {
        if (!SDL_SetWindowFullscreen(w, false)) return sdl_error();
        // Window changes may complete later, so this waits until fullscreen has been left before
        // the size and position are set.
        SDL_SyncWindow(w);
        if (!SDL_SetWindowSize(w, iw, ih)) return sdl_error();
        SDL_SetWindowPosition(w, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        SDL_SyncWindow(w);
        return {};
    }
    if (mode == VIDEO_EXCLUSIVE) {
        SDL_DisplayID display = SDL_GetDisplayForWindow(w);
        if (display == 0) return sdl_error();
        SDL_DisplayMode closest;
        // The refresh rate of 0 asks for the desktop's. The closest mode may differ in size from
        // the request.
        if (!SDL_GetClosestFullscreenDisplayMode(display, iw, ih, 0.0f, false, &closest)) return sdl_error();
        if (!SDL_SetWindowFullscreenMode(w, &closest)) return sdl_error();
        if (!SDL_SetWindowFullscreen(w, true)) return sdl_error();
        SDL_SyncWindow(w);
        return {};
    }
    // Clears a mode left by an earlier exclusive switch; otherwise fullscreen would return to that
    // mode.
    if (!SDL_SetWindowFullscreenMode(w, nullptr)) return sdl_error();
    if (!SDL_SetWindowFullscreen(w, true)) return sdl_error();
    SDL_SyncWindow(w);
    return {};
}

// Displays list one size at several refresh rates, so 1920x1080 at 144 and at 60 Hz becomes one
// entry. The first occurrence sets the order.
std::vector<DisplayMode> display_modes_dedup(const std::vector<std::pair<int, int>>& sizes) {
    std::vector<DisplayMode> out;
    for (auto [w, h] : sizes) {
        DisplayMode m{static_cast<uint32_t>(std::max(w, 0)), static_cast<uint32_t>(std::max(h, 0))};
        if (std::find(out.begin(), out.end(), m) == out.end()) out.push_back(m);
    }
    return out;
}

std::vector<DisplayMode> video_list_modes(PlatformWindow& window) {
    SDL_DisplayID display = SDL_GetDisplayForWindow(window.handle());
    int count = 0;
    SDL_DisplayMode** modes = display ? SDL_GetFullscreenDisplayModes(display, &count) : nullptr;
    if (!modes) return {};
    std::vector<std::pair<int, int>> sizes;
    for (int i = 0; i < count && modes[i]; ++i) sizes.emplace_back(modes[i]->w, modes[i]->h);
    // One call frees the whole list, so the sizes must have been copied before it.
    SDL_free(modes);
    return display_modes_dedup(sizes);
}

zcore::Result<void> text_input_set(PlatformWindow& window, bool on) {
    bool ok = on ? SDL_StartTextInput(window.handle()) : SDL_StopTextInput(window.handle());
    if (!ok) return sdl_error();
    return {};
}

bool text_input_shows_keyboard() {
    if (!SDL_HasScreenKeyboardSupport()) return false;
    // SDL's own rule: unset or "auto" shows it when no keyboard is attached, otherwise the hint says.
    const char* hint = SDL_GetHint(SDL_HINT_ENABLE_SCREEN_KEYBOARD);
    if (!hint || SDL_strcasecmp(hint, "auto") == 0) return !SDL_HasKeyboard();
    return SDL_GetHintBoolean(SDL_HINT_ENABLE_SCREEN_KEYBOARD, false);
}

zcore::Result<void> mouse_set_relative(PlatformWindow& window, bool on) {
    if (!SDL_SetWindowRelativeMouseMode(window.handle(), on)) return sdl_error();
    return {};
}

std::optional<std::string> clipboard_get() {
    char* text = SDL_GetClipboardText();
    if (!text) return std::nullopt;
    std::string out(text);
    SDL_free(text);
    // SDL gives an empty string on failure, so an empty clipboard and a failed read look the same
    // to the caller.
    if (out.empty()) return std::nullopt;
    return out;
}

zcore::Result<void> clipboard_set(std::string_view text) {
    if (has_nul(text)) return nul_error();
    std::string owned(text);
    if (!SDL_SetClipboardText(owned.c_str())) return sdl_error();
    return {};
}

// The path stays SDL's, so it is copied and not freed; if SDL has none the result is empty.
std::string program_folder() {
    const char* base = SDL_GetBasePath();
    return base ? std::string(base) : std::string();
}

// Keeps SDL's order of preference but only the language part, so en_US and en_GB give "en" twice.
std::vector<std::string> preferred_locales() {
    int count = 0;
    SDL_Locale** locales = SDL_GetPreferredLocales(&count);
    if (!locales) return {};
    std::vector<std::string> out;
    for (int i = 0; i < count && locales[i]; ++i)
        if (locales[i]->language && locales[i]->language[0]) out.emplace_back(locales[i]->language);
    SDL_free(locales);
    return out;
}

// False covers both text with a NUL and a box that SDL could not show. It has no parent window and
// needs no context, so it can report a failed platform_init.
bool message_box_show(std::string_view title, std::string_view text) {
    if (has_nul(title) || has_nul(text)) return false;
    std::string t(title), m(text);
    static_assert(SDL_MESSAGEBOX_ERROR == 0x10);
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, t.c_str(), m.c_str(), nullptr);
}

// The window is not read, but SDL can answer only once its Vulkan loader is loaded, which creating
// a window with vulkan set does.
std::vector<std::string> window_instance_extensions(PlatformWindow&) {
    Uint32 count = 0;
    const char* const* names = SDL_Vulkan_GetInstanceExtensions(&count);
    std::vector<std::string> out;
    if (!names) return out;
    for (Uint32 i = 0; i < count; ++i)
        if (names[i]) out.emplace_back(names[i]);
    return out;
}

// PlatformWindow does not track the surface, so the caller must destroy it, and before the window.
zcore::Result<VulkanSurface> window_create_surface(PlatformWindow& window, VulkanInstance instance) {
    VkSurfaceKHR surface{};
    if (!SDL_Vulkan_CreateSurface(window.handle(), static_cast<VkInstance>(instance), nullptr, &surface))
        return sdl_error();
    // VkSurfaceKHR is a pointer on 64-bit targets and an integer on others, so the bytes are
    // copied instead of cast, with the sizes checked at build time.
    VulkanSurface raw = 0;
    static_assert(sizeof(surface) == sizeof(raw));
    std::memcpy(&raw, &surface, sizeof raw);
    return raw;
}

// Size in pixels: an 800x600 window on a display scaled by 2 gives 1600x1200 here and 800x600 from
// window_logical_size. Both return zeros on failure.
std::pair<uint32_t, uint32_t> window_drawable_size(PlatformWindow& window) {
    int w = 0, h = 0;
    if (!SDL_GetWindowSizeInPixels(window.handle(), &w, &h)) return {0, 0};
    return {static_cast<uint32_t>(std::max(w, 0)), static_cast<uint32_t>(std::max(h, 0))};
}

std::pair<int32_t, int32_t> window_logical_size(PlatformWindow& window) {
    int w = 0, h = 0;
    if (!SDL_GetWindowSize(window.handle(), &w, &h)) return {0, 0};
    return {w, h};
}

} // namespace zinput
