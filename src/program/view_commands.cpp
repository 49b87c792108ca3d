/*
 * Turns typed console commands for view size, zoom, chat, free camera, goggles and split-screen
 * players into changes of the Host. The table at the end pairs each name with a handler, and
 * view_command_bindings hands that table out. A handler recovers the Host with host_of, parses its
 * words with the small parsers at the top and, where a word is refused, prints a usage line and
 * changes nothing. The parsers answer nullopt for bad input, so a handler decides itself between a
 * usage line and a default.
 */
#include "src/program/view_commands.h"

#include "src/program/dispatch.h"
#include "src/program/host.h"
#include "src/program/key_commands.h"
#include "src/program/services.h"
#include "src/program/settings.h"

#include "zcore/ascii.h"
#include "zcore/cvar.h"
#include "zcore/lang.h"
#include "zserver/client_commands.h"
#include "zserver/local_game.h"
#include "zui/console.h"
#include "zui/wrap.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace zorva::program {

int32_t view_size_step(float value, float step) {
    // The result stays in 30 to 130: 120 + 10 gives 130, and a further step up stays there.
    const float v = std::clamp(value + step, 30.0f, 130.0f);
    // Clamp passes NaN through, since its comparisons are all false, and casting NaN to an integer
    // is undefined; this test has to come before the cast.
    if (std::isnan(v)) return 0;
    return static_cast<int32_t>(std::round(v));
}

// The number returned is the index into `Host::goggles`: 0 for night vision, 1 for thermal.
std::optional<uint8_t> goggles_mode_parse(std::string_view typed) {
    const std::string word = zcore::ascii_lower(typed);
    if (word == "nv" || word == "night" || word == "nightvision") return 0;
    if (word == "ir" || word == "heat" || word == "thermal") return 1;
    return std::nullopt;
}

std::optional<uint32_t> split_player_arg(std::string_view text) {
    // A single leading plus is accepted: "+3" gives 3, while "+" and "++3" give nullopt.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    uint32_t v = 0;
    // With v held to 1000000 after each digit, the next product is at most 10000009, so 32 bits
    // never overflow however long the text is.
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // Far past the last player: the value only has to stay out of range, not grow without bound.
        v = std::min<uint32_t>(v * 10 + static_cast<uint32_t>(c - '0'), 1000000);
    }
    return v;
}

