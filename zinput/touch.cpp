#include "zinput/touch.h"

#include "zinput/keys.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace zinput {
namespace {

constexpr float kHitSlack = 1.15f;
constexpr float kStickRadius = 0.12f;
// The least room between a button and the window's edge, in heights at size 1: the table keeps at least
// this much at every size up to where its spacing stops growing.
constexpr float kEdgeMargin = 0.02f;

float clamp_size(float touch_size) {
    // A NaN size would place every control at NaN; treat it as the default.
    if (!std::isfinite(touch_size)) return 1.0f;
    return std::clamp(touch_size, 0.5f, 2.0f);
}

// Keeps a control's centre at least `reach` inside both edges of the 0..1 range, or in the middle when it
// cannot fit.
float inside(float centre, float reach) {
    if (!(reach < 0.5f)) return 0.5f;
    return std::clamp(centre, reach, 1.0f - reach);
}

bool is_plus(std::string_view command) {
    return !command.empty() && command[0] == '+';
}

} // namespace

TouchPlacement touch_button_layout(std::size_t index, float aspect, float touch_size) {
    const TouchButton& b = kTouchButtons[index];
    const float s = clamp_size(touch_size);
    // The buttons grow about the bottom right corner, but the cluster there is taller than half the
    // screen: past about 1.3 its spacing stops growing with the buttons, so the top ones stay on the
    // screen and clear of FIRE, where they can still be touched.
    float spread = s;
    for (const TouchButton& t : kTouchButtons)
        if (t.from_right) spread = std::min(spread, (1.0f - (kEdgeMargin + t.radius) * s) / t.centre_y);
    const float r = b.radius * s;
    float cx = b.centre_x * spread / aspect;
    float cy = b.centre_y * spread;
    if (b.from_right) {
        cx = 1.0f - cx;
        cy = 1.0f - cy;
    }
    // Whatever the size and the window's shape, every button is drawn, and can be touched, whole.
    const float reach = r + kEdgeMargin * s;
    return {inside(cx, reach / aspect), inside(cy, reach), r};
}

std::optional<std::string> touch_release(TouchState& state, uint64_t finger) {
    auto it = std::find_if(state.points.begin(), state.points.end(),
                           [&](const TouchPoint& p) { return p.finger == finger; });
    if (it == state.points.end()) return std::nullopt;
    TouchPoint point = *it;
    state.points.erase(it);
    if (point.kind != TouchPoint::button) return std::nullopt;
    std::string_view command = kTouchButtons[point.button_index].command;
    if (!is_plus(command)) return std::nullopt;
    return fmt::format("-{} {}\n", command.substr(1), kTouchKeyBase + point.button_index);
}

std::vector<std::string> touch_release_all(TouchState& state) {
    std::vector<uint64_t> fingers;
    fingers.reserve(state.points.size());
    for (const TouchPoint& p : state.points) fingers.push_back(p.finger);
    std::vector<std::string> commands;
    for (uint64_t finger : fingers)
        if (auto command = touch_release(state, finger)) commands.push_back(std::move(*command));
    state.look_dx = 0;
    state.look_dy = 0;
    return commands;
}

std::vector<std::string> touch_event(TouchState& state, uint64_t finger, uint8_t phase, float x, float y,
                                     float aspect, float touch_size) {
    std::vector<std::string> commands;
    // A device that reports a non-finite position is ignored for this event rather than poisoning the
    // stick and the look motion.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(aspect)) return commands;
    aspect = std::max(aspect, 0.1f);
    float s = clamp_size(touch_size);
    if (phase == TOUCH_DOWN) {
        if (auto command = touch_release(state, finger)) commands.push_back(std::move(*command));
        for (std::size_t i = 0; i < kTouchButtonCount; ++i) {
            TouchPlacement at = touch_button_layout(i, aspect, touch_size);
            float dx = (x - at.x) * aspect;
            float dy = y - at.y;
            if (std::sqrt(dx * dx + dy * dy) > at.radius * kHitSlack) continue;
            TouchPoint point;
            point.kind = TouchPoint::button;
            point.finger = finger;
            point.x = x;
            point.y = y;
            point.button_index = static_cast<uint8_t>(i);
            state.points.push_back(point);
            std::string_view command = kTouchButtons[i].command;
            if (is_plus(command))
                commands.push_back(fmt::format("{} {}\n", command, kTouchKeyBase + static_cast<int>(i)));
            else
                commands.push_back(fmt::format("{}\n", command));
            return commands;
        }
        bool has_stick = std::any_of(state.points.begin(), state.points.end(),
                                     [](const TouchPoint& p) { return p.kind == TouchPoint::stick; });
        TouchPoint point;
        point.kind = (x < 0.5f && !has_stick) ? TouchPoint::stick : TouchPoint::look;
        point.finger = finger;
        point.start_x = x;
        point.start_y = y;
        point.x = x;
        point.y = y;
        state.points.push_back(point);
        return commands;
    }
    if (phase == TOUCH_MOTION) {
        auto it = std::find_if(state.points.begin(), state.points.end(),
                               [&](const TouchPoint& p) { return p.finger == finger; });
        if (it == state.points.end()) return commands;
        TouchPoint& p = *it;
        bool looks = p.kind == TouchPoint::look ||
                     (p.kind == TouchPoint::button && kTouchButtons[p.button_index].looks_while_held);
        if (looks) {
            state.look_dx += (x - p.x) * aspect;
            state.look_dy += y - p.y;
        }
        p.x = x;
        p.y = y;
        if (p.kind == TouchPoint::stick) {
            // The base follows a finger dragged past the stick's reach, so turning back acts at once.
            float dx = (x - p.start_x) * aspect;
            float dy = y - p.start_y;
            float dist = std::sqrt(dx * dx + dy * dy);
            float reach = kStickRadius * s;
            if (dist > reach) {
                float k = (dist - reach) / dist;
                p.start_x += dx * k / aspect;
                p.start_y += dy * k;
            }
        }
        return commands;
    }
    if (auto command = touch_release(state, finger)) commands.push_back(std::move(*command));
    return commands;
}

std::optional<TouchStick> touch_stick_point(const TouchState& state) {
    for (const TouchPoint& p : state.points)
        if (p.kind == TouchPoint::stick) return TouchStick{p.start_x, p.start_y, p.x, p.y};
    return std::nullopt;
}

} // namespace zinput
