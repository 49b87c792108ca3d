// The editor's state, its keys and clicks, selection and the undo and redo stacks.
#include "src/hud/editor.h"

#include "src/hud/editor_keys.h"

#include "zcore/ascii.h"
#include "zcore/game_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zorva::hud {

namespace {

// A name that isn't registered gives the fallback, so callers get usable text without testing for
// the cvar first.
std::string cvar_text(const zcore::CvarRegistry& cvars, std::string_view name, std::string_view fallback) {
    const zcore::Cvar* v = zcore::cvar_get(cvars, name);
    return v ? v->text : std::string(fallback);
}

// Writing to an unregistered name does nothing and reports nothing; no cvar is created here.
void cvar_put(zcore::CvarRegistry& cvars, std::string_view name, std::string_view text) {
    if (auto i = zcore::cvar_find(cvars, name)) zcore::cvar_set_index(cvars, *i, text);
}

// The list shows eight elements at a time, so 11 elements give a limit of 3 and 8 or fewer give 0.
// The comparison comes before the subtraction because the unsigned count would otherwise wrap.
uint32_t scroll_limit(std::size_t count) {
    return count > 8 ? static_cast<uint32_t>(count - 8) : 0;
}

bool on_action_row(const std::vector<HudEditorRow>& rows, uint32_t cursor, std::size_t param) {
    return cursor < rows.size() && rows[cursor].kind == ROW_ACTION && rows[cursor].param == param;
}

// Indices from older input are kept inside the layout parsed for this one.
void clamp_state(HudEditor& ed, const HudLayout& layout, std::size_t rows) {
    // A selection past the end moves to the last element, and an empty layout clears it. With 4
    // elements left, a selection of 6 becomes 3.
    if (ed.selected) {
        if (layout.empty())
            ed.selected.reset();
        else
            ed.selected = std::min(*ed.selected, layout.size() - 1);
    }
    ed.cursor_row = rows == 0 ? 0 : std::min<uint32_t>(ed.cursor_row, static_cast<uint32_t>(rows - 1));
    ed.list_scroll = std::min(ed.list_scroll, scroll_limit(layout.size()));
}

// Message area kinds are refused here, so the triggers don't scale them.
bool scalable(const HudEditor& ed, const HudLayout& layout) {
    return ed.selected && *ed.selected < layout.size() && !hud_kind_message_area(layout[*ed.selected].kind);
}

// Moves the cursor by d with wrap-around and expects `cursor_row` to lie within the rows, which
// `hud_editor_input` ensures by clamping first. The pad and the keyboard differ: on the pad the
// cursor stays within the elements or within the options, while the keyboard walks through the
// whole panel.
HudEditorOutcome cursor_step(HudEditor& ed, int32_t d, const HudLayout& layout) {
    const std::size_t n = layout.size();
    // With nothing selected, the first step enters the list at the end that matches its direction:
    // down picks the first element, up the last.
    if (!ed.selected && n > 0) {
        hud_editor_select(ed, d > 0 ? 0 : n - 1, layout);
        return {kEdMove};
    }
    const std::vector<HudEditorRow> rows = hud_editor_rows_build(ed.selected, layout);
    if (rows.empty()) return {kEdMove};
    const auto count = static_cast<int64_t>(rows.size());
    const HudEditorRow row = rows[ed.cursor_row];
    if (ed.gamepad_mode && row.kind == ROW_ELEMENT && n > 0) {
        const auto en = static_cast<int64_t>(n);
        // Adding `en` after the remainder keeps the result non-negative, since % takes the sign of
        // its left operand. With 5 elements, stepping -1 from 0 gives (-1 + 5) % 5 = 4.
        const int64_t next = ((static_cast<int64_t>(row.param) + d) % en + en) % en;
        hud_editor_select(ed, static_cast<std::size_t>(next), layout);
        return {kEdMove};
    }
    if (ed.gamepad_mode && row.kind < ROW_ELEMENT) {
        // Rows run elements, three action rows, then options, so options begin at n + 3. With 5
        // elements and 14 rows, first is 8 and span is 6; stepping down from row 13 gives 8 + (5 +
        // 1) % 6 = 8.
        const auto first = static_cast<int64_t>(n + 3), span = count - first;
        const int64_t i = static_cast<int64_t>(ed.cursor_row) - first;
        ed.cursor_row = static_cast<uint32_t>(first + ((i + d) % span + span) % span);
        return {kEdMove};
    }
    const int64_t next = ((static_cast<int64_t>(ed.cursor_row) + d) % count + count) % count;
    ed.cursor_row = static_cast<uint32_t>(next);
    // Landing on an element row also selects it, which may change how many option rows follow.
    if (rows[ed.cursor_row].kind == ROW_ELEMENT) hud_editor_select(ed, rows[ed.cursor_row].param, layout);
    return {kEdMove};
}

// Left and right act on the row under the cursor: they change button on an action row, open the
// anchor popup on the position row and step the value on the others. X and Y are stepped here too;
// typing a number starts from `hud_editor_activate_row`.
HudEditorOutcome side_step(HudEditor& ed, int32_t d, HudLayout& layout, zcore::CvarRegistry& cvars,
                           const std::optional<HudEditorRow>& row) {
    if (!row || row->kind == ROW_ELEMENT) return {};
    if (row->kind == ROW_ACTION) {
        const uint32_t buttons = row->param == 1 ? 3 : 2;
        // The column is kept when the cursor changes rows, so it may be too large for this one.
        // Column 2 from the three-button row counts as 1 on a two-button row, and a step right
        // then wraps to 0.
        const auto col = static_cast<int32_t>(std::min(ed.button_column, buttons - 1));
        const auto b = static_cast<int32_t>(buttons);
        ed.button_column = static_cast<uint32_t>(((col + d) % b + b) % b);
        return {kEdMove};
    }
    if (row->kind == ROW_POSITION) return hud_editor_activate_row(ed, ROW_POSITION, 0, d, layout, cvars);
    return hud_editor_step_value(ed, row->kind, row->param, d, layout, cvars);
}

// Moves the selected element and stores the layout as one undo step. The caller must have checked
// that `ed.selected` is set and in range. A coordinate that isn't finite counts as 0, and the sum
// is rounded, so 10.4 moved by 4 becomes 14.
HudEditorOutcome nudge(HudEditor& ed, float dx, float dy, HudLayout& layout, zcore::CvarRegistry& cvars) {
    HudEditorSnapshot before = hud_editor_snapshot(ed, cvars);
    HudElement& e = layout[*ed.selected];
    e.x = std::round((std::isfinite(e.x) ? e.x : 0) + dx);
    e.y = std::round((std::isfinite(e.y) ? e.y : 0) + dy);
    hud_editor_push_undo(ed, std::move(before));
    hud_layout_store(cvars, layout);
    return {kEdMove};
}

// The whole text must be a number: an empty text, a lone minus sign or trailing characters give
// nullopt, and the caller then leaves the coordinate as it was. `hud_editor_char` stops at six
// characters, so typed values run from -99999 to 999999 and a float holds them exactly.
std::optional<float> read_whole_number(std::string_view text) {
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return static_cast<float>(v);
}

HudEditorOutcome text_entry_key(HudEditor& ed, int32_t key, HudLayout& layout, zcore::CvarRegistry& cvars) {
    // The entry is taken out of the editor first, so a branch that just returns ends the typing.
    // Branches that continue it must put the entry back.
    HudTextEntry entry = std::move(*ed.entry);
    ed.entry.reset();
    switch (key) {
    case key::ENTER:
    case key::KP_ENTER:
    case key::ABUTTON:
    case key::MOUSE1: {
        const std::optional<float> v = read_whole_number(entry.text);
        if (v && ed.selected && *ed.selected < layout.size()) {
            HudElement& e = layout[*ed.selected];
            float& field = entry.row == ROW_X ? e.x : e.y;
            // Confirming the value already in place adds no undo entry and doesn't write the cvar.
            if (field != *v) {
                hud_editor_push_undo(ed, hud_editor_snapshot(ed, cvars));
                field = *v;
                hud_layout_store(cvars, layout);
            }
        }
        // A click confirms the number and then still acts as a click. The entry is already
        // cleared, so this second pass skips the text branch, and it parses the layout again and
        // sees the value just stored.
        if (key == key::MOUSE1) return hud_editor_input(ed, key, cvars);
        return {kEdEnter};
    }
    case key::ESCAPE:
    case key::BBUTTON:
        return {kEdBack};
    case key::BACKSPACE:
    case key::XBUTTON: {
        // One code point off the end.
        std::size_t cut = entry.text.size();
        while (cut > 0 && (static_cast<unsigned char>(entry.text[cut - 1]) & 0xc0) == 0x80) --cut;
        if (cut > 0) --cut;
        entry.text.resize(cut);
        ed.entry = std::move(entry);
        return {};
    }
    // Other keys are swallowed while typing, so arrows and shortcuts don't move the cursor or edit
    // the layout.
    default:
        ed.entry = std::move(entry);
        return {};
    }
}

// Handles the keys left over once typing, move mode, popups and the global shortcuts have had
// their turn. `row` is the row under the cursor, or empty when there is none.
HudEditorOutcome navigation(HudEditor& ed, int32_t key, HudLayout& layout, zcore::CvarRegistry& cvars,
                            const std::optional<HudEditorRow>& row) {
    switch (key) {
    case key::ENTER:
    case key::KP_ENTER:
        if (!row) return {};
        return hud_editor_activate_row(ed, row->kind, row->param, 1, layout, cvars);
    case key::ESCAPE:
        return {kEdBack, true};
    // The pad's back button works in two stages: from an action or option row it returns to the
    // selected element's row, and from an element row it leaves the editor.
    case key::BBUTTON:
        if (!row || row->kind == ROW_ELEMENT) return {kEdBack, true};
        // Selecting the same element again serves to bring the cursor row and the list scroll back
        // to it.
        if (ed.selected) hud_editor_select(ed, *ed.selected, layout);
        return {kEdBack};
    case key::UPARROW:
    case key::KP_UPARROW:
    case key::DPAD_UP:
        return cursor_step(ed, -1, layout);
    case key::DOWNARROW:
    case key::KP_DOWNARROW:
    case key::DPAD_DOWN:
        return cursor_step(ed, 1, layout);
    case key::LEFTARROW:
    case key::DPAD_LEFT:
        return side_step(ed, -1, layout, cvars, row);
    case key::RIGHTARROW:
    case key::DPAD_RIGHT:
        return side_step(ed, 1, layout, cvars, row);
    case key::INS:
    // The panel is unfolded before the Add popup opens.
    case key::YBUTTON:
        ed.collapsed = false;
        return hud_editor_button(ed, 0, layout, cvars);
    case key::DEL:
    case key::LSHOULDER:
        return hud_editor_button(ed, 1, layout, cvars);
    case key::MOUSE1:
        return hud_editor_click(ed, layout, cvars);
    case key::MWHEELUP:
    case key::MWHEELDOWN: {
        const int32_t d = key == key::MWHEELUP ? -1 : 1;
        // The geometry depends on the selected element's option rows, so it is worked out anew for
        // this event. Over the element list the wheel scrolls without changing the selection;
        // elsewhere it moves the cursor like the arrows.
        const HudPanelGeometry g = hud_editor_panel(ed, hud_editor_selected_option_rows(ed, layout));
        if (ed.pointer_valid && !ed.collapsed && ed.pointer[1] >= g.L && ed.pointer[1] < g.L + 88) {
            // Signed 64-bit arithmetic lets a scroll up from 0 reach -1 and be clamped back, where
            // unsigned arithmetic would wrap to a huge value.
            const int64_t s = static_cast<int64_t>(ed.list_scroll) + d;
            ed.list_scroll = static_cast<uint32_t>(std::clamp<int64_t>(s, 0, scroll_limit(layout.size())));
            return {};
        }
        return cursor_step(ed, d, layout);
    }
    case key::START:
        return hud_editor_button(ed, 6, layout, cvars);
    // Pressing this twice resets the layout: the first press arms button 5 and the second carries
    // it out. `hud_editor_input` leaves the armed flag alone for this key, or the second press
    // would merely arm it again.
    case key::BACK:
        ed.collapsed = false;
        return hud_editor_button(ed, 5, layout, cvars);
    case key::RSHOULDER:
        return hud_editor_fold(ed);
    // Differs from Enter on two kinds of row: an element is picked up for moving instead of
    // opening its options, and X and Y go up one step instead of opening a text entry.
    case key::ABUTTON:
        if (!row) return {};
        if (row->kind == ROW_ELEMENT) {
            if (!ed.selected) {
                if (layout.empty()) return {};
                hud_editor_select(ed, 0, layout);
                return {kEdMove};
            }
            hud_editor_start_move(ed, layout, cvars);
            return {kEdEnter};
        }
        if (row->kind == ROW_ACTION)
            return hud_editor_activate_row(ed, ROW_ACTION, row->param, 1, layout, cvars);
        if (row->kind == ROW_X || row->kind == ROW_Y)
            return hud_editor_step_value(ed, row->kind, row->param, 1, layout, cvars);
        return hud_editor_activate_row(ed, row->kind, row->param, 1, layout, cvars);
    // Toggles between the two halves of the pad's navigation: from an option row back to the
    // element, from elsewhere to the first option row.
    case key::XBUTTON:
        if (row && row->kind < ROW_ELEMENT) {
            if (ed.selected) hud_editor_select(ed, *ed.selected, layout);
            return {kEdMove};
        }
        return hud_editor_open_options(ed, layout);
    case key::LTRIGGER:
    case key::RTRIGGER:
        if (!scalable(ed, layout)) return {};
        return hud_editor_step_value(ed, ROW_SCALE, 0, key == key::LTRIGGER ? -1 : 1, layout, cvars);
    default:
        return {};
    }
}

// The right and bottom edges are excluded, so a point on the border of two touching boxes belongs
// to just one of them.
bool inside(float x, float y, float x0, float y0, float x1, float y1) {
    return x >= x0 && x < x1 && y >= y0 && y < y1;
}

} // namespace

