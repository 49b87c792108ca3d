// The HUD editor: a menu page on which the player rearranges and restyles the HUD over the running game.
// It holds no layout of its own: every accepted change goes straight into `hud_layout` (as an unnamed user
// layout), so the HUD behind the panel shows it in the same frame.
//
//   HudEditorSnapshot, HudEditorOutcome   one undo entry; what one input hands back to the menu
//   HudEditorOp, HudEditorPopup           the pending move (panel drag, element drag, move mode); the popup
//   HudEditorRow, HudOptionDesc           one row of the panel; a kind-specific option
//   HudEditor                             the whole editor state (it lives in the menu state)
//   HudPanelGeometry, hud_editor_panel     the panel's rows and buttons, shared by input and drawing
//   hud_editor_open / hud_editor_input / hud_editor_char / hud_editor_frame      the menu's entry points
//   hud_editor_pointer_move / hud_editor_release / hud_editor_sticks            pointer and sticks
//   hud_editor_rows_build / hud_editor_option_rows / hud_editor_option_desc / hud_editor_nearest_step
//   hud_editor_snapshot / hud_editor_push_undo / hud_editor_apply_snapshot / hud_editor_undo / _redo
//   hud_editor_select / hud_editor_step_value / hud_editor_activate_row / hud_editor_button / _click
//   hud_editor_snap, HudSnapResult, hud_editor_offset_of, hud_editor_apply_pending, hud_editor_finish_op
//   hud_editor_popup_rect / _popup_hit / _add_element / _set_anchor / _apply_preset / _delete_preset
//   hud_editor_save / _save_as_open / _save_as_commit / _preset_modified / hud_preset_list_refresh
//   hud_kind_display_name, kHudCatalogue  the Add popup's groups and every kind's display name
//   hud_editor_draw (editor_draw.cpp)     the panel, its help box and its popup; hud_editor_value_text
#pragma once

#include "src/hud/draw.h"
#include "src/hud/layout.h"
#include "src/hud/presets.h"
#include "src/hud/update.h"

#include "zcore/cvar.h"
#include "zui/widgets.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zorva::hud {

inline constexpr std::string_view kEdMove = "misc/menu1.wav", kEdEnter = "misc/menu2.wav",
                                  kEdBack = "misc/menu3.wav";
inline constexpr std::size_t kHudEditorUndoMax = 64;

struct HudEditorSnapshot {
    std::optional<std::size_t> selected;
    std::string layout, preset, preset_name;
    std::optional<std::string> current_preset;
    bool operator==(const HudEditorSnapshot&) const = default;
};

struct HudEditorOutcome {
    HudEditorOutcome() = default;
    HudEditorOutcome(std::optional<std::string_view> s, bool l = false) : sound(s), leave(l) {}
    std::optional<std::string_view> sound;
    bool leave = false;
    std::vector<std::string> prints; // console lines (translated, ending in "\n")
};

using HudVec2 = std::array<float, 2>;

namespace op {
struct PanelDrag {
    HudVec2 grab{};
};
struct ElementDrag {
    std::size_t index = 0;
    bool started = false;
    HudVec2 grab{}, press{}, start_pos{}, size{};
    HudEditorSnapshot snapshot;
};
struct MoveMode {
    std::size_t index = 0;
    bool pos_valid = false;
    HudVec2 pos{}, start_offset{}, start_pos{}, size{};
    HudEditorSnapshot snapshot;
};
} // namespace op
using HudEditorOp = std::variant<std::monostate, op::PanelDrag, op::ElementDrag, op::MoveMode>;

namespace popup {
struct Add {
    uint32_t cursor = 0;
    std::array<bool, 8> expanded{};
};
struct NewElementAnchor {
    uint8_t kind = 0;
    uint32_t cursor = 0;
};
struct Position {
    uint32_t cursor = 0;
};
struct Presets {
    uint32_t cursor = 0;
    bool delete_armed = false;
    uint32_t delete_index = 0;
};
struct SaveAs {
    bool overwrite_armed = false;
    std::string name;
};
} // namespace popup
using HudEditorPopup = std::variant<std::monostate, popup::Add, popup::NewElementAnchor, popup::Position,
                                    popup::Presets, popup::SaveAs>;

// Row kinds: 0..11 the option rows (11 a kind option, its parameter the option's number), 12 an element
// row (parameter the element), 13 an action row (parameter 0..2).
enum HudRowKind : uint8_t {
    ROW_FONT = 0,
    ROW_SIZE,
    ROW_SCALE,
    ROW_OPACITY,
    ROW_VISIBILITY,
    ROW_BACKGROUND,
    ROW_TEXT_COLOR,
    ROW_LABEL_COLOR,
    ROW_POSITION,
    ROW_X,
    ROW_Y,
    ROW_OPTION,
    ROW_ELEMENT,
    ROW_ACTION,
};
struct HudEditorRow {
    uint8_t kind = 0;
    std::size_t param = 0;
    bool operator==(const HudEditorRow&) const = default;
};

