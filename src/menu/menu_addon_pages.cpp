/*
 * Holds the add-on table and turns keys, clicks and pointer motion on the add-on pages into
 * changes to MenuState, cvar writes and queued MenuActions. Two numbers steer it: addon_selected,
 * the index into kAddons, and addon_focus, which is 0 for the list, 1 for the description, 2 and
 * up for the detail rows, and one past the last detail row for Play on page 32. addon_page_key
 * clamps both, turns a click into Enter at the hit place, and hands the key to the handler for the
 * current focus. keep_focus_visible then scrolls the views after. The focus limits, row positions
 * and hit test all derive from addon_detail_rows, so a change to the rows carries through to them.
 */
#include "src/menu/menu_addon_pages.h"

#include "src/menu/menu_bindings.h"
#include "src/menu/menu_buttons.h"
#include "src/menu/menu_cvars.h"
#include "src/menu/menu_input.h"
#include "src/menu/menu_items.h"
#include "src/menu/option_rows.h"

#include "zcore/game_text.h"
#include "zcore/lang.h"
#include "zui/unicode.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace zorva::menu {

// The position in this table has meaning. The first eight entries are treated as weapons, and the
// paging code uses 12, 13, 5 and 8 as literal numbers for the last index, the count, the highest
// first visible row and the visible rows, so adding or moving an entry means changing those too.
// The key also names the preview folder and is compared in equipment_binding and in the drawing
// code. A settings page of 255 means there is none to open, and a false last field leaves out the
// Alt Fire row.
const std::array<AddonInfo, 13> kAddons = {{
    {"Portal Gun", "portalgun", "addon_portalgun", AddonSlot{"Portal Gun", "addon_portalgun_slot"},
     "Create two linked portals on flat walls. Fire places the first portal; Alt Fire places the second. "
     "Walk "
     "through either portal to emerge from the other. Your momentum carries through. Assign a weapon slot "
     "below: pressing that slot repeatedly cycles its ordinary weapon and every enabled add-on assigned "
     "there. "
     "Portal view quality is configurable below.",
     33, true},
    {"Boomerang", "boomerang", "addon_boomerang", AddonSlot{"Boomerang", "addon_boomerang_slot"},
     "Hold Fire and sweep the crosshair over monsters to queue targets. Release Fire to throw: the boomerang "
     "visits each target, stuns it and returns to you. Alt Fire clears the queue. The weapon slot selects a "
     "group, not a separate hotkey: press it again to cycle through the weapons in that slot. Configure stun "
     "duration and flight speed below.",
     34, true},
    {"Stickybomb Launcher", "sticky", "addon_sticky", AddonSlot{"Stickybomb Launcher", "addon_sticky_slot"},
     "Hold Fire to charge a sticky bomb using rocket ammunition; release to launch. A longer charge throws "
     "it "
     "faster. Bombs cling to walls, doors and monsters. Alt Fire detonates your planted bombs together. "
     "Place "
     "a trap, retreat, then detonate it when enemies approach. Assign any weapon slot below; repeated "
     "presses "
     "cycle through the ordinary weapon and add-ons in that slot.",
     40, true},
    {"Hookshot", "hookshot", "addon_hookshot", AddonSlot{"Hookshot", "addon_hookshot_slot"},
     "Fire launches a chain hook. It latches onto a permitted surface or enemy and reels you toward the "
     "anchor. Fire again or use Alt Fire to let go. Choose which materials and enemies can be hooked in "
     "Configure Parameters. Assign it to any weapon slot; repeated presses of the slot's existing binding "
     "cycle through its weapons.",
     38, true},
    {"Railgun", "railgun", "addon_railgun", AddonSlot{"Railgun", "addon_railgun_slot"},
     "A piercing railgun inspired by Zorva III. Fire sends a slug through every enemy along its line. Each "
     "shot consumes two cells, with a 1.5 second refire interval. Damage and the spiral trail colour are "
     "configurable below. Choose a weapon slot: the slot's current binding selects and cycles the weapons "
     "assigned to it.",
     35, false},
    {"Gel Sprayer", "gel", "addon_gel", AddonSlot{"Gel Sprayer", "addon_gel_slot"},
     "Fire sprays blue Repulsion gel: land, jump or run into it to bounce, and landings on it never hurt. "
     "Alt "
     "Fire sprays orange Propulsion gel: run across it to go much faster. Gel coats floors and walls until "
     "washed off with the Powerwasher. Assign a weapon slot below; repeated presses cycle the weapons in "
     "that "
     "slot.",
     36, true},
    {"Powerwasher", "washer", "addon_washer", AddonSlot{"Powerwasher", "addon_washer_slot"},
     "A water cannon. Fire shoots a straight jet with limited reach; Alt Fire a wide, shorter fan. The water "
     "pushes enemies back, turns projectiles aside and washes away gel and blood. Push strength is "
     "configurable below. Assign a weapon slot below; repeated presses cycle the weapons in that slot.",
     37, true},
    {"Male-to-Male Cable", "cable", "addon_cable", AddonSlot{"Male-to-Male Cable", "addon_cable_slot"},
     "Alt Fire on a glowing electronics panel within reach plugs one end in; the other end then shoots "
     "lightning with unlimited ammunition. The cable tethers you to the socket and catches on corners. Alt "
     "Fire or switching weapons yanks it out.",
     39, true},
    {"Goggles", "goggles", "addon_goggles", std::nullopt,
     "One equipment add-on includes both night vision and thermal vision. The Change Goggles action cycles "
     "Normal, Night Vision, Thermal, then Normal again. Night vision brightens dark rooms; thermal vision "
     "highlights living enemies. Goggles do not occupy a weapon slot. Configure intensity and sensor noise "
     "below. The binding affects only this add-on.",
     41, false},
    {"Dodge / Dive", "dodge", "addon_dodge", std::nullopt,
     "Press Dodge with a movement direction on the ground or in midair: dive forward or leap backward and "
     "sideways. Diagonals are supported. Each press launches once, with a short recovery. The player body "
     "animates in third person. Assign the Dodge action below or in Controls.",
     255, false},
    {"Bullet Time", "bullettime", "addon_bullet_time", std::nullopt,
     "Use the dedicated Bullet Time action to slow the whole local game to 20% speed. Hold is the default; "
     "Toggle switches on each press. The optional meter limits use in real seconds and regenerates while "
     "inactive. Disable the meter for unlimited use. Remap the action and configure duration and "
     "regeneration "
     "below.",
     43, false},
    {"Projectile Shotguns", "projectileshotguns", "addon_projectile_shotguns", std::nullopt,
     "Both shotguns and enemy grunts fire physical pellets with their original spread and damage. Fast "
     "default projectiles feel immediate; lower their speed to dodge incoming fire during bullet time. "
     "Configure projectile speed below, or reset it to the default of 10000 units per second.",
     42, false},
    {"Hitstop", "hitstop", "addon_hitstop", std::nullopt,
     "Freezes the game for a split second when you damage an enemy, so hits feel heavier. Single player "
     "only. "
     "Choose which weapons trigger it (all, melee, ranged or explosives), how long it lasts and how much "
     "more "
     "a kill freezes. Advanced settings cover enemy toughness, damage scaling, cooldown and the longest "
     "freeze.",
     44, false},
}};