std::string hud_editor_read_layout(const zcore::CvarRegistry& cvars) {
    return cvar_text(cvars, "hud_layout", "");
}

std::size_t hud_editor_selected_option_rows(const HudEditor& ed, const HudLayout& layout) {
    if (!ed.selected || *ed.selected >= layout.size()) return 0;
    return hud_editor_option_rows(layout[*ed.selected].kind).size();
}

// Input and drawing share these numbers, so a change here moves both. L is the top of the element
// list, M of the button rows and O of the option rows. With py 8 they are 24, 116 and 184; six
// option rows put the bottom at 184 + 66 + 5 = 255, while no selection ends the panel at 168.
HudPanelGeometry hud_editor_panel(const HudEditor& ed, std::size_t option_rows) {
    HudPanelGeometry g;
    g.px = ed.panel_placed ? ed.panel_pos[0] : 8;
    g.py = ed.panel_placed ? ed.panel_pos[1] : 8;
    g.L = g.py + 16;
    g.M = g.L + 92;
    g.O = g.M + 68;
    if (ed.collapsed)
        g.bottom = g.py + 14;
    else if (ed.selected)
        g.bottom = g.O + 11 * static_cast<float>(option_rows) + 5;
    else
        g.bottom = g.M + 52;
    return g;
}

