#include "src/program/dispatch.h"

#include "src/program/host.h"
#include "src/program/hud_host.h"
#include "src/program/settings.h"
#include "src/program/split.h"

#include "zcore/lang.h"
#include "zinput/bindings.h"
#include "zinput/platform.h"
#include "zserver/local_game.h"
#include "zui/complete.h"
#include "zui/console.h"
#include "zui/console_draw.h"
#include "zui/edit.h"
#include "zui/exec.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zorva::program {

namespace {

using zinput::InputEvent;
using zinput::InputEventKind;
using zinput::InputRecord;
using zinput::KeyNum;
using zinput::RecordTag;

constexpr uint32_t kNoMenu = kMenuNoPage, kMainMenu = kMenuMainPage, kDeathMenu = kMenuDeathPage;
constexpr uint8_t kStartButton = 6;
// A gesture is the player's own hand on the pad: its text runs as the user's input.
constexpr zcore::CmdOrigin kGestureOrigin = zcore::CmdOrigin::console;

// Only a page the menus draw takes the input: until they do, the keys go where they go with no menu.
bool menu_up(const Host& host) {
    return menu_shown(host);
}
bool page_up(const Host& host, uint32_t page) {
    return menu_shown(host) && host.menu_page == page;
}
bool console_up(const Host& host) {
    return host.console.open || host.console.forced;
}
bool chat_up(const Host& host) {
    return host.console.chat_active;
}

// Asks for the main menu; true when it is up afterwards.
bool ask_main_menu(Host& host) {
    if (!menu_page_open(host, kMainMenu)) return false;
    if (host.ports.menu) host.ports.menu->open_main_menu();
    return true;
}

// The same, and what `togglemenu` says when the menus do not draw the main menu.
bool open_main_menu(Host& host) {
    if (ask_main_menu(host)) return true;
    zui::console_print(host.console, "togglemenu is not available yet\n");
    return false;
}

zinput::KeyHost key_host(Host& host, zinput::InputState& input, zcore::CommandBuffer& buffer) {
    return zinput::KeyHost{input, host.cvars, buffer,
                           [&host](std::string_view t) { zui::console_print(host.console, t); }};
}

KeyNum pad_key(uint8_t button) {
    return button < zinput::kPadButtonKeys.size() ? zinput::kPadButtonKeys[button] : -1;
}

std::string_view binding_of(const Host& host, KeyNum key) {
    if (key < 0 || key >= zinput::kKeyCount) return {};
    const auto& b = host.input.bindings[static_cast<std::size_t>(key)];
    return b ? std::string_view(b->text) : std::string_view();
}

void queue(Host& host, std::string_view text, zcore::CmdOrigin origin) {
    zcore::cbuf_add_text(host.command_buffer, text, origin);
}

float trigger_deadzone(const Host& host) {
    return zinput::input_cvar(host.cvars, host.input, zinput::InputCvar::joy_deadzone_trigger);
}

void reset_gestures(Host& host) {
    host.gestures = Host::PadGestures{};
}

bool local_game(const Host& host) {
    return zserver::sv_map_running(*host.server);
}

void set_family(Host& host, uint32_t pad, uint8_t family) {
    auto it = std::find_if(host.pad_families.begin(), host.pad_families.end(),
                           [&](const auto& e) { return e.first == pad; });
    if (it == host.pad_families.end())
        host.pad_families.emplace_back(pad, family);
    else
        it->second = family;
}

uint8_t family_of(const Host& host, uint32_t pad) {
    for (const auto& [p, f] : host.pad_families)
        if (p == pad) return f;
    return 0;
}

// The gamepad payload as player 1's own input record.
InputRecord as_player_record(const InputRecord& r) {
    InputRecord out;
    out.tag = RecordTag::player;
    out.instance = r.instance;
    out.event = r.event;
    return out;
}

void player_input(Host& host, const InputRecord& r);

void route_pad(Host& host, const InputRecord& r) {
    const uint32_t g = r.instance;
    const InputEvent& ev = r.event;
    // Input of a gamepad that is not open (a late event of one just removed) must not make it anyone's.
    if (std::find(host.open_pads.begin(), host.open_pads.end(), g) == host.open_pads.end()) return;
    const bool press = ev.kind == InputEventKind::pad_button && ev.down;
    auto owner =
        std::find_if(host.split_players.begin(), host.split_players.end(), [&](const SplitPlayer& p) {
            return p.device == SplitDeviceKind::gamepad && p.pad == g;
        });
    if (owner != host.split_players.end()) {
        const bool ui_up = menu_up(host) || console_up(host) || chat_up(host);
        if (ui_up && (press || ev.kind == InputEventKind::pad_axis))
            return player_input(host, as_player_record(r));
        const auto index = static_cast<std::size_t>(owner - host.split_players.begin());
        input_sequence_record(host, index, ev);
        auto keys = key_host(host, owner->input, host.split_command_buffer);
        host.command_player = index;
        const auto outcome = zinput::split_input_event(keys, ev);
        zui::cbuf_run_split(host);
        host.command_player.reset();
        if (outcome.kind == zinput::KeyOutcome::escape_in_game) {
            open_main_menu(host);
            input_mode_sync(host);
        }
        return;
    }
    if (host.main_device == 0 || host.main_pad == g) {
        host.main_device = 1;
        host.main_pad = g;
        host.glyph_family = family_of(host, g);
        return player_input(host, as_player_record(r));
    }
    if (press && ev.code == kStartButton) {
        auto free = std::find_if(host.split_players.begin(), host.split_players.end(),
                                 [](const SplitPlayer& p) { return p.device == SplitDeviceKind::none; });
        if (free != host.split_players.end()) {
            free->device = SplitDeviceKind::gamepad;
            free->pad = g;
            zui::console_print(
                host.console,
                zcore::lang_format(zcore::lang_translate(zcore::lang_current(), "{} joined on a gamepad\n"),
                                   {free->name}));
        } else if (split_join_allowed(host)) {
            zcore::cvar_set(host.cvars, "cl_splitscreen", fmt::format("{}", host.split_players.size() + 2));
            split_players_sync(host);
            if (!host.split_players.empty() && host.split_players.back().device == SplitDeviceKind::none) {
                host.split_players.back().device = SplitDeviceKind::gamepad;
                host.split_players.back().pad = g;
            }
        }
        return;
    }
    const zserver::Server& sv = *host.server;
    const bool split_possible = !host.dedicated && !host.demo_playing && local_game(host) &&
                                host.client.state.signon == 4 &&
                                (!host.split_players.empty() || zserver::sv_slot_count(sv) > 1);
    if (split_possible || !host.split_players.empty()) return;
    host.glyph_family = family_of(host, g);
    player_input(host, as_player_record(r));
}

bool export_cancel_input(Host& host, const InputEvent& ev) {
    if (ev.kind == InputEventKind::key && ev.down) return ev.key == zinput::K_ENTER || ev.key == kKeyKpEnter;
    if (ev.kind == InputEventKind::pad_button && ev.down) return ev.code == 0;
    if (ev.kind == InputEventKind::mouse_button && ev.down && ev.code == 1)
        return export_cancel_clicked(host);
    return false;
}

// True when the automap took the record.
bool automap_input(Host& host, const InputEvent& ev) {
    AutomapInput& map = host.automap;
    const zcore::Vec3 origin = host.last_main_camera.origin;
    const float yaw = host.client.state.view_angles.y;
    switch (ev.kind) {
    case InputEventKind::key:
        if (ev.down && ev.key == kConsoleKey) return false;
        if (ev.down && zui::cmd_is_automap(binding_of(host, ev.key))) {
            host.automap_open = false;
            map.orbit = map.pan = map.dragging = false;
            map.last_pointer.reset();
            map.held = {};
        } else {
            automap_key(host, ev.key, ev.down != 0, origin, yaw);
        }
        input_mode_sync(host);
        return true;
    case InputEventKind::wheel:
        map.zoom = std::clamp(map.zoom * (ev.x > 0 ? 1.18f : 0.84745765f), 0.25f, 6.0f);
        return true;
    case InputEventKind::mouse_button:
        automap_mouse_button(map, ev.code, ev.down != 0);
        return true;
    case InputEventKind::pad_button:
        automap_key(host, pad_key(ev.code), ev.down != 0, origin, yaw);
        input_mode_sync(host);
        return true;
    case InputEventKind::pad_axis:
        if (ev.code == 4 || ev.code == 5) map.held[ev.code == 4 ? 10 : 11] = ev.x > trigger_deadzone(host);
        return false; // the stick still moves the player's aim
    default:
        return true;
    }
}

// Gamepad gestures of player 1; true when one fired and the record is used up.
bool pad_gesture(Host& host, const InputEvent& ev) {
    auto& g = host.gestures;
    if (ev.kind == InputEventKind::key && ev.down) g.double_button.reset();
    if (ev.kind == InputEventKind::mouse_button && ev.down) g.double_button.reset();
    if (ev.kind == InputEventKind::pad_axis && ev.code < 4 && std::fabs(ev.x) > 0.5f) g.double_button.reset();
    if (ev.kind != InputEventKind::pad_button) return false;
    const uint8_t button = ev.code;
    const std::string_view bound = binding_of(host, pad_key(button));
    if (!ev.down && g.swallow_release == button) {
        g.swallow_release = 255;
        return true;
    }
    const bool menu_button = button == kStartButton || bound == "menu_main" || bound == "togglemenu";
    const bool may_gesture = !console_up(host) && local_game(host) && !host.demo_playing;
    if (menu_button && may_gesture) {
        if (ev.down) {
            host.input.last_input_gamepad = true;
            if (g.press_button == button) return true;
            if (g.double_button == button && host.realtime - g.double_time < kGestureWindow &&
                page_up(host, kMainMenu)) {
                g.double_button.reset();
                menu_page_open(host, kNoMenu);
                input_mode_sync(host);
                queue(host, kQuicksaveText, kGestureOrigin);
                g.swallow_release = button;
                return true;
            }
            const bool in_game = !menu_up(host) && !chat_up(host) && !host.automap_open;
            const bool death_menu = page_up(host, kDeathMenu);
            if (death_menu || in_game) {
                g.press_button = button;
                g.press_time = host.realtime;
                g.press_from_death_menu = death_menu;
                return true;
            }
            return false;
        }
        if (g.press_button == button) {
            const bool from_game = !g.press_from_death_menu;
            g.press_button.reset();
            // A second tap closes the menu and quicksaves only when the first one opened it.
            if (from_game && open_main_menu(host)) {
                input_mode_sync(host);
                g.double_button = button;
                g.double_time = host.realtime;
            }
            return true;
        }
        return false;
    }
    const bool scores_ok = bound == "+showscores" && !menu_up(host) && !console_up(host) && !chat_up(host) &&
                           !host.automap_open && !host.demo_playing;
    if (!scores_ok) return false;
    if (ev.down) {
        if (g.scores_button == button && g.scores_tap_time &&
            host.realtime - *g.scores_tap_time < kGestureWindow) {
            g.scores_tap_time.reset();
            g.scores_button.reset();
            queue(host, "screenshot\n", kGestureOrigin);
            host.input.last_input_gamepad = true;
            g.swallow_release = button;
            return true;
        }
        g.scores_button = button;
        g.scores_press_time = host.realtime;
        g.scores_tap_time.reset();
        return false;
    }
    if (g.scores_button == button && host.realtime - g.scores_press_time < kGestureWindow)
        g.scores_tap_time = host.realtime;
    return false;
}

void player_input(Host& host, const InputRecord& r) {
    const InputEvent& ev = r.event;
    if (host.demo_exporting) {
        // Only cancelling acts while an export runs.
        if (export_cancel_input(host, ev)) demo_export_cancel(host);
        return;
    }
    const bool ui_up = menu_up(host) || console_up(host) || chat_up(host);
    if (!ui_up && host.automap_open && automap_input(host, ev)) return;
    // The demo bar takes its keys, pad buttons and clicks before the game's bindings and the menu key.
    if (demo_bar_input(host, ev)) return;
    if (ev.kind == InputEventKind::key) {
        if (ev.down && ev.key == kConsoleKey) {
            console_toggle(host);
            input_mode_sync(host);
            return;
        }
        // With no main menu to show, the key does what it does in the game.
        if (ev.down && host.demo_playing && !ui_up &&
            (ev.key == zinput::K_ESCAPE || (ev.key != zinput::K_TAB && !host.freecam.on)) &&
            ask_main_menu(host)) {
            input_mode_sync(host);
            return;
        }
    }
    input_sequence_record(host, std::nullopt, ev);
    if (ev.kind == InputEventKind::pad_connection) reset_gestures(host);
    // Letting go of the first button ends a menu drag (a slider, a text selection, a scroll bar).
    if (ev.kind == InputEventKind::mouse_button && ev.code == 1 && !ev.down && menu_up(host))
        menu_pointer_up(host);
    // Without a menu, it starts a selection of the console's text and, let go, copies what it selected.
    if (ev.kind == InputEventKind::mouse_button && ev.code == 1 && !menu_up(host)) {
        if (ev.down && console_up(host)) {
            (void)zui::console_pointer_press(host.console);
        } else if (!ev.down) {
            auto selected = zui::console_pointer_release(host.console);
            if (selected && host.window) (void)zinput::clipboard_set(*selected);
        }
    }
    if (pad_gesture(host, ev)) return;
    if (host.client.state.intermission != 0 && !ui_up) {
        const bool key_press = ev.kind == InputEventKind::key && ev.down && ev.key != zinput::K_ESCAPE;
        const bool mouse_press = ev.kind == InputEventKind::mouse_button && ev.down;
        const bool pad_press =
            ev.kind == InputEventKind::pad_button && ev.down && pad_key(ev.code) != zinput::K_ESCAPE;
        if (key_press || mouse_press || pad_press) host.intermission_continue = true;
    }
    // A held Escape that opened no menu repeats into the game: it asks once, on its press.
    const bool repeat = ev.kind == InputEventKind::key && ev.down && ev.key == zinput::K_ESCAPE &&
                        host.input.key_down[zinput::K_ESCAPE];
    auto keys = key_host(host, host.input, host.command_buffer);
    const auto outcome = zinput::split_input_event(keys, ev);
    const bool modifier = host.input.key_down[kKeyAlt] || host.input.key_down[kKeyCtrl];
    switch (outcome.kind) {
    case zinput::KeyOutcome::key_for_destination:
        if (outcome.destination == zinput::KEY_CONSOLE) {
            zui::console_key(host, static_cast<KeyNum>(outcome.value));
        } else if (outcome.destination == zinput::KEY_CHAT) {
            if (auto text = chat_key(host, static_cast<KeyNum>(outcome.value)))
                queue(host, *text, zcore::CmdOrigin::console);
            input_mode_sync(host);
        } else if (outcome.destination == zinput::KEY_MENU) {
            menu_key(host, static_cast<KeyNum>(outcome.value));
        }
        break;
    case zinput::KeyOutcome::char_for_destination:
        if (modifier) break;
        if (outcome.destination == zinput::KEY_CONSOLE)
            zui::console_char_input(host.console, static_cast<char32_t>(outcome.value));
        else if (outcome.destination == zinput::KEY_CHAT)
            chat_char_input(host, static_cast<char32_t>(outcome.value));
        else if (outcome.destination == zinput::KEY_MENU && menu_wants_text(host))
            menu_char(host, static_cast<char32_t>(outcome.value)); // a page with no text field takes none
        break;
    case zinput::KeyOutcome::escape_in_game:
        if (repeat) break;
        open_main_menu(host);
        input_mode_sync(host);
        break;
    default:
        break;
    }
}

// The pointer over the modern console, in the console's virtual units (its pixel scale: the window's
// height in steps of 240 pixels, 1 to 8).
void console_pointer_window(Host& host, float x, float y) {
    const auto [lw, lh] = zinput::window_logical_size(*host.window);
    const auto [pw, ph] = host.window->drawable_size();
    const float px = lw > 0 ? x * static_cast<float>(pw) / static_cast<float>(lw) : x;
    const float py = lh > 0 ? y * static_cast<float>(ph) / static_cast<float>(lh) : y;
    const float scale = std::clamp(std::floor(static_cast<float>(ph) / 240.0f), 1.0f, 8.0f);
    zui::console_pointer_move(host.console, px / scale, py / scale);
}

void pointer(Host& host, const InputRecord& r) {
    if (!host.window) return;
    demo_bar_pointer_window(host, r.event.x, r.event.y);
    if (menu_up(host)) {
        menu_pointer_motion(host, r.event.x, r.event.y);
        input_mode_sync(host);
        return;
    }
    if (console_up(host) && host.console.modern) console_pointer_window(host, r.event.x, r.event.y);
    // The automap's drag moves in window coordinates, which a drag's deltas do not mind.
    if (!console_up(host) && host.automap_open && !chat_up(host))
        automap_pointer_drag(host.automap, r.event.x, r.event.y);
}

void pixel_size(Host& host) {
    if (!host.window) return;
    if (host.renderer) {
        auto [w, h] = host.window->drawable_size();
        zrender::renderer_request_resize(*host.renderer, w, h);
    }
    // A fullscreen size is the display's, not the one the user chose for the window.
    if (auto fs = zcore::cvar_value(host.cvars, "vid_fullscreen"); fs && *fs != 0) return;
    auto [w, h] = zinput::window_logical_size(*host.window);
    zcore::cvar_set(host.cvars, "vid_width", fmt::format("{}", std::max(w, 0)));
    zcore::cvar_set(host.cvars, "vid_height", fmt::format("{}", std::max(h, 0)));
}

} // namespace

