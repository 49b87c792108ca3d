/*
 * Ties the menu's page state to the HUD editor held in `s.hud_editor`. Opening the page prepares
 * the editor, a key press runs it and turns its outcome into menu actions, and drawing puts the
 * overlay, the panel and the hints over the HUD. Drawing parses the layout from the cvars on each
 * call but takes the rectangles, selection and running operation from the editor, so the two
 * sources are checked against each other before an index is used.
 */
#include "src/menu/menu_hud_editor.h"

#include "src/menu/menu_draw.h"
#include "src/menu/text_fields.h"

#include <cmath>

namespace zorva::menu {

namespace {

// The snap target and the selection share one hue and differ in alpha, and a hidden element's
// outline has about half the alpha of a shown one (0.18 against 0.35).
constexpr zui::Rgba kGuide{0.35f, 0.85f, 1.0f, 0.55f}, kTargetFill{1.0f, 0.8f, 0.3f, 0.07f},
    kTargetOutline{1.0f, 0.8f, 0.3f, 0.45f}, kOutline{1, 1, 1, 0.35f}, kOutlineHidden{1, 1, 1, 0.18f},
    kSelectedFill{1.0f, 0.8f, 0.3f, 0.12f}, kSelectedFillDragging{1.0f, 0.8f, 0.3f, 0.24f},
    kSelectedOutline{1.0f, 0.8f, 0.3f, 1.0f}, kHintBar{0, 0, 0, 0.65f};

// Pad key numbers that serve here as hint glyphs; no input code in this file compares a key with
// them.
constexpr int32_t kStart = 207, kLThumb = 209, kRThumb = 210, kRTrigger = 222;

// 0 nothing moves, 1 an element follows the pointer, 2 move mode (keys and stick).
uint8_t drag_mode(const hud::HudEditor& ed) {
    // Mode 1 does not yet mean that anything moved: the drawing also asks hud_editor_moving before
    // it shows the drag.
    if (std::holds_alternative<hud::op::ElementDrag>(ed.op)) return 1;
    if (std::holds_alternative<hud::op::MoveMode>(ed.op)) return 2;
    return 0;
}

// The rectangle to highlight while something moves: move mode carries its own position and size,
// used once `pos_valid` is set, while a pointer drag reads the dragged element's entry in `rects`.
// Nothing is returned with no operation or with an index past the end.
std::optional<hud::HudRect> snap_target(const hud::HudEditor& ed) {
    if (const auto* m = std::get_if<hud::op::MoveMode>(&ed.op)) {
        if (m->pos_valid) return hud::HudRect{m->pos[0], m->pos[1], m->size[0], m->size[1]};
        return std::nullopt;
    }
    if (const auto* d = std::get_if<hud::op::ElementDrag>(&ed.op); d && d->index < ed.rects.size())
        return ed.rects[d->index];
    return std::nullopt;
}

// Builds the rows anew from the selection and the layout, so a cursor left past the end of a
// shorter list gives no row instead of a bad read.
std::optional<hud::HudEditorRow> current_row(const hud::HudEditor& ed, const hud::HudLayout& elements) {
    const std::vector<hud::HudEditorRow> rows = hud::hud_editor_rows_build(ed.selected, elements);
    if (ed.cursor_row < rows.size()) return rows[ed.cursor_row];
    return std::nullopt;
}

} // namespace

void menu_hud_editor_open(MenuState& s, zcore::CvarRegistry& reg) {
    menu_set_page(s, kPageHudEditor);
    hud::hud_editor_open(s.hud_editor, reg);
}

void menu_hud_editor_key(MenuState& s, int32_t key, zcore::CvarRegistry& reg, MenuActions& out) {
    hud::HudEditor& ed = s.hud_editor;
    // The pad's Y types the Save As name with the on-screen keyboard.
    if (key == keys::YBUTTON && std::holds_alternative<hud::popup::SaveAs>(ed.popup) && !osk_is_open(s)) {
        // Returning here keeps Y from the editor. Once the keyboard is open, menu_key_dispatch
        // gives it the keys before this page sees them.
        osk_open(s);
        out.push_back(MenuAction::sound(kSoundEnter));
        return;
    }
    // The editor reads modifiers and pad use from its own fields, so they are copied before
    // hud_editor_input runs.
    ed.ctrl_down = s.ctrl_held;
    ed.shift_down = s.shift_held;
    ed.gamepad_mode = s.gamepad_hints;
    const hud::HudEditorOutcome r = hud::hud_editor_input(ed, key, reg);
    for (const std::string& line : r.prints) out.push_back(MenuAction::print(line));
    if (r.sound) out.push_back(MenuAction::sound(*r.sound));
    if (r.leave) {
        // Leaving lands on option page 10 with its second row selected, as row cursors count from
        // 0.
        menu_set_page(s, 10);
        s.option_cursor = 1;
    }
}

// The first matching state decides the list: move mode, then a popup, then the row under the
// cursor. An earlier test therefore hides the later ones even when both hold.
std::vector<zui::ButtonHint> menu_hud_editor_hints(const MenuState& s, const hud::HudLayout& elements) {
    const hud::HudEditor& ed = s.hud_editor;
    // A selected index at or past the element count is treated as no selection.
    const bool selected = ed.selected && *ed.selected < elements.size();
    const std::optional<hud::HudEditorRow> row = current_row(ed, elements);
    const bool focus = selected && row && row->kind == hud::ROW_ELEMENT;
    std::vector<zui::ButtonHint> h;
    if (drag_mode(ed) == 2)
        return {{kLThumb, "Position"},
                {kRTrigger, "Scale"},
                {keys::ABUTTON, "Confirm"},
                {keys::XBUTTON, "Options"},
                {keys::BBUTTON, "Cancel"}};
    if (std::holds_alternative<hud::popup::SaveAs>(ed.popup))
        return {{keys::ABUTTON, "Save"},
                {keys::YBUTTON, "Name"},
                {keys::XBUTTON, "Delete"},
                {keys::BBUTTON, "Cancel"}};
    // Delete is offered from two presets up; with fewer, the next test gives the plain Select and
    // Back.
    if (std::holds_alternative<hud::popup::Presets>(ed.popup) && ed.presets.size() > 1)
        return {{keys::ABUTTON, "Load"}, {keys::LSHOULDER, "Delete"}, {keys::BBUTTON, "Back"}};
    if (!std::holds_alternative<std::monostate>(ed.popup))
        return {{keys::ABUTTON, "Select"}, {keys::BBUTTON, "Back"}};
    if (focus) {
        h = {{keys::ABUTTON, "Position"},
             {keys::XBUTTON, "Options"},
             {keys::YBUTTON, "Add"},
             {kStart, "Done"},
             {keys::BBUTTON, "Back"}};
    } else if (row && row->kind < hud::ROW_ELEMENT) {
        // This test relies on the order of the row kinds: whatever sorts before ROW_ELEMENT gets
        // the short list.
        h = {{keys::ABUTTON, "Select"}, {keys::BBUTTON, "Back"}};
    } else {
        static constexpr std::array<std::string_view, 3> kPreview{"Sample", "Alert", "Live"};
        if (selected)
            h = {{keys::ABUTTON, "Position"}, {keys::XBUTTON, "Options"}};
        else
            h = {{keys::ABUTTON, "Select"}, {keys::YBUTTON, "Add"}};
        // The clamp keeps the index inside the three names: a preview value of 5 would read
        // "Live".
        h.push_back({kLThumb, std::string(kPreview[std::min<uint8_t>(ed.preview, 2)])});
        h.push_back({keys::BBUTTON, "Back"});
    }
    // Inserting before the last entry keeps Back at the end, as in Select, Add, Sample, Undo,
    // Back. Each list that gets here holds at least two hints, so `end() - 1` is valid.
    if (!ed.undo.empty()) h.insert(h.end() - 1, {kRThumb, "Undo"});
    return h;
}

void menu_hud_editor_draw(MenuState& s, zui::DrawContext& ctx, const zcore::CvarRegistry& reg) {
    const hud::HudEditor& ed = s.hud_editor;
    const hud::HudLayout elements = hud::hud_layout_parse(hud::hud_editor_read_layout(reg));
    const float entry_scale = ctx.scale;
    const std::array<float, 2> entry_origin = ctx.origin;
    // The element rectangles are in HUD units from the screen corner, so the menu's own origin and
    // scale are set aside first.
    ctx.origin = {0, 0};
    ctx.scale = ed.hud_scale;
    const uint8_t mode = drag_mode(ed);
    const bool dragging = mode == 2 || (mode == 1 && hud::hud_editor_moving(ed));
    if (dragging) {
        for (const float x : ed.guides_x) zui::draw_fill(ctx, x, 0, 1, ed.hud_size[1], kGuide);
        for (const float y : ed.guides_y) zui::draw_fill(ctx, 0, y, ed.hud_size[0], 1, kGuide);
        if (const auto t = snap_target(ed); t && t->w > 0 && t->h > 0) {
            zui::draw_fill(ctx, t->x, t->y, t->w, t->h, kTargetFill);
            zui::draw_rect_outline(ctx, t->x - 1, t->y - 1, t->w + 2, t->h + 2, kTargetOutline);
        }
    }
    // The layout is parsed now and the rectangles were stored earlier, so the shorter of the two
    // ends the loop.
    for (std::size_t i = 0; i < elements.size() && i < ed.rects.size(); ++i) {
        const hud::HudRect& r = ed.rects[i];
        if (ed.selected == i) {
            zui::draw_fill(ctx, r.x, r.y, r.w, r.h, dragging ? kSelectedFillDragging : kSelectedFill);
            if (dragging) zui::draw_rect_outline(ctx, r.x - 2, r.y - 2, r.w + 4, r.h + 4, kSelectedOutline);
            zui::draw_rect_outline(ctx, r.x - 1, r.y - 1, r.w + 2, r.h + 2, kSelectedOutline);
        } else {
            zui::draw_rect_outline(ctx, r.x - 1, r.y - 1, r.w + 2, r.h + 2,
                                   elements[i].hidden ? kOutlineHidden : kOutline);
        }
    }
    // From here on coordinates are in UI units; the panel and the hint bar would be misplaced at
    // the HUD's scale.
    ctx.scale = ed.ui_scale;
    if (!dragging)
        hud::hud_editor_draw(ed, ctx, reg, elements, current_row(ed, elements),
                             hud::HudEditorDrawArgs{s.gamepad_hints, menu_glyphs(s)});
    if (s.gamepad_hints) {
        const std::vector<zui::ButtonHint> hints = menu_hud_editor_hints(s, elements);
        const zui::GlyphFamily family = menu_glyphs(s);
        const float y = ed.ui_size[1] - 23, cx = ed.ui_size[0] / 2;
        // This call supplies the width and the last one draws. With a UI 640 wide and hints 200
        // wide, the bar starts at 212 and is 216 wide, and the hints start at 220, which leaves 8
        // units at each side.
        const float w = zui::draw_button_hints(family, ctx, 0, y, hints, false);
        zui::draw_fill(ctx, cx - w / 2 - 8, y - 2, w + 16, 17, kHintBar);
        zui::draw_button_hints(family, ctx, std::floor(cx - w / 2), y, hints, true);
    }
    // The on-screen keyboard's frame is set up from the caller's scale and origin, not from the
    // editor's.
    ctx.scale = entry_scale;
    ctx.origin = entry_origin;
    if (osk_is_open(s)) {
        menu_frame_modern(ctx);
        osk_draw(s, ctx);
        ctx.scale = entry_scale;
        ctx.origin = {0, 0};
    }
}

} // namespace zorva::menu