// Starts a fresh session: selection, undo history, popup and pending move are dropped. The panel's
// position is kept, so it reappears where the player left it.
void hud_editor_open(HudEditor& ed, zcore::CvarRegistry& cvars) {
    ed.presets = hud_preset_list_load_user(ed.user_dir);
    ed.current_preset.reset();
    const auto preset = zcore::cvar_value(cvars, "hud_preset");
    // The preset name counts when `hud_preset` truncates to 2. The match ignores ASCII case and
    // surrounding white space, and the spelling from the loaded list is kept; without a match
    // `current_preset` stays empty.
    if (preset && std::isfinite(*preset) && std::trunc(*preset) == 2) {
        const std::string name = cvar_text(cvars, "hud_preset_name", "");
        const std::string_view trimmed = zcore::trim_unicode_white_space(name);
        for (const HudPreset& p : ed.presets)
            if (zcore::ascii_iequals(p.name, trimmed)) {
                ed.current_preset = p.name;
                break;
            }
    }
    ed.selected.reset();
    ed.entry.reset();
    ed.rects.clear();
    ed.undo.clear();
    ed.redo.clear();
    ed.guides_x.clear();
    ed.guides_y.clear();
    ed.op = {};
    ed.popup = {};
    ed.cursor_row = ed.button_column = ed.list_scroll = 0;
    ed.pointer_valid = ed.ctrl_down = ed.shift_down = ed.collapsed = ed.reset_armed = false;
    ed.preview = PREVIEW_SAMPLE;
}