void split_input_dispatch(Host& host, const InputRecord& r) {
    switch (r.tag) {
    case RecordTag::quit:
        host.quit_requested = true;
        break;
    case RecordTag::pixel_size:
        pixel_size(host);
        break;
    case RecordTag::focus:
        break;
    case RecordTag::pointer:
        pointer(host, r);
        break;
    case RecordTag::pad_added:
        if (std::find(host.open_pads.begin(), host.open_pads.end(), r.instance) == host.open_pads.end())
            host.open_pads.push_back(r.instance);
        set_family(host, r.instance, r.family);
        if (host.main_device != 1 || host.main_pad == r.instance) host.glyph_family = r.family;
        break;
    case RecordTag::pad_input:
        route_pad(host, r);
        break;
    case RecordTag::pad_removed:
        std::erase(host.open_pads, r.instance);
        std::erase_if(host.pad_families, [&](const auto& e) { return e.first == r.instance; });
        for (auto& p : host.split_players) {
            if (p.device != SplitDeviceKind::gamepad || p.pad != r.instance) continue;
            p.device = SplitDeviceKind::none;
            p.input.buttons = {};
        }
        if (host.main_device == 1 && host.main_pad == r.instance) {
            host.main_device = 0;
            reset_gestures(host);
            std::fill(std::begin(host.input.pad_axes), std::end(host.input.pad_axes), 0.0f);
        }
        break;
    case RecordTag::touch: {
        if (!host.window || !cvar_flag(host.cvars, "touch_enable")) break;
        const bool down = r.event.code == 0;
        if (menu_up(host)) {
            menu_pointer_touch(host, r.event.finger, static_cast<uint8_t>(r.event.code), r.event.x,
                               r.event.y);
            // A touch on a text field asks for the text input again, so that an on-screen keyboard reopens.
            if (down && menu_wants_text(host)) host.text_input_applied = 2;
            input_mode_sync(host);
            break;
        }
        if (console_up(host) || chat_up(host)) {
            if (down && host.window) (void)zinput::text_input_set(*host.window, true);
            break;
        }
        if (down && host.demo_playing && ask_main_menu(host)) {
            input_mode_sync(host);
            break;
        }
        if (down && host.client.state.intermission != 0) {
            host.intermission_continue = true;
            break;
        }
        InputRecord p;
        p.event = r.event;
        p.event.kind = InputEventKind::touch;
        auto [w, h] = host.window->drawable_size();
        p.event.z = static_cast<float>(w) / static_cast<float>(h < 2 ? 1 : h);
        player_input(host, p);
        break;
    }
    case RecordTag::player:
        player_input(host, r);
        break;
    }
}

