// Drawing one placed HUD element into the frame's 2D list, and what every kind shares.
//
//   HudPicCache                   the pictures the HUD draws, by name ("num_3", "sb_shells", "face1")
//   HudMeasureInfo                the size arguments of a frame (elements.h measures with them)
//   HudFrame                      the per-frame values the update gathers: performance texts, clock,
//                                 timer, personal best, level counts, speed
//   HudDrawInputs                 what the render frame hands to every element draw of one HUD
//   kHudLowColour, kHudLabelColour
//   hud_text_width / hud_draw_text        the two text primitives of the three HUD fonts
//   sbar_ammo_picture / sbar_face_picture the status-bar picture rules the elements share
//   hud_draw_element(ctx, pics, e, rect, inputs, factor)   one element: its frame, body and opacity
//   hud_draw_element_body(ctx, pics, e, w, h, inputs)      the content in the element's own frame
//
// Drawing never reports an error: a missing picture or value draws nothing (placeholders only while the
// editor is open).
#pragma once

#include "src/automap/automap.h"
#include "src/hud/layout.h"

#include "zclient/client_state.h"
#include "zui/draw2d.h"
#include "zui/widgets.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zorva::hud {

// The program's overlay reads these from its picture cache, the one the menus draw from (src/view's
// overlay_services.cpp); tests and benchmarks give pictures of their own.
class HudPicCache {
public:
    virtual ~HudPicCache() = default;
    virtual std::optional<zui::Pic> get(std::string_view name) = 0;
};

struct HudMeasureInfo {
    uint64_t weapon_count = 0;
    float width = 0;
    uint8_t pb_type = 0;
    uint8_t status_kind = 0; // the mission pack's status-bar set: 0 base game, 1, 2
};

struct HudFrame {
    std::string fps_text, frametime_text, cpu_text, ram_text, gpu_text, vram_text;
    std::optional<zclient::ClientState> preview_client;
    uint32_t pb_status = 2; // 0 none recorded, 1 recorded, 2 not applicable
    float pb_time = 0;
    double level_time = 0;
    std::array<int32_t, 4> level_counts{}; // kills, total kills, secrets, total secrets
    int32_t speed = 0;
    int32_t clock_hour = 0, clock_minute = 0, clock_second = 0;
    bool client_flag = false; // the level statistics are hidden
    HudMeasureInfo measure_info;
    HudRgba pb_color{1, 1, 1, 1};
    float joy_glyphs = 0;
    bool in_editor = false;
};

struct HudTextSegments; // text.h

struct HudDrawInputs {
    HudRgba pb_colour{1, 1, 1, 1};
    std::span<const std::array<uint8_t, 3>> addon_weapons; // flags, add-on index, slot
    const zclient::ClientState* client = nullptr;
    const HudFrame* frame = nullptr;
    float teamplay = 0;
    float input_sequence_style = 0;
    uint8_t selected_addon = 255;
    uint8_t pb_category = 0;
    uint8_t mission_kind = 0;
    bool face_pain = false;
    bool show_scores = false;
    bool editing = false;
    // The movement sample of the strafe element (null: none); the editor shows a fixed one. The same for
    // the input sequence, whose badges name keys through `key_name`.
    const struct MovementSample* movement = nullptr;
    const struct InputSequence* input_sequence = nullptr;
    zui::KeyNameFn key_name = nullptr;
    // The automap element's data, player and settings (null: the element draws nothing).
    const automap::AutomapScreen* automap = nullptr;
    // Storage the text elements reuse from element to element; null: each draw uses its own.
    HudTextSegments* scratch = nullptr;
};

inline constexpr HudRgba kHudLowColour{1.0f, 0.35f, 0.3f, 1.0f};
inline constexpr HudRgba kHudLabelColour{0.85f, 0.7f, 0.35f, 1.0f};

float hud_text_width(zui::DrawContext& ctx, uint8_t font, float size, std::string_view text);
float hud_draw_text(zui::DrawContext& ctx, HudPicCache& pics, uint8_t font, float size, float x, float y,
                    std::string_view text, const HudRgba& colour, bool low);

std::optional<std::string_view> sbar_ammo_picture(uint8_t mission_kind, uint32_t items);
std::string sbar_face_picture(int32_t health, uint32_t items, bool pain);

struct HudRect {
    float x = 0, y = 0, w = 0, h = 0;
    bool operator==(const HudRect&) const = default;
};

void hud_draw_element(zui::DrawContext& ctx, HudPicCache& pics, const HudElement& e, const HudRect& rect,
                      const HudDrawInputs& in, float factor);
void hud_draw_element_body(zui::DrawContext& ctx, HudPicCache& pics, const HudElement& e, float w, float h,
                           const HudDrawInputs& in);

// The colour an element index selects: 255 keeps `normal`, 7 to 254 read as 6.
HudRgba hud_element_colour(uint8_t index, const HudRgba& normal);

} // namespace zorva::hud
