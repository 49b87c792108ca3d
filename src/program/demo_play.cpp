/*
 * Plays, seeks and records demos for the host. Starting playback loads the bytes, resets the
 * client state and installs a port that feeds blocks one at a time through the client's message
 * parser, while a detached thread builds the index that positions and seeks are measured against.
 * A seek restores a saved snapshot, rewinds or simply plays on, then runs blocks through that same
 * port until the target time. Recordings go to a demo writer or, for .zwd paths on a zw
 * connection, to a buffer appended at the end; a manual recording that closes well is handed to a
 * conversion thread. Ending playback only clears flags and leaves the port object alive, because
 * the call may have come from inside it.
 */
#include "src/program/demo_play.h"

#include "src/demo/convert.h"
#include "src/demo/file.h"
#include "src/demo/index.h"
#include "src/demo/names.h"
#include "src/demo/record.h"
#include "src/demo/zw.h"
#include "src/host/user_dir.h"
#include "src/program/client_map.h"
#include "src/program/host.h"
#include "src/program/paths.h"
#include "src/program/services.h"
#include "src/program/sky.h"

#include "zclient/parse.h"
#include "zclient/snapshot.h"
#include "zclient/zw_demo.h"
#include "zcore/lang.h"
#include "zcore/path.h"
#include "zcore/platform_fs.h"
#include "znet/entity_delta.h"
#include "znet/protocol.h"
#include "zpart/effects.h"
#include "zserver/local_game.h"
#include "zui/console.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <mutex>
#include <thread>

namespace zorva::program {

namespace fs = std::filesystem;

namespace {

void print(Host& host, std::string_view text) {
    zui::console_print(host.console, text);
}

demo::Angles view_angles(const Host& host) {
    return demo::to_angles(host.client.state.view_angles);
}

// Leading nops are skipped, so nop, nop, disconnect counts as a disconnect. An empty message, or
// one of nops alone, runs off the end and gives false.
bool starts_with_disconnect(std::span<const uint8_t> m) {
    size_t i = 0;
    while (i < m.size() && m[i] == znet::proto::svc_nop) ++i;
    return i < m.size() && m[i] == znet::proto::svc_disconnect;
}

// The worker's index, handed over once.
struct IndexChannel {
    // Guards index, which the worker thread writes and index_poll reads.
    std::mutex lock;
    std::shared_ptr<const demo::DemoIndex> index;
};

// The playing demo as the frame step reads it: its bytes, read position, index and seek points.
class ProgramDemoPort final : public DemoPort {
public:
    ProgramDemoPort(Host& host, demo::DemoOpen opened) : host_(host), open_(std::move(opened)) {
        pos_ = open_.first_block;
        channel_ = std::make_shared<IndexChannel>();
        std::promise<void> done;
        auto& workers = host.demo_rec.workers;
        // A zero wait only asks whether a worker is done. Dropping the finished ones keeps the
        // list from growing with each demo played.
        std::erase_if(workers, [](const auto& f) {
            return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        });
        // The thread is detached and cannot be joined, so this future is what the DemoRecorder
        // destructor waits on.
        workers.push_back(done.get_future().share());
        // The thread captures the bytes handle and the channel, not the port or the host, so the
        // port may be destroyed while the index is still being built.
        std::thread([bytes = open_.bytes, ch = channel_, done = std::move(done)]() mutable {
            // Built before the lock is taken, so index_poll on the frame side never waits for more
            // than a pointer move.
            auto index = std::make_shared<const demo::DemoIndex>(demo::demo_index_build(*bytes));
            {
                std::lock_guard guard(ch->lock);
                ch->index = std::move(index);
            }
            // Set after the index is in the channel, so a ready future means the worker has
            // nothing left to hand over.
            done.set_value();
        }).detach();
    }

    // Takes the index from the channel once it is there. Until then it returns with the channel
    // kept for the next poll; afterwards the channel is null and the call costs nothing.
    void index_poll() override {
        if (!channel_) return;
        {
            std::lock_guard guard(channel_->lock);
            if (!channel_->index) return;
            index_ = channel_->index;
        }
        // Dropped once unlocked: when the reader thread has already let go, this frees the channel and
        // its mutex with it.
        channel_.reset();
    }
    bool has_index() override { return index_ != nullptr; }
    // If the index was not taken yet, it never will be: index_poll returns at once without a
    // channel, and has_index stays false.
    void drop_index_reader() override { channel_.reset(); }
    // Reads 0 while there is no index or no level has been reached.
    double position() override { return demo_position(host_).value_or(0); }
    void seek(zclient::ClientState&, double target) override { demo_seek_absolute(host_, target); }

