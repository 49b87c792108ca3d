/*
 * Runs the popups that stand between choosing something and a console command, and turns numbered
 * page actions into commands. menu_request_start parks a command in pending_start and opens the
 * new-game popup; menu_start_pending_game takes it out again and passes it to the skill choice, to
 * a confirmation, or straight on. menu_popup_key and menu_popup_hover both work on the one popup
 * held in MenuState and share the same hit tests. Sounds, closing and commands are appended to
 * MenuActions in order for the caller to carry out. Key handlers hold a reference into s.popup, so
 * they take what they need before replacing it.
 */
#include "src/menu/menu_cvars.h"
#include "src/menu/menu_hud_editor.h"
#include "src/menu/menu_input.h"

#include "zcore/ascii.h"
#include "zcore/lang.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace zorva::menu {

namespace {

// Indexed by GraphicsPresets::choice, so the order must match the cards presets_draw paints: 0 is
// Classic, 1 Enhanced, 2 Low-End.
constexpr std::string_view kPresetKeys[3] = {"classic", "enhanced", "lowend"};

void sound(MenuActions& out, std::string_view name) {
    out.push_back(MenuAction::sound(name));
}

// Callers that also send a command push it after this, so the closing precedes the command in the
// list.
void close_menu(MenuState& s, MenuActions& out) {
    s.page = kPageClosed;
    out.push_back(MenuAction::closed());
}

// Takes an unsigned char so that bytes from 0x80 up, as in UTF-8 text, are not mistaken for values
// below 0x20.
bool is_control(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// Text that a config or a server may have set, going into a command line: nothing in it may end the
// line, end the quotes or start another command.
bool command_word_ok(std::string_view text) {
    // Space is refused too, because the word goes into the line without quotes and a blank would
    // split it into two arguments. Empty text fails as well.
    return !text.empty() && std::none_of(text.begin(), text.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return is_control(c) || c == ' ' || c == ';' || c == '"';
    });
}

// A cvar as an integer for a command: truncated, a missing cvar or NaN giving 0.
int32_t int_arg(const zcore::CvarRegistry& reg, std::string_view name) {
    return cvar_int(reg, name);
}

// The rows and buttons under the pointer, one set for the clicks and the hover.
std::optional<uint8_t> new_game_row_at(float x, float y, bool custom) {
    // These bands follow the rows new_game_draw paints at y 134, 174 and 198; move both together.
    // The third row can only be hit while customizations exist, and the gaps between rows hit
    // nothing.
    if (x < 200 || x >= 440) return std::nullopt;
    if (y >= 134 && y < 168) return 0;
    if (y >= 174 && y < 192) return 1;
    if (custom && y >= 198 && y < 214) return 2;
    return std::nullopt;
}

// The row of `rows` evenly spaced rows, each `height` tall, whose band holds y.
std::optional<uint8_t> spaced_row_at(float y, float top, float pitch, float height, uint8_t rows) {
    // Each band includes its top and excludes its bottom. With the preset cards (top 116, pitch
    // 52, height 46), y 170 lies in 168 to 214 and gives row 1, while y 165 falls in the gap and
    // gives none.
    for (uint8_t row = 0; row < rows; ++row)
        if (y >= top + pitch * row && y < top + pitch * row + height) return row;
    return std::nullopt;
}

// The whole width of the popup panel counts, not just the narrower highlight bar. Pitch equals
// height, so the four rows leave no gaps: y 185 lies in 184 to 198 and gives row 2.
std::optional<uint8_t> skill_row_at(float x, float y) {
    if (x < 170 || x >= 470) return std::nullopt;
    return spaced_row_at(y, 156, 14, 14, 4);
}

std::optional<uint8_t> preset_row_at(float x, float y) {
    if (x < 166 || x >= 474) return std::nullopt;
    return spaced_row_at(y, 116, 52, 46, 3);
}

// True over the confirm button, false over the cancel button.
std::optional<bool> confirm_button_at(float x, float y) {
    if (y < 212 || y >= 228) return std::nullopt;
    if (x >= 220 && x < 300) return true;
    if (x >= 340 && x < 420) return false;
    return std::nullopt;
}

// A popup's value follows the pointer where it points at one; whether it changed.
template <typename T> bool take_hovered(T& value, std::optional<T> hovered) {
    // A pointer over no row leaves the value alone, so a choice made with the keys survives the
    // mouse resting between rows.
    if (!hovered || *hovered == value) return false;
    value = *hovered;
    return true;
}

// p refers into s.popup. Once activate has run, the popup may hold another type or nothing, so p
// must not be used after that call.
void new_game_key(MenuState& s, NewGameOptions& p, int32_t key, zcore::CvarRegistry& reg, MenuActions& out) {
    const bool custom = customizations_exist(reg);
    const uint8_t n = custom ? 3 : 2;
    // The reset row exists only while something is customized. A cursor left on row 2 drops to row
    // 1 when that row is gone.
    p.choice = std::min<uint8_t>(p.choice, n - 1);
    auto activate = [&](uint8_t row) {
        if (row == 0) {
            sound(out, kSoundEnter);
            menu_start_pending_game(s, reg, out);
        } else if (row == 1) {
            sound(out, kSoundEnter);
            // Only the popup closes here; pending_start stays, so the parked command can still be
            // started from page action 3 or brought back by menu_resume_new_game.
            s.popup = std::monostate{};
            s.customize_flag = true;
            s.option_cursor = 0;
            s.return_page = kNoReturn;
            s.page = 29;
        } else if (custom) {
            customizations_reset(reg);
            // The popup reopens on Play, since the row just used no longer applies once nothing is
            // customized.
            s.popup = NewGameOptions{0};
            sound(out, kSoundBack);
        }
    };
    switch (key) {
    case keys::TAB:
    case keys::DOWNARROW:
    case keys::DPAD_DOWN:
        p.choice = static_cast<uint8_t>((p.choice + 1) % n);
        sound(out, kSoundMove);
        break;
    case keys::UPARROW:
    case keys::DPAD_UP:
        // Adding n before subtracting keeps the sum from going negative: with three rows, choice 0
        // becomes (0 + 3 - 1) % 3 = 2.
        p.choice = static_cast<uint8_t>((p.choice + n - 1) % n);
        sound(out, kSoundMove);
        break;
    case keys::ENTER:
    case keys::KP_ENTER:
    case keys::ABUTTON:
        activate(p.choice);
        break;
    case keys::MOUSE1: {
        // Until a pointer position is known, a click has no place to test and is ignored.
        if (!s.pointer_known) break;
        const std::optional<uint8_t> row = new_game_row_at(s.pointer_x, s.pointer_y, custom);
        if (!row) break;
        p.choice = *row;
        activate(*row);
        break;
    }
    case keys::BACKSPACE:
    case keys::DEL:
    case keys::XBUTTON:
        // A shortcut to the reset row from any cursor position; activate does nothing for row 2
        // when nothing is customized.
        activate(2);
        break;
    case keys::ESCAPE:
    case keys::MOUSE2:
    case keys::BBUTTON:
        s.popup = std::monostate{};
        // Cancelling drops the parked command too, or a later start would pick up a request the
        // player gave up.
        s.pending_start.reset();
        sound(out, kSoundBack);
        break;
    default:
        break;
    }
}

void skill_key(MenuState& s, SkillChoice& p, int32_t key, MenuActions& out) {
    auto confirm = [&](uint8_t skill) {
        // The command is moved out first, because assigning s.popup on the next line destroys the
        // SkillChoice that p refers to.
        std::string command = std::move(p.command);
        s.popup = std::monostate{};
        sound(out, kSoundEnter);
        close_menu(s, out);
        // The skill line goes ahead of the start command so that it is already set when the new
        // game begins.
        out.push_back(MenuAction::command(fmt::format("skill {}\n{}", skill, command)));
    };
    if (key == keys::UPARROW || key == keys::DPAD_UP) {
        // Adding 3 modulo 4 is a step back: skill 0 wraps to 3, and 2 becomes 1.
        p.skill = static_cast<uint8_t>((p.skill + 3) % 4);
        sound(out, kSoundMove);
    } else if (key == keys::DOWNARROW || key == keys::DPAD_DOWN) {
        p.skill = static_cast<uint8_t>((p.skill + 1) % 4);
        sound(out, kSoundMove);
    } else if (key >= '1' && key <= '4') {
        // The digits shown are one above the skill value, so '1' gives skill 0 and '4' gives skill
        // 3.
        confirm(static_cast<uint8_t>(key - '1'));
    } else if (key == keys::ENTER || key == keys::KP_ENTER || key == keys::ABUTTON) {
        confirm(p.skill);
    } else if (key == keys::MOUSE1) {
        if (!s.pointer_known) return;
        if (auto row = skill_row_at(s.pointer_x, s.pointer_y)) confirm(*row);
    } else if (key == keys::ESCAPE || key == keys::MOUSE2 || key == keys::BBUTTON) {
        s.popup = std::monostate{};
        sound(out, kSoundBack);
    }
}

// Applying a preset closes the popup but not the menu, and cancelling sends no command, which
// leaves the current settings as they are.
void presets_key(MenuState& s, GraphicsPresets& p, int32_t key, MenuActions& out) {
    auto apply = [&](uint8_t row) {
        s.popup = std::monostate{};
        sound(out, kSoundEnter);
        out.push_back(MenuAction::command(fmt::format("graphics_preset {}\n", kPresetKeys[row])));
    };
    if (key == keys::TAB || key == keys::DOWNARROW || key == keys::DPAD_DOWN) {
        p.choice = static_cast<uint8_t>((p.choice + 1) % 3);
        sound(out, kSoundMove);
    } else if (key == keys::UPARROW || key == keys::DPAD_UP) {
        p.choice = static_cast<uint8_t>((p.choice + 2) % 3);
        sound(out, kSoundMove);
    } else if (key >= '1' && key <= '3') {
        apply(static_cast<uint8_t>(key - '1'));
    } else if (key == keys::ENTER || key == keys::KP_ENTER || key == keys::ABUTTON) {
        apply(p.choice);
    } else if (key == keys::MOUSE1) {
        if (!s.pointer_known) return;
        if (auto row = preset_row_at(s.pointer_x, s.pointer_y)) apply(*row);
    } else if (key == keys::ESCAPE || key == keys::MOUSE2 || key == keys::BBUTTON) {
        s.popup = std::monostate{};
        sound(out, kSoundBack);
    }
}

void confirm_key(MenuState& s, Confirm& p, int32_t key, MenuActions& out) {
    auto cancel = [&] {
        s.popup = std::monostate{};
        sound(out, kSoundBack);
    };
    auto confirm = [&] {
        // Both fields are read before the popup is cleared, since p dies with it.
        std::string command = std::move(p.command);
        const bool close = p.close_on_confirm;
        s.popup = std::monostate{};
        sound(out, kSoundEnter);
        if (close) close_menu(s, out);
        if (!command.empty()) out.push_back(MenuAction::command(std::move(command))); // a notice has none
    };
    if (key == keys::LEFTARROW || key == keys::RIGHTARROW || key == keys::DPAD_LEFT ||
        key == keys::DPAD_RIGHT) {
        // With only two buttons, left and right do the same thing: they swap the focus.
        p.confirm_focused = !p.confirm_focused;
        sound(out, kSoundMove);
    } else if (key == 'y' || key == 'Y') {
        // Y confirms whatever button has the focus, unlike Enter, which follows it.
        confirm();
    } else if (key == keys::ENTER || key == keys::KP_ENTER || key == keys::ABUTTON) {
        if (p.confirm_focused)
            confirm();
        else
            cancel();
    } else if (key == keys::MOUSE1) {
        if (!s.pointer_known) return;
        if (auto button = confirm_button_at(s.pointer_x, s.pointer_y)) *button ? confirm() : cancel();
    } else if (key == 'n' || key == 'N' || key == keys::ESCAPE || key == keys::MOUSE2 ||
               key == keys::BBUTTON) {
        cancel();
    }
}

void reset_to_default(zcore::CvarRegistry& reg, std::string_view name) {
    // A name that is not registered is skipped rather than created.
    if (const zcore::Cvar* c = zcore::cvar_get(reg, name))
        zcore::cvar_set(reg, name, std::string(c->default_text));
}

} // namespace

