// The frame's 2D overlay: which layers are drawn, in which order, under which gates; the HUD's frame
// inputs; and the HUD pass's decisions (crosshair colour, element selection and fading, the demo-bar lift).
//
//   HudElement, HudRect, HudUpdateResult     the placed HUD layout as src/hud leaves it
//   Layer, layer_name                        every 2D service the overlay calls, in one list
//   OverlayServices                          those services; the defaults draw nothing, and the
//                                            program's ProgramOverlay (overlay_services.h) fills them
//   OverlayView                              one view's own inputs: its aim and the assist's lock, its
//                                            client, damage glows, hit marker, centre print and wheel
//   OverlayState                             what the overlay reads of the host this frame
//   HudInputs, hud_inputs_gather(state, services, cvars, input)
//   crosshair_colour_pick / hud_element_alpha / kCrosshairPalette
//   frame_overlay_build(state, services, inputs, draw) -> whether the single-view HUD pass ran
//   draw_commands_translate(cmds, first, dx, dy)   moves every position of the commands from `first` on
#pragma once

#include "src/hud/crosshair.h"
#include "src/hud/update.h"
#include "src/hud/wheel.h"

#include "zcore/cvar.h"
#include "zcore/mathlib.h"
#include "zframe/render_types.h"
#include "zinput/input_state.h"
#include "zui/console.h"
#include "zui/draw2d.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zserver {
struct Server;
}

namespace zorva::view {

using zcore::Vec3;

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

struct OverlayView;

// What one layer call is given beyond the draw list.
struct LayerArgs {
    float alpha = 1;
    uint8_t element_kind = 0;
    std::array<float, 4> colour{1, 1, 1, 1};
    bool notify = false, centre = false; // the console's two switches
    float avail_height = 0;
    uint32_t view = 0;
    std::size_t element_index = 0; // hud_element: the element's place in the layout
    // hud_crosshair: the aim assist holds a target (the brackets) and toggled auto-aim is engaged.
    bool locked = false, engaged = false;
    // A split-screen view: its own inputs, its size in pixels and HUD scale (0: the frame's), and the
    // element's rectangle placed for the view (hud_element) or its centre-print area (split_view).
    const OverlayView* source = nullptr;
    uint32_t view_width = 0, view_height = 0, view_scale = 0;
    std::optional<HudRect> rect;
};

struct OverlayFrame; // overlay_services.h
struct ScreenInputs; // screens.h
struct OverlayState;

// One view's own inputs this frame: the entity it looks from (skipped by the aim trace), the eye and the
// unit direction of its aim, and what its aim assist holds; then what its split-screen HUD draws from:
// its client, damage glows (top, right, bottom, left), the status face's flinch, hit marker, centre
// print, weapon wheel, movement sample, input sequence and the change records its auto-hiding elements
// fade by (null: none; the main view takes the frame's own).
struct OverlayView {
    uint32_t entity = 0;
    Vec3 eye, dir;
    bool locked = false, engaged = false;
    const zclient::ClientState* client = nullptr;
    const std::array<float, 4>* damage = nullptr;
    bool face_pain = false;
    double hit_expiry = 0;
    bool hit_kill = false;
    const zui::Console* console = nullptr;
    const hud::InventoryWheelState* wheel = nullptr;
    const hud::MovementSample* movement = nullptr;
    const hud::InputSequence* input_sequence = nullptr;
    const hud::HudChangeRecords* changes = nullptr;
};

class OverlayServices {
public:
    virtual ~OverlayServices() = default;
    // Called once per frame before the layers, with what they draw from.
    virtual void frame_begin(const OverlayFrame&) {}
    virtual void draw(Layer, std::vector<zframe::DrawCmd>&, const LayerArgs&) {}
    virtual HudUpdateResult hud_update() { return {}; }
    // The layout placed for a split-screen view of w x h pixels at HUD scale `scale`.
    virtual HudUpdateResult view_layout(uint32_t /*w*/, uint32_t /*h*/, uint32_t /*scale*/) { return {}; }
    // Whether the view's aim (the state's `views`) meets something that takes damage (8192 units).
    virtual bool aim_trace(const OverlayState&, uint32_t /*view*/) { return false; }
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
    // Each view's own inputs, main first (a view without them neither aims nor shows a lock), and the
    // local server the aim traces run in (null: no local game, nothing is aimed at).
    std::vector<OverlayView> views;
    const zserver::Server* server = nullptr;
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