// Sets the selection together with the cursor row and scroll that depend on it, so use this
// instead of assigning `ed.selected` when picking an element. An index past the end picks the last
// element.
void hud_editor_select(HudEditor& ed, std::size_t index, const HudLayout& layout) {
    if (layout.empty()) {
        ed.selected.reset();
        return;
    }
    index = std::min(index, layout.size() - 1);
    ed.selected = index;
    const std::size_t rows = hud_editor_rows_build(ed.selected, layout).size();
    // Element rows come first, so an element's index is also its row.
    ed.cursor_row = static_cast<uint32_t>(std::min(index, rows - 1));
    // Scrolls no further than needed to show the element. With scroll 0, index 12 gives 5, which
    // shows elements 5 to 12; going back to index 3 gives 3.
    if (index < ed.list_scroll) ed.list_scroll = static_cast<uint32_t>(index);
    if (index > static_cast<std::size_t>(ed.list_scroll) + 7)
        ed.list_scroll = static_cast<uint32_t>(index - 7);
    ed.list_scroll = std::min(ed.list_scroll, scroll_limit(layout.size()));
}

// Parses the layout afresh from the cvar, then offers the key to one mode after another: text
// entry, move mode, popup, global shortcuts, shift nudges and last plain navigation. The order
// matters, because a digit or arrow means something else in each mode.
HudEditorOutcome hud_editor_input(HudEditor& ed, int32_t key, zcore::CvarRegistry& cvars) {
    HudLayout layout = hud_layout_parse(hud_editor_read_layout(cvars));
    clamp_state(ed, layout, hud_editor_rows_build(ed.selected, layout).size());
    // Built again after the clamp, since a changed selection can bring a different set of option
    // rows.
    const std::vector<HudEditorRow> rows = hud_editor_rows_build(ed.selected, layout);

    if (ed.entry) return text_entry_key(ed, key, layout, cvars);
    if (std::holds_alternative<op::MoveMode>(ed.op)) return hud_editor_move_key(ed, key, layout, cvars);
    // Moving on to something else disarms a pending reset. Clicks are left out because
    // `hud_editor_click` decides by the button hit, and the third action row is left out because
    // the reset button sits there.
    if (key != key::MOUSE1 && key != key::BACK && !on_action_row(rows, ed.cursor_row, 2))
        ed.reset_armed = false;
    if (!std::holds_alternative<std::monostate>(ed.popup))
        return hud_editor_popup_key(ed, key, layout, cvars);

    if (key == key::RTHUMB) return hud_editor_undo(ed, cvars);
    // Undo and redo are reached after the popup test, so they don't fire while a popup is open.
    if (ed.ctrl_down && key == 'z')
        return ed.shift_down ? hud_editor_redo(ed, cvars) : hud_editor_undo(ed, cvars);
    if (ed.ctrl_down && key == 'y') return hud_editor_redo(ed, cvars);
    if (key == key::LTHUMB) {
        ed.preview = static_cast<uint8_t>((ed.preview + 1) % 3);
        return {kEdMove};
    }
    std::optional<HudEditorRow> row;
    if (ed.cursor_row < rows.size()) row = rows[ed.cursor_row];
    // Shift with an arrow nudges the element by 4 units, or by 8 with Ctrl as well. This applies
    // with the cursor on an element row; keys not listed fall through to navigation.
    if (ed.shift_down && ed.selected && row && row->kind == ROW_ELEMENT) {
        const float step = ed.ctrl_down ? 8.0f : 4.0f;
        switch (key) {
        case key::UPARROW:
        case key::KP_UPARROW:
            return nudge(ed, 0, -step, layout, cvars);
        case key::DOWNARROW:
        case key::KP_DOWNARROW:
            return nudge(ed, 0, step, layout, cvars);
        case key::LEFTARROW:
            return nudge(ed, -step, 0, layout, cvars);
        case key::RIGHTARROW:
            return nudge(ed, step, 0, layout, cvars);
        case key::BBUTTON:
            return {kEdBack, true};
        default:
            break;
        }
    }
    return navigation(ed, key, layout, cvars, row);
}