// For text that will stand inside quotes: spaces stay, and whatever could close the quotes or end
// the command is dropped. For example, a"b;c d becomes abc d. The result may be empty, which
// callers must handle.
std::string command_text_clean(std::string_view text) {
    std::string out;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (is_control(c) || c == '"' || c == ';') continue;
        out += ch;
    }
    return out;
}

// The command stays empty, so confirming only dismisses the notice.
void menu_no_saves_notice(MenuState& s) {
    Confirm c;
    c.lines = {zcore::tr("This game only autosaves."), zcore::tr("(No Manual Saves modifier)")};
    c.confirm_label = "OK";
    s.popup = std::move(c);
}

void menu_request_start(MenuState& s, std::string command, bool needs_skill,
                        std::optional<std::string> title) {
    // Replaces any earlier request. The current page is stored with it so that the flow can return
    // there after a detour through the customize page.
    s.pending_start = PendingStart{std::move(command), std::move(title), needs_skill, s.page};
    s.popup = NewGameOptions{0};
}

void menu_start_pending_game(MenuState& s, zcore::CvarRegistry& reg, MenuActions& out) {
    // The request is moved out and cleared before anything else, so it can be used once only.
    // Without one, the plain start command is used.
    PendingStart start;
    if (s.pending_start)
        start = std::move(*s.pending_start);
    else
        start.command = std::string(kPlainStart);
    s.pending_start.reset();
    // Worked out at the moment of starting, so customizations switched off in the popup or on the
    // customize page count.
    zcore::cvar_set(reg, "custom_enable", customizations_exist(reg) ? "1" : "0");
    s.customize_flag = false;
    s.popup = std::monostate{};
    s.page = start.return_page;
    // The skill choice comes before the in-game confirmation and replaces it: SkillChoice is told
    // about a running game and shows its own warning.
    if (start.needs_skill) {
        float skill = cvar_num(reg, "skill");
        // std::clamp would let NaN through, and converting that to an integer is undefined. A
        // fraction is cut off, so 2.7 selects skill 2.
        if (std::isnan(skill)) skill = 0;
        s.popup = SkillChoice{std::move(start.command), static_cast<uint8_t>(std::clamp(skill, 0.0f, 3.0f)),
                              s.in_game};
        return;
    }
    if (s.in_game) {
        Confirm c;
        c.lines = {zcore::tr("Start a new game?"), zcore::tr("Unsaved progress will be lost.")};
        c.command = std::move(start.command);
        c.confirm_label = "New game";
        c.close_on_confirm = true;
        s.popup = std::move(c);
        return;
    }
    close_menu(s, out);
    out.push_back(MenuAction::command(std::move(start.command)));
}

