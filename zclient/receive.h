// The client's receive path: every server message for player 1 passes here once (recorded, parsed,
// kept for late demos), then the event step runs; and the loopback of the further split-screen players.
//
//   SignonLog, DemoSink, AutoDemo      the kept sign-on messages; a demo being written; the per-level demo
//   ReceiveHost                        EventHost plus demo recording, the autodemo folder and files, the
//                                      clock and the connection's end
//   ReceivePath                        what the path keeps between calls (sign-on log, autodemo, event step)
//   cl_receive_messages(path, cs, host, messages)   the receive path of player 1
//   cl_receive_local_messages(...)     the same for plain byte buffers (loopback, ZorvaWorld), all reliable
//   autodemo_start(path, host, map)       a new per-level demo when the settings ask for one
//   autodemo_map_part(map), autodemo_stamp(tm)     the parts of its file name
//   map_name_sanitize(map)             letters, digits and '-' kept, anything else '_': every demo name's map
//   SplitClient, host_loopback_deliver(split, messages)   a split-screen player's parse and event sort
//
// Buffers are moved along, never copied: the sign-on log keeps the very buffer the server queued.
#pragma once

#include "zclient/client_state.h"
#include "zclient/connection.h"
#include "zclient/event_step.h"
#include "zcore/result.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zclient {

// A late demo starts with the sign-on; a server that never finishes it must not grow the log without end.
inline constexpr size_t kSignonLogMax = 16u << 20;

struct SignonLog {
    std::vector<std::vector<uint8_t>> messages;
    int32_t stage = 0;
    size_t bytes = 0;
    bool incomplete = false; // the cap was reached: a demo started from it would lack messages
};

void signon_log_clear(SignonLog& log);

class DemoSink {
public:
    virtual ~DemoSink() = default;
    virtual zcore::Result<void> write(std::span<const uint8_t> message, const Vec3& view_angles) = 0;
};

struct AutoDemo {
    std::unique_ptr<DemoSink> writer;
    std::filesystem::path path;
    std::optional<std::pair<double, double>> time_range;
    std::optional<std::string> keep_name;
    bool temporary = false;
};

class ReceiveHost : public EventHost {
public:
    // The manual recording in the standard format, when one runs.
    virtual DemoSink* manual_demo() { return nullptr; }
    virtual void manual_demo_stop() {}
    // Automatic demos: whether one may start (no playback, timedemo, dedicated server or export), the
    // folder, its demo files, and the file operations.
    virtual bool autodemo_allowed() { return false; }
    virtual std::filesystem::path autodemo_folder() { return {}; }
    virtual std::vector<std::filesystem::path> autodemo_files(const std::filesystem::path&) { return {}; }
    virtual bool file_exists(const std::filesystem::path&) { return false; }
    virtual void file_remove(const std::filesystem::path&) {}
    virtual zcore::Result<std::unique_ptr<DemoSink>> demo_create(const std::filesystem::path&) {
        return zcore::Error{"demo_writer_create is not available yet"};
    }
    virtual void autodemo_finish(AutoDemo&) {}
    virtual std::tm utc_now() { return std::tm{}; }
    // A parse failure: whether a remote connection exists, ending the local level, and disconnecting.
    virtual bool remote_connection() { return false; }
    virtual void end_local_level() {}
};

struct ReceivePath {
    SignonLog signon;
    std::optional<AutoDemo> autodemo;
    EventStepState events;
};

void cl_receive_messages(ReceivePath& path, ClientState& cs, ReceiveHost& host,
                         std::vector<ReceivedMessage> messages);
void cl_receive_local_messages(ReceivePath& path, ClientState& cs, ReceiveHost& host,
                               std::vector<std::vector<uint8_t>> messages);
void autodemo_start(ReceivePath& path, ReceiveHost& host, std::string_view map_name);
std::string map_name_sanitize(std::string_view map);
std::string autodemo_map_part(std::string_view map);
std::string autodemo_stamp(const std::tm& utc);

struct SplitClient {
    ClientState state = client_state_new();
    uint64_t slot = 0;
    std::vector<std::string> centre_prints;
    std::vector<ClientEvent> sounds;
    std::vector<ClientEvent> view_blends;
    uint8_t hit_confirm = 0;  // 0 none, 1 hit, 2 kill
    uint32_t view_resets = 0; // counts the view-state resets the host frame applies
};

void host_loopback_deliver(SplitClient& split, std::vector<std::vector<uint8_t>> messages);

} // namespace zclient
