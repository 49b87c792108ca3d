#include "src/program/net_tick.h"

#include "src/program/host.h"
#include "src/program/local_server.h"

#include "zserver/local_game.h"

namespace zorva::program {

double net_tick_interval(const zcore::CvarRegistry& cvars) {
    auto maxfps = zcore::cvar_value(cvars, "host_maxfps");
    float v = maxfps ? *maxfps : 0.0f;
    return (v > 0 && v <= 72) ? 0.0 : kTickInterval;
}

std::optional<double> net_tick_time(Host& host, double dt) {
    host.tick_accumulator += dt;
    const double interval = net_tick_interval(host.cvars);
    const zserver::Server& sv = *host.server;
    if (zserver::sv_spawn_count(sv) != host.spawn_count_at_frame_start && zserver::sv_map_running(sv)) {
        // The first frame of a new map always ticks, and nothing pressed on the old map carries over.
        host.tick_accumulator = std::max(host.tick_accumulator, interval);
        host.pending_impulse = 0;
        host.pending_buttons = {};
        host.new_map_frame = true;
    }
    // NaN frame times never reach a tick: the comparison keeps them out.
    if (!(host.tick_accumulator >= interval)) return std::nullopt;
    double t = std::min(host.tick_accumulator, kTickTimeCap) * host.game_speed;
    auto timescale = zcore::cvar_value(host.cvars, "host_timescale");
    auto framerate = zcore::cvar_value(host.cvars, "host_framerate");
    if (timescale && *timescale > 0)
        t *= *timescale;
    else if (framerate && *framerate > 0)
        t = *framerate;
    host.tick_accumulator = 0;
    return t;
}

void net_tick(Host& host, double dt) {
    host.new_map_frame = false;
    auto tick = net_tick_time(host, dt);
    if (!tick) return;
    // The players' commands to their servers: the client side of that is not built yet.
    host.subsystems->network_tick(host, *tick);
    if (host.listen_socket) {
        ListenContext ctx;
        ctx.realtime = host.realtime;
        if (const auto* name = zcore::cvar_get(host.cvars, "hostname")) ctx.hostname = name->text;
        listen_receive(*host.listen_socket, *host.server, ctx);
    }
    local_server_step(host, *tick);
}

} // namespace zorva::program