struct HudOptionChoice {
    std::string_view label;
    float value = 0;
};
struct HudOptionDesc {
    enum class Target : uint8_t { kind_option, kind_option2, bar_length, cvar };
    Target target = Target::kind_option;
    std::string_view cvar; // for Target::cvar
    std::string_view label;
    std::span<const HudOptionChoice> choices; // empty: a slider
    float minimum = 0, maximum = 0, step = 0;
};

struct HudTextEntry {
    uint8_t row = ROW_X; // ROW_X or ROW_Y
    std::size_t param = 0;
    std::string text;
};

enum HudPreviewMode : uint8_t { PREVIEW_SAMPLE = 0, PREVIEW_ALERT = 1, PREVIEW_LIVE = 2 };

struct HudEditor {
    std::optional<std::size_t> selected;
    std::optional<HudTextEntry> entry;
    std::vector<HudRect> rects;
    std::vector<HudEditorSnapshot> undo, redo;
    std::vector<float> guides_x, guides_y;
    std::vector<HudPreset> presets;
    std::optional<std::string> current_preset;
    HudEditorOp op;
    HudEditorPopup popup;
    uint32_t cursor_row = 0;
    uint32_t button_column = 0;
    uint32_t list_scroll = 0;
    float hud_scale = 1;
    float ui_scale = 1;
    HudVec2 ui_origin{};
    HudVec2 ui_size{};
    HudVec2 hud_size{};
    bool panel_placed = false;
    HudVec2 panel_pos{};
    bool pointer_valid = false;
    HudVec2 pointer{};
    bool gamepad_mode = false;
    bool ctrl_down = false;
    bool shift_down = false;
    bool collapsed = false;
    bool reset_armed = false;
    uint8_t preview = PREVIEW_SAMPLE;
    // Where the user presets live (the user-data directory); the program sets it.
    std::filesystem::path user_dir;
};

// Panel geometry in UI units (see hud_editor_panel).
struct HudPanelGeometry {
    float px = 0, py = 0, L = 0, M = 0, O = 0, bottom = 0;
};
HudPanelGeometry hud_editor_panel(const HudEditor& ed, std::size_t option_rows);
// The number of option rows of the selected element (0 without one) for a parsed layout.
std::size_t hud_editor_selected_option_rows(const HudEditor& ed, const HudLayout& layout);

// Entry points of the menu.
void hud_editor_open(HudEditor& ed, zcore::CvarRegistry& cvars);
HudEditorOutcome hud_editor_input(HudEditor& ed, int32_t key, zcore::CvarRegistry& cvars);
void hud_editor_char(HudEditor& ed, char32_t cp);
// The pointer in UI units of the 640 x 360 frame; stored with the origin added.
HudEditorOutcome hud_editor_pointer(HudEditor& ed, float x, float y, bool shift, zcore::CvarRegistry& cvars);
void hud_editor_pointer_move(HudEditor& ed, zcore::CvarRegistry& cvars);
void hud_editor_release(HudEditor& ed, zcore::CvarRegistry& cvars);
// What the HUD update measured this frame (its editor geometry and the placed rectangles); keeps the
// panel on screen.
void hud_editor_frame(HudEditor& ed, const HudEditorGeometry& geometry, std::span<const HudRect> rects);
// The host's gamepad sticks (each axis -1..1) once a frame while the page is shown.
void hud_editor_sticks(HudEditor& ed, HudVec2 left, HudVec2 right, float frame_time,
                       zcore::CvarRegistry& cvars);
// An element is held (move mode): the menu's key repeat then leaves the arrows to the move.
bool hud_editor_holding(const HudEditor& ed);
// The drag the HUD update places with: the moved element and its rectangle at the start.
std::optional<std::pair<std::size_t, HudRect>> hud_editor_drag_origin(const HudEditor& ed);
bool hud_editor_moving(const HudEditor& ed); // an element drag that started, or move mode

// Rows and steps.
std::vector<HudEditorRow> hud_editor_rows_build(std::optional<std::size_t> selection,
                                                const HudLayout& layout);
std::span<const HudEditorRow> hud_editor_option_rows(uint8_t kind);
const HudOptionDesc* hud_editor_option_desc(uint8_t kind, std::size_t option);
std::size_t hud_editor_nearest_index(std::span<const float> values, float current);
float hud_editor_nearest_step(std::span<const float> values, float current, int32_t step);
HudEditorOutcome hud_editor_step_value(HudEditor& ed, uint8_t row, std::size_t param, int32_t direction,
                                       HudLayout& layout, zcore::CvarRegistry& cvars);
float hud_editor_option_value(const HudOptionDesc& d, const HudElement& e, const zcore::CvarRegistry& cvars);
extern const std::array<HudOptionChoice, 8> kHudEditorColours; // normal, grey, white, ... red

