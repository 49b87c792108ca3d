// On-screen touch controls: five buttons, a movement stick in the left half and look touches elsewhere.
//
//   TouchButton, kTouchButtons, touch_button_layout   the buttons, hit-test order, and where they sit
//   TouchPoint, TouchState                            the active touches and the look motion
//   touch_event(state, finger, phase, x, y, aspect, size)  one touch; returns the command texts to run
//   touch_release(state, finger) / touch_release_all(state) end touches; return their release commands
//   touch_stick_point(state)                          start and current position of the movement stick
//
// Positions are 0..1 over the window, y downward; distances are in window heights, so a horizontal
// difference is multiplied by the aspect (width / height) first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zinput {

struct TouchButton {
    std::string_view label;
    std::string_view command;
    float centre_x, centre_y; // as (1 - cx * s / a, 1 - cy * s) from the right, or (cx * s / a, cy * s)
    bool from_right;
    float radius;          // times s
    bool looks_while_held; // dragging on it turns the view as well
};

inline constexpr TouchButton kTouchButtons[] = {
    {"FIRE", "+attack", 0.17f, 0.42f, true, 0.11f, true},
    {"JUMP", "+jump", 0.55f, 0.30f, true, 0.08f, false},
    {"NEXT", "impulse 10", 0.11f, 0.68f, true, 0.065f, false},
    {"PREV", "impulse 12", 0.31f, 0.64f, true, 0.055f, false},
    {"MENU", "togglemenu", 0.07f, 0.07f, false, 0.045f, false},
};
inline constexpr std::size_t kTouchButtonCount = std::size(kTouchButtons);

enum TouchPhase : uint8_t { TOUCH_DOWN = 0, TOUCH_MOTION = 1, TOUCH_UP = 2 };

struct TouchPlacement {
    float x, y, radius;
};
// Where button i sits for a window aspect and `touch_size` (clamped to 0.5..2), for hit tests and drawing:
// the table's place up to a size of about 1.3; above that the buttons still grow but their spacing does not,
// and at any size and window shape a button is kept whole inside the window.
TouchPlacement touch_button_layout(std::size_t index, float aspect, float touch_size);

struct TouchPoint {
    enum Kind : uint8_t { stick = 0, look = 1, button = 2 };
    Kind kind = look;
    uint64_t finger = 0;
    float start_x = 0, start_y = 0; // stick: where the stick base is
    float x = 0, y = 0;             // current (stick) or last (look, button) position
    uint8_t button_index = 0;
};

struct TouchState {
    std::vector<TouchPoint> points;
    float look_dx = 0, look_dy = 0; // summed look motion in window heights, taken by the input step
};

std::vector<std::string> touch_event(TouchState& state, uint64_t finger, uint8_t phase, float x, float y,
                                     float aspect, float touch_size);
std::optional<std::string> touch_release(TouchState& state, uint64_t finger);
std::vector<std::string> touch_release_all(TouchState& state);

struct TouchStick {
    float start_x, start_y, x, y;
};
std::optional<TouchStick> touch_stick_point(const TouchState& state);

} // namespace zinput
