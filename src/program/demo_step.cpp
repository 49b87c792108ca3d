#include "src/program/demo_step.h"

#include "src/program/host.h"

#include "zcore/ascii.h"
#include "zserver/local_game.h"
#include "zui/console.h"

#include <algorithm>

namespace zorva::program {

void scoreboard_pings_step(Host& host) {
    // The console's wait for a "ping" reply is the outstanding request; the event step ends it early.
    if (host.ping_reply_deadline && host.realtime > *host.ping_reply_deadline)
        host.ping_reply_deadline.reset();
    zclient::ClientState& cs = host.client.state;
    if (!host.show_scores || cs.max_clients < 2 || cs.signon != 4) return;
    if (host.client.connection) {
        if (host.ping_reply_deadline || host.realtime < host.next_auto_ping) return;
        if (!zclient::cl_queue_string_cmd(cs, "ping")) return;
        host.next_auto_ping = host.realtime + 2;
        host.ping_reply_deadline = host.realtime + 1.5;
        return;
    }
    const zserver::Server& sv = *host.server;
    if (!zserver::sv_map_running(sv)) return;
    for (std::size_t i = 0; i < cs.scoreboard.size(); ++i)
        cs.scoreboard[i].ping = zserver::sv_slot_ping_ms(sv, i);
}

int32_t demo_loop_launch_position(std::span<const std::string> args) {
    // What the player can ask for on the command line that takes the place of the demo loop.
    static constexpr std::string_view kInstead[] = {"map",       "changelevel", "load",
                                                    "playdemo",  "timedemo",    "connect",
                                                    "zwconnect", "reconnect",   "demo_export"};
    for (const std::string& a : args) {
        if (a.size() < 2 || a[0] != '+') continue;
        // "+map start" may also come as one argument: the command is its first word.
        const std::string_view name = std::string_view(a).substr(1, a.find_first_of(" \t", 1) - 1);
        for (std::string_view instead : kInstead)
            if (zcore::ascii_iequals(name, instead)) return -1;
    }
    return 0;
}

double demo_speed_factor(const DemoPlayback& demo) {
    double speed = demo.step != 0 ? demo.step * 5.0 * demo.speed : demo.paused ? 0.0 : demo.speed;
    if (demo.slow_motion) speed *= 0.25;
    return speed;
}

namespace {

void demo_failed(DemoPlayback& demo, Timedemo& timedemo, zclient::ClientState& cs) {
    DemoPort& port = *demo.port;
    port.drop_index_reader();
    demo.loaded = false;
    if (timedemo.running) {
        port.timedemo_report();
        timedemo = Timedemo{};
    }
    cs.demo_playback = false;
    if (!port.startdemos_next()) port.disconnect();
}

} // namespace

void demo_playback_step(DemoPlayback& demo, Timedemo& timedemo, zclient::ClientState& cs, double dt,
                        bool exporting) {
    if (!demo.loaded || !demo.port) return;
    DemoPort& port = *demo.port;
    port.index_poll();
    if (port.has_index() && demo.seek_pending) {
        demo.seek_pending = false;
        port.seek(cs, demo.seek_target);
        return;
    }
    if (demo.paused && !timedemo.running && demo.step == 0) return;

    double advance = dt;
    if (!timedemo.running && !exporting) {
        const double speed = demo_speed_factor(demo);
        if (speed < 0) {
            // Scrubbing back needs the index; until it arrives the frame does nothing.
            if (port.has_index()) port.seek(cs, std::max(port.position() + speed * dt, 0.0));
            return;
        }
        advance = speed * dt;
    }

    bool read_this_frame = false;
    // A demo holds a bounded number of blocks; the cap keeps a reader that never ends from hanging a frame.
    for (uint32_t guard = 0; guard < 1u << 20 && demo.loaded; ++guard) {
        if (cs.signon == 4) {
            if (timedemo.running) {
                if (read_this_frame) break;
            } else if (cs.mtime[0] >= cs.time + advance) {
                break;
            }
        }
        const bool signed_on = cs.signon == 4;
        const DemoBlock r = port.play_block(cs);
        if (r == DemoBlock::end) {
            port.at_end();
            break;
        }
        if (r == DemoBlock::failed) {
            demo_failed(demo, timedemo, cs);
            break;
        }
        port.add_snapshot(cs);
        if (signed_on && timedemo.running) {
            read_this_frame = true;
            // Its timing starts with the second frame, once the first frame's loads are behind it.
            if (++timedemo.frames == 2) timedemo.start = std::chrono::steady_clock::now();
        }
    }
}

void Subsystems::demo_playback(Host& host, double dt) {
    scoreboard_pings_step(host);
    const bool was_loaded = host.demo.loaded;
    demo_playback_step(host.demo, host.timedemo, host.client.state, dt, host.demo_exporting);
    if (was_loaded && !host.demo.loaded) host.demo_playing = false;
    // An ended playback's reader goes once the step is out of it.
    if (!host.demo.loaded) host.demo.port.reset();
}

} // namespace zorva::program
