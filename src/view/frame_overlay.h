// The frame's 2D overlay: which layers are drawn, in which order, under which gates; the HUD's frame
// inputs; and the HUD pass's decisions (crosshair colour, element selection and fading, the demo-bar lift).
//
//   HudElement, HudRect, HudUpdateResult     the placed HUD layout as src/hud leaves it
//   Layer, layer_name                        every 2D service the overlay calls, in one list
//   OverlayServices                          those services; the defaults draw nothing, and the
//                                            program's ProgramOverlay (overlay_services.h) fills them
//   OverlayState                             what the overlay reads of the host this frame
//   HudInputs, hud_inputs_gather(state, services, cvars, input)
//   crosshair_colour_pick / hud_element_alpha / kCrosshairPalette
//   frame_overlay_build(state, services, inputs, draw) -> whether the single-view HUD pass ran
//   draw_commands_translate(cmds, first, dx, dy)   moves every position of the commands from `first` on
#pragma once

#include "src/hud/crosshair.h"
#include "src/hud/update.h"

#include "zcore/cvar.h"
#include "zframe/render_types.h"
#include "zinput/input_state.h"
#include "zui/draw2d.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::view {

// The HUD's records: the element list in force and its placed rectangles (src/hud).
using hud::HudElement;
using hud::HudRect;
using hud::HudUpdateResult;

enum class Layer : uint8_t {
    demobar_model,
    ranking,
    intermission,
    finale,
    centre_print,
    hud_damage,
    hud_crosshair,
    hud_hitmarker,
    hud_element,
    scorebar,
    bullet_time,
    inventory_wheel,
    equip_wheel,
    captions,
    automap_overlay,
    split_view,
    press_continue,
    conback,
    automap_full,
    console,
    pause,
    touch,
    demobar,
    archive_refresh,
    hud_editor_preview,
    menu,
    perf_elements,
    speed_text,
};
std::string_view layer_name(Layer l);

// What one layer call is given beyond the draw list.
struct LayerArgs {
    float alpha = 1;
    uint8_t element_kind = 0;
    std::array<float, 4> colour{1, 1, 1, 1};
    bool notify = false, centre = false; // the console's two switches
    float avail_height = 0;
    uint32_t view = 0;
    std::size_t element_index = 0; // hud_element: the element's place in the layout
};

struct OverlayFrame; // overlay_services.h
struct ScreenInputs; // screens.h

class OverlayServices {
public:
    virtual ~OverlayServices() = default;
    // Called once per frame before the layers, with what they draw from.
    virtual void frame_begin(const OverlayFrame&) {}
    virtual void draw(Layer, std::vector<zframe::DrawCmd>&, const LayerArgs&) {}
    virtual HudUpdateResult hud_update() { return {}; }
    // Whether the view's aim meets something that takes damage (8192 units).
    virtual bool aim_trace(uint32_t /*view*/) { return false; }
    virtual bool demobar_visible() { return false; }
};

struct OverlayState {
    uint32_t width = 0, height = 0, scale = 1;
    bool has_3d = false;
    uint8_t intermission = 0; // 0 none, 1 intermission, 2 finale, 3 cut-scene
    bool ranking = false;
    uint32_t split_views = 0; // views beyond the main one
    uint8_t key_dest = zinput::KEY_GAME;
    bool automap_open = false;
    bool paused = false;
    bool thumbnail_pending = false, bugreport_pending = false;
    bool demo_export = false;
    bool menu_open = false;
    bool scores_shown = false;
    int32_t health = 100;
    bool draw_hud = true, draw_crosshair = true;
    double now = 0;
    // The viewports of the views (main first) when the frame has split-screen views, pixels x, y, w, h.
    std::vector<std::array<int32_t, 4>> viewports;
    // Hit marker of the main view.
    double hit_expiry = 0;
    bool hit_kill = false;
    // What the frame's own screens (intermission, wheel, captions, touch, speed) read; null: none drawn.
    ScreenInputs* screens = nullptr;
};

struct HudInputs {
    uint8_t glyph_style = 0;
    bool gamepad_in_use = false;
    uint32_t weapon_wheel_key = 219, equip_wheel_key = 220;
    bool bullet_time_meter = false;
    float status_band = 0;
    std::vector<uint8_t> aiming;
    HudUpdateResult hud;
    float teamplay = 0;
};

HudInputs hud_inputs_gather(const OverlayState& state, OverlayServices& services,
                            const zcore::CvarRegistry& cvars, const zinput::InputState& input,
                            uint8_t detected_glyphs, const HudUpdateResult& previous, uint32_t views);

// The status band of a placed layout at window height H, in virtual units.
float hud_status_band(const HudUpdateResult& layout, uint32_t height, const zcore::CvarRegistry& cvars);

// The crosshair's colours and the hit marker's fade are the HUD's (src/hud/crosshair.h).
using hud::crosshair_colour_pick;
using hud::hit_marker_fade;
using hud::kCrosshairPalette;

struct ElementPick {
    bool drawn = false;
    float alpha = 1;
};
ElementPick hud_element_alpha(const HudElement& e, bool split, bool scores_shown, int32_t health,
                              std::optional<double> last_change, double now);

bool frame_overlay_build(const OverlayState& state, OverlayServices& services, const HudInputs& inputs,
                         const zcore::CvarRegistry& cvars, std::vector<zframe::DrawCmd>& draw);

using zui::draw_commands_translate; // moved to the 2D layer, where the menus' previews use it too

} // namespace zorva::view