    // Plays the one block at pos_: parse, then run the events it queued. pos_ moves on before
    // either step, so a block that fails or ends the demo is not read again.
    DemoBlock play_block(zclient::ClientState& cs) override {
        auto block = demo::demo_read_block(*open_.bytes, pos_);
        if (!block) return DemoBlock::end;
        pos_ = block->next;
        // The closing block ends the demo without its parse, which would clear the state the end pause
        // keeps showing.
        if (starts_with_disconnect(block->message)) return DemoBlock::end;
        // Slot 0 holds the newest angles and slot 1 the ones before, so the shift has to come
        // before slot 0 is overwritten.
        cs.demo_view_angles[1] = cs.demo_view_angles[0];
        cs.demo_view_angles[0] = zclient::Vec3{block->angles[0], block->angles[1], block->angles[2]};
        cs.defer_temp_entities = true;
        auto parsed = zclient::CL_ParseServerMessage(cs, block->message);
        // Nothing is sent while a demo plays.
        cs.reliable.clear();
        if (!parsed) {
            print(host_, fmt::format("demo: bad message: {}\n", parsed.error()));
            return DemoBlock::failed;
        }
        // Cleared before the events run, so that only an event of this block can end the demo
        // through it.
        host_.demo.end_message = false;
        auto rh = client_receive_host(host_);
        zclient::cl_process_events(host_.client.receive.events, cs, *rh);
        if (std::exchange(host_.demo.end_message, false)) return DemoBlock::end;
        return DemoBlock::read;
    }

    // Called after a block was played, when pos_ already points past it, so a restored snapshot
    // carries on with the following block. Points are taken only inside a level with signon at 4,
    // and not during a timedemo.
    void add_snapshot(const zclient::ClientState& cs) override {
        const auto& level = host_.client.receive.events.demo_level;
        if (!level || cs.signon != 4 || host_.timedemo.running) return;
        demo::seek_points_add(points_, cs, *level, pos_);
    }

    void at_end() override;
    void timedemo_report() override { program::timedemo_report(host_); }
    // True means a command for the next demo has been queued. The second look at loop_pos is
    // needed because an empty demo list sets it to -1 during the call.
    bool startdemos_next() override {
        if (host_.demo_rec.loop_pos < 0) return false;
        demo_startdemos_next(host_);
        return host_.demo_rec.loop_pos >= 0;
    }
    void disconnect() override { cl_disconnect(host_); }

