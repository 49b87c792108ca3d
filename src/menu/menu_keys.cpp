/*
 * Takes each key press and typed character and hands it to whatever owns input at that moment.
 * menu_key_dispatch first refreshes the state read from the cvars, then tries prompts, captures,
 * popups and the on-screen keyboard, then pages with their own handlers, and at last sorts the key
 * into up, down, accept or back for the simpler pages. The first taker ends the call, so the order
 * of the tests is the order of precedence. Handlers change MenuState directly and add commands and
 * sounds to the returned list, which keeps their order. Typed characters come separately through
 * menu_char_input.
 */
#include "src/menu/menu_addon_pages.h"
#include "src/menu/menu_bindings.h"
#include "src/menu/menu_browser.h"
#include "src/menu/menu_cvars.h"
#include "src/menu/menu_demos.h"
#include "src/menu/menu_folder.h"
#include "src/menu/menu_help_page.h"
#include "src/menu/menu_hud_editor.h"
#include "src/menu/menu_input.h"
#include "src/menu/menu_mods.h"
#include "src/menu/menu_pointer.h"
#include "src/menu/menu_rules.h"
#include "src/menu/menu_saves.h"
#include "src/menu/menu_search.h"
#include "src/menu/menu_weapon_priority.h"
#include "src/menu/option_rows.h"
#include "src/menu/text_fields.h"

#include "zcore/ascii.h"
#include "zcore/game_text.h"
#include "zcore/lang.h"
#include "zinput/keys.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace zorva::menu {