namespace {

// This label marks the closing row of every add-on, the one with neither a command nor a slot
// setting.
constexpr std::string_view kConfigure = "Configure Parameters >";

// An index past the end yields the last entry, so callers may pass a selection that has not been
// clamped yet.
const AddonInfo& info(uint32_t a) {
    return kAddons[std::min<uint32_t>(a, 12)];
}

// Relies on the weapons filling places 0 to 7 of kAddons; addon_page_draw repeats the same test as
// a literal.
bool is_weapon(uint32_t a) {
    return a < 8;
}

// The upper end is excluded, so areas that share an edge never both claim a point. A NaN fails
// both comparisons and counts as outside.
bool in(float v, float lo, float hi) {
    return v >= lo && v < hi;
}

// The binding row of the three equipment add-ons that have one.
std::optional<AddonDetailRow> equipment_binding(const AddonInfo& i) {
    // Matched by key rather than by index, so these survive a reordering of the table. The drawing
    // code tests the same three keys to decide whether the column headings appear, so a key added
    // here is needed there as well.
    if (i.key == "goggles") return AddonDetailRow{"Change Goggles", "goggles cycle", std::nullopt};
    if (i.key == "dodge") return AddonDetailRow{"Dodge / Dive", "+dodge", std::nullopt};
    if (i.key == "bullettime") return AddonDetailRow{"Bullet Time", "+bullettime", std::nullopt};
    return std::nullopt;
}

// The scroll offsets belong to the add-on that was shown, so they are reset on a real change only.
// Pointer motion calls this repeatedly for the same add-on, and an unconditional reset would undo
// scrolling whenever the mouse moved. The comparison must come before the assignment.
void select(MenuState& s, uint32_t a) {
    if (a != s.addon_selected) {
        s.addon_description_scroll = 0;
        s.addon_detail_scroll = 0;
    }
    s.addon_selected = a;
}

// Four lines fit in the description panel. The count is unsigned, so the test for more than four
// keeps a short text from wrapping round to a huge limit.
uint32_t description_max(const MenuState& s) {
    const auto n = static_cast<uint32_t>(addon_description_lines(s).size());
    return n > 4 ? n - 4 : 0;
}

// Moves two lines at a time and stops at both ends. With seven lines the limit is 3, so scrolling
// down goes 0, 2, 3, and scrolling up from 3 goes 1, 0.
void scroll_description(MenuState& s, bool up) {
    const uint32_t max = description_max(s);
    s.addon_description_scroll = up ? (s.addon_description_scroll > 2 ? s.addon_description_scroll - 2 : 0)
                                    : std::min(s.addon_description_scroll + 2, max);
}

// Steps within 1 to 10 and wraps: back from 1 gives 10, forward from 10 gives 1. Reading through
// addon_slot_value first means a missing or out of range setting is brought into range before the
// step, and a whole number is written back.
void step_slot(zcore::CvarRegistry& reg, std::string_view setting, int direction) {
    int32_t v = addon_slot_value(reg, setting);
    v = direction < 0 ? (v == 1 ? 10 : v - 1) : (v == 10 ? 1 : v + 1);
    zcore::cvar_set(reg, setting, fmt::format("{}", v));
}

// Moves the detail panel and the list by the least amount that brings the focused row and the
// selected add-on into view. Focus places other than detail rows leave the detail scroll alone,
// but the list window is adjusted in all cases.
void keep_focus_visible(MenuState& s) {
    const uint32_t a = std::min<uint32_t>(s.addon_selected, 12);
    const uint32_t last = addon_last_detail_row(a);
    if (s.addon_focus >= 2 && s.addon_focus <= last) {
        // The row's unscrolled position is compared with the panel window, 236 to 322, shifted by
        // the scroll. The Configure row of a weapon with Alt Fire sits at 318, so at scroll 0 its
        // lower edge of 334 is past 322 and the scroll becomes 12.
        const float y = addon_detail_content_y(a, s.addon_focus - 2);
        const float d = std::min(s.addon_detail_scroll, addon_detail_scroll_max(a));
        if (y < d + 236)
            s.addon_detail_scroll = std::max(y - 236, 0.0f);
        else if (y + 16 > d + 322)
            s.addon_detail_scroll = y + 16 - 322;
        else
            s.addon_detail_scroll = d;
    }
    // Eight of the thirteen add-ons show at once, so the first visible one is at most 5. A
    // selection above the window becomes its first row and one below becomes its last: selecting
    // 12 gives 12 - 7 = 5.
    const uint32_t f = std::min<uint32_t>(s.addon_first_visible, 5);
    if (s.addon_selected < f)
        s.addon_first_visible = s.addon_selected;
    else if (s.addon_selected < f + 8)
        s.addon_first_visible = f;
    else
        s.addon_first_visible = s.addon_selected - 7;
}

void focus_on_list(MenuState& s, int32_t key, bool accept, zcore::CvarRegistry& reg, MenuActions& out) {
    const bool up = key == keys::UPARROW || key == keys::DPAD_UP;
    const bool down = key == keys::DOWNARROW || key == keys::DPAD_DOWN;
    if (up || down) {
        // On page 32 the Play button lies below the list, so Down from the last add-on goes there
        // instead of wrapping to the first. The selection stays at 12.
        if (down && s.page == 32 && s.addon_selected == 12) {
            s.addon_focus = addon_last_row(12, 32);
        } else {
            // Adding 12 modulo 13 is a step back that avoids subtracting from an unsigned zero:
            // from 0 it gives 12, from 5 it gives 4.
            s.addon_selected = up ? (s.addon_selected + 12) % 13 : (s.addon_selected + 1) % 13;
        }
        s.addon_description_scroll = 0;
        s.addon_detail_scroll = 0;
        out.push_back(MenuAction::sound(kSoundMove));
        return;
    }
    if (key == keys::RIGHTARROW || key == keys::DPAD_RIGHT) {
        s.addon_focus = 1;
        return;
    }
    if (accept || key == keys::SPACE) {
        // The list has no menu items of its own, so a temporary one is built with the enable cvar
        // and passed to option_row_step, which reports whether the sound should follow.
        MenuItem toggle;
        toggle.kind = MenuItemKind::Toggle;
        toggle.label = info(s.addon_selected).display_name;
        toggle.setting = info(s.addon_selected).enable_cvar;
        if (option_row_step(s, toggle, 1, true, reg, out)) out.push_back(MenuAction::sound(kSoundBack));
    }
}

// Up and Down scroll the text first and leave the panel only once it is at that end, so a short
// description is passed in one press. Enter and Right go straight to the first detail row.
void focus_on_description(MenuState& s, int32_t key, bool accept) {
    if (accept || key == keys::RIGHTARROW || key == keys::DPAD_RIGHT) {
        s.addon_focus = 2;
    } else if (key == keys::UPARROW || key == keys::DPAD_UP) {
        if (s.addon_description_scroll == 0)
            s.addon_focus = 0;
        else
            scroll_description(s, true);
    } else if (key == keys::DOWNARROW || key == keys::DPAD_DOWN) {
        // The stored offset is capped before the comparison, because an offset beyond the limit
        // would otherwise never equal it.
        if (std::min(s.addon_description_scroll, description_max(s)) == description_max(s))
            s.addon_focus = 2;
        else
            scroll_description(s, false);
    } else if (key == keys::LEFTARROW || key == keys::DPAD_LEFT) {
        s.addon_focus = 0;
    }
}

// Up and Down move the focus first, and the rest then looks at the row that has just gained it.
// This does no harm because those two keys match none of the later actions.
void focus_on_detail(MenuState& s, int32_t key, bool accept, zcore::CvarRegistry& reg, MenuActions& out) {
    const uint32_t a = std::min<uint32_t>(s.addon_selected, 12);
    const uint32_t last = addon_last_detail_row(a);
    const auto rows = addon_detail_rows(a);
    const bool left = key == keys::LEFTARROW || key == keys::DPAD_LEFT;
    const bool right = key == keys::RIGHTARROW || key == keys::DPAD_RIGHT;
    if (key == keys::UPARROW || key == keys::DPAD_UP) s.addon_focus -= 1;
    // Down stops at the last detail row even on page 32; Play is reached from here with Tab or a
    // shoulder button.
    if (key == keys::DOWNARROW || key == keys::DPAD_DOWN) s.addon_focus = std::min(s.addon_focus + 1, last);
    // Up from the first detail row has just moved the focus to the description. Without this
    // return, the unsigned subtraction below would wrap.
    if (s.addon_focus < 2) return;
    const AddonDetailRow& row = rows[std::min<std::size_t>(s.addon_focus - 2, rows.size() - 1)];
    // Left goes back to the list from any row but the slot row, where it lowers the slot number.
    if (left && !row.slot_setting) {
        s.addon_focus = 0;
        return;
    }
    if (row.command) {
        if (accept) {
            // Storing the command leaves a binding capture pending in the state; the hint bar then
            // offers to cancel it. The text is copied into a string that the state owns.
            s.addon_capture = std::string(*row.command);
            out.push_back(MenuAction::sound(kSoundEnter));
        } else if (key == keys::BACKSPACE || key == keys::DEL) {
            // Both clearing keys go through the same call and differ only in the flag; the hint
            // bar labels the XBUTTON case as clearing the pad.
            addon_unbind_class(s.binding_snapshot, *row.command, false, out);
        } else if (key == keys::XBUTTON) {
            addon_unbind_class(s.binding_snapshot, *row.command, true, out);
        }
        return;
    }
    if (row.slot_setting) {
        if (left || right || accept) {
            // Enter counts as a step forward, so repeated clicks run through all ten slots.
            step_slot(reg, *row.slot_setting, left ? -1 : 1);
            out.push_back(MenuAction::sound(kSoundBack));
        }
        return;
    }
    const MenuPage target = info(a).settings_page;
    // Only the Configure row gets this far. Dodge / Dive has 255 as its page, so accepting there
    // does nothing.
    if ((accept || right) && target != 255) {
        // The page and cursor to come back to must be saved before the two are overwritten below.
        s.return_page = s.page;
        s.return_child = target;
        s.return_cursor = s.option_cursor;
        s.page = target;
        s.option_cursor = 0;
        out.push_back(MenuAction::sound(kSoundEnter));
    }
}

} // namespace