void gamepad_hold_check(Host& host) {
    auto& g = host.gestures;
    if (!g.press_button) return;
    // The hold loads over the game it began in: once that game is gone, a demo plays, the console
    // opened, or (held in the game) a page or the chat line came up, or (held on the death menu) that
    // menu left, the hold is over. Its release may never come here (the console takes it), so the
    // frame ends it rather than waiting.
    const bool from_game = !g.press_from_death_menu && !menu_up(host) && !console_up(host) && !chat_up(host);
    const bool stands = local_game(host) && !host.demo_playing && !host.console.open &&
                        (from_game || page_up(host, kDeathMenu));
    if (!stands) {
        g.press_button.reset();
        return;
    }
    if (host.realtime - g.press_time < kQuickloadHold) return;
    const uint8_t button = *g.press_button;
    g.press_button.reset();
    g.double_button.reset();
    // Letting go of the button afterwards must not open the menu as well.
    g.swallow_release = button;
    queue(host, kQuickloadText, kGestureOrigin);
}

void input_mode_sync(Host& host) {
    uint8_t target = zinput::KEY_GAME;
    if (menu_up(host))
        target = zinput::KEY_MENU;
    else if (console_up(host))
        target = zinput::KEY_CONSOLE;
    else if (chat_up(host))
        target = zinput::KEY_CHAT;
    if (target != host.key_target) {
        auto keys = key_host(host, host.input, host.command_buffer);
        zinput::keys_release_all(keys, target);
        host.key_target = target;
    }
    const bool menu_text = target == zinput::KEY_MENU && menu_wants_text(host);
    const bool wanted = target == zinput::KEY_CONSOLE || target == zinput::KEY_CHAT || menu_text;
    // The platform makes a key's text when it reads the key, not when the key is routed here: the console
    // key and the letters typed after it can come in one pump, read before the console opened. So with a
    // keyboard text input stays on, and the routing drops what no text target takes (the game drops
    // characters, a menu page takes them only on a text field); only where text input brings up an
    // on-screen keyboard does it follow the target.
    const uint8_t text = (wanted || (host.window && !zinput::text_input_shows_keyboard())) ? 1 : 0;
    if (text != host.text_input_applied && host.window) {
        (void)zinput::text_input_set(*host.window, text != 0);
        host.text_input_applied = text;
    }
    // A watched demo leaves the pointer to the demo bar; a timedemo runs with the mouse held like a game.
    const bool demo_free = host.demo_playing && !host.timedemo.running && !host.freecam.on;
    const bool mouse_free = host.automap_open || host.demo_exporting || demo_free;
    const uint8_t relative = (target == zinput::KEY_GAME && !mouse_free) ? 1 : 0;
    if (relative != host.relative_mouse_applied && host.window) {
        (void)zinput::mouse_set_relative(*host.window, relative != 0);
        host.relative_mouse_applied = relative;
    }
    // A pointer the bar no longer follows must not keep a button lit (or pressed) where it last was.
    if (!mouse_free) host.demo_bar.pointer_present = false;
}