    Host& host_;
    demo::DemoOpen open_;
    // Byte offset of the next block to play.
    size_t pos_ = 0;
    std::shared_ptr<IndexChannel> channel_;
    // Null until index_poll has picked the worker's result up; positions and seeks depend on it.
    std::shared_ptr<const demo::DemoIndex> index_;
    // Snapshots of stretches already played. They hold file positions in the current open_ data,
    // so a change of the tracked player empties them.
    demo::SeekPoints points_;
};

// Checks the loaded flag as well as the pointer, since playback_stop leaves the old port in place.
// The result is null whenever no demo is playing.
ProgramDemoPort* playing_port(Host& host) {
    if (!host.demo.loaded || !host.demo.port) return nullptr;
    return dynamic_cast<ProgramDemoPort*>(host.demo.port.get());
}

// Ends the playback without touching the port: the frame step may be inside it.
void playback_stop(Host& host) {
    host.demo.loaded = false;
    host.demo_playing = false;
    // Has to come before the reset below, which wipes the start time and frame count it prints.
    program::timedemo_report(host);
    host.timedemo = Timedemo{};
    host.client.state.demo_playback = false;
}

// Either freezes on the last state or stops for good. The pause needs the cvar to be nonzero and
// is skipped in a startdemos loop, a timedemo or an export, which would otherwise wait at the end.
void ProgramDemoPort::at_end() {
    Host& host = host_;
    const bool endpause = zcore::cvar_value(host.cvars, "cl_demo_endpause").value_or(0) != 0;
    if (endpause && host.demo_rec.loop_pos < 0 && !host.timedemo.running && !host.demo_exporting) {
        host.demo.paused = true;
        host.demo.step = 0;
        // Infinity keeps the bar up for the whole pause; demo_show_bar leaves a value that is not
        // finite alone.
        host.demo.overlay_until = std::numeric_limits<double>::infinity();
        return;
    }
    playback_stop(host);
    if (!startdemos_next()) cl_disconnect(host);
}

// What a seek must not carry over from where it started.
void demo_seek_reset(Host& host) {
    // What a level load empties, but the shard model stays registered: the level is the same.
    cl_effects_reset(host.addon_fx);
    debris::debris_reset(host.debris, &host.client.state, true);
    blood::blood_reset(host.blood);
    zclient::client_clear_transients(host.client.state);
    zpart::part_system_reset(host.particles.system, host.client.state.time);
    if (host.sound) zsound::mixer_send(*host.sound, zsound::ChannelOp{zsound::ClearDynamic{}});
}

// The size check comes first because the subtraction would wrap for a string shorter than the
// extension. "A.ZWD" matches ".zwd".
bool ends_with_ci(std::string_view s, std::string_view ext) {
    return s.size() >= ext.size() && zcore::ascii_iequals(s.substr(s.size() - ext.size()), ext);
}

} // namespace

// Index and conversion threads are detached, so this blocks until each has fulfilled its promise.
// Waiting on a future without shared state is undefined, hence the valid checks.
DemoRecorder::~DemoRecorder() {
    for (auto& [path, f] : converting)
        if (f.valid()) f.wait();
    for (auto& f : workers)
        if (f.valid()) f.wait();
}

// Takes the last directory of the search path, lower-cased, or the base game when the list is
// empty.
fs::path demo_game_folder(const Host& host) {
    const auto& dirs = zserver::sv_search_path(*host.server).game_dirs;
    return host_user_file_path(dirs.empty() ? std::string(zcore::kBaseGameDir)
                                            : zcore::ascii_lower(dirs.back()));
}

zcore::Result<fs::path> demo_user_path(const Host& host, std::string_view name) {
    return zcore::user_path_join(demo_game_folder(host), name);
}

bool demo_game_running(const Host& host) {
    const bool local = host.client.local_slot && zserver::sv_map_running(*host.server);
    return local || host.client.connection || host.client.zw;
}

// Replaces the manual writer only on success; a failed create leaves the current one as it was.
bool demo_record_open(Host& host, const fs::path& path, int32_t cd_track) {
    auto w = demo::demo_writer_create(path, cd_track);
    if (!w) {
        print(host, zcore::tr("ERROR: couldn't create {}: {}\n", {zcore::path_text(path), w.error()}));
        return false;
    }
    print(host, zcore::tr("Recording to {}.\n", {zcore::path_text(path)}));
    host.demo_rec.manual = std::make_unique<demo::DemoWriter>(std::move(*w));
    return true;
}

// A .zwd name on a zw connection writes the signon data to the file at once and buffers the rest.
// Otherwise a demo writer is opened, and with running set it is first brought up to date with the
// game in progress.
void demo_record_start(Host& host, const fs::path& path, int32_t cd_track, bool running) {
    if (ends_with_ci(zcore::path_text(path.filename()), ".zwd") && host.client.zw) {
        zclient::ZwConnection& zw = *host.client.zw;
        // Stays 0 unless the link is fully connected, as only then is there a channel with a
        // sequence number.
        int32_t incoming = 0;
        if (const auto* link = std::get_if<zclient::ZwConnected>(&zw.link))
            incoming = static_cast<int32_t>(link->chan.incoming_sequence);
        auto bytes =
            zclient::zw_demo_write_signon(zw.state, static_cast<float>(host.client.state.time), incoming);
        // Folds an encoding error into the same result type as a write error, so that one branch
        // reports both.
        auto made =
            bytes ? zcore::write_file_mkdirs(path, *bytes) : zcore::Result<void>(zcore::Error{bytes.error()});
        if (!made) {
            print(host, zcore::tr("ERROR: couldn't create {}: {}\n", {zcore::path_text(path), made.error()}));
            return;
        }
        // The signon data just written covers the state up to here, so older buffered bytes are
        // dropped before the flag goes up.
        host.client.zw->demo_buffer.clear();
        host.client.zw->demo_flag = true;
        print(host, zcore::tr("Recording to {}.\n", {zcore::path_text(path)}));
        host.demo_rec.manual.reset();
        host.zw_demo = ZwDemoRecording{path, {}};
        return;
    }
    if (!demo_record_open(host, path, cd_track) || !running) return;
    // Held locally while the catch-up is written. If a write fails, the writer is destroyed on
    // return and the host is left with no manual recording instead of one with a gap.
    auto rec = std::move(host.demo_rec.manual);
    zclient::ClientState& cs = host.client.state;
    if (cs.pext2 & znet::PXF2_REPLACEMENT_DELTAS) cs.frame_acks.push_back(0xFFFFFFFFu);
    const demo::Angles angles = view_angles(host);
    std::optional<std::string> failure;
    // The kept signon messages go first, then messages made from the present state, so a recording
    // begun in mid-level can be played from its first block.
    for (const auto& m : host.client.receive.signon.messages) {
        if (auto w = demo::demo_writer_write(*rec, angles, m); !w) {
            failure = w.error();
            break;
        }
    }
    if (!failure)
        for (const auto& m : demo::demo_state_messages(cs, host.client.receive.signon.stage))
            if (auto w = demo::demo_writer_write(*rec, angles, m); !w) {
                failure = w.error();
                break;
            }
    if (failure) {
        print(host, zcore::tr("demo write failed: {}\n", {*failure}));
        (void)demo::demo_writer_flush(*rec);
        return;
    }
    host.demo_rec.manual = std::move(rec);
}

// Ends whichever recording is active, the zw one first. With none active it returns silently, so
// callers need not check.
void demo_stop_recording(Host& host) {
    if (host.zw_demo) {
        // Moved out and cleared before any writing, so the recording counts as stopped even if the
        // append fails.
        ZwDemoRecording rec = std::move(*host.zw_demo);
        host.zw_demo.reset();
        if (host.client.zw) host.client.zw->demo_flag = false;
        const auto end = zclient::zw_demo_end_record(static_cast<float>(host.client.state.time));
        rec.buffer.insert(rec.buffer.end(), end.begin(), end.end());
        // Appends, because the signon data was written to this file when recording started.
        if (auto a = zcore::append_file_mkdirs(rec.path, rec.buffer); !a) {
            print(host, zcore::tr("demo write failed: {}\n", {a.error()}));
            return;
        }
        print(host, zcore::tr("Completed demo\n"));
        return;
    }
    if (!host.demo_rec.manual) return;
    auto rec = std::move(host.demo_rec.manual);
    if (auto c = demo::demo_writer_close(*rec, view_angles(host)); !c) {
        print(host, zcore::tr("demo write failed: {}\n", {c.error()}));
        return;
    }
    print(host, zcore::tr("Completed demo\n"));
    // Reached only after a successful close, so the converter reads a finished file.
    demo_convert_spawn(host, rec->path);
}

void demo_local_join(Host& host) {
    // The new game takes the client over: a demo that was playing would go on parsing into its state, and
    // the start-up loop would later play the next demo over the game.
    if (host.demo.loaded) playback_stop(host);
    host.demo_rec.loop_pos = -1;
    // Comes before the pending demo is opened, since opening replaces the manual writer and the
    // old recording would lose its proper close.
    demo_stop_recording(host);
    if (auto pending = std::exchange(host.demo_rec.pending, std::nullopt))
        (void)demo_record_open(host, pending->first, pending->second);
}

void demo_client_disconnect(Host& host) {
    demo_stop_recording(host);
    if (auto& ad = host.client.receive.autodemo) {
        // Closes the writer and settles what becomes of its file, so it must run before the reset
        // destroys that writer.
        autodemo_finish(host, *ad);
        ad.reset();
    }
    if (host.demo.loaded) playback_stop(host);
}

bool demo_play_start(Host& host, std::string_view name) {
    host_shutdown_local_session(host);
    const auto candidates = demo::demo_play_candidates(name);
    std::optional<std::vector<uint8_t>> bytes;
    std::string found;
    const auto& sp = zserver::sv_search_path(*host.server);
    // Each name is tried on the search path and then in the user's folder before the next name, so
    // the first candidate in the user's folder wins over the second on the search path.
    for (const auto& c : candidates) {
        if (auto b = zcore::fs_load_file(sp, c)) {
            bytes = std::move(*b);
        } else if (auto p = demo_user_path(host, c)) {
            if (auto d = zcore::read_whole_file(*p)) bytes = std::move(*d);
        }
        if (bytes) {
            found = c;
            break;
        }
    }
    if (!bytes) {
        print(host, zcore::tr("ERROR: couldn't open {}.\n", {candidates.front()}));
        // A demo that cannot be opened also ends the startdemos loop.
        host.demo_rec.loop_pos = -1;
        return false;
    }
    print(host, zcore::tr("Playing demo from {}.\n", {found}));
    // Name and colour belong to the player rather than to the session, so they are carried across
    // the fresh state.
    const std::string player = host.client.state.player_name;
    const int32_t colour = host.client.state.player_color;
    host.client.state = zclient::client_state_new();
    host.client.state.player_name = player;
    host.client.state.player_color = colour;
    host.client.state.demo_playback = true;
    // Also forgets demo_level, so there is no position until the new demo reaches a level.
    host.client.receive.events = {};
    DemoPlayback playback;
    playback.loaded = true;
    playback.name = found;
    playback.automatic = found.starts_with("autodemos/");
    playback.port = std::make_unique<ProgramDemoPort>(host, demo::demo_playback_open(std::move(*bytes)));
    // Destroys the previous playback together with its port, so this function must not be called
    // from inside a port method.
    host.demo = std::move(playback);
    host.demo_playing = true;
    return true;
}

void demo_startdemos_next(Host& host) {
    DemoRecorder& r = host.demo_rec;
    if (r.loop_pos < 0) return;
    // loop_pos is the entry to play next. With three demos it becomes 3 after the last is queued,
    // and the next call wraps it to 0. An empty list also gets 0 here and is then switched off
    // with -1.
    if (static_cast<size_t>(r.loop_pos) >= r.loop.size()) r.loop_pos = 0;
    if (r.loop.empty()) {
        print(host, zcore::tr("No demos listed with startdemos\n"));
        r.loop_pos = -1;
        return;
    }
    // Queued rather than started directly, because the caller may be the port that a new playback
    // would destroy.
    zcore::cbuf_insert_front(host.command_buffer,
                             fmt::format("_playdemo_loop \"{}\"", r.loop[static_cast<size_t>(r.loop_pos)]),
                             zcore::CmdOrigin::console);
    ++r.loop_pos;
}

void timedemo_report(Host& host) {
    Timedemo& td = host.timedemo;
    if (!td.start) return;
    // Taking the start time out makes a second call silent, so playback_stop can call this after a
    // report was already printed.
    const auto start = *std::exchange(td.start, std::nullopt);
    // One frame less than counted: 101 gives 100, and 0 stays 0 instead of wrapping. The floor on
    // the seconds below keeps the division from being by zero.
    const uint32_t frames = td.frames > 0 ? td.frames - 1 : 0;
    const double seconds =
        std::max(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.000001);
    print(host, zcore::tr("{} frames {} seconds {} fps\n",
                          {fmt::format("{}", frames), fmt::format("{:5.1f}", seconds),
                           fmt::format("{:5.1f}", frames / seconds)}));
}

// Maps the level's own clock to seconds from the start of the demo. Empty without a playing demo,
// an index or a level.
std::optional<double> demo_position(Host& host) {
    ProgramDemoPort* port = playing_port(host);
    const auto& level = host.client.receive.events.demo_level;
    if (!port || !port->index_ || !level) return std::nullopt;
    const demo::DemoIndex& index = *port->index_;
    // The first segment at or after the level: a level the index dropped sits just before it.
    auto seg = std::find_if(index.segments.begin(), index.segments.end(),
                            [&](const demo::DemoSegment& s) { return s.level >= *level; });
    if (seg == index.segments.end()) return index.total;
    if (seg->level != *level) return seg->offset;
    const zclient::ClientState& cs = host.client.state;
    const double m0 = cs.mtime[0], m1 = cs.mtime[1], t = cs.time;
    const double lo = std::isnan(m0) ? m1 : std::min(m0, m1);
    // Holds the client clock between the last two message times: with messages at 10.0 and 10.1, a
    // clock of 10.3 counts as 10.1. In a segment that starts at 5 with offset 60, that gives 65.1.
    const double local = std::min(m0, std::max(lo, t));
    return seg->offset + std::clamp(local - seg->start, 0.0, std::max(seg->end - seg->start, 0.0));
}

std::optional<double> demo_index_total(Host& host) {
    ProgramDemoPort* port = playing_port(host);
    if (!port) return std::nullopt;
    // Polling here lets the total appear as soon as the worker is done; demo_position does not
    // poll.
    port->index_poll();
    if (!port->index_) return std::nullopt;
    return port->index_->total;
}

// Takes seconds from the start of the demo, finds the segment and level time they fall in, picks
// the cheapest starting state, and plays blocks until the level clock reaches that time.
void demo_seek_absolute(Host& host, double x) {
    ProgramDemoPort* port = playing_port(host);
    if (!port) return;
    port->index_poll();
    if (!port->index_) {
        // Without an index the target cannot be tied to a level, so it is only noted. A later
        // request overwrites it.
        host.demo.seek_pending = true;
        host.demo.seek_target = x;
        return;
    }
    const auto index = port->index_; // held for the whole seek
    // Limits the target to the demo's length. In this argument order a NaN comes out as the total.
    x = std::min(index->total, std::max(x, 0.0));
    // Searching from the back finds the last segment that starts at or before x, so a target right
    // on a boundary opens the later level. With offsets 0, 60 and 200, x = 75 picks the second; if
    // its clock starts at 1.5, the target is 16.5.
    auto it = std::find_if(index->segments.rbegin(), index->segments.rend(),
                           [&](const demo::DemoSegment& s) { return s.offset <= x; });
    if (it == index->segments.rend()) return;
    const demo::DemoSegment seg = *it;
    const double dur = seg.end - seg.start;
    double target = seg.start + (std::isnan(dur) ? x - seg.offset : std::min(x - seg.offset, dur));
    zclient::ClientState& cs = host.client.state;
    auto& events = host.client.receive.events;
    const bool same = events.demo_level && *events.demo_level == seg.level;
    // The target can be reached by playing on: same level, signon complete, and not yet past it.
    const bool forward = same && cs.signon == 4 && cs.mtime[0] <= target;
    const demo::DemoSeekPoint* chosen = nullptr;
    // Picks the latest snapshot at or before the target, or the earliest of the level if all are
    // later. For points at 10, 20 and 30, target 25 gives 20 and target 5 gives 10. The early
    // break relies on points of a level being in time order.
    for (const auto& p : port->points_.points) {
        if (p.level != seg.level) continue;
        if (!chosen || p.time <= target) chosen = &p;
        if (p.time > target) break;
    }
    // A snapshot is skipped when playing on from here is shorter. With a point at 20 and target
    // 25, a clock at 22 plays on, while one at 12 jumps to the point.
    if (chosen && !(forward && cs.mtime[0] >= chosen->time)) {
        client_snapshot_restore(cs, chosen->snapshot);
        port->pos_ =
            std::clamp<size_t>(chosen->file_position, port->open_.first_block, port->open_.bytes->size());
        // If the snapshot lies after the target, the target moves up to it; otherwise the clock
        // would be set earlier than the state on show.
        target = std::max(target, chosen->time);
        events.demo_level = seg.level;
        // The messages that loaded the map, started its static sounds and set the sky lie before
        // the snapshot's position and are not replayed, so these are set up again from the
        // restored state.
        if (!same) {
            cl_load_map(host);
            auto rh = client_receive_host(host);
            for (const auto& s : cs.static_sounds) {
                zclient::ev::SpawnStaticSound e;
                e.sound = s.sound;
                e.origin = s.origin;
                e.volume = static_cast<uint32_t>(s.volume);
                e.attenuation = static_cast<uint32_t>(s.attenuation);
                rh->static_sound(e);
            }
            if (!cs.skybox.empty()) sky_set(host, cs.skybox);
        }
    } else if (!chosen && !forward) {
        // No snapshot and no way forward, so everything is replayed from the first block into a
        // fresh state, again keeping the player's name and colour.
        port->pos_ = port->open_.first_block;
        events.demo_level.reset();
        const std::string player = cs.player_name;
        const int32_t colour = cs.player_color;
        cs = zclient::client_state_new();
        cs.player_name = player;
        cs.player_color = colour;
        cs.demo_playback = true;
    }
    events.demo_seeking = true;
    // Ends the seek. Setting both times to the same value keeps the next frame from seeing the
    // jump as elapsed time.
    auto finish = [&](double t) {
        events.demo_seeking = false;
        cs.time = cs.old_time = t;
        demo_seek_reset(host);
    };
    // Every block is played at most once, so the walk ends with the data.
    for (;;) {
        // Events of the block just played may have stopped the playback.
        if (!host.demo.loaded) return finish(cs.mtime[0]);
        // The level has to match as well as the time, because each level runs on its own clock and
        // an earlier one may pass the same value.
        if (events.demo_level && *events.demo_level == seg.level && cs.signon == 4 && target <= cs.mtime[0])
            return finish(std::min(target, cs.mtime[0]));
        const DemoBlock r = port->play_block(cs);
        if (r == DemoBlock::read) {
            // Blocks passed during a seek also leave snapshots, which shortens later seeks over
            // the same stretch.
            port->add_snapshot(cs);
            continue;
        }
        if (r == DemoBlock::end) break;
        // A block that cannot be parsed ends the playback, with no end pause.
        events.demo_seeking = false;
        playback_stop(host);
        if (!port->startdemos_next()) cl_disconnect(host);
        return;
    }
    // The data ran out before the target. The seek is closed first, because at_end may then pause
    // on this state or disconnect.
    finish(std::min(target, cs.mtime[0]));
    port->at_end();
}

// Does nothing without a known position, unlike the absolute seek, which is kept pending until
// there is an index.
void demo_seek_relative(Host& host, double delta) {
    if (auto p = demo_position(host)) demo_seek_absolute(host, std::max(*p + delta, 0.0));
}

void demo_mark_set(Host& host, int which) {
    if (auto p = demo_position(host)) (which == 0 ? host.demo.mark_in : host.demo.mark_out) = *p;
}

void demo_next_level(Host& host) {
    ProgramDemoPort* port = playing_port(host);
    if (!port || !demo_position(host)) return;
    const auto index = port->index_;
    // Safe to dereference, since demo_position gave a value and it does so only with a level set.
    const uint32_t level = *host.client.receive.events.demo_level;
    auto seg = std::find_if(index->segments.begin(), index->segments.end(),
                            [&](const demo::DemoSegment& s) { return s.level >= level; });
    // Steps on only from the current level's own segment. With indexed levels 1 and 3, level 1
    // steps to 3, while from level 2 the search has already landed on 3. Past the last segment the
    // seek goes to the end.
    if (seg != index->segments.end() && seg->level == level) ++seg;
    demo_seek_absolute(host, seg == index->segments.end() ? index->total : seg->offset);
}

// Gives the boundaries between levels, so the first segment is left out: offsets 0, 60 and 200
// yield 60 and 200.
std::optional<std::vector<double>> demo_level_offsets(Host& host) {
    ProgramDemoPort* port = playing_port(host);
    if (!port || !port->index_) return std::nullopt;
    std::vector<double> out;
    for (std::size_t i = 1; i < port->index_->segments.size(); ++i)
        out.push_back(port->index_->segments[i].offset);
    return out;
}

// Empty optional when the demo has no mvd data; an empty string when it has but the tracked slot
// is not in its player list.
std::optional<std::string> demo_pov_name(Host& host) {
    ProgramDemoPort* port = playing_port(host);
    if (!port || !port->open_.mvd) return std::nullopt;
    for (const auto& p : port->open_.mvd->players)
        if (p.slot == port->open_.mvd->tracked) return p.name;
    return std::string();
}

void demo_show_bar(Host& host) {
    double& until = host.demo.overlay_until;
    if (std::isfinite(until)) until = host.realtime + 3;
}

// Accepts roam or free, next or prev, a number, or part of a name. The free camera is handled
// first because it needs no demo.
void demo_pov_select(Host& host, std::string_view raw) {
    std::string_view a = raw;
    while (!a.empty() && std::isspace(static_cast<unsigned char>(a.front()))) a.remove_prefix(1);
    while (!a.empty() && std::isspace(static_cast<unsigned char>(a.back()))) a.remove_suffix(1);
    if (zcore::ascii_iequals(a, "roam") || zcore::ascii_iequals(a, "free")) {
        freecam_set(host, !host.freecam.on);
        if (host.demo.loaded) demo_show_bar(host);
        return;
    }
    ProgramDemoPort* port = playing_port(host);
    if (!port) {
        print(host, zcore::tr("Not playing a demo.\n"));
        return;
    }
    if (!port->open_.mvd) {
        print(host, "demo_pov: POV switching requires an .mvd demo (use 'demo_pov free' or 'freecam' for "
                    "free-roam camera)\n");
        return;
    }
    const auto& players = port->open_.mvd->players;
    if (players.empty()) {
        print(host, "demo_pov: no active players in demo\n");
        return;
    }
    // List position of the tracked player; stays 0 when that slot is not listed.
    size_t j = 0;
    for (size_t i = 0; i < players.size(); ++i)
        if (players[i].slot == port->open_.mvd->tracked) j = i;
    const std::string lower = zcore::ascii_lower(a);
    std::optional<demo::PovPlayer> target;
    uint32_t number = 0;
    std::string_view digits = lower;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    // A number only if the whole text was consumed: "+3" is 3, while "12a" is looked up as a name.
    // A value too large for 32 bits leaves number at 0 and so also becomes a name search.
    const bool numeric =
        !digits.empty() && std::from_chars(digits.data(), digits.data() + digits.size(), number).ptr ==
                               digits.data() + digits.size();
    if (lower.empty() || lower == "+" || lower == "next") {
        // From the free camera this returns to the tracked player instead of moving on. Otherwise
        // it wraps: with three players, index 2 leads to 0.
        target = host.freecam.on ? players[j] : players[(j + 1) % players.size()];
    } else if (lower == "-" || lower == "prev") {
        target = players[j == 0 ? players.size() - 1 : j - 1];
    } else if (numeric && number > 0) {
        // Numbers count from 1. The entry at that place is passed along with the number, or null
        // when the list is shorter.
        target =
            demo::pov_player_find(number <= players.size() ? &players[number - 1] : nullptr, players, number);
    } else {
        // Case does not matter, and the first name containing the text wins.
        for (const auto& p : players)
            if (!target && zcore::ascii_lower(p.name).find(lower) != std::string::npos) target = p;
    }
    if (!target) {
        print(host, fmt::format("demo_pov: player '{}' not found\n", a));
        return;
    }
    if (host.freecam.on) {
        freecam_set(host, false);
        print(host, "freecam OFF\n");
    }
    if (target->slot != port->open_.mvd->tracked) {
        // Read before the switch, because clearing demo_level below leaves no position to ask for.
        const double at = demo_position(host).value_or(0);
        if (demo::zw_demo_set_pov(port->open_, target->slot)) {
            // Read position and snapshots belong to the old view. With them and the level gone,
            // the seek has to replay from the first block to come back to the same moment.
            port->pos_ = port->open_.first_block;
            port->points_ = {};
            host.client.receive.events.demo_level.reset();
            demo_seek_absolute(host, at);
        }
    }
    print(host, fmt::format("POV: {} (#{})\n", target->name, target->slot + 1));
    demo_show_bar(host);
}

// Converts on a detached thread, which gets the path and the sending end but nothing of the host.
// The host keeps the receiving end for the result.
void demo_convert_spawn(Host& host, const fs::path& path) {
    auto [sender, receiver] = job_channel();
    std::promise<void> done;
    std::shared_future<void> finished = done.get_future().share();
    std::shared_future<void> before;
    auto& list = host.demo_rec.converting;
    std::erase_if(list, [](const auto& e) {
        return e.second.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    // Two conversions of one file must not overlap. Each waits for the one before it, so waiting
    // for the last match covers them all.
    for (const auto& [p, f] : list)
        if (demo::same_file_path(p, path)) before = f;
    list.emplace_back(path, finished);
    std::thread([path, before, done = std::move(done), sender = std::move(sender)]() mutable {
        if (before.valid()) before.wait();
        // Sent before the promise is fulfilled, so whoever waits on the future finds the result
        // already delivered.
        sender.send(demo::demo_convert_file(path));
        done.set_value();
    }).detach();
    host.job_results.push_back(std::move(receiver));
}

zclient::DemoSink* demo_manual_sink(Host& host) {
    return host.demo_rec.manual.get();
}

void demo_manual_drop(Host& host) {
    host.demo_rec.manual.reset();
}

bool demo_autodemo_allowed(const Host& host) {
    return !host.demo.loaded && !host.timedemo.running && !host.demo_exporting && !host.dedicated;
}

// Errors go to ec instead of being thrown: a missing folder gives an empty list, and a failure
// midway gives the files found so far. Entries come in no particular order.
std::vector<fs::path> demo_folder_files(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from ec, so an entry whose type cannot be read is skipped without ending the
        // loop.
        std::error_code kind;
        if (!it->is_regular_file(kind)) continue;
        const std::string ext = zcore::ascii_lower(zcore::path_text(it->path().extension()));
        if (ext == ".dem" || ext == ".mvd" || ext == ".zwd") out.push_back(it->path());
    }
    return out;
}

void demo_file_remove(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

zcore::Result<std::unique_ptr<zclient::DemoSink>> demo_sink_create(const fs::path& path) {
    auto w = demo::demo_writer_create(path, -1);
    if (!w) return zcore::Error{w.error()};
    return std::unique_ptr<zclient::DemoSink>(std::make_unique<demo::DemoWriter>(std::move(*w)));
}

// Closes the automatic demo, then deletes or keeps its file. A sink of another type is left
// untouched.
void autodemo_finish(Host& host, zclient::AutoDemo& ad) {
    auto* writer = dynamic_cast<demo::DemoWriter*>(ad.writer.get());
    if (!writer) return;
    const bool closed = static_cast<bool>(demo::demo_writer_close(*writer, view_angles(host)));
    const fs::path path = writer->path;
    writer->path.clear(); // nothing further reaches the file
    // A level without a time range, or one under 2 on its clock such as 10 to 11.5, is not worth a
    // file.
    const bool short_level = !ad.time_range || ad.time_range->second - ad.time_range->first < 2;
    if (!closed || short_level || (ad.temporary && !ad.keep_name)) {
        std::error_code ec;
        fs::remove(path, ec);
        return;
    }
    // Set before autodemo_keep, which clears it again once the file has moved.
    host.demo_rec.last_autodemo = path;
    if (ad.keep_name) (void)autodemo_keep(host, path, *ad.keep_name);
}

// Moves the demo under the given name and starts its conversion at the new place. If the move
// fails, last_autodemo still points to the file, so keeping it can be tried again.
zcore::Result<fs::path> autodemo_keep(Host& host, const fs::path& path, std::string_view name) {
    auto target = demo::demo_keep_move(demo_game_folder(host), path, name);
    if (!target) {
        print(host, fmt::format("demo_keep: {}\n", target.error()));
        return target;
    }
    print(host, zcore::tr("Kept demo {}\n", {zcore::path_text(target->filename())}));
    if (host.demo_rec.last_autodemo && demo::same_file_path(*host.demo_rec.last_autodemo, path))
        host.demo_rec.last_autodemo.reset();
    demo_convert_spawn(host, *target);
    return target;
}

} // namespace zorva::program