// Builds the rows afresh on each call, in display order. A weapon with Alt Fire gets four rows,
// Railgun three, Goggles two and Projectile Shotguns one. The views inside point to literals or to
// kAddons, so they stay valid after the vector is gone.
std::vector<AddonDetailRow> addon_detail_rows(uint32_t a) {
    const AddonInfo& i = info(a);
    std::vector<AddonDetailRow> rows;
    if (is_weapon(a)) {
        if (i.slot) rows.push_back({i.slot->label, std::nullopt, i.slot->setting});
        rows.push_back({"Fire", "+attack", std::nullopt});
        if (i.has_alt_fire) rows.push_back({"Alt Fire", "+attack2", std::nullopt});
    } else if (auto b = equipment_binding(i)) {
        rows.push_back(*b);
    }
    rows.push_back({kConfigure, std::nullopt, std::nullopt});
    return rows;
}

// Detail focus starts at 2, so the last one is the row count plus 1: four rows take places 2 to 5.
uint32_t addon_last_detail_row(uint32_t a) {
    return static_cast<uint32_t>(addon_detail_rows(a).size()) + 1;
}

// On page 32 one more place follows the detail rows, for Play: 6 for a weapon with Alt Fire. Its
// number changes with the add-on, so compare against this value rather than a constant.
uint32_t addon_last_row(uint32_t a, MenuPage page) {
    return addon_last_detail_row(a) + (page == 32 ? 1 : 0);
}