// Typed characters go to the number entry if one is open, otherwise to the popup; move mode
// ignores them. A digit is taken while the text has at most 5 characters, which allows 6 in total,
// and a minus sign is taken just at the start.
void hud_editor_char(HudEditor& ed, char32_t cp) {
    if (ed.entry) {
        std::string& t = ed.entry->text;
        if (cp >= U'0' && cp <= U'9' && t.size() <= 5)
            t.push_back(static_cast<char>(cp));
        else if (cp == U'-' && t.empty())
            t.push_back('-');
        return;
    }
    if (std::holds_alternative<op::MoveMode>(ed.op)) return;
    hud_editor_popup_char(ed, cp);
}

HudEditorOutcome hud_editor_open_options(HudEditor& ed, const HudLayout& layout) {
    ed.collapsed = false;
    if (!ed.selected) {
        if (layout.empty()) return {};
        hud_editor_select(ed, 0, layout);
    }
    const std::size_t rows = hud_editor_rows_build(ed.selected, layout).size();
    // The first option row follows the elements and the three action rows. If there is none, the
    // cursor stays where it is.
    if (layout.size() + 3 < rows) ed.cursor_row = static_cast<uint32_t>(layout.size() + 3);
    return {kEdMove};
}

HudEditorOutcome hud_editor_fold(HudEditor& ed) {
    ed.collapsed = !ed.collapsed;
    // Folding abandons a popup, a half-typed number and an armed reset, so none of them is still
    // waiting when the panel unfolds.
    if (ed.collapsed) {
        ed.popup = {};
        ed.entry.reset();
        ed.reset_armed = false;
    }
    return {kEdEnter};
}

