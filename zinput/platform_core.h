// Internal to the platform layer: the shared core behind PlatformContext and the error helpers.
#pragma once

#include "zcore/result.h"
#include "zinput/platform.h"

#include <SDL3/SDL.h>

#include <string_view>
#include <unordered_map>

namespace zinput {

struct OpenGamepad {
    SDL_Gamepad* handle = nullptr;
    bool has_gyro = false;
};

struct PlatformCore {
    std::unordered_map<uint32_t, OpenGamepad> gamepads; // by joystick instance
    PlatformCore() = default;
    PlatformCore(const PlatformCore&) = delete;
    PlatformCore& operator=(const PlatformCore&) = delete;
    ~PlatformCore();
};

// SDL's error text as UTF-8.
zcore::Error sdl_error();
bool has_nul(std::string_view text);
zcore::Error nul_error();

} // namespace zinput