// Rows are 18 apart from 250, except that a weapon has a 14 unit gap after its slot row for the
// Input Remapping heading. A weapon's rows therefore sit at 250, 282, 300 and 318, and other
// add-ons' rows at 250 and 268.
float addon_detail_content_y(uint32_t a, uint32_t k) {
    const float s = is_weapon(a) && info(a).slot ? 1.0f : 0.0f;
    if (!is_weapon(a) || static_cast<float>(k) < s) return 250 + 18 * static_cast<float>(k);
    return 264 + 18 * s + 18 * (static_cast<float>(k) - s);
}

// Equipment has at most two rows, ending at 284, so it never scrolls. For weapons this is how far
// the last row runs past the panel's lower edge of 322: 318 + 16 - 322 = 12 with Alt Fire, and 0
// for Railgun, whose last row ends at 316.
float addon_detail_scroll_max(uint32_t a) {
    if (!is_weapon(a)) return 0;
    const float last = addon_detail_content_y(a, addon_last_detail_row(a) - 2);
    return std::max(0.0f, last + 16 - 322);
}

// Gives nothing for the slot row, the Configure row, or a focus outside the detail rows. The range
// check also protects the index into the rows.
std::optional<std::string_view> addon_row_command(const MenuState& s) {
    const uint32_t a = std::min<uint32_t>(s.addon_selected, 12);
    if (s.addon_focus < 2 || s.addon_focus > addon_last_detail_row(a)) return std::nullopt;
    return addon_detail_rows(a)[s.addon_focus - 2].command;
}

