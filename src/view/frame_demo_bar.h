// The demo bar on screen: the transport panel of demo playback along the bottom of the window, and its
// collapsed strip with the "Show controls" tab. Plain records in, draw commands out; what the bar does
// when it is used is the program's (src/program/demo_bar.h).
//
//   DemoBarButton, kDemoBarButtonCount, demobar_pad_key(kind)   the fifteen buttons and their pad buttons
//   DemoBarButtonRect, DemoBarGeometry, demobar_geometry(W, H, keepable, gamepad)   where everything sits
//   rect_list_hit(buttons, x, y)       the first button under a point
//   DemoBarState, DemoBarModel         what one frame shows (built by the program each frame)
//   DemoBarLayout                      the collapsed strip: its state, progress and the tab's two flags
//   demo_bar_clock(t)                  "1:05", "1:02:05"
//   demobar_draw(ctx, model, glyphs)   the full bar
//   demo_strip_draw(ctx, layout, model)   the strip and tab shown while the bar is hidden
//   demo_bar_centered_text(rect, ctx, text)   a button's label
//
// Every position is in window units (pixels / UI scale, (0, 0) top-left); drawing through a context with
// a centring origin takes that origin off first, so the bar hugs the window's edges, not the 640 x 360
// frame.
#pragma once

#include "zinput/keys.h"
#include "zui/draw2d.h"
#include "zui/widgets.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::view {

enum class DemoBarButton : uint8_t {
    to_start = 0,
    back_10 = 1,
    scrub_back = 2,
    pause_play = 3,
    scrub_forward = 4,
    forward_10 = 5,
    next_level = 6,
    slower = 7,
    faster = 8,
    mark_in = 9,
    mark_out = 10,
    clear_marks = 11,
    export_clip = 12,
    keep = 13,
    hide = 14,
};
inline constexpr uint8_t kDemoBarButtonCount = 15;
inline constexpr uint8_t kDemoBarNoButton = 255;

// The pad button that works each bar button (LTHUMB, LSHOULDER, ...).
zinput::KeyNum demobar_pad_key(uint8_t kind);

struct DemoBarButtonRect {
    uint8_t kind = 0;
    float x = 0, y = 0, w = 0, h = 0;
};

struct DemoBarGeometry {
    float button_h = 13, bar_h = 46;
    zui::Rect bar, track, track_hit;
    std::vector<DemoBarButtonRect> buttons;
};

DemoBarGeometry demobar_geometry(float width, float height, bool keepable, bool gamepad);
std::optional<DemoBarButtonRect> rect_list_hit(std::span<const DemoBarButtonRect> buttons, float x, float y);

enum class DemoBarState : int8_t { hidden = -1, plain = 0, marks = 1, no_index = 2 };

struct DemoBarModel {
    DemoBarState state = DemoBarState::hidden;
    std::string title;
    std::string speed_text;   // "Play {}x", "Paused", "End of demo" ... translated
    std::string speed_number; // the speed alone, drawn beside the speed buttons with an "x"
    double elapsed = 0, length = 0.001;
    std::vector<double> level_marks; // the offsets of every level after the first
    std::optional<double> mark_in, mark_out;
    float width = 0, height = 0; // the window in window units
    bool pointer_present = false;
    float pointer_x = 0, pointer_y = 0;
    bool keepable = false, playing = false, gamepad = false;
    uint8_t active_button = kDemoBarNoButton;
};

struct DemoBarLayout {
    uint8_t state = 2; // 0 strip, 1 strip with progress, 2 nothing
    float progress = 0;
    bool wide = false, highlighted = false;
    zui::Rect tab; // the "Show controls" tab, window units
};
// The tab of the collapsed strip for a window of W x H units.
zui::Rect demo_strip_tab(float width, float height, bool wide);

std::string demo_bar_clock(double seconds);

void demobar_draw(zui::DrawContext& ctx, const DemoBarModel& model, const zui::GlyphFamily& glyphs);
void demo_strip_draw(zui::DrawContext& ctx, const DemoBarLayout& layout, const DemoBarModel& model,
                     const zui::GlyphFamily& glyphs);
void demo_bar_centered_text(const zui::Rect& rect, zui::DrawContext& ctx, std::string_view text);

} // namespace zorva::view
