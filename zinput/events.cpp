/*
 * Turns SDL's event queue into PlatformEvent values and keeps core.gamepads in step while doing
 * so. platform_next_event polls SDL and passes each raw event to translate, which maps it to one
 * value or to nothing. Translating an added event opens the pad and records its handle;
 * translating the removed event closes it. The rumble and gyro queries look pads up in that same
 * map, so they find one only after its added event has been polled.
 */
#include "zinput/platform.h"
#include "zinput/platform_core.h"

#include <SDL3/SDL.h>

#include <fmt/format.h>

#include <algorithm>

namespace zinput {
namespace {

// Compares by number, because gamepad_added hands SDL's type to gamepad_family as a plain int.
constexpr bool same(SDL_GamepadType sdl, PadType ours) {
    return static_cast<int>(sdl) == static_cast<int>(ours);
}
// Stops the build if SDL's numbers for these types and PadType's ever differ.
static_assert(same(SDL_GAMEPAD_TYPE_PS3, PAD_TYPE_PS3) && same(SDL_GAMEPAD_TYPE_PS4, PAD_TYPE_PS4) &&
              same(SDL_GAMEPAD_TYPE_PS5, PAD_TYPE_PS5) &&
              same(SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_PRO, PAD_TYPE_SWITCH_PRO) &&
              same(SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_LEFT, PAD_TYPE_JOYCON_LEFT) &&
              same(SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT, PAD_TYPE_JOYCON_RIGHT) &&
              same(SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_PAIR, PAD_TYPE_JOYCON_PAIR));

// Yields an event only for a pad newly opened here. A second added event for a known instance
// returns nothing, so the handle is not opened twice and one close is enough to release it.
std::optional<PlatformEvent> gamepad_added(PlatformCore& core, SDL_JoystickID instance) {
    if (core.gamepads.count(instance)) return std::nullopt;
    SDL_Gamepad* pad = SDL_OpenGamepad(instance);
    if (!pad) return std::nullopt;
    const char* name = SDL_GetGamepadName(pad);
    bool gyro = SDL_GamepadHasSensor(pad, SDL_SENSOR_GYRO);
    // Gyro events flow only while the sensor reports; switch it on at once so aiming can use it.
    if (gyro) SDL_SetGamepadSensorEnabled(pad, SDL_SENSOR_GYRO, true);
    int type = SDL_GetGamepadType(pad);
    uint16_t vendor = SDL_GetGamepadVendor(pad);
    pe::GamepadAdded added;
    added.name = name ? name : "";
    added.instance = instance;
    added.family = gamepad_family(type, vendor, added.name);
    // From here the map owns the handle, until the removed event or ~PlatformCore closes it.
    core.gamepads[instance] = OpenGamepad{pad, gyro};
    return added;
}

std::optional<PlatformEvent> translate(PlatformCore& core, const SDL_Event& ev) {
    switch (ev.type) {
    case SDL_EVENT_QUIT:
        return pe::Quit{};
    case SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED:
        return pe::PixelSizeChanged{std::max(ev.window.data1, 0), std::max(ev.window.data2, 0)};
    case SDL_EVENT_WINDOW_FOCUS_GAINED:
        return pe::FocusGained{};
    case SDL_EVENT_WINDOW_FOCUS_LOST:
        return pe::FocusLost{};
    case SDL_EVENT_KEY_DOWN:
    case SDL_EVENT_KEY_UP:
        return pe::Key{static_cast<uint32_t>(ev.key.scancode), static_cast<uint32_t>(ev.key.key), ev.key.mod,
                       ev.key.down, ev.key.repeat};
    case SDL_EVENT_TEXT_INPUT:
        return pe::Text{ev.text.text ? ev.text.text : ""};
    case SDL_EVENT_MOUSE_MOTION:
        return pe::MouseMotion{ev.motion.x, ev.motion.y, ev.motion.xrel, ev.motion.yrel};
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_BUTTON_UP:
        return pe::MouseButton{ev.button.button, ev.button.down, ev.button.x, ev.button.y};
    case SDL_EVENT_MOUSE_WHEEL: {
        // A flipped wheel reports its amounts reversed, so they are negated back: a flipped y of 2
        // becomes -2.
        float sign = ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
        return pe::MouseWheel{ev.wheel.x * sign, ev.wheel.y * sign};
    }
    case SDL_EVENT_GAMEPAD_AXIS_MOTION:
        return pe::GamepadAxis{ev.gaxis.which, ev.gaxis.axis, ev.gaxis.value};
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
    case SDL_EVENT_GAMEPAD_BUTTON_UP:
        return pe::GamepadButton{ev.gbutton.which, ev.gbutton.button, ev.gbutton.down};
    case SDL_EVENT_GAMEPAD_ADDED:
        return gamepad_added(core, ev.gdevice.which);
    case SDL_EVENT_GAMEPAD_REMOVED: {
        // The removed event goes out even if the pad was never opened here, so a consumer may see
        // a removal without a matching add.
        auto it = core.gamepads.find(ev.gdevice.which);
        if (it != core.gamepads.end()) {
            SDL_CloseGamepad(it->second.handle);
            core.gamepads.erase(it);
        }
        return pe::GamepadRemoved{ev.gdevice.which};
    }
    case SDL_EVENT_GAMEPAD_SENSOR_UPDATE: {
        // Other sensors, such as the accelerometer, are dropped; the three gyro rates pass on
        // unscaled.
        if (ev.gsensor.sensor != SDL_SENSOR_GYRO) return std::nullopt;
        pe::GamepadGyro g;
        g.instance = ev.gsensor.which;
        std::copy(ev.gsensor.data, ev.gsensor.data + 3, g.rates);
        return g;
    }
    case SDL_EVENT_FINGER_DOWN:
    case SDL_EVENT_FINGER_MOTION:
    case SDL_EVENT_FINGER_UP:
    case SDL_EVENT_FINGER_CANCELED: {
        // Phase is 0 for down, 1 for motion and 2 for the end of a touch. A canceled finger ends
        // like a lifted one, so no touch stays held after a cancel.
        uint8_t phase = ev.type == SDL_EVENT_FINGER_DOWN ? 0 : (ev.type == SDL_EVENT_FINGER_MOTION ? 1 : 2);
        return pe::Touch{finger_key(ev.tfinger.touchID, ev.tfinger.fingerID), ev.tfinger.x, ev.tfinger.y,
                         phase};
    }
    default:
        return std::nullopt;
    }
}

} // namespace

// Events that translate to nothing are passed over inside the loop, so an empty result means that
// the queue is drained, not that one event was ignored.
std::optional<PlatformEvent> platform_next_event(const PlatformContext& context) {
    SDL_Event ev;
    while (SDL_PollEvent(&ev))
        if (auto out = translate(context.core(), ev)) return out;
    return std::nullopt;
}

std::vector<PlatformEvent> platform_poll_events(const PlatformContext& context) {
    std::vector<PlatformEvent> out;
    while (auto ev = platform_next_event(context)) out.push_back(std::move(*ev));
    return out;
}

// Fails for an instance with no open pad, and also when SDL refuses, as it does for a pad that
// cannot rumble.
zcore::Result<void> gamepad_rumble(const PlatformContext& context, uint32_t instance, uint16_t low,
                                   uint16_t high, uint32_t duration_ms) {
    auto& pads = context.core().gamepads;
    auto it = pads.find(instance);
    if (it == pads.end()) return zcore::Error{fmt::format("no gamepad {}", instance)};
    if (!SDL_RumbleGamepad(it->second.handle, low, high, duration_ms)) return sdl_error();
    return {};
}

// Empty means an unknown pad and false a pad without a gyro. The answer is the flag stored when
// the pad was opened.
std::optional<bool> gamepad_has_gyro(const PlatformContext& context, uint32_t instance) {
    auto& pads = context.core().gamepads;
    auto it = pads.find(instance);
    if (it == pads.end()) return std::nullopt;
    return it->second.has_gyro;
}

} // namespace zinput