// Translates first and then wraps, so the line count depends on the language and has to be
// computed again for each use. Lengths are counted in decoded characters, not bytes, and a word is
// never split. The result starts with one empty line, so it is never empty, even for an empty
// text.
std::vector<std::string> addon_description_lines(const MenuState& s) {
    const std::string text = zcore::tr(info(s.addon_selected).description);
    std::vector<std::string> lines{std::string()};
    std::size_t line_chars = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // One word: a run of characters that are not white space.
        std::size_t start = pos, chars = 0, end = pos;
        while (end < text.size()) {
            std::size_t next = end;
            const char32_t c = zcore::utf8_next(text, next);
            if (zui::uni_is_white_space(c)) {
                // White space before a word moves its start along; white space after one ends it
                // and is left for the next pass to skip.
                if (chars == 0) {
                    start = end = next;
                    continue;
                }
                break;
            }
            end = next;
            ++chars;
        }
        pos = end;
        // Only white space was left, so there is no word to add.
        if (chars == 0) break;
        const std::string_view word(text.data() + start, end - start);
        if (line_chars + chars < 78) {
            if (!lines.back().empty()) lines.back() += ' ';
            lines.back() += word;
            line_chars += chars;
        } else {
            lines.emplace_back(word);
            line_chars = chars;
        }
    }
    return lines;
}