// Undo, selection and the normal editing steps.
HudEditorSnapshot hud_editor_snapshot(const HudEditor& ed, const zcore::CvarRegistry& cvars);
void hud_editor_push_undo(HudEditor& ed, HudEditorSnapshot s);
void hud_editor_apply_snapshot(HudEditor& ed, const HudEditorSnapshot& s, zcore::CvarRegistry& cvars);
HudEditorOutcome hud_editor_undo(HudEditor& ed, zcore::CvarRegistry& cvars);
HudEditorOutcome hud_editor_redo(HudEditor& ed, zcore::CvarRegistry& cvars);
void hud_editor_select(HudEditor& ed, std::size_t index, const HudLayout& layout);
HudEditorOutcome hud_editor_activate_row(HudEditor& ed, uint8_t row, std::size_t param, int32_t direction,
                                         HudLayout& layout, zcore::CvarRegistry& cvars);
HudEditorOutcome hud_editor_button(HudEditor& ed, uint32_t index, HudLayout& layout,
                                   zcore::CvarRegistry& cvars);
HudEditorOutcome hud_editor_click(HudEditor& ed, HudLayout& layout, zcore::CvarRegistry& cvars);
HudEditorOutcome hud_editor_open_options(HudEditor& ed, const HudLayout& layout);
HudEditorOutcome hud_editor_fold(HudEditor& ed);
std::string hud_editor_read_layout(const zcore::CvarRegistry& cvars);

// Moves and snapping.
struct HudSnapResult {
    std::vector<float> guides_x, guides_y;
    HudRect rect;
};
HudSnapResult hud_editor_snap(const HudRect& r, std::span<const HudRect> others, float W, float H,
                              float threshold);
HudVec2 hud_editor_offset_of(HudAnchor anchor, HudVec2 pos, HudVec2 size, HudVec2 hud_size);
void hud_editor_apply_pending(HudEditor& ed, float dx, float dy, HudLayout& layout,
                              zcore::CvarRegistry& cvars);
void hud_editor_finish_op(HudEditor& ed, HudEditorOp operation, zcore::CvarRegistry& cvars);
void hud_editor_start_move(HudEditor& ed, const HudLayout& layout, const zcore::CvarRegistry& cvars);
HudEditorOutcome hud_editor_move_key(HudEditor& ed, int32_t key, HudLayout& layout,
                                     zcore::CvarRegistry& cvars);

// Popups and presets.
struct HudCatalogueGroup {
    std::string_view name;
    std::span<const uint8_t> kinds;
};
extern const std::array<HudCatalogueGroup, 8> kHudCatalogue;
std::string_view hud_kind_display_name(uint8_t kind);
HudAnchor hud_kind_start_anchor(uint8_t kind);
struct HudPopupRow {
    bool group = true;
    uint8_t index = 0; // the group, or the kind
};
std::vector<HudPopupRow> hud_editor_add_rows(const popup::Add& add);
std::optional<HudRect> hud_editor_popup_rect(const HudEditor& ed, const HudPanelGeometry& g);
std::optional<uint32_t> hud_editor_popup_hit(const HudEditor& ed, const HudPanelGeometry& g);
HudEditorOutcome hud_editor_popup_key(HudEditor& ed, int32_t key, HudLayout& layout,
                                      zcore::CvarRegistry& cvars);
HudEditorOutcome hud_editor_popup_click(HudEditor& ed, HudLayout& layout, zcore::CvarRegistry& cvars);
void hud_editor_popup_char(HudEditor& ed, char32_t cp);
HudEditorOutcome hud_editor_add_element(HudEditor& ed, uint8_t kind, HudAnchor anchor, HudLayout& layout,
                                        zcore::CvarRegistry& cvars);
HudEditorOutcome hud_editor_set_anchor(HudEditor& ed, HudAnchor anchor, HudLayout& layout,
                                       zcore::CvarRegistry& cvars);
HudEditorOutcome hud_editor_apply_preset(HudEditor& ed, std::size_t row, zcore::CvarRegistry& cvars);
HudEditorOutcome hud_editor_delete_preset(HudEditor& ed, std::size_t index, zcore::CvarRegistry& cvars);
HudEditorOutcome hud_editor_save(HudEditor& ed, const HudLayout& layout, zcore::CvarRegistry& cvars);
HudEditorOutcome hud_editor_save_as_open(HudEditor& ed);
HudEditorOutcome hud_editor_save_as_commit(HudEditor& ed, std::string_view name, bool overwrite_armed,
                                           const HudLayout& layout, zcore::CvarRegistry& cvars);
bool hud_editor_preset_modified(const HudEditor& ed, const zcore::CvarRegistry& cvars);
void hud_preset_list_refresh(HudEditor& ed);
std::string hud_editor_suggest_name(const HudEditor& ed);

// Drawing (editor_draw.cpp).
struct HudEditorDrawArgs {
    bool gamepad = false;
    zui::GlyphFamily glyphs;
};
void hud_editor_draw(const HudEditor& ed, zui::DrawContext& ctx, const zcore::CvarRegistry& cvars,
                     const HudLayout& elements, std::optional<HudEditorRow> cursor_row,
                     const HudEditorDrawArgs& args);
std::vector<std::string> hud_editor_help_lines(zui::DrawContext& ctx, std::string_view text);
// What an option row of an element shows between its arrows (translated).
std::string hud_editor_value_text(const HudElement& e, HudEditorRow row, const zcore::CvarRegistry& cvars);

} // namespace zorva::hud
