// Scoreboard pings and demo playback, once a frame after server discovery.
//
//   scoreboard_pings_step(host)               "ping" every 2 s on a remote server; local pings from slots
//   DemoBlock, DemoPort                        the demo reader as the step sees it (read a block, seek,
//                                              index, end of demo, the next startdemos entry); the
//                                              program's own port is in demo_play.cpp
//   DemoPlayback, demo_speed_factor(demo)      the playing demo's pace (speed, slow motion, step, pause)
//   DemoRecorder                               the manual recording, the pending one, the startdemos loop
//   demo_loop_launch_position(args)            where the startdemos loop stands when the program starts
//   Timedemo                                   frame counter and start instant of a timedemo
//   demo_playback_step(demo, timedemo, cs, dt, now, exporting)   one frame of playback
#pragma once

#include "src/demo/file.h"
#include "zclient/client_state.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorva::program {

struct Host;

void scoreboard_pings_step(Host& host);

enum class DemoBlock : uint8_t { read, end, failed };

// One playing demo's reader. `play_block` parses the next block into the client state and applies its
// events; `failure` holds the text of the last failed read.
class DemoPort {
public:
    virtual ~DemoPort() = default;
    virtual void index_poll() = 0;
    virtual bool has_index() = 0;
    virtual void drop_index_reader() = 0;
    virtual double position() = 0;
    virtual void seek(zclient::ClientState& cs, double target) = 0;
    virtual DemoBlock play_block(zclient::ClientState& cs) = 0;
    virtual void add_snapshot(const zclient::ClientState& cs) = 0;
    virtual void at_end() = 0;
    virtual void timedemo_report() = 0;
    // True when another startdemos entry started playing.
    virtual bool startdemos_next() = 0;
    virtual void disconnect() = 0;
};

struct DemoPlayback {
    bool loaded = false;
    std::string name;       // the candidate that was found, with its extension
    bool automatic = false; // an automatic demo not kept yet
    std::optional<double> mark_in, mark_out;
    double overlay_until = 0; // the demo bar counts as recently used until then; infinity pins it
    bool end_message = false; // a disconnect message of the demo ended it
    std::unique_ptr<DemoPort> port;
    bool seek_pending = false;
    double seek_target = 0;
    float speed = 1;
    bool slow_motion = false;
    int32_t step = 0; // a held fast-forward (+) or rewind (-), each unit 5 x speed
    bool paused = false;
};

// The recordings and the start-up loop (demo_play.h runs them).
struct DemoRecorder {
    std::unique_ptr<demo::DemoWriter> manual;
    std::optional<std::pair<std::filesystem::path, int32_t>> pending;
    std::vector<std::string> loop;
    int32_t loop_pos = -1;
    std::optional<std::filesystem::path> last_autodemo;
    // Conversions by path: a second one of a file waits until the first has reported.
    std::vector<std::pair<std::filesystem::path, std::shared_future<void>>> converting;
    // Index workers; like the conversions, the program waits for them when it ends, so that none still
    // runs while the process goes down.
    std::vector<std::shared_future<void>> workers;
    DemoRecorder() = default;
    DemoRecorder(DemoRecorder&&) = default;
    DemoRecorder& operator=(DemoRecorder&&) = default;
    ~DemoRecorder();
};

// 0 (the loop is on, so the start-up script's `startdemos` plays its demos) unless the command line asks
// for a map, a saved game, a demo or a connection, which the player wants instead: then -1 (off).
int32_t demo_loop_launch_position(std::span<const std::string> args);

struct Timedemo {
    bool running = false;
    uint32_t frames = 0;
    std::optional<std::chrono::steady_clock::time_point> start;
};

// step x 5 x speed with a step held, else 0 when paused, else the speed; a quarter in slow motion.
double demo_speed_factor(const DemoPlayback& demo);

void demo_playback_step(DemoPlayback& demo, Timedemo& timedemo, zclient::ClientState& cs, double dt,
                        bool exporting);

} // namespace zorva::program