HudEditorOutcome hud_editor_activate_row(HudEditor& ed, uint8_t row, std::size_t param, int32_t direction,
                                         HudLayout& layout, zcore::CvarRegistry& cvars) {
    switch (row) {
    case ROW_ELEMENT:
        return hud_editor_open_options(ed, layout);
    case ROW_ACTION: {
        const uint32_t c = ed.button_column;
        // Buttons are numbered 0 to 6 across rows of two, three and two. Row 1 with column 2 gives
        // button 4, and row 2 with column 1 gives 6. Columns too large for the row fall on its
        // last button.
        const uint32_t b = param == 0   ? (c == 0 ? 0 : 1)
                           : param == 1 ? 2 + std::min(c, 2u)
                                        : (c == 0 ? 5 : 6);
        return hud_editor_button(ed, b, layout, cvars);
    }
    case ROW_X:
    case ROW_Y:
        // The entry starts empty rather than with the present value, so confirming without typing
        // leaves the coordinate alone.
        ed.entry = HudTextEntry{row, param, {}};
        return {kEdEnter};
    case ROW_POSITION: {
        // The popup opens with its cursor on the element's present anchor.
        const HudAnchor a =
            ed.selected && *ed.selected < layout.size() ? layout[*ed.selected].anchor : HudAnchor{4};
        ed.popup = popup::Position{a};
        return {kEdEnter};
    }
    default:
        return hud_editor_step_value(ed, row, param, direction, layout, cvars);
    }
}

// Runs a button by its number, for clicks, the cursor and the shortcut keys alike, so they share
// the same checks and undo steps.
HudEditorOutcome hud_editor_button(HudEditor& ed, uint32_t index, HudLayout& layout,
                                   zcore::CvarRegistry& cvars) {
    switch (index) {
    case 0:
        ed.popup = popup::Add{};
        return {kEdEnter};
    case 1: {
        if (!ed.selected || *ed.selected >= layout.size() || hud_kind_message_area(layout[*ed.selected].kind))
            return {kEdBack};
        const uint32_t cursor_before = ed.cursor_row;
        // The snapshot must be taken before the store below, because it reads the layout from the
        // cvar.
        hud_editor_push_undo(ed, hud_editor_snapshot(ed, cvars));
        layout.erase(layout.begin() + static_cast<std::ptrdiff_t>(*ed.selected));
        hud_layout_store(cvars, layout);
        // The selection keeps its index, so the element after the deleted one becomes selected.
        // Deleting the last of 5 selects index 3, and deleting the sole element clears the
        // selection.
        clamp_state(ed, layout, hud_editor_rows_build(ed.selected, layout).size());
        // The clamp above used the row count for the old selection; the newly selected kind may
        // have fewer options, so the cursor is limited again.
        if (ed.selected) {
            const std::size_t rows = hud_editor_rows_build(ed.selected, layout).size();
            ed.cursor_row = std::min<uint32_t>(ed.cursor_row, static_cast<uint32_t>(rows - 1));
        }
        if (cursor_before < layout.size() && ed.selected) ed.cursor_row = static_cast<uint32_t>(*ed.selected);
        return {kEdEnter};
    }
    case 2: {
        uint32_t cursor = 0;
        if (!ed.current_preset) {
            const float p = zcore::cvar_value(cvars, "hud_preset").value_or(0);
            cursor = p == 1 ? 1 : 0;
        } else {
            for (std::size_t i = 0; i < ed.presets.size(); ++i)
                if (zcore::ascii_iequals(ed.presets[i].name, *ed.current_preset))
                    cursor = static_cast<uint32_t>(i + 2);
        }
        ed.popup = popup::Presets{cursor, false, 0};
        return {kEdEnter};
    }
    case 3:
        return hud_editor_save(ed, layout, cvars);
    case 4:
        return hud_editor_save_as_open(ed);
    case 5:
        // The first press just arms the reset. The second records an undo step before the three
        // cvars are overwritten, so the reset can be undone.
        if (!ed.reset_armed) {
            ed.reset_armed = true;
            return {kEdEnter};
        }
        hud_editor_push_undo(ed, hud_editor_snapshot(ed, cvars));
        cvar_put(cvars, "hud_layout", "default");
        cvar_put(cvars, "hud_preset", "0");
        cvar_put(cvars, "hud_preset_name", "");
        ed.current_preset.reset();
        ed.reset_armed = false;
        ed.selected.reset();
        ed.cursor_row = 0;
        return {kEdEnter};
    case 6:
        return {kEdEnter, true};
    default:
        return {};
    }
}

