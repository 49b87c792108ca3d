// Test doubles for the input library.
//
//   KeyRig                      an input state with its settings, pending command text and console prints:
//       .host()                     the KeyHost the key-event steps take
//       .take_commands()            the pending command text, emptied
//       .set(name, value)           change one setting
//       .prints                     every console print, in order
//   headless_hints()            SDL hints for the offscreen video and dummy audio drivers, so tests need no
//                               display and no sound card whoever runs them
//   under_wine()                whether this Windows build runs under Wine (never on other systems)
//   VirtualPad                  an SDL virtual gamepad: type by vendor and product, a name, optional gyro
//                               and accelerometer; its rumble calls are recorded
#pragma once

#include "zcore/cmd.h"
#include "zcore/cvar.h"
#include "zinput/bindings.h"
#include "zinput/input_state.h"
#include "zinput/platform.h"

#include <SDL3/SDL.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zsupport {

// Under Wine, SDL's gamepad threads outlive a platform shut down and started again inside one process and
// crash it; tests that cycle the platform with virtual gamepads skip there.
bool under_wine();

struct KeyRig {
    zcore::CvarRegistry cvars;
    zinput::InputState state;
    zcore::CommandBuffer commands;
    std::vector<std::string> prints;

    KeyRig();
    zinput::KeyHost host();
    std::string take_commands();
    void set(std::string_view name, std::string_view value);
    // Binds as text of `origin` does; the user's own configuration by default.
    void bind(zinput::KeyNum key, std::string_view command,
              zcore::CmdOrigin origin = zcore::CmdOrigin::user_config);
};

std::vector<zinput::Hint> headless_hints();

struct RumbleCall {
    uint16_t low, high;
};

class VirtualPad {
public:
    VirtualPad(uint16_t vendor, uint16_t product, const char* name, bool gyro);
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;
    ~VirtualPad();

    uint32_t instance() const { return instance_; }
    bool attached() const { return instance_ != 0; }
    void set_axis(int axis, int16_t value);
    void set_button(int button, bool down);
    void send_gyro(float x, float y, float z);
    void send_accel(float x, float y, float z);
    void detach();

    std::vector<RumbleCall> rumbles;

private:
    uint32_t instance_ = 0;
    // SDL keeps pointers to the name and the sensor list for as long as the pad is attached.
    std::string name_;
    SDL_VirtualJoystickSensorDesc sensors_[2];
};

} // namespace zsupport
