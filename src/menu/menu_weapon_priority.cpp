/*
 * Runs the input and drawing of a reorderable list whose stored form is the setting's text. The
 * handlers parse that text into an array of weapon numbers, change the array and write it back,
 * and drawing parses it again, so apart from the text saved for a cancel the page keeps no copy of
 * the order. The state in `s.weapon_priority` holds the cursor (0 to 7 for rows, 8 for the reset
 * button) and two modes: `moving` for a weapon picked up with the keys, `dragging` for one held by
 * the pointer. A click on a row sets up the drag that pointer motion then carries on.
 */
#include "src/menu/menu_weapon_priority.h"

#include "src/menu/menu_buttons.h"
#include "src/menu/menu_cvars.h"
#include "src/menu/menu_draw.h"
#include "src/menu/menu_search.h"

#include "zcore/lang.h"
#include "zcore/weapon_priority.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace zorva::menu {

namespace {

struct WeaponRow {
    std::string_view name, picture;
};
// Indexed by weapon number minus one, so the order of the entries matters. The axe has no picture
// and is drawn as a small lettered tile.
constexpr WeaponRow kWeapons[8] = {
    {"Axe", ""},
    {"Shotgun", "inv_shotgun"},
    {"Double-Barrelled Shotgun", "inv_sshotgun"},
    {"Nailgun", "inv_nailgun"},
    {"Super Nailgun", "inv_snailgun"},
    {"Grenade Launcher", "inv_rlaunch"},
    {"Rocket Launcher", "inv_srlaunch"},
    {"Thunderbolt", "inv_lightng"},
};

constexpr std::string_view kSetting = "cl_weaponpriority";

// Weapon numbers count from 1. The clamp keeps the index inside the table: 0 gives the first entry
// and 9 the last.
const WeaponRow& weapon_of(uint8_t n) {
    return kWeapons[std::clamp<int>(n, 1, 8) - 1];
}

// Parses the setting afresh on each call, so a change made elsewhere shows up at once. A missing
// setting reads as the default order.
zcore::WeaponPriority order_of(const zcore::CvarRegistry& reg) {
    const zcore::Cvar* c = zcore::cvar_get(reg, kSetting);
    return zcore::weapon_priority_parse(c ? std::string_view(c->text) : zcore::kWeaponPriorityDefault);
}

void write_order(zcore::CvarRegistry& reg, const zcore::WeaponPriority& order) {
    zcore::cvar_set(reg, kSetting, zcore::weapon_priority_format(order)); // never created when missing
}

// Must match the rectangle of the reset button in weapon_priority_page_draw: 356 + 132 = 488 and
// 260 + 16 = 276.
bool on_reset(float x, float y) {
    return x >= 356 && x <= 488 && y >= 260 && y <= 276;
}

// The rows start at y 82 and are 21 units high, so eight of them cover 168 units, up to but not
// including y 250.
bool on_rows(float x, float y) {
    return x >= 152 && x <= 488 && y - 82 >= 0 && y - 82 < 168;
}

// Turns a y position into a row: y 130 gives 48 / 21 = 2.28, so row 2. Positions above or below
// the list clamp to the first or last row, which lets a drag run past the ends, and a result that
// isn't finite gives row 0.
uint32_t row_at(float y) {
    const float r = std::floor((y - 82) / 21);
    return static_cast<uint32_t>(std::clamp(std::isfinite(r) ? r : 0.0f, 0.0f, 7.0f));
}

// Clears the page state, then goes back to the page that opened this one if the return record
// names child 17, using that record up. Otherwise it goes to page 0 with the cursor on row 10. The
// order needs no saving here because each change has already been written.
void leave(MenuState& s) {
    auto& w = s.weapon_priority;
    w = {};
    if (s.return_page != kNoReturn && s.return_child == 17) {
        s.page = s.return_page;
        s.option_cursor = s.return_cursor;
        s.return_page = kNoReturn;
    } else {
        s.page = 0;
        s.option_cursor = 10;
    }
}

void sound(MenuActions& out, std::string_view name) {
    out.push_back(MenuAction::sound(name));
}

} // namespace