// Tests the panel first and the HUD elements after it, so the panel covers whatever lies behind
// it. Panel tests use UI units; the HUD test converts the pointer.
HudEditorOutcome hud_editor_click(HudEditor& ed, HudLayout& layout, zcore::CvarRegistry& cvars) {
    if (!ed.pointer_valid) return {};
    const float x = ed.pointer[0], y = ed.pointer[1];
    const std::size_t option_rows = hud_editor_selected_option_rows(ed, layout);
    const HudPanelGeometry g = hud_editor_panel(ed, option_rows);
    const float px = g.px, py = g.py;
    if (inside(x, y, px, py, px + 240, g.bottom)) {
        if (y < py + 14) {
            if (x >= px + 222) return hud_editor_fold(ed);
            if (!ed.gamepad_mode && inside(x, y, px + 188, py + 1.5f, px + 220, py + 12.5f))
                return hud_editor_undo(ed, cvars);
            if (!ed.gamepad_mode && inside(x, y, px + 146, py + 1.5f, px + 186, py + 12.5f)) {
                ed.preview = static_cast<uint8_t>((ed.preview + 1) % 3);
                return {kEdMove};
            }
            // The rest of the title bar drags the panel. Storing the pointer's offset from the
            // corner lets the panel move without jumping to the pointer.
            ed.op = op::PanelDrag{{x - ed.panel_pos[0], y - ed.panel_pos[1]}};
            return {};
        }
        if (ed.collapsed) return {};
        if (y >= g.L && y < g.L + 88) {
            // List rows are 11 units high: a click 25 units below L is on visible row 2, which
            // with a scroll of 3 is element 5.
            const auto k = static_cast<std::size_t>(std::floor((y - g.L) / 11));
            const std::size_t e = ed.list_scroll + k;
            if (e >= layout.size()) return {};
            hud_editor_select(ed, e, layout);
            return {kEdMove};
        }
        // Button rows are 14 units high and start 17 apart, and a click in a gap hits nothing. Two
        // buttons of 114 or three of about 74.67, with gaps of 4, both fill 232 units, leaving 4
        // free at each side of the 240-unit panel.
        for (uint32_t r = 0; r < 3; ++r) {
            const float top = g.M + 17 * static_cast<float>(r);
            if (y < top || y >= top + 14) continue;
            const uint32_t n = r == 1 ? 3 : 2;
            const float w = r == 1 ? 74.666664f : 114.0f;
            for (uint32_t c = 0; c < n; ++c) {
                const float bx = px + 4 + (w + 4) * static_cast<float>(c);
                if (x < bx || x >= bx + w) continue;
                const uint32_t button = r == 0 ? c : r == 1 ? 2 + c : 5 + c;
                // The cursor follows the mouse, so keys pressed afterwards continue from the
                // button clicked.
                ed.cursor_row = static_cast<uint32_t>(layout.size() + r);
                ed.button_column = c;
                if (button != 5) ed.reset_armed = false;
                return hud_editor_button(ed, button, layout, cvars);
            }
        }
        if (ed.selected && y >= g.O) {
            const auto k = static_cast<std::size_t>(std::floor((y - g.O) / 11));
            if (k < option_rows) {
                const HudEditorRow row = hud_editor_option_rows(layout[*ed.selected].kind)[k];
                ed.cursor_row = static_cast<uint32_t>(layout.size() + 3 + k);
                // A click from 148 up to 190 units across the panel steps the value back;
                // elsewhere on the row it steps forward.
                const int32_t d = (x - px >= 148 && x - px < 190) ? -1 : 1;
                return hud_editor_activate_row(ed, row.kind, row.param, d, layout, cvars);
            }
        }
        return {};
    }
    // The HUD itself: the element drawn last lies on top.
    const float f = ed.ui_scale / std::max(ed.hud_scale, 0.001f);
    const HudVec2 q{x * f, y * f};
    // The rectangles come from the last frame while the layout was parsed just now, so their
    // counts can differ and the smaller one limits the search.
    const std::size_t n = std::min(layout.size(), ed.rects.size());
    for (std::size_t i = n; i-- > 0;) {
        const HudRect& r = ed.rects[i];
        if (!(q[0] >= r.x && q[0] < r.x + r.w && q[1] >= r.y && q[1] < r.y + r.h)) continue;
        // Taken before the selection changes, so it holds the earlier selection. It travels with
        // the drag and isn't put on the undo stack here: a press alone is not yet an edit.
        HudEditorSnapshot before = hud_editor_snapshot(ed, cvars);
        hud_editor_select(ed, i, layout);
        op::ElementDrag drag;
        drag.index = i;
        drag.grab = {q[0] - r.x, q[1] - r.y};
        drag.press = q;
        drag.start_pos = {r.x, r.y};
        drag.size = {r.w, r.h};
        drag.snapshot = std::move(before);
        ed.op = std::move(drag);
        return {kEdMove};
    }
    // A click on empty HUD space clears the selection.
    if (ed.selected) {
        ed.selected.reset();
        return {kEdMove};
    }
    return {};
}

// Reads the stored cvars, not a parsed layout, so a caller's unsaved changes to its `HudLayout`
// don't appear in it. It has to be taken before `hud_layout_store`.
HudEditorSnapshot hud_editor_snapshot(const HudEditor& ed, const zcore::CvarRegistry& cvars) {
    return {ed.selected, cvar_text(cvars, "hud_layout", ""), cvar_text(cvars, "hud_preset", "0"),
            cvar_text(cvars, "hud_preset_name", ""), ed.current_preset};
}