namespace {

struct KeyClass {
    bool up = false, down = false, accept = false, back = false;
};

// Left, Right and letters leave all four flags false, so the handlers that want them test the raw
// key as well.
KeyClass classes_of(int32_t key) {
    KeyClass k;
    k.up = key == keys::UPARROW || key == keys::DPAD_UP;
    k.down = key == keys::DOWNARROW || key == keys::DPAD_DOWN;
    k.accept = key == keys::ENTER || key == keys::KP_ENTER || key == keys::ABUTTON;
    k.back = key == keys::ESCAPE || key == keys::BBUTTON || key == keys::MOUSE2;
    return k;
}

void sound(MenuActions& out, std::string_view name) {
    out.push_back(MenuAction::sound(name));
}

void main_page(MenuState& s, const KeyClass& k, MenuActions& out) {
    const uint32_t rows = s.custom_game_running ? 8 : 7;
    // The eighth row is there only while a custom game runs, so a cursor left on 7 falls back to 6
    // when that game ends.
    s.main_cursor = std::min(s.main_cursor, rows - 1);
    if (k.back) {
        s.page = kPageClosed;
        out.push_back(MenuAction::closed());
        sound(out, kSoundBack);
        return;
    }
    if (k.up || k.down) return menu_list_step(k.up, k.down, s.main_cursor, rows, out);
    if (!k.accept) return;
    sound(out, kSoundEnter);
    switch (s.main_cursor) {
    case 0:
        s.page = kPageSinglePlayer;
        break;
    case 1:
        s.page = kPageMultiplayer;
        break;
    case 2:
        menu_set_page(s, kPageOptionsRoot);
        break;
    case 3:
        menu_set_page(s, kPageHelp);
        break;
    case 4:
        menu_set_page(s, kPageQuit);
        break;
    case 5:
        out.push_back(MenuAction::command("_mods\n"));
        s.page = kPageMods;
        break;
    case 6:
        // Only the command is queued; the page is not changed here.
        out.push_back(MenuAction::command("menu_demos\n"));
        break;
    default:
        // Row 7, within reach only while a custom game runs. The customize flag and the return
        // page are cleared so that page 28 does not open with what an earlier visit left there.
        s.customize_flag = false;
        s.option_cursor = 0;
        s.return_page = kNoReturn;
        s.page = 28;
        break;
    }
}

void single_player_page(MenuState& s, const KeyClass& k, zcore::CvarRegistry& reg, MenuActions& out) {
    if (k.back) {
        s.customize_flag = false;
        s.page = kPageMain;
        sound(out, kSoundBack);
        return;
    }
    s.single_player_cursor = std::min<uint32_t>(s.single_player_cursor, 3);
    if (k.up || k.down) return menu_list_step(k.up, k.down, s.single_player_cursor, 4, out);
    if (!k.accept) return;
    sound(out, kSoundEnter);
    switch (s.single_player_cursor) {
    case 0:
        menu_request_start(s, std::string(kPlainStart), false, std::nullopt);
        break;
    case 1:
        out.push_back(MenuAction::command("_scansaves\n"));
        s.autosaves_only = false;
        menu_set_page(s, kPageLoad);
        break;
    case 2:
        // Without a game the row stays selectable, but Accept gives just its sound.
        if (!s.in_game) break;
        // Both cvars must be on: the modifier alone does not block saving outside a custom game.
        if (cvar_on(reg, "custom_active") && cvar_on(reg, "modifier_nosaves")) {
            menu_no_saves_notice(s);
            break;
        }
        s.autosaves_only = false;
        out.push_back(MenuAction::command("_scansaves\n"));
        menu_set_page(s, kPageSave);
        break;
    default:
        out.push_back(MenuAction::command("menu_levels\n"));
        break;
    }
}

void options_root_page(MenuState& s, const KeyClass& k, int32_t key, MenuActions& out) {
    // Indexed by the cursor, so its order must be that of the rows shown; row 1, for example,
    // opens page 10.
    static constexpr MenuPage kRowPages[9] = {0, 10, 1, 2, 3, 4, 5, 9, 46};
    if (k.back) {
        s.page = kPageMain;
        sound(out, kSoundBack);
        return;
    }
    s.options_root_cursor = std::min<uint32_t>(s.options_root_cursor, 8);
    if (k.up || k.down) return menu_list_step(k.up, k.down, s.options_root_cursor, 9, out);
    // Right enters a page as Accept does; Left does nothing here.
    if (!k.accept && key != keys::RIGHTARROW && key != keys::DPAD_RIGHT) return;
    sound(out, kSoundEnter);
    s.option_cursor = 0;
    // Row 4 opens page 3, and its command is queued along with the change of page.
    if (s.options_root_cursor == 4) out.push_back(MenuAction::command("_vid_menu\n"));
    s.page = kRowPages[s.options_root_cursor];
}

void leave_quit(MenuState& s, MenuActions& out) {
    // If the quit page was itself recorded as the previous page, going back would stay on it, so
    // the main page is taken instead.
    const MenuPage back = s.previous_page == kPageQuit ? kPageMain : s.previous_page;
    s.page = back;
    // Returning to no page at all means that the menu closes, which the host learns from this
    // action.
    if (back == kPageClosed) out.push_back(MenuAction::closed());
    sound(out, kSoundBack);
}

void quit_page(MenuState& s, const KeyClass& k, int32_t key, MenuActions& out) {
    if (key == keys::LEFTARROW || key == keys::RIGHTARROW || key == keys::DPAD_LEFT ||
        key == keys::DPAD_RIGHT) {
        // There are two choices, so Left and Right both flip between them.
        s.quit_choice = s.quit_choice == 0 ? 1 : 0;
        sound(out, kSoundMove);
        return;
    }
    // The letters act whichever choice is highlighted; Accept follows the highlight, 0 for quit
    // and 1 for stay.
    if (key == 'y' || key == 'Y' || (k.accept && s.quit_choice == 0)) {
        out.push_back(MenuAction::command("quit\n"));
        return;
    }
    if (key == 'n' || key == 'N' || k.back || (k.accept && s.quit_choice == 1)) leave_quit(s, out);
}

void multiplayer_page(MenuState& s, const KeyClass& k, MenuActions& out) {
    if (k.back) {
        s.page = kPageMain;
        sound(out, kSoundBack);
        return;
    }
    s.multiplayer_cursor = std::min<uint32_t>(s.multiplayer_cursor, 2);
    if (k.up || k.down) return menu_list_step(k.up, k.down, s.multiplayer_cursor, 3, out);
    if (!k.accept) return;
    sound(out, kSoundEnter);
    s.option_cursor = 0;
    if (s.multiplayer_cursor == 1) out.push_back(MenuAction::command("_netmaps\n"));
    // The three rows map to pages 50, 51 and 52 in order; option_page_back brings all three back
    // to the multiplayer page.
    s.page = static_cast<MenuPage>(50 + s.multiplayer_cursor);
}

// Back from an option page; its rows are the option tables' (menu_tables.h).
void option_page_back(MenuState& s, zcore::CvarRegistry& reg, MenuActions& out) {
    switch (s.page) {
    case 28:
        s.page = kPageMain;
        // Row 7 is the main page's entry for page 28, so the cursor returns to where the visit
        // began.
        s.main_cursor = 7;
        break;
    case 29:
        menu_resume_new_game(s);
        break;
    case 31:
    case 32:
        // Page 31 belongs to 28 and page 32 to 29; both go back to the second row of their parent.
        s.page = s.page == 31 ? 28 : 29;
        s.option_cursor = 1;
        break;
    case 48:
        // The export page can be opened with no menu behind it. Back then closes the menu and
        // cancels the export; otherwise it just returns to the page it came from.
        if (s.export_return_page == kPageClosed) {
            out.push_back(MenuAction::closed());
            out.push_back(MenuAction::command("_export_cancel\n"));
        }
        s.page = s.export_return_page;
        break;
    case 49:
        s.page = kPageDemos;
        break;
    case 50:
    case 51:
    case 52:
        // The player setup is sent on leaving page 52, so edits made there reach the game as one
        // command and not at each key.
        if (s.page == 52) out.push_back(MenuAction::command(player_setup_command(reg)));
        s.page = kPageMultiplayer;
        break;
    default:
        menu_option_back(s);
        break;
    }
    sound(out, kSoundBack);
}

// Every key bound to the command, of the keyboard and mouse (pad false) or the gamepad, loses it.
void unbind_row(MenuState& s, std::string_view command, bool pad, MenuActions& out) {
    addon_unbind_class(s.binding_snapshot, command, pad, out);
    sound(out, kSoundBack);
}

void option_page_keys(MenuState& s, const KeyClass& k, int32_t key, zcore::CvarRegistry& reg,
                      MenuActions& out) {
    if (k.back) {
        // Back does not leave yet while lock-on keys are recorded and auto-aim is on: the dialog
        // opens first, and menu_key_dispatch gives it the keys that follow.
        if (!s.lockon_keys.empty() && cvar_on(reg, "assist_autoaim")) {
            s.lockon_dialog_open = true;
            return;
        }
        return option_page_back(s, reg, out);
    }
    const uint32_t rows = option_page_rows(s, s.page);
    // Also protects the clamp below, where `rows - 1` would wrap round to a huge value.
    if (rows == 0) return;
    // The count can shrink between keys, as when auto-aim goes off and its row disappears.
    s.option_cursor = std::min(s.option_cursor, rows - 1);
    if (k.up || k.down) return menu_list_step(k.up, k.down, s.option_cursor, rows, out);
    const auto found = menu_row_item(s, s.page, s.option_cursor);
    if (!found) return;
    const MenuItem item = *found;
    const bool left = key == keys::LEFTARROW || key == keys::DPAD_LEFT;
    const bool right = key == keys::RIGHTARROW || key == keys::DPAD_RIGHT;
    switch (item.kind) {
    case MenuItemKind::TextField:
        if (key == keys::BACKSPACE) return text_field_delete(s, false, reg);
        if (key == keys::DEL) return text_field_delete(s, true, reg);
        // The pad's A opens the on-screen keyboard, while Enter on a real keyboard runs the
        // field's action further down.
        if (key == keys::ABUTTON) {
            osk_open(s);
            return sound(out, kSoundEnter);
        }
        // Cursor movement takes its keys first; what it refuses goes on to the Enter test.
        if (text_field_cursor_key(s, key, reg)) return;
        if (key == keys::ENTER || key == keys::KP_ENTER) {
            // Enter in these two fields runs a numbered page action directly, with no Action row
            // to select: 0 for the address, 12 for the demo name.
            if (item.setting == "_mp_address") menu_page_action(s, 0, reg, out);
            if (item.setting == "_demo_rename") menu_page_action(s, 12, reg, out);
        }
        return;
    case MenuItemKind::Action:
        if (k.accept) menu_page_action(s, static_cast<uint32_t>(item.number), reg, out);
        return;
    case MenuItemKind::KeyBinding:
        if (k.accept) {
            // Arms the capture for this row. The next key that gets as far as the capture test in
            // menu_key_dispatch goes to controls_capture_key and no longer acts as a menu key.
            s.bind_capture = {true, s.option_cursor};
            return sound(out, kSoundEnter);
        }
        // Backspace and Delete clear the keyboard and mouse keys and X clears the pad's, so each
        // side can be unbound without losing the other.
        if (key == keys::BACKSPACE || key == keys::DEL) return unbind_row(s, item.command, false, out);
        if (key == keys::XBUTTON) return unbind_row(s, item.command, true, out);
        return;
    case MenuItemKind::ResetBindings:
        if (!k.accept) return;
        out.push_back(MenuAction::command("_resetbinds\n"));
        return sound(out, kSoundEnter);
    case MenuItemKind::ResetShader:
        if (!k.accept) return;
        zcore::cvar_set(reg, "r_shader_params", "");
        return sound(out, kSoundEnter);
    case MenuItemKind::Submenu: {
        if (!k.accept && !right) return;
        const auto target = static_cast<MenuPage>(item.number);
        // When this returns true the key is used up: the Back sound plays and the submenu is not
        // entered.
        if (option_page_switch_off(target, reg)) return sound(out, kSoundBack);
        menu_enter_submenu(s, target);
        return sound(out, kSoundEnter);
    }
    case MenuItemKind::UserDataDir:
        if (!k.accept) return;
        menu_open_folder_browser(s);
        return sound(out, kSoundEnter);
    default:
        break;
    }
    // Three or more choices open a drop-down on Accept; rows with fewer, and disabled rows, go on
    // to the step below.
    if (k.accept && option_row_choices(s, item).size() >= 3 && !option_row_disabled(s, item, reg)) {
        const uint32_t index = option_row_choice_index(s, item, reg);
        // The list opens with the current choice in view: index 12 starts the scroll at 3, which
        // puts the choice in the tenth place, while indices up to 9 start at 0.
        s.dropdown = {true, s.option_cursor, index, index > 9 ? index - 9 : 0};
        return sound(out, kSoundEnter);
    }
    if (!left && !right && !k.accept) return;
    // Accept steps forward like Right, and the separate flag lets option_row_step tell the two
    // apart. The sound plays only when it returns true.
    if (option_row_step(s, item, left ? -1 : 1, k.accept, reg, out)) sound(out, kSoundBack);
}

// Back from the save pages, whose other keys their cards take.
void save_page_back(MenuState& s, MenuActions& out) {
    // The autosave list is a level inside the load page: the first Back returns to the full list
    // on its second card and asks for a new scan, and the next one leaves the page.
    if (s.page == kPageLoad && s.autosaves_only) {
        s.autosaves_only = false;
        s.save_cursor = 1;
        s.save_scroll = 0;
        out.push_back(MenuAction::command("_scansaves\n"));
    } else {
        s.page = kPageSinglePlayer;
    }
    sound(out, kSoundBack);
}

} // namespace