void console_forced_sync(Host& host) {
    // Once a frame rather than at each connect and disconnect: the host follows the local game, a signed-on
    // client and demo playback itself. Only the changes act, so a console the player opened in a game
    // stays open.
    const bool game =
        zserver::sv_map_running(*host.server) || host.demo_playing || host.client.state.signon == 4;
    if (host.game_was_running == game) return;
    host.game_was_running = game;
    if (game) {
        host.console.forced = false;
        host.console.open = false;
    } else {
        host.console.forced = true;
        host.console.open = true;
    }
}

void console_toggle(Host& host) {
    if (host.console.forced) {
        // With no main menu to show, the full-screen console simply stays and keeps the keys.
        if (menu_up(host))
            menu_page_open(host, kNoMenu);
        else
            open_main_menu(host);
        return;
    }
    host.console.open = !host.console.open;
    // Opened or put away, the console starts a new line: a half-typed one would otherwise wait there
    // and run with whatever the player types next time.
    host.console.input_line.clear();
    host.console.cursor = 0;
    host.console.completions.clear();
    host.console.completion_selected = 0;
    host.console.completion_visible = false;
    host.console.completion_cycling = false;
    host.console.search_active = false;
    menu_page_open(host, kNoMenu);
    if (host.console.open) zui::console_completion_files(host);
}