// Clicks are settled first. Only one on the back button falls through to the key handling, where
// it acts like Escape: it cancels a move in progress or else leaves the page. A weapon picked up
// with the keys then takes all input before the normal cursor handling sees it.
void weapon_priority_key(MenuState& s, int32_t key, zcore::CvarRegistry& reg, MenuActions& out) {
    auto& w = s.weapon_priority;
    const bool up = key == keys::UPARROW || key == keys::DPAD_UP;
    const bool down = key == keys::DOWNARROW || key == keys::DPAD_DOWN;
    const bool accept =
        key == keys::ENTER || key == keys::SPACE || key == keys::KP_ENTER || key == keys::ABUTTON;
    bool back = key == keys::ESCAPE || key == keys::BBUTTON;
    if (key == keys::MOUSE1 && s.pointer_known) {
        const float x = s.pointer_x, y = s.pointer_y;
        if (auto r = menu_back_button_rect(s);
            r && x >= r->x && x < r->x + r->w && y >= r->y && y < r->y + r->h) {
            back = true;
        } else if (on_reset(x, y)) {
            w.moving = false;
            w.dragging = false;
            w.cursor = 8;
            zcore::cvar_set(reg, kSetting, zcore::kWeaponPriorityDefault);
            return sound(out, kSoundEnter);
        } else if (on_rows(x, y)) {
            // A click on a row ends a key move without restoring the saved order, so the steps
            // made so far stay.
            w.moving = false;
            w.cursor = row_at(y);
            w.dragging = true;
            w.drag_row = w.cursor;
            // Remembers how far below the row's top the pointer took hold, so the row doesn't jump
            // when lifted. A click at y 130 is on row 2, whose top is 124, and the grab is 6.
            w.grab = y - (82 + 21 * static_cast<float>(w.cursor));
            w.drag_y = y;
            return sound(out, kSoundEnter);
        } else {
            return;
        }
    }
    if (w.moving) {
        // The cursor must name a weapon here, as it indexes the order; 8 is the reset button.
        w.cursor = std::min<uint32_t>(w.cursor, 7);
        // Each step swaps the carried weapon with its neighbour and writes the result, and the
        // cursor follows the weapon. At either end the key does nothing.
        if ((up && w.cursor > 0) || (down && w.cursor < 7)) {
            auto order = order_of(reg);
            const uint32_t other = up ? w.cursor - 1 : w.cursor + 1;
            std::swap(order[w.cursor], order[other]);
            write_order(reg, order);
            w.cursor = other;
            return sound(out, kSoundMove);
        }
        // The steps are already written, so placing the weapon only ends the mode.
        if (accept) {
            w.moving = false;
            return sound(out, kSoundEnter);
        }
        // Cancelling puts back the text and cursor saved at pick-up, undoing all the steps
        // together.
        if (back) {
            zcore::cvar_set(reg, kSetting, w.saved_order);
            w.cursor = w.saved_cursor;
            w.moving = false;
            return sound(out, kSoundBack);
        }
        return;
    }
    if (up || down) {
        // Nine stops in a ring, the eight rows and the reset button: up from 0 goes to 8, and down
        // from 8 goes to (8 + 1) % 9 = 0.
        w.cursor = up ? (w.cursor == 0 ? 8 : std::min<uint32_t>(w.cursor, 8) - 1) : (w.cursor + 1) % 9;
        return sound(out, kSoundMove);
    }
    // Y resets from any row, but not during a key move, which has returned by now. Enter on the
    // reset button must be caught here, before the pick-up below.
    if ((accept && w.cursor >= 8) || key == keys::YBUTTON) {
        zcore::cvar_set(reg, kSetting, zcore::kWeaponPriorityDefault);
        return sound(out, kSoundEnter);
    }
    if (accept) {
        w.moving = true;
        w.saved_cursor = w.cursor;
        w.saved_order = zcore::weapon_priority_format(order_of(reg));
        return sound(out, kSoundEnter);
    }
    if (back) {
        leave(s);
        sound(out, kSoundBack);
    }
}