void menu_resume_new_game(MenuState& s) {
    s.customize_flag = false;
    if (!s.pending_start) {
        s.page = kPageSinglePlayer;
        return;
    }
    s.page = s.pending_start->return_page;
    // Reopens the popup with the cursor on Customize, the row the player left by. The request
    // stays parked.
    s.popup = NewGameOptions{1};
}

void menu_open_preset_chooser(MenuState& s) {
    s.popup = GraphicsPresets{0};
}

void menu_popup_key(MenuState& s, int32_t key, zcore::CvarRegistry& reg, MenuActions& out) {
    // Each branch returns at once, because a handler may put a different popup into s.popup and a
    // later test would then handle the same key twice.
    if (auto* p = std::get_if<NewGameOptions>(&s.popup)) return new_game_key(s, *p, key, reg, out);
    if (auto* p = std::get_if<SkillChoice>(&s.popup)) return skill_key(s, *p, key, out);
    if (auto* p = std::get_if<GraphicsPresets>(&s.popup)) return presets_key(s, *p, key, out);
    if (auto* p = std::get_if<Confirm>(&s.popup)) return confirm_key(s, *p, key, out);
}

std::optional<std::string_view> menu_popup_hover(MenuState& s, float x, float y,
                                                 const zcore::CvarRegistry& reg) {
    bool changed = false;
    if (auto* p = std::get_if<NewGameOptions>(&s.popup))
        changed = take_hovered(p->choice, new_game_row_at(x, y, customizations_exist(reg)));
    if (auto* p = std::get_if<SkillChoice>(&s.popup)) changed = take_hovered(p->skill, skill_row_at(x, y));
    if (auto* p = std::get_if<GraphicsPresets>(&s.popup))
        changed = take_hovered(p->choice, preset_row_at(x, y));
    if (auto* p = std::get_if<Confirm>(&s.popup))
        changed = take_hovered(p->confirm_focused, confirm_button_at(x, y));
    // The sound is returned only when the cursor really moved, so motion within one row stays
    // silent.
    if (!changed) return std::nullopt;
    return kSoundMove;
}

