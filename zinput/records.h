// Platform events and the input records the main loop hands to the split-screen dispatch.
//
//   PlatformEvent                    one event taken from SDL, before translation (a variant)
//   InputEvent, InputEventKind       one player-level input: key, character, motion, wheel, buttons, ...
//   InputRecord, RecordTag           one fixed-size record of the main loop's input queue
//   input_records_next(event, out)   appends the records of one platform event, in order
//   input_records(events)            every record of a list of events
//   key_from_scancode(sc, keycode)   the key number of a keyboard key, or -1
//   gamepad_family(type, vendor, name)  the button-glyph family of a gamepad
//   finger_key(touch, finger)        the key of one finger, unique across touch devices
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zinput {

namespace pe {
struct Quit {};
struct PixelSizeChanged {
    int32_t width = 0, height = 0;
};
struct FocusGained {};
struct FocusLost {};
struct Key {
    uint32_t scancode = 0, keycode = 0;
    uint16_t modifiers = 0;
    bool down = false, repeat = false;
};
struct Text {
    std::string text;
};
struct MouseMotion {
    float x = 0, y = 0, dx = 0, dy = 0;
};
struct MouseButton {
    uint8_t button = 0; // SDL numbering: 1 left, 2 middle, 3 right, 4 and 5 extra
    bool down = false;
    float x = 0, y = 0;
};
struct MouseWheel {
    float x = 0, y = 0; // already corrected for a flipped direction
};
struct GamepadAxis {
    uint32_t instance = 0;
    uint8_t axis = 0;
    int16_t value = 0;
};
struct GamepadButton {
    uint32_t instance = 0;
    uint8_t button = 0;
    bool down = false;
};
struct GamepadAdded {
    std::string name;
    uint32_t instance = 0;
    uint8_t family = 0;
};
struct GamepadRemoved {
    uint32_t instance = 0;
};
struct GamepadGyro {
    uint32_t instance = 0;
    float rates[3] = {0, 0, 0};
};
struct Touch {
    uint64_t finger = 0;
    float x = 0, y = 0;
    uint8_t phase = 0; // 0 down, 1 motion, 2 up or cancelled
};
} // namespace pe

using PlatformEvent =
    std::variant<pe::Quit, pe::PixelSizeChanged, pe::FocusGained, pe::FocusLost, pe::Key, pe::Text,
                 pe::MouseMotion, pe::MouseButton, pe::MouseWheel, pe::GamepadAxis, pe::GamepadButton,
                 pe::GamepadAdded, pe::GamepadRemoved, pe::GamepadGyro, pe::Touch>;

enum GlyphFamily : uint8_t { GLYPHS_GENERIC = 0, GLYPHS_PLAYSTATION = 1, GLYPHS_NINTENDO = 2 };

enum class InputEventKind : uint8_t {
    key = 0,
    text = 1,
    mouse_motion = 2,
    wheel = 3,
    mouse_button = 4,
    pad_button = 5,
    pad_axis = 6,
    gyro = 7,
    pad_connection = 8,
    touch = 9,
};

// One player-level input. Which fields count depends on the kind:
//   key            down, key                     text        key (the Unicode scalar value)
//   mouse_motion   x = dx, y = dy                wheel       x = amount (positive up)
//   mouse_button   code = button (1 left, 2 right, 3 middle, 4, 5), down
//   pad_button     code = SDL gamepad button, down
//   pad_axis       code = axis 0..5, x = value -1..1       gyro   x, y, z = the three rates
//   pad_connection down = connected
//   touch          code = phase, x, y, z = window aspect, finger
struct InputEvent {
    InputEventKind kind = InputEventKind::key;
    uint8_t down = 0;
    uint8_t code = 0;
    int32_t key = 0;
    float x = 0, y = 0, z = 0;
    uint64_t finger = 0;
    friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

enum class RecordTag : uint8_t {
    player = 0,
    quit = 1,
    pixel_size = 2,
    focus = 3,
    pointer = 4,
    pad_added = 5,
    pad_input = 6,
    pad_removed = 7,
    touch = 8,
};

// Every record has one size. Payload by tag: player and pad_input carry `event` (pad_input also the
// instance); pointer x, y in event.x, event.y; pad_added the family and instance; pad_removed the
// instance; touch the phase in event.code, x, y and the finger in the event.
struct InputRecord {
    RecordTag tag = RecordTag::player;
    uint8_t family = 0;
    uint32_t instance = 0;
    InputEvent event;
    friend bool operator==(const InputRecord&, const InputRecord&) = default;
};

void input_records_next(const PlatformEvent& event, std::vector<InputRecord>& out);
std::vector<InputRecord> input_records(const std::vector<PlatformEvent>& events);

int32_t key_from_scancode(uint32_t scancode, uint32_t keycode);

// The SDL gamepad type numbers the glyph choice looks at.
enum PadType : int {
    PAD_TYPE_PS3 = 4,
    PAD_TYPE_PS4 = 5,
    PAD_TYPE_PS5 = 6,
    PAD_TYPE_SWITCH_PRO = 7,
    PAD_TYPE_JOYCON_LEFT = 8,
    PAD_TYPE_JOYCON_RIGHT = 9,
    PAD_TYPE_JOYCON_PAIR = 10,
};
uint8_t gamepad_family(int type, uint16_t vendor, std::string_view name);

constexpr uint64_t finger_key(uint64_t touch_device, uint64_t finger) {
    return ((touch_device << 32) | (touch_device >> 32)) ^ finger;
}

} // namespace zinput