void hud_editor_push_undo(HudEditor& ed, HudEditorSnapshot s) {
    // A state equal to the newest entry is not stacked twice, and in that case the redo stack is
    // kept too.
    if (!ed.undo.empty() && ed.undo.back() == s) return;
    // Makes room by dropping the oldest entries: at 64 entries one is erased, leaving 63 before
    // the push. A new edit then clears redo, whose states no longer follow from the present one.
    if (ed.undo.size() >= kHudEditorUndoMax)
        ed.undo.erase(ed.undo.begin(),
                      ed.undo.begin() + static_cast<std::ptrdiff_t>(ed.undo.size() - kHudEditorUndoMax + 1));
    ed.undo.push_back(std::move(s));
    ed.redo.clear();
}

// Restores the cvars and cancels whatever was under way, since a popup, entry or move may refer to
// an element the restored layout lacks. The layout is then parsed again, so the saved index is
// checked against what was really stored.
void hud_editor_apply_snapshot(HudEditor& ed, const HudEditorSnapshot& s, zcore::CvarRegistry& cvars) {
    cvar_put(cvars, "hud_layout", s.layout);
    cvar_put(cvars, "hud_preset", s.preset);
    cvar_put(cvars, "hud_preset_name", s.preset_name);
    ed.current_preset = s.current_preset;
    ed.popup = {};
    ed.entry.reset();
    ed.reset_armed = false;
    ed.op = {};
    ed.guides_x.clear();
    ed.guides_y.clear();
    const HudLayout layout = hud_layout_parse(hud_editor_read_layout(cvars));
    if (s.selected && *s.selected < layout.size()) {
        hud_editor_select(ed, *s.selected, layout);
    } else {
        ed.selected.reset();
        ed.cursor_row = 0;
    }
}

// The present state goes to redo before the older one is applied; afterwards it would be lost. The
// sound tells the player whether there was anything to undo.
HudEditorOutcome hud_editor_undo(HudEditor& ed, zcore::CvarRegistry& cvars) {
    if (ed.undo.empty()) return {kEdBack};
    HudEditorSnapshot s = std::move(ed.undo.back());
    ed.undo.pop_back();
    ed.redo.push_back(hud_editor_snapshot(ed, cvars));
    hud_editor_apply_snapshot(ed, s, cvars);
    return {kEdEnter};
}

HudEditorOutcome hud_editor_redo(HudEditor& ed, zcore::CvarRegistry& cvars) {
    if (ed.redo.empty()) return {kEdBack};
    HudEditorSnapshot s = std::move(ed.redo.back());
    ed.redo.pop_back();
    // Pushed directly, because `hud_editor_push_undo` would clear the redo entries that remain.
    ed.undo.push_back(hud_editor_snapshot(ed, cvars));
    hud_editor_apply_snapshot(ed, s, cvars);
    return {kEdEnter};
}

// Takes over this frame's measurements, which later clicks rely on for hit tests and unit
// conversion.
void hud_editor_frame(HudEditor& ed, const HudEditorGeometry& g, std::span<const HudRect> rects) {
    ed.ui_scale = std::max(g.ui_scale, 1.0f);
    ed.ui_origin = {g.area[0], g.area[1]};
    ed.ui_size = {g.area[2], g.area[3]};
    ed.hud_size = {g.hud_width, g.hud_height};
    const float screen_w = g.area[2] * ed.ui_scale;
    // Screen units per HUD unit: an area 640 wide at UI scale 2 with a HUD width of 320 gives 4. A
    // width of zero falls back to 1.
    ed.hud_scale = g.hud_width > 0 ? screen_w / g.hud_width : 1;
    ed.rects.assign(rects.begin(), rects.end());
    if (!ed.panel_placed) {
        // The first frame puts the panel at the top right: at a width of 640 its left edge is 392,
        // which leaves 8 units beside the 240-unit panel.
        ed.panel_pos = {ed.ui_size[0] - 248, 8};
        ed.panel_placed = true;
    }
    // Runs each frame, so a smaller window pulls the panel back into view. The inner max keeps the
    // upper bound from falling below 0, which `std::clamp` doesn't allow. Vertically 40 units are
    // kept free, enough for the title bar to stay within reach.
    ed.panel_pos[0] = std::clamp(ed.panel_pos[0], 0.0f, std::max(ed.ui_size[0] - 240, 0.0f));
    ed.panel_pos[1] = std::clamp(ed.panel_pos[1], 0.0f, std::max(ed.ui_size[1] - 40, 0.0f));
}

} // namespace zorva::hud