std::optional<std::string> host_map_choice(const MenuState& s, const zcore::CvarRegistry& reg) {
    // Map names come from the disk and from downloaded packs: one that could break the command line is
    // never offered.
    std::vector<std::string_view> maps;
    for (const auto& m : s.host_maps)
        if (command_word_ok(m)) maps.push_back(m);
    // The order of preference is the map last chosen, then the first name starting with "dm", then
    // the first usable one. With e1m1 and dm3 on offer and an unknown _mp_map, the result is dm3.
    if (maps.empty()) return std::nullopt;
    const std::string wanted = cvar_text(reg, "_mp_map");
    for (auto m : maps)
        if (m == wanted) return std::string(m);
    for (auto m : maps)
        if (m.size() > 1 && m.starts_with("dm")) return std::string(m);
    return std::string(maps.front());
}

std::string player_setup_command(const zcore::CvarRegistry& reg) {
    const zcore::Cvar* name = zcore::cvar_get(reg, "_cl_name");
    const std::string text = name ? command_text_clean(name->text) : std::string("player");
    // One number holds both colours, sixteen to a row: 200 is sent as "color 12 8". Clamping to 0
    // to 255 keeps both parts within 0 to 15.
    const int32_t c = std::clamp(cvar_int(reg, "_cl_color"), 0, 255);
    return fmt::format("name \"{}\"\ncolor {} {}\n", text, c / 16, c % 16);
}

