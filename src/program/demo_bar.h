// The demo bar's behaviour: when it shows, what it shows each frame, and what its pointer, mouse, keys
// and pad buttons do to the playing demo. Every action goes through the playback controls
// (demo_play.h) or queues command text; drawing is the view's (src/view/frame_demo_bar.h).
//
//   DemoBarInput                          the pointer, the drag and the hide override (in the Host)
//   demo_play_rate(host)                  the playback rate: 1 in a timedemo or an export, else the pace
//   demo_key_seek(demo, key)              the scrub keys' press: direction or slow modifier
//   demobar_visible / demobar_peek / demobar_layout      the bar, the "Show controls" tab, the strip
//   demobar_time_at_x(host, x)            the demo time under a point of the track
//   demobar_wants_input(host)             whether pointer and mouse buttons go to the bar
//   demobar_pointer_state / demobar_mouse_event / demobar_key   the dispatch's three ways in
//   demobar_button_action(host, kind) / demobar_toggle_hidden(host)
//   demo_bar_model_build(host)            the frame's model of the bar
//   demo_bar_input(host, event)           one input event of player 1 offered to the bar; true when taken
//   demo_bar_pointer_window(host, x, y)   a pointer position in window coordinates
//   demo_bar_frame(host, width, height)   the frame's window size in pixels: the bar's units and model
#pragma once

#include "src/view/frame_demo_bar.h"

#include "zinput/keys.h"
#include "zinput/records.h"

#include <array>
#include <cstdint>
#include <optional>

namespace zorva::program {

struct Host;
struct DemoPlayback;

struct DemoBarInput {
    bool drag = false;
    double press_time = 0;
    std::optional<double> drag_time;
    float width = 0, height = 0; // the window in window units
    bool pointer_present = false;
    float pointer_x = 0, pointer_y = 0;
    float press_x = 0;
    uint8_t pressed_button = view::kDemoBarNoButton;
    enum class Override : uint8_t { none, shown, hidden };
    Override hide_override = Override::none;
    int32_t override_setting = 0;   // `cl_demobar` when the override was made
    std::array<bool, 2> triggers{}; // the analogue triggers past their dead zone
};

struct DemoBarPeek {
    bool position_known = false;
    float fraction = 0;
    bool hover = false;
    bool gamepad = false;
};

double demo_play_rate(const Host& host);
void demo_key_seek(DemoPlayback& demo, zinput::KeyNum key);

bool demobar_visible(const Host& host);
std::optional<DemoBarPeek> demobar_peek(Host& host);
view::DemoBarLayout demobar_layout(Host& host);
std::optional<double> demobar_time_at_x(Host& host, float x);
bool demobar_wants_input(const Host& host);
void demobar_pointer_state(Host& host, float x, float y, float width, float height);
void demobar_mouse_event(Host& host, bool left, bool down);
bool demobar_key(Host& host, zinput::KeyNum key, bool down);
void demobar_button_action(Host& host, uint8_t kind);
void demobar_toggle_hidden(Host& host);

view::DemoBarModel demo_bar_model_build(Host& host);

bool demo_bar_input(Host& host, const zinput::InputEvent& event);
void demo_bar_pointer_window(Host& host, float x, float y);
void demo_bar_frame(Host& host, uint32_t width, uint32_t height);

} // namespace zorva::program