// Rounds before clamping: 2.6 becomes 3, 0 becomes 1 and 99 becomes 10. The check for a finite
// value matters because a NaN would pass through the clamp and its conversion to an integer is
// undefined.
int32_t addon_slot_value(const zcore::CvarRegistry& reg, std::string_view setting) {
    const auto v = zcore::cvar_value(reg, setting);
    if (!v || !std::isfinite(*v)) return 1;
    return static_cast<int32_t>(std::clamp(std::round(*v), 1.0f, 10.0f));
}

// The rectangles here repeat those in addon_page_draw, so the two must change together. A hit
// outside the list keeps the current selection and reports just a new focus; a miss returns
// nothing.
std::optional<std::pair<uint32_t, uint32_t>> addon_page_hit_test(const MenuState& s, float x, float y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    const uint32_t sel = std::min<uint32_t>(s.addon_selected, 12);
    if (s.page == 32 && in(x, 24, 196) && in(y, 264, 286)) return std::pair{sel, addon_last_row(sel, 32)};
    if (in(x, 20, 200) && in(y, 58, 218)) {
        // List rows are 20 high from 58. With the first visible at 5, y = 100 gives 42 / 20, cut
        // to 2, so add-on 7.
        const uint32_t a =
            std::min<uint32_t>(s.addon_first_visible, 5) + static_cast<uint32_t>((y - 58) / 20);
        if (a > 12) return std::nullopt;
        return std::pair{a, 0u};
    }
    if (!in(x, 216, 620)) return std::nullopt;
    if (in(y, 174, 232)) return std::pair{sel, 1u};
    const float d = std::min(s.addon_detail_scroll, addon_detail_scroll_max(sel));
    const uint32_t last = addon_last_detail_row(sel);
    for (uint32_t k = 0; k + 2 <= last; ++k) {
        const float ry = addon_detail_content_y(sel, k) - d;
        // A row counts only when it lies wholly inside the panel, the same rule the drawing uses,
        // so a row that is scrolled out and not drawn cannot be hit.
        if (ry >= 236 && ry + 16 <= 322 && ry <= y && y < ry + 16) return std::pair{sel, k + 2};
    }
    return std::nullopt;
}