// Returns the sound to play when the row or cursor changes, and nothing otherwise, so motion
// within one row stays silent.
std::optional<std::string_view> weapon_priority_pointer_motion(MenuState& s, float x, float y,
                                                               zcore::CvarRegistry& reg) {
    auto& w = s.weapon_priority;
    if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    if (w.dragging) {
        const uint32_t r = row_at(y);
        // Still over the same row: only the floating row's height changes, and the setting isn't
        // touched.
        if (r == w.drag_row) {
            w.drag_y = y;
            return std::nullopt;
        }
        // With A B C D, dragging row 1 to row 3 gives A C D B, and dragging row 3 to row 1 gives A
        // D B C. A fast drag can cross several rows in one call, which a single swap with the
        // neighbour wouldn't cover.
        auto order = order_of(reg);
        const uint8_t weapon = order[w.drag_row];
        // Taken out and put back at r: the weapons between shift one place toward the old one.
        if (r > w.drag_row)
            std::rotate(order.begin() + w.drag_row, order.begin() + w.drag_row + 1, order.begin() + r + 1);
        else
            std::rotate(order.begin() + r, order.begin() + w.drag_row, order.begin() + w.drag_row + 1);
        order[r] = weapon;
        if (zcore::cvar_get(reg, kSetting)) write_order(reg, order);
        w.cursor = r;
        w.drag_row = r;
        w.drag_y = y;
        return kSoundMove;
    }
    // During a key move the cursor marks the carried weapon, so hovering mustn't change it, or the
    // next arrow key would move a different one.
    if (w.moving) return std::nullopt;
    if (on_rows(x, y)) {
        const uint32_t r = row_at(y);
        if (r == w.cursor) return std::nullopt;
        w.cursor = r;
        return kSoundMove;
    }
    if (on_reset(x, y) && w.cursor != 8) {
        w.cursor = 8;
        return kSoundMove;
    }
    return std::nullopt;
}

// Here `i` is the place in the list, from 0, and `n` the weapon number. A row lifted by either
// mode gets the warm panel and arrows in place of the grip lines.
void weapon_priority_row_draw(zui::DrawContext& ctx, const draw::PicSource& pics, uint32_t i, uint8_t n,
                              float y, bool selected, bool moving, bool floating) {
    const bool lifted = moving || floating;
    if (lifted)
        zui::draw_panel(ctx, 152, y + 1, 336, 19, 3, zui::Rgba{0.42f, 0.28f, 0.10f, 0.96f}, MENU_ACCENT);
    else if (selected)
        zui::draw_panel(ctx, 152, y + 1, 336, 19, 3, MENU_SELECT, MENU_FRAME);
    else
        zui::draw_panel(ctx, 152, y + 1, 336, 19, 3, zui::Rgba{0.06f, 0.05f, 0.04f, 0.72f},
                        zui::Rgba{1, 1, 1, 0.08f});
    zui::draw_text(ctx, 160, y + 6, fmt::format("{}.", i + 1), 9,
                   selected || moving ? MENU_ACCENT : MENU_DIM);
    const WeaponRow& weapon = weapon_of(n);
    std::optional<draw::Pic> pic;
    if (n > 1) pic = pics.get(weapon.picture);
    if (pic) {
        // A zero size counts as 1 to avoid dividing by zero. The picture shrinks to fit 26 by 14
        // but is never enlarged: one of 24 by 16 gets the factor 14 / 16 = 0.875 and is drawn at
        // 21 by 14.
        const float pw = pic->width == 0 ? 1.0f : static_cast<float>(pic->width);
        const float ph = pic->height == 0 ? 1.0f : static_cast<float>(pic->height);
        const float c = std::min({26 / pw, 14 / ph, 1.0f});
        const float W = std::round(pw * c), H = std::round(ph * c);
        zui::draw_pic_sized(ctx, 180 + (26 - W) / 2, y + (21 - H) / 2, W, H, pic);
    } else {
        zui::draw_panel(ctx, 184, y + 5, 18, 12, 2, zui::Rgba{0.18f, 0.15f, 0.12f, 0.9f}, MENU_FRAME);
        zui::draw_text(ctx, 187.5f, y + 6.5f, "AX", 7, MENU_ACCENT);
    }
    zui::draw_text(ctx, 214, y + 6, zcore::tr(weapon.name), 9, lifted ? MENU_ACCENT : MENU_TEXT);
    if (lifted) {
        // An arrow shows only where the weapon can still go, so the first row has no up arrow and
        // the last no down arrow.
        if (i > 0)
            zui::draw_shape(ctx, 466, y + 3, 7, 7, zui::ShapeKind{zui::Shape::arrow_up, 0, 0}, MENU_ACCENT);
        if (i < 7)
            zui::draw_shape(ctx, 466, y + 12, 7, 7, zui::ShapeKind{zui::Shape::arrow_down, 0, 0},
                            MENU_ACCENT);
        return;
    }
    const zui::Rgba grip = selected ? MENU_ACCENT : zui::Rgba{0.65f, 0.6f, 0.52f, 0.55f};
    for (float gy : {7.0f, 10.0f, 13.0f}) zui::draw_fill(ctx, 466, y + gy, 10, 1, grip);
}

