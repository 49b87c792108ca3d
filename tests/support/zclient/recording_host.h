// A recording receive host for the client's event step and receive path: every call becomes one line of
// `calls`, cvars come from a map, demo sinks record what they are given.
#pragma once

#include "zclient/receive.h"

#include <fmt/format.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zsupport {

// A demo sink that keeps each message as its own byte vector, in write order. The vector argument
// of write is ignored.
struct RecordingDemo final : zclient::DemoSink {
    // Not owned: the vector must outlive the sink. With null, writes succeed and are dropped.
    std::vector<std::vector<uint8_t>>* log = nullptr;
    bool fail = false;
    zcore::Result<void> write(std::span<const uint8_t> m, const zclient::Vec3&) override {
        // Checked before logging, so a failed write leaves no entry in the log.
        if (fail) return zcore::Error{"disk full"};
        if (log) log->emplace_back(m.begin(), m.end());
        return zcore::ok();
    }
};

// Queries answer from the public fields, which a test sets beforehand, while actions append a line
// to `calls` in the order they happen. The words of such a line are the method's outcome as tests
// see it, so changing a format string changes what they must compare with.
class RecordingReceiveHost : public zclient::ReceiveHost {
public:
    std::vector<std::string> calls;
    std::map<std::string, float> cvars;
    std::pair<int, int> window{0, 0};
    bool playing = false, recording = false, allowed = true, remote = false;
    std::set<std::string> existing; // file names that exist
    std::vector<std::filesystem::path> files;
    // demo_create hooks its sinks up to auto_log. Nothing in this class points a sink at
    // manual_log, so a sink placed in `manual` logs there only once its log is set to it.
    std::vector<std::vector<uint8_t>> manual_log, auto_log;
    std::unique_ptr<RecordingDemo> manual;
    // Zeroed until set, which as a std::tm reads as January 1900 with day of month 0.
    std::tm now{};

    void print(std::string_view t) override { calls.push_back(fmt::format("print {}", t)); }
    void centerprint(std::string_view t, double s, int w) override {
        calls.push_back(fmt::format("centerprint {} {} {}", t, s, w));
    }
    void command_text(std::string_view t, zcore::CmdOrigin o) override {
        calls.push_back(fmt::format("command {} {}", zcore::cmd_origin_name(o), t));
    }
    // A name missing from the map gives nullopt, which the caller can tell apart from a cvar set
    // to 0.
    std::optional<float> cvar(std::string_view n) override {
        auto it = cvars.find(std::string(n));
        if (it == cvars.end()) return std::nullopt;
        return it->second;
    }
    std::pair<int, int> window_size() override { return window; }
    void start_sound(const zclient::ev::StartSound& s) override {
        calls.push_back(fmt::format("start_sound {}", s.sound));
    }
    void static_sound(const zclient::ev::SpawnStaticSound& s) override {
        calls.push_back(fmt::format("static_sound {}", s.sound));
    }
    void caption(std::string_view s) override { calls.push_back(fmt::format("caption {}", s)); }
    void music_play_track(uint8_t t) override { calls.push_back(fmt::format("track {}", t)); }
    void hit_feedback(std::optional<bool> k) override {
        // True gives "kill", false gives "hit" and an empty optional gives "none".
        calls.push_back(k ? fmt::format("hit_feedback {}", *k ? "kill" : "hit") : "hit_feedback none");
    }
    void level_end_statistics(const zclient::ClientState&) override { calls.push_back("level_end"); }
    void cl_load_map(zclient::ClientState&) override { calls.push_back("cl_load_map"); }
    void signon_complete() override { calls.push_back("signon_complete"); }
    bool demo_playing() override { return playing; }
    bool demo_recording() override { return recording; }
    void demo_at_end() override { calls.push_back("demo_at_end"); }
    void disconnect() override { calls.push_back("disconnect"); }
    void end_local_level() override { calls.push_back("end_local_level"); }
    bool remote_connection() override { return remote; }

    zclient::DemoSink* manual_demo() override { return manual.get(); }
    void manual_demo_stop() override {
        calls.push_back("manual_demo_stop");
        // Destroys the sink, so a pointer obtained earlier from manual_demo dangles and the next
        // call to it returns null.
        manual.reset();
    }
    bool autodemo_allowed() override { return allowed; }
    std::filesystem::path autodemo_folder() override { return "autodemos"; }
    std::vector<std::filesystem::path> autodemo_files(const std::filesystem::path&) override { return files; }
    bool file_exists(const std::filesystem::path& p) override {
        // Folders are ignored: "autodemos/a.dem" and "other/a.dem" are the same entry here.
        return existing.count(p.filename().string());
    }
    void file_remove(const std::filesystem::path& p) override {
        calls.push_back(fmt::format("remove {}", p.filename().string()));
    }
    zcore::Result<std::unique_ptr<zclient::DemoSink>> demo_create(const std::filesystem::path& p) override {
        calls.push_back(fmt::format("create {}", p.filename().string()));
        // The new name counts as existing from now on, so a later file_exists check on it returns
        // true.
        existing.insert(p.filename().string());
        auto d = std::make_unique<RecordingDemo>();
        // All sinks made here append to the same log, and they point into this host, so it must
        // outlive them and stay at its address.
        d->log = &auto_log;
        return std::unique_ptr<zclient::DemoSink>(std::move(d));
    }
    void autodemo_finish(zclient::AutoDemo& d) override {
        calls.push_back(fmt::format("autodemo_finish {}", d.path.filename().string()));
    }
    std::tm utc_now() override { return now; }

    size_t count(std::string_view prefix) const {
        size_t n = 0;
        // Adds 1 for each line that starts with the prefix: "sta" counts both start_sound and
        // static_sound lines, and an empty prefix counts every line.
        for (const auto& c : calls) n += c.starts_with(prefix);
        return n;
    }
};

} // namespace zsupport