void cmd_toggleconsole(zui::ConsoleHost& h, const zui::CommandArgs&) {
    Host& host = host_of(h);
    console_toggle(host);
    input_mode_sync(host);
}

std::optional<std::string> chat_key(Host& host, KeyNum key) {
    auto& con = host.console;
    if (key == zinput::K_ENTER || key == kKeyKpEnter) {
        std::string text = std::exchange(con.chat_text, std::string());
        std::erase_if(text, [](char c) { return c == '\n' || c == '\r' || c == '"'; });
        con.chat_active = false;
        if (text.empty()) return std::nullopt;
        return fmt::format("{} \"{}\"\n", con.chat_team ? "say_team" : "say", text);
    }
    if (key == zinput::K_ESCAPE) {
        con.chat_active = false;
        con.chat_text.clear();
    } else if (key == zinput::K_BACKSPACE && !con.chat_text.empty()) {
        std::size_t end = con.chat_text.size() - 1;
        while (end > 0 && (static_cast<uint8_t>(con.chat_text[end]) & 0xC0) == 0x80) --end;
        con.chat_text.resize(end);
    }
    return std::nullopt;
}

void chat_char_input(Host& host, char32_t cp) {
    if (cp < 32 || (cp >= 127 && cp <= 159) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return;
    std::string& text = host.console.chat_text;
    // 255 characters, counted as code points.
    const auto chars = std::count_if(text.begin(), text.end(),
                                     [](char c) { return (static_cast<uint8_t>(c) & 0xC0) != 0x80; });
    if (chars >= 255) return;
    if (cp < 0x80) {
        text += static_cast<char>(cp);
    } else if (cp < 0x800) {
        text += static_cast<char>(0xC0 | (cp >> 6));
        text += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        text += static_cast<char>(0xE0 | (cp >> 12));
        text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (cp >> 18));
        text += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void automap_mouse_button(AutomapInput& map, uint8_t button, bool down) {
    if (button == 1) map.orbit = down;
    if (button == 2 || button == 3) map.pan = down;
    if (!map.orbit && !map.pan) {
        map.dragging = false;
        map.last_pointer.reset();
    } else {
        map.dragging = true;
    }
}

void automap_pointer_drag(AutomapInput& map, float x, float y) {
    if (!(map.orbit || map.pan || map.dragging)) return;
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    if (!map.last_pointer) {
        map.last_pointer = {x, y};
        return;
    }
    const float dx = x - map.last_pointer->first, dy = y - map.last_pointer->second;
    map.last_pointer = {x, y};
    if (map.orbit) {
        map.yaw = std::fmod(map.yaw - 0.45f * dx, 360.0f);
        if (map.yaw < 0) map.yaw += 360;
        if (map.yaw >= 360) map.yaw = 0;
        if (!map.top_down) map.pitch = std::clamp(map.pitch + 0.35f * dy, 10.0f, 88.0f);
    } else if (map.pan) {
        const float d = 3.2f / std::max(map.zoom, 0.25f);
        const float yaw = map.yaw * std::numbers::pi_v<float> / 180;
        map.x += d * (dy * std::cos(yaw) - dx * std::sin(yaw));
        map.y += d * (dx * std::cos(yaw) + dy * std::sin(yaw));
    }
}

void automap_key(Host& host, KeyNum key, bool down, zcore::Vec3 origin, float yaw) {
    if (!host.automap_open) return;
    AutomapInput& map = host.automap;
    int held = -1;
    switch (key) {
    case 'w':
    case 'W':
        held = 0;
        break;
    case 's':
    case 'S':
        held = 1;
        break;
    case 'a':
    case 'A':
        held = 2;
        break;
    case 'd':
    case 'D':
        held = 3;
        break;
    case 'q':
    case 'Q':
        held = 4;
        break;
    case 'e':
    case 'E':
        held = 5;
        break;
    case zinput::K_LEFTARROW:
        held = 6;
        break;
    case zinput::K_RIGHTARROW:
        held = 7;
        break;
    case zinput::K_UPARROW:
        held = 8;
        break;
    case zinput::K_DOWNARROW:
        held = 9;
        break;
    case zinput::K_LTRIGGER:
        held = 10;
        break;
    case zinput::K_RTRIGGER:
        held = 11;
        break;
    default:
        break;
    }
    if (held >= 0) map.held[static_cast<std::size_t>(held)] = down;
    if (!down) return;
    if (key == zinput::K_TAB || key == kPadY) {
        map.top_down = !map.top_down;
    } else if (key == zinput::K_ESCAPE || key == 207 || key == kPadB) {
        host.automap_open = false;
        map.orbit = map.pan = map.dragging = false;
        map.last_pointer.reset(); // a drag after the next opening starts where the pointer is then
        map.held = {};
    } else if (key == '+' || key == '=' || key == kKeyKpPlus || key == zinput::K_MWHEELUP) {
        map.zoom = std::clamp(map.zoom * 1.18f, 0.25f, 6.0f);
    } else if (key == '-' || key == '_' || key == kKeyKpMinus || key == zinput::K_MWHEELDOWN) {
        map.zoom = std::clamp(map.zoom * 0.84745765f, 0.25f, 6.0f);
    } else if (key == 'f' || key == 'F' || key == kPadX) {
        map.reveal = !map.reveal;
    } else if (key == 'r' || key == 'R' || key == kPadLShoulder) {
        map.x = origin.x;
        map.y = origin.y;
        map.height = origin.z;
        map.yaw = yaw;
        map.pitch = 38;
    } else if (key == kKeyPgUp || key == kPadDpadUp) {
        map.height += 64;
    } else if (key == kKeyPgDn || key == kPadDpadDown) {
        map.height -= 64;
    }
}

} // namespace zorva::program
