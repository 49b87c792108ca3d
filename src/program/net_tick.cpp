#include "src/program/net_tick.h"

#include "src/program/host.h"
#include "src/program/local_server.h"

#include "zserver/local_game.h"

#include <cmath>

namespace zorva::program {

double net_tick_interval(const zcore::CvarRegistry& cvars, bool dedicated) {
    // A dedicated server's loop runs at its own rate; the frame cap is a player's setting.
    if (dedicated) return kTickInterval;
    auto maxfps = zcore::cvar_value(cvars, "host_maxfps");
    float v = maxfps ? *maxfps : 0.0f;
    return (v > 0 && v <= 72) ? 0.0 : kTickInterval;
}

std::optional<double> net_tick_time(Host& host, double dt) {
    host.tick_accumulator += dt;
    const double interval = net_tick_interval(host.cvars, host.dedicated);
    const zserver::Server& sv = *host.server;
    if (zserver::sv_spawn_count(sv) != host.spawn_count_at_frame_start && zserver::sv_map_running(sv)) {
        // The first frame of a new map always ticks, and nothing pressed on the old map carries over.
        host.tick_accumulator = std::max(host.tick_accumulator, interval);
        host.pending_impulse = 0;
        host.pending_buttons = {};
        host.new_map_frame = true;
    }
    double t = 0;
    if (host.dedicated) {
        // Whole intervals, the rest kept: the loop wakes 72 times a second with some jitter, so a pass
        // ticks once half an interval has gathered (one that woke a little early ticks all the same and
        // the next gives the time back), and a late one keeps its lateness for the early one after it.
        // So every pass ticks and the server time follows the clock. Past the cap a stall is let go
        // rather than run as a burst. NaN never ticks.
        if (!(host.tick_accumulator >= interval / 2)) return std::nullopt;
        const double intervals = std::max(1.0, std::floor(host.tick_accumulator / interval));
        host.tick_accumulator -= intervals * interval;
        t = std::min(intervals * interval, kTickTimeCap);
    } else {
        // NaN frame times never reach a tick: the comparison keeps them out.
        if (!(host.tick_accumulator >= interval)) return std::nullopt;
        t = std::min(host.tick_accumulator, kTickTimeCap);
        host.tick_accumulator = 0;
    }
    t *= host.game_speed;
    auto timescale = zcore::cvar_value(host.cvars, "host_timescale");
    auto framerate = zcore::cvar_value(host.cvars, "host_framerate");
    if (timescale && *timescale > 0)
        t *= *timescale;
    else if (framerate && *framerate > 0)
        t = *framerate;
    return t;
}

void net_tick(Host& host, double dt) {
    host.new_map_frame = false;
    auto tick = net_tick_time(host, dt);
    if (!tick) return;
    // The players' commands to their servers (net_dispatch.cpp).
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
