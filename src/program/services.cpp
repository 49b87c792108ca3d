/*
 * Switches the language, the free camera and the goggles, keeping the state of each in the Host.
 * Messages go through the current language, so language_apply decides how the other functions'
 * texts read. The free camera starts from the last main view once a chain of refusals has passed,
 * and a goggles switch plays its sound and then shows a centre message.
 */
#include "src/program/services.h"

#include "src/program/host.h"
#include "src/program/settings.h"

#include "zcore/lang.h"
#include "zinput/platform.h"
#include "zserver/loc.h"
#include "zserver/local_game.h"
#include "zui/console.h"
#include "zui/wrap.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace zorva::program {

namespace {

// The template is translated before its arguments go in, so a translation is looked up by
// "freecam: {}\n" and not by each finished message.
void print(Host& host, std::string_view text, std::initializer_list<std::string_view> args = {}) {
    zui::console_print(host.console, zcore::lang_format(zcore::lang_translate(zcore::lang_current(), text),
                                                        std::span(args.begin(), args.size())));
}

bool remote_player_present(const Host& host) {
    const zserver::Server& sv = *host.server;
    for (uint64_t s = 0; s < zserver::sv_slot_count(sv); ++s)
        if (zserver::sv_slot_active(sv, s) && !zserver::sv_slot_local(sv, s)) return true;
    return false;
}

} // namespace

void language_apply(Host& host) {
    const auto* cvar = zcore::cvar_get(host.cvars, "language");
    // 255 means that no language was recognised. The preferred locales are then tried in order and
    // the first one that maps to a language wins; if none does, language 0 stays.
    uint8_t lang = zcore::lang_parse(cvar ? std::string_view(cvar->text) : std::string_view());
    if (lang == 255) {
        // The locales are asked for once and kept in the host for later calls.
        if (!host.preferred_locales) host.preferred_locales = zinput::preferred_locales();
        lang = 0;
        for (const auto& locale : *host.preferred_locales) {
            if (uint8_t l = zcore::lang_from_locale(locale); l != 255) {
                lang = l;
                break;
            }
        }
    }
    zcore::lang_set_console_translate(cvar_flag(host.cvars, "con_translate"));
    zcore::lang_set_current(lang);
    zserver::Server& sv = *host.server;
    // The game texts are loaded again only when the server's language differs, so repeated calls
    // with the same setting skip the file work.
    if (zserver::sv_loc_language(sv) == lang) return;
    zserver::sv_loc_replace(sv, zserver::loc_load(zserver::sv_search_path(sv), lang));
}

void freecam_set(Host& host, bool on) {
    if (!on) {
        // Switching off a camera that is already off prints nothing.
        if (host.freecam.on) {
            host.freecam.on = false;
            print(host, "freecam OFF\n");
        }
        return;
    }
    const auto refuse = [&](std::string_view reason) {
        print(host, "freecam: {}\n", {zcore::lang_translate(zcore::lang_current(), reason)});
    };
    if (host.client.state.signon != 4 || host.client.state.map_name.empty()) return refuse("not in a game");
    if (!host.split_players.empty()) return refuse("not available in splitscreen");
    // A demo skips both checks below, as it needs neither a local slot nor a game free of remote
    // players.
    if (!host.demo_playing) {
        // A game is local when player 1 has a slot.
        if (!host.client.local_slot) return refuse("only in a local game or a demo");
        if (remote_player_present(host)) return refuse("not while other players are connected");
    }
    host.freecam.on = true;
    host.freecam.camera.origin = host.last_main_camera.origin;
    // Roll is dropped so that the view starts level: angles of (10, 90, 5) become (10, 90, 0).
    host.freecam.camera.angles = {host.last_main_camera.angles.x, host.last_main_camera.angles.y, 0};
    host.freecam.map = host.client.state.map_name;
    print(host, "freecam ON\n");
}

void goggles_switch_sound(Host& host, bool on) {
    const zclient::ClientState& c = host.client.state;
    zsound::Vec3 origin{};
    // Entity 0 or a number past the entity list leaves the sound at the zero origin instead of
    // reading out of bounds.
    if (c.view_entity > 0 && c.view_entity < c.entities.size()) {
        const auto& o = c.entities[c.view_entity].origin;
        origin = {o.x, o.y, o.z};
    }
    addons::goggles_sound_play(host.goggles_sounds, on, origin, host.sound.get());
}

void goggles_toggle(Host& host, uint8_t kind) {
    // The kind indexes host.goggles, so anything above 1 is ignored before that.
    if (kind > 1) return;
    std::string_view word;
    if (!host.goggles[kind]) {
        // Both are cleared before one is set, which keeps at most one on: with night vision on,
        // kind 1 turns {true, false} into {false, true}.
        host.goggles = {};
        host.goggles[kind] = true;
        word = "on";
    } else {
        host.goggles[kind] = false;
        word = "off";
    }
    goggles_switch_sound(host, word == "on");
    const std::string text =
        fmt::format("{} {}", kind == 0 ? "Night Vision Goggles" : "Thermal Goggles", word);
    const std::string shown = host.server_port ? host.server_port->loc_translate(text) : text;
    uint64_t columns = 0;
    if (cvar_flag(host.cvars, "scr_usekfont")) {
        uint32_t w = 0, h = 0;
        if (host.window) std::tie(w, h) = host.window->drawable_size();
        // The scale k is one step per 240 lines, from 1 to 8. At 1920x1080, k is 4 and w / k is
        // 480, so wide is 160 * 0.25 + 320 = 360, or 45 columns of 8. Without a window the lower
        // clamp gives 320, or 40 columns.
        const uint32_t k = std::clamp<uint32_t>(h / 240, 1, 8);
        const float wide = std::clamp((static_cast<float>(w / k) - 320) * 0.25f + 320, 320.0f, 400.0f);
        columns = static_cast<uint64_t>(wide) / 8;
    }
    zui::console_centerprint(host.console, shown, cvar_number(host.cvars, "scr_centertime"), columns);
}

} // namespace zorva::program
