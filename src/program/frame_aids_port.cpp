/*
 * Lets the view's frame aids ask about the running program without knowing the host: each question
 * is answered by reading the host's state at the moment of the call, so no answer here can go
 * stale. The installer takes the frame stages already in the host, hands them to the aids to own,
 * and puts the aids in their place together with an adapter that refers back to the host. Process
 * figures come from the operating system through a separate function, which the adapter forwards
 * to and other code can call without a host.
 */
#include "src/program/frame_aids_port.h"

#include "src/program/client_step.h"
#include "src/program/host.h"
#include "src/program/settings.h"
#include "src/view/frame_aids.h"

#include "zrender/gpu_memory.h"
#include "zrender/renderer_state.h"
#include "zrender/timing.h"
#include "zserver/local_game.h"

#ifdef _WIN32
#include <windows.h>
// psapi.h needs windows.h's types first.
#include <psapi.h>
#else
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#endif

#include <algorithm>
#include <cmath>

namespace zorva::program {

namespace {

class HostAidsPort final : public view::AidsPort {
public:
    explicit HostAidsPort(Host& host) : host_(host) {}

    const zserver::Server* local_server() override {
        // The order of the tests matters: both pointers must be known to be set before the port is
        // asked whether a game runs. A server object can exist with no game running, and that too
        // counts as no server for the callers below.
        if (!host_.server || !host_.ports.server || !host_.ports.server->local_game_running()) return nullptr;
        return host_.server.get();
    }
    bool local_players_only() override { return purely_local_game(host_); }
    bool network_client() override {
        return host_.client.connection.has_value() || host_.client.zw.has_value();
    }
    bool demo_playing() override { return host_.demo_playing; }
    // Signon 4 is the first stage that counts as in the game, so 3 is still waiting and 4 is not.
    // With no extra players the answer is false.
    bool split_waiting() override {
        // A player who joined but has not reached the game yet.
        return std::any_of(host_.split_players.begin(), host_.split_players.end(),
                           [](const SplitPlayer& p) { return p.client.signon < 4; });
    }
    // The folders are joined in the host's order, so "a" then "b" gives "a,b", and the same
    // folders in another order give a different key.
    std::string game_key() override {
        std::string key;
        for (const std::string& d : host_.game_dirs) {
            if (!key.empty()) key += ',';
            key += d;
        }
        return key;
    }
    std::optional<int32_t> game_skill() override {
        // The level's own skill, not the setting: a `skill` typed during the level applies to the next.
        const zserver::Server* sv = local_server();
        if (!sv) return std::nullopt;
        return zserver::sv_level_skill(*sv);
    }
    std::optional<std::filesystem::path> user_folder() override {
        if (host_.user_game_folder.empty()) return std::nullopt;
        return host_.user_game_folder;
    }
    uint8_t addon_in_hand() override { return host_.weapon_slots.selected_addon; }
    std::optional<double> charge_start() override {
        const zserver::Server* sv = local_server();
        const uint64_t view = host_.client.state.view_entity;
        // The server call takes an index one below the view entity, so view entity 1 asks for
        // index 0. Zero has to be turned away first, since the unsigned subtraction would wrap to
        // a huge index.
        if (!sv || view == 0) return std::nullopt;
        return zserver::sv_sticky_charge_start(*sv, view - 1);
    }
    const zformats::BspFile* map() override { return host_.client_world.map.get(); }
    const zworld::HullModel* hulls() override { return client_world_hulls(host_.client_world); }
    // The span borrows the host's points, so it must not be kept past a change to that list.
    std::span<const zcore::Vec3> point_trail() override { return host_.point_file_points; }
    void speed_text_set(std::optional<std::string> text) override {
        host_.screens.speed_text = std::move(text);
    }

    view::ProcessStats process() override { return process_stats_read(); }
    void gpu_timing_want() override {
        if (host_.renderer) zrender::renderer_request_gpu_timing(*host_.renderer);
    }
    bool profiling() override { return host_.profile.has_value(); }
    std::optional<double> gpu_pass_ms() override {
        if (!host_.renderer) return std::nullopt;
        auto report = zrender::timing_gpu_pass_report(*host_.renderer);
        if (!report) return std::nullopt;
        // The passes add up in microseconds and leave as milliseconds: 1500 and 500 give 2.0. A
        // missing report gives no value, while a report with no passes gives 0.
        double us = 0;
        for (const auto& p : report->passes) us += p.microseconds;
        return us / 1000;
    }
    std::optional<std::pair<uint64_t, uint64_t>> vram() override {
        if (!host_.renderer || !host_.renderer->ctx) return std::nullopt;
        return zrender::gpu_memory_budget(*host_.renderer->ctx);
    }

private:
    // Not owned: the host must outlive the aids that hold this port.
    Host& host_;
};

} // namespace

void frame_aids_install(Host& host) {
    // The old stages are moved into the new object before the result is stored back, so the chain
    // stays owned by the host. Each call adds one more layer.
    host.frame_assembly.stages = std::make_unique<view::FrameAids>(std::move(host.frame_assembly.stages),
                                                                   std::make_unique<HostAidsPort>(host));
}

// A figure whose system query fails keeps its default, so one failure doesn't spoil the others.
// The processor time is a running total, so a load figure needs the difference between two reads.
view::ProcessStats process_stats_read() {
    view::ProcessStats s;
#ifdef _WIN32
    FILETIME created, exited, kernel, user;
    if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
        // FILETIME counts units of 100 nanoseconds in two 32-bit halves. The high half must be
        // widened before the shift: high 1 and low 0 is 4294967296 units, about 429.5 seconds.
        auto ticks = [](const FILETIME& f) {
            return static_cast<double>((static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime);
        };
        s.cpu_seconds = (ticks(kernel) + ticks(user)) * 0.0000001;
    }
    PROCESS_MEMORY_COUNTERS mem{};
    if (K32GetProcessMemoryInfo(GetCurrentProcess(), &mem, sizeof(mem)))
        s.resident_bytes = mem.WorkingSetSize;
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    // At least 1, so that the count can be used as a divisor.
    s.processors = std::max<uint32_t>(info.dwNumberOfProcessors, 1);
#else
    rusage use{};
    if (getrusage(RUSAGE_SELF, &use) == 0) {
        auto seconds = [](const timeval& t) {
            return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 0.000001;
        };
        s.cpu_seconds = seconds(use.ru_utime) + seconds(use.ru_stime);
    }
    // The resident size: the second figure of statm, in pages.
    std::ifstream statm("/proc/self/statm");
    // The first figure is read only to get past it. If the file can't be opened or parsed, the
    // extraction fails and the resident size keeps its default; otherwise 2560 pages of 4096 bytes
    // give 10485760 bytes.
    uint64_t size = 0, resident = 0;
    const long page = sysconf(_SC_PAGESIZE);
    if (statm >> size >> resident && page > 0) s.resident_bytes = resident * static_cast<uint64_t>(page);
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf answers -1 when it can't tell, which becomes 1 here instead of a huge unsigned
    // count.
    s.processors = n > 0 ? static_cast<uint32_t>(n) : 1;
#endif
    return s;
}

} // namespace zorva::program
