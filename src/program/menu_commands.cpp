#include "src/program/menu_commands.h"

#include "src/host/user_dir.h"
#include "src/menu/menu_draw.h"
#include "src/menu/menu_input.h"
#include "src/menu/menu_pointer.h"
#include "src/menu/text_fields.h"
#include "src/mods/map_list.h"
#include "src/mods/vaultrix/client.h"
#include "src/program/demos_page.h"
#include "src/program/dispatch.h"
#include "src/program/host.h"
#include "src/program/save_pages.h"
#include "src/program/shader_preset_choices.h"
#include "src/program/video_mode.h"

#include "zcore/game_text.h"
#include "zcore/path.h"
#include "zinput/keys.h"
#include "zserver/local_game.h"

#include <cmath>

namespace zorva::program {

namespace {

// menu_key, told whether the key's character follows as typed text (not for keys a command feeds in).
void menu_key_as(Host& host, int32_t key, zcore::CmdOrigin origin, bool typed_text_follows);

void cmd_vid_menu(zui::ConsoleHost& h, const zui::CommandArgs&) {
    vid_mode_list(host_of(h));
}

void cmd_menu_preset(zui::ConsoleHost& h, const zui::CommandArgs&) {
    Host& host = host_of(h);
    menu_page_open(host, kMenuMainPage);
    // Asked for now, so the main menu need not offer it again by itself.
    host.first_start_prompt = false;
    host.menus->open_preset_chooser(host);
    input_mode_sync(host);
}

void cmd_netmaps(zui::ConsoleHost& h, const zui::CommandArgs&) {
    Host& host = host_of(h);
    const auto& sp = zserver::sv_search_path(*host.server);
    const std::string game = sp.game_dirs.empty() ? std::string(zcore::kBaseGameDir) : sp.game_dirs.back();
    const std::filesystem::path root = sp.base_dir.empty() ? host.base_dir : sp.base_dir;
    host.net_maps = mods::map_list_build(std::span<const std::filesystem::path>(&root, 1), game);
    host.menu.host_maps.clear();
    host.menu.host_map_titles.clear();
    for (const auto& m : host.net_maps) {
        host.menu.host_maps.push_back(m.name);
        host.menu.host_map_titles.push_back(m.title);
    }
}

void cmd_togglemenu(zui::ConsoleHost& h, const zui::CommandArgs&) {
    Host& host = host_of(h);
    menu_page_open(host, host.menu.page == kMenuNoPage ? kMenuMainPage : kMenuNoPage);
    input_mode_sync(host);
}

void cmd_menu_main(zui::ConsoleHost& h, const zui::CommandArgs&) {
    Host& host = host_of(h);
    menu_page_open(host, kMenuMainPage);
    input_mode_sync(host);
}

void cmd_menu_keys(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    for (std::size_t i = 1; i < args.argv.size(); ++i) {
        const zinput::KeyNum key = zinput::key_from_name(args.argv[i]);
        if (key >= 0 && host.menu.page != kMenuNoPage) menu_key_as(host, key, args.origin, false);
    }
    input_mode_sync(host);
}

void cmd_menu_text(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    std::string_view text = args.args;
    while (!text.empty() && text.front() == '"') text.remove_prefix(1);
    while (!text.empty() && text.back() == '"') text.remove_suffix(1);
    for (std::size_t pos = 0; pos < text.size();) menu_char(host, zcore::utf8_next(text, pos));
}

// The single-player page with its new-game prompt for the plain start.
void cmd_menu_newgame(zui::ConsoleHost& h, const zui::CommandArgs&) {
    Host& host = host_of(h);
    if (!menu_page_open(host, menu::kPageSinglePlayer)) return;
    host.menu.single_player_cursor = 0;
    menu::menu_request_start(host.menu, std::string(menu::kPlainStart), false, std::nullopt);
    input_mode_sync(host);
}

constexpr zui::CommandBinding kMenuBindings[] = {
    {"togglemenu", cmd_togglemenu}, {"menu_main", cmd_menu_main},       {"menu_keys", cmd_menu_keys},
    {"menu_text", cmd_menu_text},   {"_vid_menu", cmd_vid_menu},        {"menu_preset", cmd_menu_preset},
    {"_netmaps", cmd_netmaps},      {"menu_newgame", cmd_menu_newgame},
};

bool in_game(const Host& host) {
    return zserver::sv_map_running(*host.server);
}

void apply_menu_actions(Host& host, const menu::MenuActions& actions, zcore::CmdOrigin origin);

} // namespace

void menu_local_sound(Host& host, std::string_view name) {
    if (!host.sound) return; // no sound system: the sound is dropped, the commands still run
    auto sfx = zsound::sound_precache(*host.sound, name);
    if (!sfx) return;
    zsound::mixer_send(*host.sound, zsound::ChannelOp{zsound::Local{*sfx}});
}

void ProgramMenus::set_page(Host& host, uint32_t page) {
    // Host paths close the menu by storing the closed page directly, without the resets.
    if (page == kMenuNoPage)
        host.menu.page = menu::kPageClosed;
    else
        menu::menu_set_page(host.menu, static_cast<menu::MenuPage>(page));
}

bool ProgramMenus::draws_page(const Host&, uint32_t page) const {
    return page <= 255 && menu::menu_page_drawn(static_cast<menu::MenuPage>(page));
}

void ProgramMenus::open_preset_chooser(Host& host) {
    menu::menu_open_preset_chooser(host.menu);
}

void MainMenuOpener::open_main_menu() {
    // A dedicated server has no one at its keys; a main menu already up keeps its cursor and popups.
    if (host_.dedicated || host_.menu.page == kMenuMainPage) return;
    menu_page_open(host_, kMenuMainPage);
    input_mode_sync(host_);
}

bool menu_page_open(Host& host, uint32_t page) {
    if (page != kMenuNoPage && !host.menus->draws_page(host, page)) return false;
    host.menus->set_page(host, page);
    host.menu_page = static_cast<menu::MenuPage>(page); // the port's page, for ports that keep none
    return true;
}

bool menu_shown(const Host& host) {
    return host.menu_page != kMenuNoPage && host.menus->draws_page(host, host.menu_page);
}

void menu_undrawn_close(Host& host) {
    // A page asked for by setting it (the death prompt's) that the menus do not draw would otherwise stay
    // "open" for ever and keep the autosaves and the automap's camera waiting for it to close.
    if (host.menu_page != kMenuNoPage && !menu_shown(host)) host.menu_page = kMenuNoPage;
}

namespace {

// Select all, copy, cut and paste on the option pages' text fields (paste also on the HUD editor's);
// true when the key was one.
bool text_field_shortcut(Host& host, int32_t key) {
    menu::MenuState& s = host.menu;
    if (!menu::menu_cursor_on_text_field(s)) return false;
    const bool ctrl = s.ctrl_held;
    if (ctrl && key == 'a') {
        menu::text_field_select_all(s, host.cvars);
        return true;
    }
    if (ctrl && (key == 'c' || key == 'x')) {
        const std::string text = menu::text_field_selected_text(s, host.cvars);
        if (!text.empty() && host.window) (void)zinput::clipboard_set(text);
        if (key == 'x') menu::text_field_insert(s, "", host.cvars);
        return true;
    }
    if ((ctrl && key == 'v') || (s.shift_held && key == menu::keys::INS)) {
        if (!host.window) return true;
        if (auto clip = zinput::clipboard_get()) menu::text_field_paste(s, *clip, host.cvars);
        return true;
    }
    return false;
}

} // namespace

void menu_key(Host& host, int32_t key, zcore::CmdOrigin origin) {
    // A key of the keyboard while the platform makes text: its character follows as typed text.
    menu_key_as(host, key, origin, host.window && host.text_input_applied == 1);
}

namespace {

void menu_key_as(Host& host, int32_t key, zcore::CmdOrigin origin, bool typed_text_follows) {
    menu::MenuState& state = host.menu;
    state.typed_text_follows = typed_text_follows;
    state.ctrl_held = host.input.key_down[kKeyCtrl] != 0;
    state.shift_held = host.input.key_down[zui::key::SHIFT] != 0;
    if (text_field_shortcut(host, key)) {
        input_mode_sync(host);
        return;
    }
    save_pages_facts(host);
    const bool hud_editor = state.page == menu::kPageHudEditor;
    const menu::MenuActions actions = menu::menu_key_dispatch(state, key, host.cvars, in_game(host));
    // The folder the folder browser chose waits for the `_apply_user_data_dir` it queued.
    if (auto chosen = std::exchange(state.chosen_user_dir, std::nullopt))
        host.pending_user_dir = host::UserDirRequest{std::move(chosen->root), chosen->copy};
    // The releases the map archive's list chose to install.
    for (const auto& entry : std::exchange(state.archive_installs, {}))
        vaultrix::archive_install_start(host.archive, entry);
    // The HUD editor saves and deletes presets in its own list; the HUD and the preset commands read the
    // host's.
    if (hud_editor && host.hud_presets != state.hud_editor.presets)
        host.hud_presets = state.hud_editor.presets;
    apply_menu_actions(host, actions, origin);
    menu_undrawn_close(host);
    input_mode_sync(host);
}

void apply_menu_actions(Host& host, const menu::MenuActions& actions, zcore::CmdOrigin origin) {
    for (const auto& a : actions) {
        switch (a.kind) {
        case menu::MenuAction::Kind::command:
            // The menus act for whoever pressed the key: the player at the keys runs them as typed at
            // the console, a menu_keys line of the user's config as that config.
            zcore::cbuf_add_text(host.command_buffer, a.text, origin);
            break;
        case menu::MenuAction::Kind::sound:
            menu_local_sound(host, a.text);
            break;
        case menu::MenuAction::Kind::closed:
            break;
        case menu::MenuAction::Kind::print:
            zui::console_print(host.console, a.text);
            break;
        }
    }
}

} // namespace

void menu_char(Host& host, char32_t cp) {
    apply_menu_actions(host, menu::menu_char_input(host.menu, cp, host.cvars), zcore::CmdOrigin::console);
}

void menu_pointer_motion(Host& host, float x, float y) {
    if (!host.window) return;
    // Window coordinates to pixels, then to the menus' 640 x 360 screen.
    const auto [lw, lh] = zinput::window_logical_size(*host.window);
    const auto [pw, ph] = host.window->drawable_size();
    const float px = lw > 0 ? x * static_cast<float>(pw) / static_cast<float>(lw) : x;
    const float py = lh > 0 ? y * static_cast<float>(ph) / static_cast<float>(lh) : y;
    zui::DrawContext frame;
    frame.width = static_cast<float>(pw);
    frame.height = static_cast<float>(ph);
    zui::draw_update_scale(frame);
    const float vx = px / frame.scale - frame.origin[0], vy = py / frame.scale - frame.origin[1];
    host.menu.shift_held = host.input.key_down[zui::key::SHIFT] != 0; // the HUD editor's drag reads it
    if (auto sound = menu::menu_mouse(host.menu, vx, vy, host.cvars)) menu_local_sound(host, *sound);
}

void menu_pointer_touch(Host& host, uint64_t finger, uint8_t phase, float x, float y) {
    if (!host.window) return;
    const auto [pw, ph] = host.window->drawable_size();
    const float px = x * static_cast<float>(pw), py = y * static_cast<float>(ph);
    const auto [lw, lh] = zinput::window_logical_size(*host.window);
    // menu_pointer_motion takes window coordinates.
    const float wx = pw > 0 ? px * static_cast<float>(lw) / static_cast<float>(pw) : px;
    const float wy = ph > 0 ? py * static_cast<float>(lh) / static_cast<float>(ph) : py;
    MenuTouch& t = host.menu_touch;
    if (phase == 0) {
        t = MenuTouch{true, false, false, finger, px, py, py};
        menu_pointer_motion(host, wx, wy);
        return;
    }
    if (!t.active || t.released || t.finger != finger) return;
    if (phase == 1) {
        if (!t.dragging && std::hypot(px - t.start_x, py - t.start_y) > 8) t.dragging = true;
        // Every 16 pixels of vertical travel scroll one step, the list following the finger.
        while (t.dragging && std::fabs(py - t.wheel_y) >= 16) {
            const bool down = py > t.wheel_y;
            t.wheel_y += down ? 16 : -16;
            menu_key(host, down ? menu::keys::MWHEELUP : menu::keys::MWHEELDOWN);
        }
        return;
    }
    t.released = true;
    if (!t.dragging) {
        menu_pointer_motion(host, wx, wy);
        menu_key(host, menu::keys::MOUSE1);
        menu_pointer_up(host);
    }
    input_mode_sync(host);
}

void menu_pointer_up(Host& host) {
    menu::menu_pointer_release(host.menu, host.cvars);
}

bool menu_wants_text(const Host& host) {
    return menu::menu_takes_typed_text(host.menu);
}

void menu_facts_sync(Host& host) {
    menu::MenuState& state = host.menu;
    state.in_game = in_game(host);
    state.custom_game_running =
        state.in_game && zcore::cvar_value(host.cvars, "custom_active").value_or(0) != 0;
    state.gamepad_hints = host.input.pad_connected && host.input.last_input_gamepad;
    state.glyph_style = host.menu_glyph_family;
    save_pages_facts(host);
    demo_list_results_apply(host);
    if (state.page != menu::kPageClosed) {
        state.binding_snapshot.resize(host.input.bindings.size());
        for (std::size_t i = 0; i < host.input.bindings.size(); ++i) {
            const auto& b = host.input.bindings[i];
            if (b)
                state.binding_snapshot[i] = b->text;
            else
                state.binding_snapshot[i].reset();
        }
    }
    if (state.page != menu::kPageClosed) {
        // What the option rows offer besides the cvars.
        state.soundtracks.clear();
        for (const auto& c : host.soundtrack_choices) state.soundtracks.push_back({c.key, c.title});
        state.hud_user_presets.clear();
        for (const auto& p : host.hud_presets) state.hud_user_presets.push_back({p.name, p.layout});
        // The presets, the built-in ones, the game directories' and the user's, looked up once: the folders
        // are walked.
        if (state.shader_presets.empty())
            state.shader_presets = shader_preset_choices(host.frame_assembly.shader_presets);
        state.shader_params.clear();
        for (const auto& p : host.frame_assembly.shader_presets.parameters)
            state.shader_params.push_back({p.name, p.description, p.initial, p.minimum, p.maximum, p.step});
        if (state.page == 0) { // the Gameplay page's user-data row and its help line
            const auto& overrides = host::user_dir_overrides();
            state.user_data_root = zcore::path_text(host::user_data_root(overrides, host::process_env()));
            state.user_dir_text = zcore::path_text(host::user_dir(overrides, host::process_env()));
        }
    }
    // A text entry or a popup keeps the left stick: it must not also step the menu's cursor.
    host.input.left_stick_taken =
        menu_shown(host) && (menu::menu_cursor_on_text_field(state) || menu::osk_is_open(state) ||
                             !std::holds_alternative<std::monostate>(state.popup));
    // The first start (no configuration yet) offers the graphics presets on the main menu, once.
    if (!host.headless && host.first_start_prompt && state.page == menu::kPageMain &&
        std::holds_alternative<std::monostate>(state.popup)) {
        host.first_start_prompt = false;
        menu::menu_open_preset_chooser(state);
    }
}

std::span<const zui::CommandBinding> menu_command_bindings() {
    return kMenuBindings;
}

} // namespace zorva::program