// The numbers come from the page rows, so they must stay in step with them. An unknown action does
// nothing.
void menu_page_action(MenuState& s, uint32_t action, zcore::CvarRegistry& reg, MenuActions& out) {
    switch (action) {
    case 0: {
        const std::string text = cvar_text(reg, "_mp_address");
        const std::string_view address = trim_blanks(text);
        if (address.empty()) return;
        // "1.2.3.4;quit" would quit as well: an address is one word with nothing that ends a command.
        if (!command_word_ok(address)) {
            sound(out, kSoundBack);
            return;
        }
        const std::string line = fmt::format("connect {}\n", address);
        close_menu(s, out);
        out.push_back(MenuAction::command(line));
        return;
    }
    case 1: {
        menu_set_page(s, kPageServerBrowser);
        s.server_browser.filters_open = false;
        const ServerBrowserState& b = s.server_browser;
        // A search of the tab shown starts unless one runs already.
        if (b.lists[b.tab & 1].search != BrowserSearch::searching)
            out.push_back(MenuAction::command(b.tab == 0 ? "slist\n" : "slist_internet\n"));
        sound(out, kSoundEnter);
        return;
    }
    case 2: {
        auto map = host_map_choice(s, reg);
        if (!map) return;
        const int32_t local = std::clamp(int_arg(reg, "_mp_localplayers"), 1, 6);
        // There must be room for every local player and never fewer than two slots: 4 local
        // players with _mp_maxplayers at 2 give 4.
        const int32_t max = std::max({local, int_arg(reg, "_mp_maxplayers"), 2});
        const int32_t coop = int_arg(reg, "_mp_coop");
        zcore::cvar_set(reg, "_mp_map", *map);
        close_menu(s, out);
        // The map command is last so that the player count and rules above it are set before the
        // level loads. Deathmatch is 1 exactly when coop is 0.
        out.push_back(MenuAction::command(fmt::format(
            "disconnect\nmaxplayers {}\ncl_splitscreen {}\ncoop {}\ndeathmatch {}\nteamplay {}\nskill {}\n"
            "fraglimit {}\ntimelimit {}\nmap {}\n",
            max, local, coop, coop == 0 ? 1 : 0, int_arg(reg, "_mp_teamplay"), int_arg(reg, "_mp_skill"),
            int_arg(reg, "_mp_fraglimit"), int_arg(reg, "_mp_timelimit"), *map)));
        return;
    }
    case 3:
        menu_start_pending_game(s, reg, out);
        return;
    case 4:
    case 5:
        out.push_back(
            MenuAction::command(fmt::format("hitfeedback_preview {}\n", action == 4 ? "hit" : "kill")));
        return;
    case 6:
        reset_to_default(reg, "addon_shotgun_speed");
        sound(out, kSoundBack);
        return;
    case 7:
        for (auto n : {"addon_bullet_time_toggle", "addon_bullet_time_meter", "addon_bullet_time_duration",
                       "addon_bullet_time_regen"})
            reset_to_default(reg, n);
        sound(out, kSoundBack);
        return;
    case 8:
        // The prefix is 14 characters long, and a name must go on beyond it. Matching by prefix
        // means a newly registered cvar of this group is reset without being listed here.
        for (const auto& c : reg.cvars)
            if (c.name.size() > 14 &&
                zcore::ascii_iequals(std::string_view(c.name).substr(0, 14), "addon_hitstop_"))
                reset_to_default(reg, c.name);
        sound(out, kSoundBack);
        return;
    case 9:
        // During a game the modifiers are reset only if that game is a custom one or the customize
        // page was opened for a new game. The sound plays either way.
        if (!s.in_game || cvar_on(reg, "custom_active") || s.customize_flag) modifiers_reset(reg);
        sound(out, kSoundBack);
        return;
    case 10:
        if (!cvar_on(reg, "_export_hasclip")) return;
        close_menu(s, out);
        out.push_back(MenuAction::command("_export_go clip\n"));
        return;
    case 11:
        close_menu(s, out);
        out.push_back(MenuAction::command("_export_go whole\n"));
        return;
    case 12: {
        // Cleaning can leave nothing of the typed name; then, or with no demo selected, the page
        // stays open and nothing is sent.
        const std::string name = command_text_clean(trim_blanks(cvar_text(reg, "_demo_rename")));
        if (name.empty() || !s.selected_demo) return;
        s.page = kPageDemos;
        sound(out, kSoundEnter);
        out.push_back(MenuAction::command(
            fmt::format("_demo_rename \"{}\" \"{}\"\n", command_text_clean(*s.selected_demo), name)));
        return;
    }
    case 13:
        menu_hud_editor_open(s, reg);
        return;
    default:
        return;
    }
}

} // namespace zorva::menu
