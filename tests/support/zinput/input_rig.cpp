/*
 * Drives key handling and gamepads without hardware. KeyRig owns the cvars, command buffer and
 * printed lines that its KeyHost works on, and a test reads the results back from them. VirtualPad
 * attaches a virtual SDL joystick, feeds it axis, button and sensor values, and collects the
 * rumble calls SDL sends back.
 */
#include "tests/support/zinput/input_rig.h"

#include <SDL3/SDL.h>

#ifdef _WIN32
#include <windows.h>
#endif

namespace zsupport {

bool under_wine() {
#ifdef _WIN32
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    // Wine's ntdll exports this function and the one in Windows does not.
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

KeyRig::KeyRig() : state(zinput::input_state_new(cvars)) {}

zinput::KeyHost KeyRig::host() {
    // The print callback captures this rig, so the host must not be used after the rig is gone.
    return zinput::KeyHost{state, cvars, commands, [this](std::string_view t) { prints.emplace_back(t); }};
}

std::string KeyRig::take_commands() {
    // Copied out before the buffer is replaced, so each call returns just the text added since the
    // last one.
    std::string text(commands.text());
    commands = zcore::CommandBuffer{};
    return text;
}

void KeyRig::set(std::string_view name, std::string_view value) {
    zcore::cvar_set(cvars, name, value);
}

void KeyRig::bind(zinput::KeyNum key, std::string_view command, zcore::CmdOrigin origin) {
    zinput::key_bind(state, key, std::string(command), origin);
}

std::vector<zinput::Hint> headless_hints() {
    return {{"SDL_VIDEO_DRIVER", "offscreen"}, {"SDL_AUDIO_DRIVER", "dummy"}};
}

namespace {

bool SDLCALL record_rumble(void* user, Uint16 low, Uint16 high) {
    static_cast<VirtualPad*>(user)->rumbles.push_back({low, high});
    return true;
}

} // namespace

VirtualPad::VirtualPad(uint16_t vendor, uint16_t product, const char* name, bool gyro) : name_(name) {
    sensors_[0] = {SDL_SENSOR_GYRO, 200.0f};
    sensors_[1] = {SDL_SENSOR_ACCEL, 200.0f};
    SDL_VirtualJoystickDesc desc;
    // Sets the structure's version and clears the remaining fields, so it has to come before the
    // assignments.
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    desc.vendor_id = vendor;
    desc.product_id = product;
    desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
    desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
    desc.name = name_.c_str();
    desc.nsensors = gyro ? 2 : 0;
    desc.sensors = gyro ? sensors_ : nullptr;
    // SDL hands this pointer to record_rumble, so the pad must keep its address while attached.
    desc.userdata = this;
    desc.Rumble = record_rumble;
    instance_ = SDL_AttachVirtualJoystick(&desc);
}

VirtualPad::~VirtualPad() {
    detach();
}

void VirtualPad::detach() {
    if (instance_) SDL_DetachVirtualJoystick(instance_);
    // Zero marks the pad as detached, which makes a second call, such as the destructor's, do
    // nothing.
    instance_ = 0;
}

void VirtualPad::set_axis(int axis, int16_t value) {
    // SDL finds a joystick by id only while it is opened; until then the value is dropped
    // silently.
    SDL_Joystick* j = SDL_GetJoystickFromID(instance_);
    if (j) SDL_SetJoystickVirtualAxis(j, axis, value);
}

void VirtualPad::set_button(int button, bool down) {
    SDL_Joystick* j = SDL_GetJoystickFromID(instance_);
    if (j) SDL_SetJoystickVirtualButton(j, button, down);
}

void VirtualPad::send_gyro(float x, float y, float z) {
    SDL_Joystick* j = SDL_GetJoystickFromID(instance_);
    float data[3] = {x, y, z};
    // The time stamp is in nanoseconds, and SDL gives gyro rates in radians per second.
    if (j) SDL_SendJoystickVirtualSensorData(j, SDL_SENSOR_GYRO, SDL_GetTicksNS(), data, 3);
}

void VirtualPad::send_accel(float x, float y, float z) {
    SDL_Joystick* j = SDL_GetJoystickFromID(instance_);
    float data[3] = {x, y, z};
    if (j) SDL_SendJoystickVirtualSensorData(j, SDL_SENSOR_ACCEL, SDL_GetTicksNS(), data, 3);
}

} // namespace zsupport