void addon_page_pointer(MenuState& s, float x, float y) {
    if (auto hit = addon_page_hit_test(s, x, y)) {
        select(s, hit->first);
        s.addon_focus = hit->second;
    }
}

// The order matters: clamp the state, resolve a click, then handle back, Play, scrolling and focus
// movement, and last the handler for the focused place.
void addon_page_key(MenuState& s, int32_t key, zcore::CvarRegistry& reg, MenuActions& out) {
    s.addon_selected = std::min<uint32_t>(s.addon_selected, 12);
    uint32_t a = s.addon_selected;
    // The number of detail rows differs between add-ons, so a focus kept from a longer one is cut
    // to the last place of this one.
    s.addon_focus = std::min(s.addon_focus, addon_last_row(a, s.page));
    const float px = s.pointer_x, py = s.pointer_y;
    bool back = key == keys::ESCAPE || key == keys::MOUSE2 || key == keys::BBUTTON;
    if (key == keys::MOUSE1 && s.pointer_known) {
        // The back button is tested before the page's own areas, so it wins where they meet.
        if (auto r = menu_back_button_rect(s); r && in(px, r->x, r->x + r->w) && in(py, r->y, r->y + r->h)) {
            back = true;
        } else {
            const auto hit = addon_page_hit_test(s, px, py);
            if (!hit) return;
            select(s, hit->first);
            s.addon_focus = hit->second;
            if (hit->second == 0 && px >= 42) return; // the name only selects; the box toggles
            // From here the click acts as Enter on the place it hit: it toggles the box, steps a
            // slot, starts a capture, opens the settings or starts the game.
            key = keys::ENTER;
        }
    } else if (key == keys::MOUSE1) {
        return;
    }
    if (back) {
        s.page = s.page == 31 ? 28 : 29;
        s.option_cursor = 1;
        out.push_back(MenuAction::sound(kSoundBack));
        return;
    }
    // These two keys start the game from any focus, without going to the Play button first.
    if (s.page == 32 && (key == keys::YBUTTON || key == keys::F10))
        return menu_start_pending_game(s, reg, out);
    // Read again because a click may have changed the selection since the first read.
    a = s.addon_selected;
    const uint32_t last = addon_last_detail_row(a);
    const bool wheel = key == keys::MWHEELUP || key == keys::MWHEELDOWN;
    const bool pages = key == keys::PGUP || key == keys::PGDN;
    if (wheel || pages) {
        const bool up = key == keys::MWHEELUP || key == keys::PGUP;
        const bool over_list = s.pointer_known && in(px, 20, 200) && in(py, 58, 218);
        const bool over_detail = s.pointer_known && in(px, 216, 620) && in(py, 236, 322);
        const float max = addon_detail_scroll_max(a);
        // Over the list both the wheel and the page keys move it; the page keys also do with its focus.
        if (over_list || (pages && s.addon_focus == 0)) {
            const int32_t step = wheel ? 1 : 8;
            const int32_t f = static_cast<int32_t>(std::min<uint32_t>(s.addon_first_visible, 5));
            // The window start stays within 0 to 5, so a page step of 8 always reaches one end.
            s.addon_first_visible = static_cast<uint32_t>(std::clamp(up ? f - step : f + step, 0, 5));
            if (pages) {
                // Page keys pull the selection into the new window: with 2 selected, paging down
                // to a window starting at 5 selects 5. The wheel leaves the selection where it is,
                // even out of view.
                s.addon_selected =
                    std::clamp(s.addon_selected, s.addon_first_visible, s.addon_first_visible + 7);
                s.addon_detail_scroll = 0;
            }
        } else if ((wheel && over_detail) ||
                   (pages && s.addon_focus >= 2 && s.addon_focus <= last && max > 0)) {
            const float step = wheel ? 18.0f : 64.0f;
            s.addon_detail_scroll = std::clamp(s.addon_detail_scroll + (up ? -step : step), 0.0f, max);
        } else {
            // Everything else scrolls the description, including page keys on a detail row whose
            // panel has nothing to scroll.
            scroll_description(s, up);
        }
        return;
    }
    const bool accept = key == keys::ENTER || key == keys::KP_ENTER || key == keys::ABUTTON;
    if (key == keys::TAB) {
        // Tab visits every focus place in turn, with Play included on page 32: seven places for a
        // weapon with Alt Fire, then back to the list.
        s.addon_focus = (s.addon_focus + 1) % (addon_last_row(a, s.page) + 1);
    } else if (key == keys::LSHOULDER || key == keys::RSHOULDER) {
        // The shoulder buttons jump between whole panels. All detail rows count as stop 2, so
        // moving on from any of them leads to Play on page 32 or to the list on page 31. Index 3
        // can occur only on page 32, because the focus was clamped above.
        std::vector<uint32_t> stops{0, 1, 2};
        if (s.page == 32) stops.push_back(last + 1);
        const std::size_t at = s.addon_focus > last ? 3 : std::min<uint32_t>(s.addon_focus, 2);
        const std::size_t n = stops.size();
        s.addon_focus = stops[key == keys::RSHOULDER ? (at + 1) % n : (at + n - 1) % n];
    } else if (s.addon_focus == 0) {
        focus_on_list(s, key, accept, reg, out);
    } else if (s.addon_focus == 1) {
        focus_on_description(s, key, accept);
    } else if (s.addon_focus <= last) {
        focus_on_detail(s, key, accept, reg, out);
    } else if (accept) {
        return menu_start_pending_game(s, reg, out);
    } else if (key == keys::UPARROW || key == keys::DPAD_UP || key == keys::DOWNARROW ||
               key == keys::DPAD_DOWN) {
        // Leaving Play goes back into the list as if the two formed a ring: Up lands on the last
        // add-on, Down on the first.
        select(s, key == keys::UPARROW || key == keys::DPAD_UP ? 12 : 0);
        s.addon_focus = 0;
    } else if (key == keys::RIGHTARROW || key == keys::DPAD_RIGHT) {
        s.addon_focus = 1;
    }
    static constexpr int32_t kKeepVisible[] = {
        keys::UPARROW,   keys::DOWNARROW, keys::RIGHTARROW, keys::TAB,       keys::ENTER,      keys::KP_ENTER,
        keys::LSHOULDER, keys::RSHOULDER, keys::DPAD_UP,    keys::DPAD_DOWN, keys::DPAD_RIGHT, keys::ABUTTON};
    // A handler may have switched to a settings page by now, so the page is tested again before
    // the scroll offsets are touched.
    if (std::find(std::begin(kKeepVisible), std::end(kKeepVisible), key) != std::end(kKeepVisible) &&
        menu_is_option_page(s.page))
        keep_focus_visible(s);
}

} // namespace zorva::menu