// Works in 64 bits because negating the lowest int32_t, or dividing it by -1, overflows in 32.
// Examples: (-1, 5) gives 4, (7, -5) gives 2, and a zero `b` gives 0 instead of a division by
// zero.
int32_t wrap_index(int32_t a, int32_t b) {
    if (b == 0) return 0;
    const int64_t m = b < 0 ? -static_cast<int64_t>(b) : b;
    int64_t r = static_cast<int64_t>(a) % m;
    if (r < 0) r += m;
    return static_cast<int32_t>(r);
}

// Moves round the ends of the list: with 7 rows, up from 0 gives (0 + 6) % 7 = 6 and down from 6
// gives 0. Adding `count - 1` avoids an unsigned value going below zero. If both flags are set, up
// wins, and an empty list makes neither a move nor a sound.
void menu_list_step(bool up, bool down, uint32_t& cursor, uint32_t count, MenuActions& out) {
    if (count == 0) return;
    if (up)
        cursor = (cursor + count - 1) % count;
    else if (down)
        cursor = (cursor + 1) % count;
    else
        return;
    out.push_back(MenuAction::sound(kSoundMove));
}

// Gives one character to the first taker in this order: the HUD editor, an open list filter or
// search, the server browser, and last an option page's text field. Each branch returns, so no
// character is entered twice.
MenuActions menu_char_input(MenuState& s, char32_t cp, zcore::CvarRegistry& reg) {
    MenuActions out;
    if (s.page == kPageHudEditor) {
        hud::hud_editor_char(s.hud_editor, cp);
        return out;
    }
    // The list filters and the searches take the character itself, Shift and all.
    if (menu_typed_filter_open(s)) {
        if (s.page == kPageServerBrowser && cp == U'*') return out; // its key marked a favourite
        if (s.page == kPageDemos) {
            // Leaves out the control characters, both those below 32 and the block from 127 to
            // 159; other characters pass, accented letters included.
            if (cp >= 32 && (cp < 127 || cp > 159))
                demos_page_run_action(s, edit_push_char(s.demos, cp), reg, out);
            return out;
        }
        osk_type_char(s, cp, reg);
        // The sound is tied to printable ASCII alone: other characters are still handed to
        // osk_type_char, but silently.
        if (mods_page_list(s.page) && cp >= 32 && cp <= 126) out.push_back(MenuAction::sound(kSoundMove));
        return out;
    }
    // The server browser's and the HUD editor's own text are their pages'; here typed text goes to the
    // option pages' text fields.
    if (s.page == kPageServerBrowser && !osk_is_open(s)) {
        server_browser_type_char(s, cp);
        return out;
    }
    // An open drop-down swallows typed text, so it cannot change a field behind the list.
    if (s.dropdown.open || !menu_is_option_page(s.page)) return out;
    std::string text;
    zcore::utf8_append(text, cp);
    text_field_insert(s, text, reg);
    return out;
}