void weapon_priority_page_draw(const MenuState& s, zui::DrawContext& ctx, const draw::PicSource& pics,
                               const zcore::CvarRegistry& reg) {
    const auto& w = s.weapon_priority;
    zui::draw_pic(ctx, 96, 16, pics.get("gfx/qplaque.lmp"));
    menu_draw_title_pic(ctx, pics, "gfx/p_option.lmp");
    option_page_location_draw(s, ctx, 17);
    auto centred = [&](std::string_view english, float y, const zui::Rgba& c) {
        const std::string t = zcore::tr(english);
        const float tw = zui::draw_text_width(ctx.font.get(), ctx.scale, t, 9);
        zui::draw_text(ctx, 320 - tw / 2, y, t, 9, c);
        return tw;
    };
    centred("Highest priority at top", 67, MENU_DIM);
    zui::draw_panel(ctx, 146, 78, 348, 176, 4, zui::Rgba{0, 0, 0, 0.55f}, MENU_FRAME);
    const auto order = order_of(reg);
    for (uint32_t i = 0; i < 8; ++i) {
        // The dragged row is left out here and drawn after the loop, so that it lies over its
        // neighbours.
        if (w.dragging && i == w.drag_row) continue;
        const bool selected = w.cursor == i;
        weapon_priority_row_draw(ctx, pics, i, order[i], 82 + 21 * static_cast<float>(i), selected,
                                 selected && w.moving, false);
    }
    if (w.dragging && w.drag_row < 8) {
        const float d = static_cast<float>(w.drag_row);
        // Marks the slot where the weapon would land, beneath the floating row and its shadow.
        zui::draw_panel(ctx, 152, 83 + 21 * d, 336, 19, 3, zui::Rgba{0.85f, 0.65f, 0.3f, 0.14f},
                        zui::Rgba{0.95f, 0.78f, 0.35f, 0.55f});
        float y = w.drag_y - w.grab;
        // Keeps the floating row inside the list frame: the frame ends at 78 + 176 = 254, and 233
        // + 21 = 254.
        y = std::isfinite(y) ? std::min(std::max(y, 78.0f), 233.0f) : 78.0f;
        zui::draw_panel(ctx, 154, y + 3, 336, 19, 3, zui::Rgba{0, 0, 0, 0.55f}, std::nullopt);
        weapon_priority_row_draw(ctx, pics, w.drag_row, order[w.drag_row], y, true, true, true);
    }
    const bool hot = w.cursor == 8 || (s.pointer_known && on_reset(s.pointer_x, s.pointer_y));
    zui::draw_panel(ctx, 356, 260, 132, 16, 4, hot ? MENU_SELECT : zui::Rgba{0, 0, 0, 0.7f}, MENU_FRAME);
    zui::draw_button(menu_glyphs(s), ctx, zui::Rect{356, 260, 132, 16}, s.gamepad_hints, keys::YBUTTON,
                     zcore::tr("Reset to Defaults"), 9, hot ? MENU_ACCENT : MENU_TEXT);
    const std::string_view line =
        s.gamepad_hints ? (w.moving ? "Use D-Pad or stick to move, A to place, B to cancel"
                                    : "Press A to pick up a weapon, then move it up or down")
                        : (w.moving ? "Use Up and Down arrows to move, Enter to place, Esc to cancel"
                                    : "Drag weapons to reorder, or press Enter and use arrow keys");
    const std::string t = zcore::tr(line);
    const float tw = zui::draw_text_width(ctx.font.get(), ctx.scale, t, 9);
    zui::draw_panel(ctx, 320 - tw / 2 - 8, 281, tw + 16, 14, 4, zui::Rgba{0, 0, 0, 0.7f}, MENU_FRAME);
    zui::draw_text(ctx, 320 - tw / 2, 284, t, 9, MENU_DIM);
    if (!s.gamepad_hints) return;
    const std::vector<zui::ButtonHint> hints = w.moving
                                                   ? std::vector<zui::ButtonHint>{{keys::DPAD_UP, "Reorder"},
                                                                                  {keys::ABUTTON, "Place"},
                                                                                  {keys::BBUTTON, "Cancel"}}
                                                   : std::vector<zui::ButtonHint>{{keys::ABUTTON, "Move"}};
    menu_draw_hint_bar(s, ctx, hints);
}

} // namespace zorva::menu
