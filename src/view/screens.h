// The frame's own 2D screens: the intermission and finale screens with the continue line, the equip
// wheel, the captions, the touch controls and the centre speed read-out. Each draws into a DrawContext
// from plain inputs the program hands over each frame (`ScreenInputs`).
//
//   ScreenInputs, ScreenCaption       what the screens read of the host this frame
//   ScreenPics                        the pictures by name; a missing one is not drawn
//   NumberDrawer                      the status bar's number pictures (right-aligned in a digit count)
//   intermission_overlay_draw(ctx, pics, numbers, client, cvars, console)
//   press_to_continue_draw(ctx, client, ranking, gamepad)
//   equip_wheel_draw(ctx, in)
//   CaptionStyle, caption_style_read(layout, rects, cvars, editor_open) / captions_draw(ctx, captions, style)
//   touch_overlay_draw(ctx, input, cvars, intermission)
//   speed_text_draw(ctx, text, cvars)
#pragma once

#include "src/hud/layout.h"
#include "src/hud/place.h"
#include "src/hud/wheel.h"
#include "src/view/frame_demo_bar.h"

#include "zclient/client_state.h"
#include "zcore/cvar.h"
#include "zinput/input_state.h"
#include "zui/console.h"
#include "zui/draw2d.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::view {

struct ScreenCaption {
    std::string text;  // as the UI font shows it: the translated text, "  x" and the count
    std::string plain; // the translated text alone
    uint32_t count = 1;
};

struct ScreenInputs {
    const zclient::ClientState* client = nullptr;
    bool ranking = false; // the intermission shows the ranking (drawn by its own layer)
    uint8_t key_dest = zinput::KEY_GAME;
    bool gamepad = false;
    uint8_t glyph_style = 0;
    int32_t equip_wheel_key = 220;
    // The equip wheel: open, the pointed option (0 night vision, 1 thermal) and each goggle's switch.
    bool wheel_open = false;
    std::optional<uint64_t> wheel_selected;
    std::array<bool, 2> goggles{};
    // Player 1's weapon wheel (drawn while shown) and the key bound to it, for the gamepad hint.
    const hud::InventoryWheelState* weapon_wheel = nullptr;
    uint32_t weapon_wheel_key = 219;
    // The live captions, oldest first (the program prunes them every frame).
    std::vector<ScreenCaption> captions;
    const zinput::InputState* input = nullptr;
    std::optional<std::string> speed_text;
    // The demo bar and its collapsed strip (frame_demo_bar.h).
    DemoBarModel demo_bar;
    DemoBarLayout demo_strip;
};

using ScreenPics = std::function<std::optional<zui::Pic>(std::string_view)>;
using NumberDrawer = std::function<void(zui::DrawContext&, float x, float y, int32_t value, int32_t digits)>;

void intermission_overlay_draw(zui::DrawContext& ctx, const ScreenPics& pics, const NumberDrawer& numbers,
                               const zclient::ClientState& client, const zcore::CvarRegistry& cvars,
                               zui::Console* console);
// Only once the delay after the completed time has passed: 5 s with the ranking shown, else 2 s.
void press_to_continue_draw(zui::DrawContext& ctx, const zclient::ClientState& client, bool ranking,
                            bool gamepad);

void equip_wheel_draw(zui::DrawContext& ctx, const ScreenInputs& in);

struct CaptionStyle {
    bool enabled = false;
    float x = 0, y = 0; // the anchor: bottom centre of the element
    zui::Rgba colour{1, 1, 1, 1};
    float scale = 1;
};
CaptionStyle caption_style_read(std::span<const hud::HudElement> layout, std::span<const hud::HudRect> rects,
                                const zcore::CvarRegistry& cvars, bool editor_open);
void captions_draw(zui::DrawContext& ctx, std::span<const ScreenCaption> captions, const CaptionStyle& style);

void touch_overlay_draw(zui::DrawContext& ctx, const zinput::InputState& input,
                        const zcore::CvarRegistry& cvars, uint8_t intermission);

void speed_text_draw(zui::DrawContext& ctx, std::string_view text, const zcore::CvarRegistry& cvars);

} // namespace zorva::view