// Handles one key from start to end. The numbered steps are a priority list in which nearly every
// branch returns; moving one above another changes who gets the key. For example, the on-screen
// keyboard stands before the HUD editor so that typing a preset name does not also operate the
// editor.
MenuActions menu_key_dispatch(MenuState& s, int32_t key, zcore::CvarRegistry& reg, bool in_game) {
    MenuActions out;
    // 1. What the page reads of the game.
    s.in_game = in_game;
    s.custom_game_running = in_game && cvar_on(reg, "custom_active");
    // In a game the running game decides which binding table is used; outside one, whether any
    // customizations exist.
    s.addon_binding_table = in_game ? cvar_on(reg, "custom_active") : customizations_exist(reg);
    // Must be set before any row is looked up: menu_row_item and option_page_rows use it to decide
    // whether page 1 has its extra row. 0 means no row, 1 the "Lock-on" label and 2 "Auto-aim
    // Toggle".
    if (!cvar_on(reg, "assist_autoaim"))
        s.autoaim_row_mode = 0;
    else
        s.autoaim_row_mode = zcore::cvar_value(reg, "assist_autoaim_mode") == 1.0f ? 2 : 1;
    // 2. The key-conflict prompt takes every key.
    if (s.conflict.present) {
        conflict_prompt_key(s, key, out);
        return out;
    }
    // 3. A waiting add-on capture is taken off at every key.
    if (auto capture = std::exchange(s.addon_capture, std::nullopt)) {
        // The capture is cleared before the call, so the handler can arm a new one without having
        // it wiped afterwards.
        addon_capture_key(s, *capture, key, out);
        return out;
    }
    // 4. The add-on and weapon-priority pages, and the lock-on dialog.
    if (s.page == 31 || s.page == 32) {
        addon_page_key(s, key, reg, out);
        return out;
    }
    if (s.page == 17) {
        weapon_priority_key(s, key, reg, out);
        return out;
    }
    if (s.lockon_dialog_open) {
        lockon_dialog_key(s, key, reg, out);
        return out;
    }
    // 5. A popup takes every key.
    if (!std::holds_alternative<std::monostate>(s.popup)) {
        menu_popup_key(s, key, reg, out);
        return out;
    }
    // 6. The Controls binding capture: only the Controls page binds.
    if (s.bind_capture.armed) {
        // Disarmed before the handler runs, so one capture takes one key unless the handler arms
        // it again.
        s.bind_capture.armed = false;
        controls_capture_key(s, s.bind_capture.row, key, out);
        return out;
    }
    // 7. The on-screen keyboard takes every key while it is open.
    if (osk_is_open(s)) {
        osk_key(s, key, reg, out);
        return out;
    }
    // A key of the keyboard whose character follows as typed text types into a list filter that way:
    // its number alone would lose Shift ("_" read as "-", "G" as "g"), and both would type it twice.
    // The server browser's "*" stays its favourite key.
    if (s.typed_text_follows && key >= 32 && key <= 126 && menu_typed_filter_open(s) &&
        !(s.page == kPageServerBrowser && key == '*'))
        return out;
    // 8. The HUD editor takes its page's keys.
    if (s.page == kPageHudEditor) {
        menu_hud_editor_key(s, key, reg, out);
        return out;
    }
    // 9. The server browser takes every key, its pointer clicks and the wheel included.
    if (s.page == kPageServerBrowser) {
        server_browser_key(s, key, reg, out);
        return out;
    }
    // 11. The help page: its keys, the wheel and the clicks are its own.
    if (s.page == kPageHelp) {
        std::optional<std::pair<float, float>> pointer;
        // The handler gets a position only when one is known, so stale coordinates are not taken
        // for a click.
        if (s.pointer_known) pointer = std::pair{s.pointer_x, s.pointer_y};
        if (help_key(s, key, pointer, out)) {
            s.page = kPageMain;
            sound(out, kSoundBack);
        }
        return out;
    }
    // 12. The folder browser: leaving goes back to the Gameplay page's user-data row; a chosen folder is
    // left for `_apply_user_data_dir`.
    if (s.page == kPageFolderBrowser) {
        std::optional<std::pair<float, float>> pointer;
        if (s.pointer_known) pointer = std::pair{s.pointer_x, s.pointer_y};
        const DirBrowserOutcome outcome = dir_browser_key(s.folder_browser, key, pointer, out);
        // Both other outcomes leave the page; a change also stores the folder before its command
        // is queued.
        if (outcome.kind == DirBrowserOutcome::Kind::stay) return out;
        s.page = 0;
        // A fixed index into page 0's table, to be kept in step when rows are added or removed
        // above it.
        s.option_cursor = 16;
        if (outcome.kind == DirBrowserOutcome::Kind::change) {
            s.chosen_user_dir = outcome.choice;
            out.push_back(MenuAction::command("_apply_user_data_dir\n"));
        }
        return out;
    }
    // 10. An open drop-down.
    if (menu_is_option_page(s.page) && s.dropdown.open) {
        if (auto item = menu_row_item(s, s.page, s.dropdown.row))
            option_popup_key(s, key, *item, reg, out);
        else
            s.dropdown.open = false;
        return out;
    }
    // 13. The wheel scrolls an option page's window; elsewhere it moves the cursor.
    if (menu_is_option_page(s.page) && (key == keys::MWHEELUP || key == keys::MWHEELDOWN)) {
        menu_option_wheel(s, key == keys::MWHEELUP);
        return out;
    }
    // The demos page takes its own clicks and wheel.
    if (s.page == kPageDemos && (key == keys::MOUSE1 || key == keys::MWHEELUP || key == keys::MWHEELDOWN)) {
        if (key == keys::MOUSE1) return demos_page_click(s, reg);
        demos_page_wheel(s, key == keys::MWHEELUP);
        return out;
    }
    // The wheel scrolls the mods pages' lists, the row under the pointer then taken.
    if (mods_page_list(s.page) && (key == keys::MWHEELUP || key == keys::MWHEELDOWN)) {
        mods_page_wheel(s, key == keys::MWHEELUP);
        return out;
    }
    // The wheel scrolls the save pages' cards.
    if ((s.page == kPageLoad || s.page == kPageSave) && (key == keys::MWHEELUP || key == keys::MWHEELDOWN)) {
        save_cards_key(s, key, out);
        return out;
    }
    // 14. A click: the Back button, a scroll bar, a row (then taken as Accept on it).
    if (key == keys::MOUSE1) {
        // False means that the press is finished, and its actions are returned as they stand. True
        // lets it go on as Enter, so a clicked row takes the same path as one accepted from the
        // keyboard.
        if (!menu_pointer_press(s, reg, out)) return out;
        key = keys::ENTER;
    }
    // Pages that did not take the wheel above see it as an arrow key. This has to precede
    // classes_of, which does not know the wheel.
    if (key == keys::MWHEELUP) key = keys::UPARROW;
    if (key == keys::MWHEELDOWN) key = keys::DOWNARROW;
    const KeyClass k = classes_of(key);
    switch (menu_page_kind(s.page)) {
    case 0:
        break;
    case 1:
        main_page(s, k, out);
        break;
    case 2:
        single_player_page(s, k, reg, out);
        break;
    case 5:
        // The settings search sees the key first, and the root page gets only what the search
        // declines.
        if (settings_search_key(s, key, reg, out)) break;
        options_root_page(s, k, key, out);
        break;
    case kKindOption:
        option_page_keys(s, k, key, reg, out);
        break;
    case 7:
        quit_page(s, k, key, out);
        break;
    case 12:
        multiplayer_page(s, k, out);
        break;
    case 3:
    case 4:
        if (k.back)
            save_page_back(s, out); // Back from the save pages is the page machine's
        else
            save_cards_key(s, key, out);
        break;
    case 8:
        death_page_key(s, key, out);
        break;
    case 9:
    case 10:
    case 11:
        mods_page_key(s, key, out);
        break;
    case 15:
        demos_page_key(s, key, reg, out);
        break;
    default:
        break; // the server browser, help, HUD editor and folder browser took their keys above
    }
    return out;
}

} // namespace zorva::menu