namespace {

// Press and release in cmd_splitbtn pass this same key number, so that both speak of one key
// holding the button.
constexpr zinput::KeyNum kSplitButtonKey = 4242;

void print(Host& host, std::string_view text) {
    zui::console_print(host.console, text);
}

void print_translated(Host& host, std::string_view text) {
    zui::console_print(host.console, zcore::lang_translate(zcore::lang_current(), text));
}

// Goggles belong to a game this program runs alone: a remote player would see nothing of them.
bool local_game_with_goggles(const Host& host) {
    const zserver::Server& sv = *host.server;
    if (!zserver::sv_map_running(sv) || !cvar_flag(host.cvars, "addon_goggles")) return false;
    for (uint64_t s = 0; s < zserver::sv_slot_count(sv); ++s)
        if (zserver::sv_slot_active(sv, s) && !zserver::sv_slot_local(sv, s)) return false;
    // A missing deathmatch cvar counts as 0, so goggles remain allowed.
    auto dm = zcore::cvar_value(host.cvars, "deathmatch");
    return !dm || *dm == 0;
}

void centre_print(Host& host, std::string_view text) {
    const std::string shown = host.server_port ? host.server_port->loc_translate(text) : std::string(text);
    uint64_t columns = 0;
    if (cvar_flag(host.cvars, "scr_usekfont")) {
        uint32_t w = 0, h = 0;
        if (host.window) std::tie(w, h) = host.window->drawable_size();
        // The divisor is at least 1, even without a window, when h is 0. For 1920x1080 s is 4, the
        // width 480 becomes (480 - 320) * 0.25 + 320 = 360, and 360 / 8 gives 45 columns. Without
        // a window the clamp gives 320, so 40 columns.
        const uint32_t s = std::clamp<uint32_t>(h / 240, 1, 8);
        const float wide =
            std::clamp((static_cast<float>(w) / static_cast<float>(s) - 320) * 0.25f + 320, 320.0f, 400.0f);
        columns = static_cast<uint64_t>(wide) / 8;
    }
    zui::console_centerprint(host.console, shown, cvar_number(host.cvars, "scr_centertime"), columns);
}

void view_size(Host& host, float step) {
    auto index = zcore::cvar_find(host.cvars, "viewsize");
    if (!index) return;
    const float value = host.cvars.cvars[*index].value;
    zcore::cvar_set_index(host.cvars, *index, std::to_string(view_size_step(value, step)));
}

void cmd_sizeup(zui::ConsoleHost& h, const zui::CommandArgs&) {
    view_size(host_of(h), 10);
}

void cmd_sizedown(zui::ConsoleHost& h, const zui::CommandArgs&) {
    view_size(host_of(h), -10);
}

void cmd_togglezoom(zui::ConsoleHost& h, const zui::CommandArgs&) {
    Host& host = host_of(h);
    // A zoom under way is reversed. At rest the fraction decides: above a half it heads out,
    // otherwise in.
    if (host.zoom_direction != 0)
        host.zoom_direction = -host.zoom_direction;
    else
        host.zoom_direction = host.zoom_fraction > 0.5f ? -1.0f : 1.0f;
}

void cmd_zoom_down(zui::ConsoleHost& h, const zui::CommandArgs&) {
    host_of(h).zoom_direction = 1;
}

void cmd_zoom_up(zui::ConsoleHost& h, const zui::CommandArgs&) {
    host_of(h).zoom_direction = -1;
}

void message_mode(Host& host, bool team) {
    if (host.client.state.signon == 0 || host.demo_playing) return;
    // A forced console stays open; otherwise it closes to make way for the chat line.
    if (!host.console.forced) host.console.open = false;
    host.console.chat_active = true;
    host.console.chat_team = team;
    host.console.chat_text.clear();
    // Called last, once the console and chat flags have their new values.
    input_mode_sync(host);
}

void cmd_messagemode(zui::ConsoleHost& h, const zui::CommandArgs&) {
    message_mode(host_of(h), false);
}

void cmd_messagemode2(zui::ConsoleHost& h, const zui::CommandArgs&) {
    message_mode(host_of(h), true);
}

void cmd_centerview(zui::ConsoleHost& h, const zui::CommandArgs&) {
    // Only the pitch is levelled; the yaw stays as it was.
    host_of(h).client.state.view_angles.x = 0;
}

void cmd_freecam_view(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    // argv[0] is the command's own name, so n counts the arguments: 3 for a place, 5 for a place
    // with pitch and yaw. An empty argv would wrap the subtraction.
    const std::size_t n = args.argv.size() - 1;
    if (n == 0) return freecam_set(host, !host.freecam.on);
    if (n == 1) return freecam_set(host, zcore::cvar_parse_value(args.argv[1]) != 0); // NaN counts as on
    if (n != 3 && n != 5) return print(host, "usage: freecam [0|1] or freecam <x> <y> <z> [pitch yaw]\n");
    // A camera at an infinite or undefined place would spread through every view and sound position.
    std::array<float, 5> v{};
    // Every number is checked before the camera is touched, so one bad value leaves the camera as
    // it was.
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = zcore::cvar_parse_value(args.argv[i + 1]);
        if (!std::isfinite(v[i]))
            return print(host, fmt::format("freecam: {} is not a finite number\n", args.argv[i + 1]));
    }
    freecam_set(host, true);
    // If the camera is not on after the request, the typed place is dropped.
    if (!host.freecam.on) return;
    host.freecam.camera.origin = {v[0], v[1], v[2]};
    // With three numbers the camera keeps the angles it has at this point.
    if (n == 5) host.freecam.camera.angles = {v[3], v[4], 0};
}

void cmd_goggles(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    // Comes before the mode is looked at, so even "off" is refused outside such a game.
    if (!local_game_with_goggles(host))
        return print_translated(host, "goggles: needs a game started with Add-ons and Goggles enabled\n");
    auto& g = host.goggles;
    const std::string_view mode = args.argv.size() >= 2 ? std::string_view(args.argv[1]) : std::string_view();
    if (mode == "0" || mode == "off") {
        // The sound plays only if a pair was on; switching off twice is silent.
        if (g[0] || g[1]) goggles_switch_sound(host, false);
        g = {};
        return;
    }
    if (mode.empty() || mode == "cycle") {
        // Steps from normal to night, to thermal and back to normal. Both values are worked out
        // before g is overwritten, because each depends on the old state. If both pairs were on,
        // the next step is thermal alone.
        const bool to_night = !g[0] && !g[1];
        const bool to_thermal = g[0];
        g = {to_night, to_thermal};
        goggles_switch_sound(host, to_night || to_thermal);
        centre_print(host, to_night     ? "Night Vision Goggles"
                           : to_thermal ? "Thermal Goggles"
                                        : "Normal vision");
        return;
    }
    auto kind = goggles_mode_parse(mode);
    if (!kind) return print(host, "goggles [cycle|nv|thermal|off]\n");
    // Naming a mode that is already on leaves it on, unlike `equip`, which toggles it.
    if (!g[*kind]) goggles_toggle(host, *kind);
}

void cmd_equip(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    auto kind =
        goggles_mode_parse(args.argv.size() >= 2 ? std::string_view(args.argv[1]) : std::string_view());
    if (!kind) return print(host, "equip <nv|thermal> : toggle a piece of equipment\n");
    if (!local_game_with_goggles(host))
        return print_translated(host, "equip: needs a game started with Add-ons and Goggles enabled\n");
    goggles_toggle(host, *kind);
}

