/*
 * Turns pointer motion, presses, releases and wheel steps into cursor moves, value changes and
 * menu actions. `menu_mouse` records the pointer position on the state, and the press and wheel
 * handlers work from that record, so motion has to be reported before them. A press can start a
 * drag by setting a flag and, for scroll bars, a grab offset; later motion continues it until a
 * release clears it. Hover and press share `menu_row_at`, which turns a position into the row
 * number that the page's cursor uses.
 */
#include "src/menu/menu_pointer.h"

#include "src/menu/menu_addon_pages.h"
#include "src/menu/menu_browser.h"
#include "src/menu/menu_buttons.h"
#include "src/menu/menu_cvars.h"
#include "src/menu/menu_demos.h"
#include "src/menu/menu_folder.h"
#include "src/menu/menu_input.h"
#include "src/menu/menu_mods.h"
#include "src/menu/menu_rules.h"
#include "src/menu/menu_saves.h"
#include "src/menu/menu_weapon_priority.h"
#include "src/menu/option_rows.h"
#include "src/menu/text_fields.h"

#include <algorithm>
#include <cmath>

namespace zorva::menu {

namespace {

// Half-open, so a position on the border of two areas belongs to just one of them.
bool in(float v, float lo, float hi) {
    return v >= lo && v < hi;
}

RowHit row(uint32_t r) {
    return RowHit{RowHit::Kind::row, r};
}

// Finds which of `count` equal rows holds the point. With `y0` 112 and a pitch of 20, y 155 gives
// floor(2.15), row 2. A count of zero never hits.
RowHit pitch_rows(float x, float y, float x0, float x1, float y0, float pitch, uint32_t count) {
    if (!in(x, x0, x1) || y < y0) return {};
    const float r = std::floor((y - y0) / pitch);
    if (!(r >= 0 && r < static_cast<float>(count))) return {};
    return row(static_cast<uint32_t>(r));
}

// While one of these waits for input, `menu_mouse` records the position but moves nothing.
bool capture_up(const MenuState& s) {
    return s.lockon_dialog_open || s.bind_capture.armed || s.addon_capture || s.conflict.present;
}

// Sets the first row from the thumb position on a track that starts at y 72. With track 240,
// length 120, grab 60 and y 192, f is 60 / 120 = 0.5, so 40 rows with 20 visible start at row 10.
void scroll_to(MenuState& s, float y) {
    const auto t = option_scroll_thumb(s);
    if (!t) return;
    // At least 1, so a thumb that fills the track does not cause a division by zero.
    const float span = std::max(1.0f, t->track - t->length);
    const float f = std::clamp((y - s.scrollbar_drag.grab - 72) / span, 0.0f, 1.0f);
    s.option_first_row = static_cast<uint32_t>(std::round(f * static_cast<float>(t->rows - t->visible)));
    // The cursor is pulled into the window.
    s.option_cursor = std::clamp(s.option_cursor, s.option_first_row, s.option_first_row + t->visible - 1);
}

} // namespace

RowHit menu_row_at(MenuState& s, float x, float y) {
    // Casting a NaN or an infinity to a row number would be undefined, so such positions hit
    // nothing.
    if (!std::isfinite(x) || !std::isfinite(y)) return {};
    switch (s.page) {
    case kPageMain:
        return pitch_rows(x, y, 214, 472, 112, 20, s.custom_game_running ? 8 : 7);
    case kPageSinglePlayer:
        return y < 192 ? pitch_rows(x, y, 214, 472, 112, 20, 4) : RowHit{};
    case kPageMultiplayer:
        return y < 172 ? pitch_rows(x, y, 214, 472, 112, 20, 3) : RowHit{};
    case kPageOptionsRoot:
        if (blank(s.search_query)) return pitch_rows(x, y, 136, 504, 64, 12, 9);
        // At most 14 results are on screen. The window row plus `search_scroll` gives the result
        // index: y 100 is row 3, and with a scroll of 5 it is result 8.
        if (auto hit = pitch_rows(x, y, 136, 504, 64, 12, std::min<uint32_t>(s.search_results.size(), 14));
            hit.kind == RowHit::Kind::row)
            return row(hit.row + s.search_scroll);
        return {};
    case kPageQuit:
        // Two buttons side by side, numbered 0 and 1. The gap from x 312 to 328 hits neither.
        if (!in(y, 178, 192)) return {};
        if (in(x, 248, 312)) return row(0);
        if (in(x, 328, 392)) return row(1);
        return {};
    case kPageDeath:
        return y < 236 ? pitch_rows(x, y, 160, 480, 140, 24, 4) : RowHit{};
    case kPageLoad:
    case kPageSave: {
        const auto card = save_card_at(s, x, y);
        return card ? row(*card) : RowHit{};
    }
    case kPageMods:
    case kPageLevels:
    case kPageArchive: {
        const auto r = mods_page_row_at(s, x, y);
        return r ? row(*r) : RowHit{};
    }
    default:
        break;
    }
    if (!menu_is_option_page(s.page)) return {};
    const uint32_t rows = option_page_rows(s, s.page);
    const uint32_t visible = std::min<uint32_t>(rows, 20);
    const uint32_t first = option_first_row_clamp(s);
    const RowHit hit = pitch_rows(x, y, 136, 504, 72, 12, visible);
    if (hit.kind == RowHit::Kind::none) return {};
    // From here on the row counts from the top of the page, not of the window, as `option_cursor`
    // does.
    const uint32_t r = first + hit.row;
    const auto item = menu_row_item(s, s.page, r);
    // Such a row is drawn as a button, so only x 250 to 390 counts and the rest of the row is
    // dead.
    if (item && item->kind == MenuItemKind::Action && item->number == 1)
        return in(x, 250, 390) ? RowHit{RowHit::Kind::button, r} : RowHit{};
    return row(r);
}

void option_slider_from_x(MenuState& s, const MenuItem& item, float x, zcore::CvarRegistry& reg) {
    if (option_row_disabled(s, item, reg) || !std::isfinite(x)) return;
    // The track runs from x 324 to 408. Positions beyond it clamp to the ends, so a drag may leave
    // the track without losing the slider.
    float t = std::clamp((x - 324) / 84, 0.0f, 1.0f);
    if (item.kind == MenuItemKind::ShaderParam) {
        // The number indexes a list held on the state, so one past its end is ignored.
        if (item.number >= s.shader_params.size()) return;
        const auto& p = s.shader_params[item.number];
        shader_param_set(s, item.number, p.minimum + (p.maximum - p.minimum) * t, reg);
        return;
    }
    // A step that is zero, negative or NaN is refused before it is used as a divisor.
    if (item.kind != MenuItemKind::Slider || !(item.step > 0)) return;
    // A flagged slider runs backwards, with its maximum at the left end.
    if (item.flag) t = 1 - t;
    // The value snaps to whole steps from the minimum. For 0 to 10 in steps of 2, t 0.5 gives
    // round(2.5) = 3 steps, so 6.
    const float steps = std::round((item.maximum - item.minimum) * t / item.step);
    // Rounding can pass the maximum: 0 to 5 in steps of 2 gives 6 at the right end, which is cut
    // to 5.
    const float v = std::min(std::max(item.minimum, item.minimum + steps * item.step), item.maximum);
    zcore::cvar_set(reg, item.setting, menu_value_text(v));
}

// Returns the sound to play when the motion changed a selection, and nothing otherwise. The order
// of the tests is the priority: editor, captures and popups take the motion before the page
// beneath them.
std::optional<std::string_view> menu_mouse(MenuState& s, float x, float y, zcore::CvarRegistry& reg) {
    if (!cvar_on(reg, "assist_autoaim"))
        s.autoaim_row_mode = 0;
    else
        s.autoaim_row_mode = cvar_num(reg, "assist_autoaim_mode") == 1.0f ? 2 : 1;
    // Stored ahead of every early return, so a press or wheel step works from the latest position
    // whatever the page did with the motion.
    s.pointer_known = true;
    s.pointer_x = x;
    s.pointer_y = y;
    if (s.page == kPageHudEditor) {
        hud::hud_editor_pointer(s.hud_editor, x, y, s.shift_held, reg);
        return std::nullopt;
    }
    if (capture_up(s)) return std::nullopt;
    if (!std::holds_alternative<std::monostate>(s.popup)) return menu_popup_hover(s, x, y, reg);
    if (s.page == 17) return weapon_priority_pointer_motion(s, x, y, reg);
    if (s.page == 31 || s.page == 32) {
        addon_page_pointer(s, x, y);
        return std::nullopt;
    }
    if (menu_is_option_page(s.page)) {
        // A running drag keeps the row it began on and takes all motion, even when the pointer
        // wanders over other rows.
        if (s.slider_drag.active) {
            if (auto item = menu_row_item(s, s.page, s.slider_drag.row))
                option_slider_from_x(s, *item, x, reg);
            return std::nullopt;
        }
        if (s.text_drag.active) {
            text_field_drag(s, s.text_drag.row, x, reg);
            return std::nullopt;
        }
        if (s.scrollbar_drag.active && !s.dropdown.open) {
            scroll_to(s, y);
            return std::nullopt;
        }
        if (s.dropdown.open) {
            const auto item = menu_row_item(s, s.page, s.dropdown.row);
            const auto k = option_popup_hit_test(s, x, y, s.dropdown.row, s.dropdown.first_visible);
            // Staying on the highlighted choice returns nothing, so the sound plays once per
            // change and not on each motion.
            if (!item || !k || *k >= option_row_choices(s, *item).size() || *k == s.dropdown.highlighted)
                return std::nullopt;
            s.dropdown.highlighted = *k;
            return kSoundMove;
        }
    }
    if (s.page == kPageServerBrowser) return server_browser_pointer_move(s, x, y);
    if (s.page == kPageFolderBrowser) return dir_browser_pointer_move(s.folder_browser, x, y);
    if (s.page == kPageDemos) {
        demos_page_pointer(s, x, y);
        return std::nullopt;
    }
    if ((s.page == kPageLoad || s.page == kPageSave) && s.scrollbar_drag.active) {
        save_scroll_from_thumb(s, y, s.scrollbar_drag.grab);
        return std::nullopt;
    }
    if (mods_page_list(s.page) && s.scrollbar_drag.active) {
        mods_page_drag(s, y);
        return std::nullopt;
    }
    const RowHit hit = menu_row_at(s, x, y);
    uint32_t* cursor = menu_cursor_for_page(s);
    // The same row again is not a change, which keeps the move sound from repeating.
    if (hit.kind == RowHit::Kind::none || !cursor || *cursor == hit.row) return std::nullopt;
    *cursor = hit.row;
    return kSoundMove;
}

// The editor's release needs the registry, so it runs here before the shared clearing of drags.
void menu_pointer_release(MenuState& s, zcore::CvarRegistry& reg) {
    if (s.page == kPageHudEditor) hud::hud_editor_release(s.hud_editor, reg);
    menu_pointer_release(s);
}

// Clears the drags of all pages, not just the current one, so none stays active if the page
// changed while the button was held.
void menu_pointer_release(MenuState& s) {
    s.slider_drag.active = false;
    s.text_drag.active = false;
    s.scrollbar_drag = {};
    s.weapon_priority.dragging = false;
    s.folder_browser.scroll_drag = false;
    s.server_browser.scroll_drag = false;
}

void menu_option_wheel(MenuState& s, bool up) {
    const uint32_t rows = option_page_rows(s, s.page);
    const uint32_t visible = std::min<uint32_t>(rows, 20);
    // With no rows, `visible - 1` below would wrap around, so this return has to come first.
    if (rows == 0) return;
    const uint32_t first = option_first_row_clamp(s);
    const uint32_t last_first = rows - visible;
    // Moves two rows a step. The values are unsigned, so row 1 going up is set to 0 instead of
    // wrapping. With 30 rows and 20 visible, row 9 going down stops at 10.
    s.option_first_row = up ? (first >= 2 ? first - 2 : 0) : std::min(first + 2, last_first);
    s.option_cursor = std::clamp(s.option_cursor, s.option_first_row, s.option_first_row + visible - 1);
    if (s.pointer_known) {
        // The rows have moved under a resting pointer, so the cursor takes the row now beneath it,
        // read after the new first row is set.
        const RowHit hit = menu_row_at(s, s.pointer_x, s.pointer_y);
        if (hit.kind != RowHit::Kind::none) s.option_cursor = hit.row;
    }
}

// True means the press landed on a row that the caller still has to act on, with the cursor
// already there. False means it was handled here or hit nothing.
bool menu_pointer_press(MenuState& s, zcore::CvarRegistry& reg, MenuActions& out) {
    if (!s.pointer_known || s.page == kPageDemos || s.page == kPageFolderBrowser) return false;
    const float x = s.pointer_x, y = s.pointer_y;
    if (auto r = menu_back_button_rect(s); r && in(x, r->x, r->x + r->w) && in(y, r->y, r->y + r->h)) {
        // The button acts exactly as the Escape key, so both leave a page by the same path.
        const MenuActions back = menu_key_dispatch(s, keys::ESCAPE, reg, s.in_game);
        out.insert(out.end(), back.begin(), back.end());
        return false;
    }
    if (menu_is_option_page(s.page)) {
        if (const auto t = option_scroll_thumb(s); t && in(x, 499 - 4, 499 + 7) && in(y, 72, 72 + t->track)) {
            s.scrollbar_drag.active = 1;
            s.scrollbar_drag.grab = in(y, t->top, t->top + t->length) ? y - t->top : t->length / 2;
            scroll_to(s, y);
            return false;
        }
    }
    // The mods pages' sort header and scroll bar.
    if (mods_page_press(s, x, y, out)) return false;
    if (s.page == kPageLoad || s.page == kPageSave) {
        if (save_menu_hit(s, x, y)) {
            // A press on a card's menu spot is passed on as the Delete key.
            save_cards_key(s, keys::DEL, out);
            return false;
        }
        if (const auto t = save_scrollbar_thumb(s);
            t && in(x, t->x - 4, t->x + 7) && in(y, t->track_top, 338)) {
            s.scrollbar_drag.active = 1;
            s.scrollbar_drag.grab =
                in(y, t->thumb_top, t->thumb_top + t->thumb_length) ? y - t->thumb_top : t->thumb_length / 2;
            save_scroll_from_thumb(s, y, s.scrollbar_drag.grab);
            return false;
        }
    }
    const RowHit hit = menu_row_at(s, x, y);
    if (hit.kind == RowHit::Kind::none) return false;
    if (uint32_t* cursor = menu_cursor_for_page(s)) *cursor = hit.row;
    if (menu_is_option_page(s.page)) {
        const auto item = menu_row_item(s, s.page, hit.row);
        if (item && item->kind == MenuItemKind::TextField) {
            text_field_click(s, hit.row, x, reg);
            return false;
        }
        // The band reaches 12 beyond the track on each side, which makes the end values easy to
        // hit. A press elsewhere on the row falls through and returns true.
        if (item && (item->kind == MenuItemKind::Slider || item->kind == MenuItemKind::ShaderParam) &&
            in(x, 312, 420)) {
            option_slider_from_x(s, *item, x, reg);
            // Remembering the row lets `menu_mouse` go on setting this slider until the release.
            s.slider_drag = {true, hit.row};
            out.push_back(MenuAction::sound(kSoundBack));
            return false;
        }
    }
    return true;
}

bool menu_cursor_on_text_field(const MenuState& s) {
    if (s.page == kPageHudEditor)
        return !osk_is_open(s) &&
               (s.hud_editor.entry || std::holds_alternative<hud::popup::SaveAs>(s.hud_editor.popup));
    return menu_is_option_page(s.page) && !s.dropdown.open && !osk_is_open(s) &&
           std::holds_alternative<std::monostate>(s.popup) && current_text_field(s).has_value();
}

bool menu_typed_filter_open(const MenuState& s) {
    if (osk_is_open(s) || !std::holds_alternative<std::monostate>(s.popup)) return false;
    // On these pages typing goes to a filter or search without a field being selected first. The
    // server browser drops out while its filters are open.
    return mods_page_list(s.page) || s.page == kPageDemos || s.page == kPageOptionsRoot ||
           (s.page == kPageServerBrowser && !s.server_browser.filters_open);
}

bool menu_takes_typed_text(const MenuState& s) {
    return menu_cursor_on_text_field(s) || menu_typed_filter_open(s);
}

} // namespace zorva::menu
