#include "src/program/local_server.h"

#include "src/program/demo_play.h"
#include "src/program/hit_stop.h"
#include "src/program/host.h"
#include "src/program/listen_socket.h"

#include "src/hud/movement.h"
#include "src/view/map_load.h"

#include "zclient/address.h"
#include "zclient/receive.h"
#include "zcore/lang.h"
#include "zserver/addons.h"
#include "zserver/client_commands.h"
#include "zserver/connect.h"
#include "zserver/frame.h"
#include "zserver/loc.h"
#include "zserver/local_game.h"
#include "zui/console.h"
#include "zui/exec.h"
#include "zui/wrap.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <tuple>
#include <vector>

namespace zorva::program {

namespace {

bool cvar_set(const Host& host, std::string_view name) {
    // NaN counts as set.
    const auto v = zcore::cvar_value(host.cvars, name);
    return v && *v != 0;
}

void print(Host& host, std::string_view text, std::initializer_list<std::string_view> args) {
    zui::console_print(host.console, zcore::lang_format(zcore::lang_translate(zcore::lang_current(), text),
                                                        std::span(args.begin(), args.size())));
}

void close_listen_socket(Host& host) {
    listen_drop_all(*host.listen_socket, *host.server, host.realtime);
    host.listen_socket.reset();
}

} // namespace

void net_listen_udp(Host& host) {
    zserver::Server& sv = *host.server;
    // A dedicated server has no local player, so even a single slot is there for a remote one.
    const size_t needed = host.dedicated ? 1 : 2;
    const bool running = zserver::sv_map_running(sv);
    const bool want = running && zserver::sv_slot_count(sv) >= needed;
    if (!want && host.listen_socket) close_listen_socket(host);
    if (want && !host.listen_socket) {
        auto ls = listen_socket_open(znet::net_address_v4(0, 0, 0, 0, host.port));
        if (!ls) {
            const std::string port = fmt::format("{}", host.port);
            print(host, "UDP bind on port {} failed: {}\n", {port, ls.error()});
            // The next frame binds any free port.
            host.port = 0;
        } else {
            const std::string port = fmt::format("{}", znet::udp_local_address(ls->socket).port);
            print(host, "UDP listening on port {}\n", {port});
            host.listen_socket = std::move(*ls);
        }
    }

    ClientSession& c = host.client;
    if (c.connection || c.zw) {
        // A local game replaces the remote one.
        if (running)
            cl_disconnect(host);
        else
            return;
    }
    if (running) {
        split_players_sync(host);
        if (host.dedicated) return;
        if (c.local_slot && zserver::sv_slot_active(sv, *c.local_slot)) return;
        demo_local_join(host);
        zclient::signon_log_clear(c.receive.signon);
        c.state = zclient::client_state_new();
        if (const zcore::Cvar* name = zcore::cvar_get(host.cvars, "_cl_name"))
            c.state.player_name = name->text;
        c.state.player_color = zclient::connect_player_color(host.cvars);
        // The local sign-on runs in the server at once, so the seat gets the user's name and colours
        // themselves, kept as a remote server keeps what the sign-on's name and color commands send.
        const int32_t colour = c.state.player_color;
        const uint32_t colours =
            zserver::sv_player_color_part(colour / 16) * 16 + zserver::sv_player_color_part(colour % 16);
        auto [ok, slot] = zserver::sv_connect_client(sv, c.state.player_name, colours);
        if (!ok) {
            c.local_slot.reset();
            return;
        }
        c.local_slot = slot;
        zui::console_flush_queued(host);
        host_loopback_receive(host);
        return;
    }
    const bool held = c.local_slot.has_value();
    c.local_slot.reset();
    // A playing demo signs the client on by itself; only the end of a local game ends it.
    if (held || (c.state.signon != 0 && !host.demo.loaded)) cl_disconnect(host);
}

bool local_server_hold(Host& host) {
    const zserver::Server& sv = *host.server;
    const bool single = zserver::sv_slot_count(sv) == 1;
    // A page that nothing draws holds nothing: the player could neither see it nor leave it.
    if (single && (menu_shown(host) || host.automap_open)) return true;
    Host::HitStopHold& hs = host.hit_stop_hold;
    const std::string& map = host.client.state.map_name;
    if (map != hs.map) {
        // A hit-stop left from another map never holds this one.
        hs.map = map;
        hs.end = 0;
        hs.cooldown = 0;
        return false;
    }
    if (!(hs.end > host.realtime)) return false;
    return hitstop_allowed(host) && !zserver::sv_paused(sv) && host.client.state.intermission == 0;
}

bool split_sound_audible(const std::optional<zcore::Vec3>& main, zcore::Vec3 origin) {
    if (!main) return true;
    const float dx = origin.x - main->x, dy = origin.y - main->y, dz = origin.z - main->z;
    return std::sqrt(dx * dx + dy * dy + dz * dz) > kSplitSoundDistance;
}

uint64_t split_centre_columns(uint32_t width, uint32_t height, bool kfont) {
    if (!kfont) return 0;
    const double s = std::min(8.0, std::max(1.0, std::floor(height / 240.0)));
    const double w = std::clamp(320.0 + 0.25 * (width / s - 320.0), 320.0, 400.0);
    return static_cast<uint64_t>(std::floor(w)) / 8;
}

namespace {
constexpr std::size_t kSplitPendingViewEvents = 64;
} // namespace

std::optional<zcore::Vec3> main_view_origin(const Host& host) {
    const zclient::ClientState& st = host.client.state;
    if (st.view_entity == 0 || st.view_entity >= st.entities.size()) return std::nullopt;
    return st.entities[st.view_entity].origin;
}

void split_player_sounds(Host& host, std::vector<zclient::ClientEvent>& events) {
    SoundPort* port = host.frame_assembly.sound.get();
    const auto main = main_view_origin(host);
    const auto& names = host.client.state.sound_precache;
    for (const auto& e : events) {
        if (auto* s = std::get_if<zclient::ev::StartSound>(&e)) {
            // A sound heard everywhere already plays through player 1's client.
            if (!(s->attenuation > 0) || !split_sound_audible(main, s->origin)) continue;
            if (!port || s->sound == 0 || s->sound >= names.size() || names[s->sound].empty()) continue;
            if (port->precache(names[s->sound]))
                port->start(names[s->sound], s->entity, s->channel, s->origin, s->volume, s->attenuation);
        } else if (auto* f = std::get_if<zclient::ev::EffectSound>(&e)) {
            if (!split_sound_audible(main, f->origin) || !port || f->name.empty()) continue;
            if (port->precache(f->name)) port->start(f->name, UINT32_MAX, 0, f->origin, 1.0f, 1.0f);
        }
    }
    events.clear();
}

void split_player_centre_prints(Host& host, SplitPlayer& player, std::vector<std::string>& texts,
                                std::pair<uint32_t, uint32_t> drawable) {
    player.console.console_time = host.realtime;
    const uint64_t columns =
        split_centre_columns(drawable.first, drawable.second, cvar_set(host, "scr_usekfont"));
    const double seconds = zcore::cvar_value(host.cvars, "scr_centertime").value_or(0);
    for (const std::string& text : texts)
        zui::console_centerprint(player.console,
                                 zserver::loc_translate(zserver::sv_localisation(*host.server), text),
                                 seconds, columns);
    texts.clear();
}

// One player's movement sample of a frame, from its slot on the local server.
static void movement_sample_of(Host& host, hud::MovementSample& sample, uint64_t slot, bool active) {
    std::optional<hud::MovementPlayer> player;
    if (auto m = zserver::sv_local_player_movement(*host.server, slot))
        player =
            hud::MovementPlayer{m->health,   m->movetype,   m->flags,        m->waterlevel, m->teleport_time,
                                m->velocity, m->angles,     m->forward_move, m->side_move,  m->buttons,
                                m->time,     m->frame_time, m->max_speed,    m->accelerate};
    hud::hud_movement_sample(sample, player, active);
}

// Each local player's movement for the strafe element, while the layout shows one; without it the
// samples rest.
static void movement_sample_step(Host& host) {
    const bool shown =
        std::any_of(host.hud.layout.begin(), host.hud.layout.end(),
                    [](const hud::HudElement& e) { return e.kind == hud::HUD_STRAFE && !e.hidden; });
    if (!shown) {
        host.movement_sample = {};
        for (SplitPlayer& p : host.split_players) p.movement = {};
        return;
    }
    auto playing = [&](const zclient::ClientState& cl) {
        return !host.demo_playing && !host.freecam.on && cl.signon == 4 && cl.intermission == 0;
    };
    movement_sample_of(host, host.movement_sample, 0, playing(host.client.state));
    for (SplitPlayer& p : host.split_players) movement_sample_of(host, p.movement, p.slot, playing(p.client));
}

void local_server_step(Host& host, double tick_time) {
    zserver::Server& sv = *host.server;
    zserver::sv_move_command_text(sv, host.command_buffer);
    const bool hold = local_server_hold(host);
    zserver::sv_frame(sv, tick_time, hold);
    if (!hold && !zserver::sv_paused(sv)) movement_sample_step(host);
    // The server printed the error when it was raised; the local game ends here.
    if (zserver::sv_error_pending(sv)) zserver::sv_end_local_game(sv);
    if (host.listen_socket) sv_send_client_datagrams(*host.listen_socket, sv, host.realtime);
    // Then the local players' messages, player 1 first.
    host_loopback_receive(host);
    // The extra split-screen players' own clients, through the same parse. Their damage and bonus
    // flashes wait in the client's event list for the frame's view of that player; the frame takes them
    // each frame, and a run without frames keeps only the latest few.
    std::pair<uint32_t, uint32_t> drawable{0, 0};
    if (host.renderer) drawable = zrender::renderer_drawable_size(*host.renderer);
    for (std::size_t index = 0; index < host.split_players.size(); ++index) {
        SplitPlayer& player = host.split_players[index];
        player.console.console_time = host.realtime;
        std::vector<std::vector<uint8_t>> messages;
        for (auto& m : zserver::sv_client_take_flushed(sv, player.slot)) messages.push_back(std::move(m));
        for (auto& m : zserver::sv_client_take_outgoing(sv, player.slot)) messages.push_back(std::move(m));
        if (messages.empty()) continue;
        zclient::SplitClient link;
        link.slot = player.slot;
        link.state = std::move(player.client);
        zclient::host_loopback_deliver(link, std::move(messages));
        player.client = std::move(link.state);
        // A new level or the player's own disconnect starts its view afresh, as player 1's does.
        if (link.view_resets != 0 && index < host.frame_assembly.split_views.size())
            view::view_state_reset(host.frame_assembly.split_views[index]);
        split_player_sounds(host, link.sounds);
        split_player_centre_prints(host, player, link.centre_prints, drawable);
        auto& pending = player.client.events;
        for (auto& e : link.view_blends) pending.push_back(std::move(e));
        // The client step plays the player's hit feedback: 0 a hit, 1 a kill (a kill wins the frame).
        if (link.hit_confirm != 0 && index < host.split_hit_feedback.size()) {
            uint8_t& kind = host.split_hit_feedback[index].pending;
            if (kind != 1) kind = link.hit_confirm == 2 ? 1 : 0;
        }
        if (pending.size() > kSplitPendingViewEvents)
            pending.erase(pending.begin(),
                          pending.end() - static_cast<std::ptrdiff_t>(kSplitPendingViewEvents));
    }
}

} // namespace zorva::program