// Player n of the console's numbering (2..6) when that extra player exists.
SplitPlayer* split_player(Host& host, std::optional<uint32_t> n) {
    // Player 2 is element 0, so with two extra players only 2 and 3 pass, and 3 gives element 1.
    // Testing for less than 2 first keeps the subtraction from wrapping.
    if (!n || *n < 2 || *n > 1 + host.split_players.size()) return nullptr;
    return &host.split_players[*n - 2];
}

void cmd_splitcmd(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    SplitPlayer* sp =
        split_player(host, args.argv.size() >= 2 ? split_player_arg(args.argv[1]) : std::nullopt);
    if (!sp) return print(host, "splitcmd <player 2..6> <command>\n");
    constexpr std::string_view kWhite = " \t\r\n";
    // The command is cut from the argument text instead of being rebuilt from argv, so its inner
    // spacing is kept: "2  say hi " gives "say hi". The min calls turn npos into the whole length,
    // so blank text becomes empty.
    std::string_view rest = args.args;
    rest.remove_prefix(std::min(rest.find_first_not_of(kWhite), rest.size()));
    auto gap = rest.find_first_of(kWhite);
    rest = gap == std::string_view::npos ? std::string_view() : rest.substr(gap);
    rest.remove_prefix(std::min(rest.find_first_not_of(kWhite), rest.size()));
    // For text that is empty, npos + 1 wraps to 0 and the result is empty too; the player number
    // alone thus sends an empty command.
    rest = rest.substr(0, rest.find_last_not_of(kWhite) + 1);
    zserver::sv_client_command(*host.server, sp->slot, rest);
    zui::console_flush_queued(host);
}

void cmd_splittoy(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    constexpr std::string_view kUsage = "splittoy <player 2..6> <toy 0..7>\n";
    if (args.argv.size() < 2) return print(host, kUsage);
    // Unreadable text becomes 0, which split_player refuses because it is below 2.
    const uint32_t player = split_player_arg(args.argv[1]).value_or(0);
    // 255 stands for no toy. A missing, unreadable or too large number ends there, and so does a
    // toy that the add-on switches do not list as enabled; the player's toy is then set to 255
    // without a message.
    uint8_t toy = 255;
    if (args.argv.size() >= 3) {
        const uint32_t t = split_player_arg(args.argv[2]).value_or(255);
        if (t <= 7) toy = static_cast<uint8_t>(t);
    }
    if (toy != 255) {
        const auto enabled = addon_switches_read(host).weapons;
        if (std::find(enabled.begin(), enabled.end(), toy) == enabled.end()) toy = 255;
    }
    SplitPlayer* sp = split_player(host, player);
    if (!sp) return print(host, kUsage);
    sp->toy = toy;
}

void cmd_splitbtn(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    SplitPlayer* sp =
        split_player(host, args.argv.size() >= 2 ? split_player_arg(args.argv[1]) : std::nullopt);
    if (!sp) return print(host, "splitbtn <player 2..6> <+button|-button|impulse N>\n");
    constexpr std::string_view kExpected = "splitbtn: expected +button or -button\n";
    if (args.argv.size() < 3) return print(host, kExpected);
    const std::string_view action = args.argv[2];
    if (action == "impulse") {
        // A missing or refused number stores impulse 0.
        sp->input.impulse = (args.argv.size() >= 4 ? strict_u8_arg(args.argv[3]) : std::nullopt).value_or(0);
        return;
    }
    // The empty test must come first, since action[0] may not be read from an empty view.
    if (action.empty() || (action[0] != '+' && action[0] != '-')) return print(host, kExpected);
    const std::string_view name = action.substr(1);
    auto button = button_from_name(name);
    if (!button) return print(host, fmt::format("splitbtn: unknown button {}\n", name));
    zinput::KeyButton& b = sp->input.button(*button);
    if (action[0] == '+')
        key_button_press(b, kSplitButtonKey, false);
    else
        key_button_release(b, kSplitButtonKey, false);
}

// The handlers are local to this source, so a new one is reachable by name only once it has a row
// here. Several names may share a handler, as the two centerview commands do.
constexpr zui::CommandBinding kBindings[] = {
    {"sizeup", cmd_sizeup},
    {"sizedown", cmd_sizedown},
    {"togglezoom", cmd_togglezoom},
    {"+zoom", cmd_zoom_down},
    {"-zoom", cmd_zoom_up},
    {"messagemode", cmd_messagemode},
    {"messagemode2", cmd_messagemode2},
    {"centerview", cmd_centerview},
    {"force_centerview", cmd_centerview},
    {"freecam", cmd_freecam_view},
    {"goggles", cmd_goggles},
    {"equip", cmd_equip},
    {"splitcmd", cmd_splitcmd},
    {"splittoy", cmd_splittoy},
    {"splitbtn", cmd_splitbtn},
};

} // namespace

// The span points into a constant table with static lifetime, so callers may keep it.
std::span<const zui::CommandBinding> view_command_bindings() {
    return kBindings;
}

} // namespace zorva::program
