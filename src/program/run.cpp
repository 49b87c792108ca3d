#include "src/program/run.h"

#include "src/host/config_files.h"
#include "src/host/path_text.h"
#include "src/host/user_dir.h"
#include "src/program/audio.h"
#include "src/program/capture_commands.h"
#include "src/program/client_step.h"
#include "src/program/connect.h"
#include "src/program/demo_step.h"
#include "src/program/frame.h"
#include "src/program/host_init.h"
#include "src/program/options.h"
#include "src/program/paths.h"
#include "src/program/save_commands.h"

#include "zcore/ascii.h"
#include "zcore/basedir.h"
#include "zinput/bindings.h"
#include "zserver/local_game.h"

#include <fmt/format.h>

#include <cstdio>
#include <thread>
#include <utility>
#include <variant>

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
#include <immintrin.h>
#endif

namespace zorva::program {

namespace {

using Clock = std::chrono::steady_clock;

constexpr float kDedicatedRate = 72;
constexpr double kSleepThreshold = 0.002;
constexpr double kSleepMargin = 0.001;
constexpr double kFrameTimeCap = 0.25;
// A tiny frame cap gives a period far beyond the clock's range; an hour is as long as anyone waits.
constexpr double kLongestPeriod = 3600;

void spin_pause() {
#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// Sleeps to a millisecond before the deadline when it is more than two away, then spins.
void wait_until(Clock::time_point deadline) {
    double remaining = std::chrono::duration<double>(deadline - Clock::now()).count();
    if (remaining > kSleepThreshold)
        std::this_thread::sleep_for(std::chrono::duration<double>(remaining - kSleepMargin));
    while (Clock::now() < deadline) spin_pause();
}

struct ErrorOut {
    const RunHooks& hooks;
    void operator()(std::string_view text) const {
        if (hooks.error_out)
            hooks.error_out(text);
        else
            std::fwrite(text.data(), 1, text.size(), stderr);
    }
};

class ErrorSink final : public zui::TextSink {
public:
    explicit ErrorSink(const ErrorOut& out) : out_(out) {}
    void write(std::string_view text) override { out_(text); }

private:
    const ErrorOut& out_;
};

std::optional<std::array<uint8_t, 768>> load_palette(const zcore::SearchPath& sp) {
    auto bytes = zcore::fs_load_file(sp, "gfx/palette.lmp");
    if (!bytes || bytes->size() < 768) return std::nullopt;
    std::array<uint8_t, 768> out{};
    std::copy_n(bytes->begin(), 768, out.begin());
    return out;
}

int missing_data(const ErrorOut& err, const std::string& message, bool quiet) {
    err(message + "\n");
    if (!quiet) zinput::message_box_show("Zorva data not found", message);
    return 1;
}

void config_save(Host& host, const ErrorOut& err) {
    for (const auto& line : host_config_save(host)) err(line);
}

} // namespace

VkSurfaceKHR WindowAdapter::window_create_surface_slot(VkInstance instance) {
    auto surface = window_.create_surface(reinterpret_cast<zinput::VulkanInstance>(instance));
    return reinterpret_cast<VkSurfaceKHR>(surface);
}

double frame_time_unpaced(float rate) {
    if (rate > 0) return 1.0 / std::min(static_cast<double>(rate), 1000.0);
    return 1.0 / 72.0;
}

float target_rate(const Host& host) {
    if (host.dedicated) return kDedicatedRate;
    // A timedemo measures how fast frames can be made: nothing waits between them.
    if (host.timedemo.running) return 0.0f;
    auto v = zcore::cvar_value(host.cvars, "host_maxfps");
    return v ? *v : 0.0f;
}

void shutdown_workers(Host& host, std::chrono::duration<double> deadline,
                      const std::function<void(std::string_view)>& error_out) {
    auto workers = std::exchange(host.pending_workers, {});
    for (auto& w : workers) {
        std::optional<Clock::time_point> until;
        auto now = Clock::now();
        auto step = std::chrono::duration_cast<Clock::duration>(deadline);
        if (now.time_since_epoch() < Clock::duration::max() - step) until = now + step;
        if (auto text = w.wait_until(until)) error_out(*text);
    }
}

int host_run(const std::vector<std::string>& args, const RunHooks& hooks) {
    ErrorOut err{hooks};
    ErrorSink sink(err);

    // 1-2. The command line.
    auto read = start_options_read(args);
    if (auto* refusal = std::get_if<StartRefusal>(&read)) {
        err(refusal->message + "\n");
        return refusal->exit_code;
    }
    StartOptions opt = std::get<StartOptions>(read);

    // 3-4. The user-data directory.
    auto env = host::process_env();
    std::optional<std::string_view> userdir;
    if (opt.userdir) userdir = *opt.userdir;
    host::user_dir_startup(host::user_dir_overrides(), userdir, env);

    // 5-6. The base directory and the search path.
    std::filesystem::path base;
    if (opt.basedir) {
        base = host::path_from_text(*opt.basedir);
    } else {
        auto found = zcore::fs_find_base_dir();
        base = found ? *found : std::filesystem::path(".");
    }
    zcore::SearchPath sp(base);
    fs_add_root(sp, host::user_dir(host::user_dir_overrides(), env) / "mods");

    bool quiet = opt.headless || opt.dedicated;
    // 7. The base game.
    if (!zcore::fs_add_game_dir(sp, zcore::kBaseGameDir))
        return missing_data(
            err,
            fmt::format(
                "Couldn't find Zorva game data in {}.\n\nCopy this port next to your Zorva folder (the one "
                "containing kx1/pak0.pak), or start it with -basedir DIR or the ZORVA_BASEDIR "
                "environment variable.",
                host::path_text(base)),
            quiet);

    // 8. Mission packs and -game folders.
    for (std::string_view pack : {"vorpalix", "vesko", "talvik"})
        if (arg_present(args, fmt::format("-{}", pack))) (void)zcore::fs_add_game_dir(sp, pack);
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (!zcore::ascii_iequals(args[i], "-game")) continue;
        const std::string& name = args[i + 1];
        bool known = zcore::ascii_iequals(name, zcore::kBaseGameDir);
        for (const auto& d : sp.game_dirs) known = known || zcore::ascii_iequals(d, name);
        if (known) continue;
        if (!zcore::fs_add_game_dir(sp, name)) err(fmt::format("\tgame dir {} not found\n", name));
    }

    // 9. The user's own folder of the current game, last and so first in every lookup.
    std::string current = sp.game_dirs.empty() ? std::string(zcore::kBaseGameDir) : sp.game_dirs.back();
    auto user_folder = host_user_file_path(current);
    {
        zcore::SearchPathEntry entry;
        entry.source = user_folder;
        entry.game_dir_index = sp.game_dirs.empty() ? 0 : sp.game_dirs.size() - 1;
        sp.entries.push_back(std::move(entry));
    }

    // What mounting found wrong (a broken pack, entries an archive left out) is printed once, through the
    // console, when it exists.
    std::vector<std::string> mount_notes = std::exchange(sp.notes, {});

    // 10. The palette.
    auto palette = load_palette(sp);
    if (!palette) return missing_data(err, "couldn't load gfx/palette.lmp", quiet);

    // 12-13. Platform, window and renderer. A dedicated server draws nothing and plays nothing: it opens
    // no platform and makes no renderer, so it runs where no GPU driver exists.
    std::optional<zinput::PlatformContext> platform;
    std::unique_ptr<zinput::PlatformWindow> window;
    zrender::RendererPtr renderer;
    if (opt.dedicated) {
        err("renderer: none (dedicated server)\n");
    } else if (opt.headless) {
        auto r = zrender::renderer_new_headless(opt.width, opt.height, *palette);
        if (!r) {
            err(fmt::format("renderer init failed: {}\n", r.error()));
            return 1;
        }
        renderer = std::move(*r);
        err(fmt::format("renderer: Vulkan, headless, {}\n", zrender::renderer_device_text(*renderer)));
    } else {
        auto p = zinput::platform_init({});
        if (!p) {
            err(fmt::format("SDL init failed: {}\n", p.error()));
            return 1;
        }
        platform = std::move(*p);
        auto w = zinput::window_create(*platform, "Zorva",
                                       static_cast<int32_t>(std::min<uint32_t>(opt.width, INT32_MAX)),
                                       static_cast<int32_t>(std::min<uint32_t>(opt.height, INT32_MAX)), true);
        if (!w) {
            err(fmt::format("window creation failed: {}\n", w.error()));
            return 1;
        }
        window = std::make_unique<zinput::PlatformWindow>(std::move(*w));
        WindowAdapter adapter(*window);
        auto r = zrender::renderer_new_windowed(adapter, *palette);
        if (!r) {
            err(fmt::format("renderer init failed: {}\n", r.error()));
            return 1;
        }
        renderer = std::move(*r);
        err(fmt::format("renderer: Vulkan, windowed, {}\n", zrender::renderer_device_text(*renderer)));
    }
    // 14. Sound: the mixer at 48000 Hz and, with a platform, the audio output (none with -nosound).
    std::optional<SoundStart> sound =
        opt.dedicated || opt.nosound ? std::nullopt : sound_start(sp, platform ? &*platform : nullptr, err);

    // 15. Host initialisation.
    HostInitInputs in;
    in.search_path = std::move(sp);
    in.renderer = std::move(renderer);
    in.palette = *palette;
    in.args = args;
    in.user_game_folder = user_folder;
    if (sound) in.sound = std::move(sound->handle);
    auto host = host_init(std::move(in));
    if (sound) {
        sound_files_attach(*sound, zserver::sv_search_path(*host->server));
        host->audio = std::move(sound->shared);
        if (sound->output) host->audio_output.emplace(std::move(*sound->output));
    }
    host->console.error_sink = &sink;
    for (const std::string& note : mount_notes) zui::console_print(host->console, note + "\n");
    host->headless = opt.headless;
    host->demo_rec.loop_pos = demo_loop_launch_position(args);
    host->platform = platform;
    if (opt.dedicated) {
        host->dedicated = true;
        host->command_buffer = zcore::CommandBuffer{};
        zcore::cbuf_add_text(host->command_buffer, "exec autoexec.cfg\nstuffcmds\n",
                             zcore::CmdOrigin::content);
    }
    if (opt.port) host->port = *opt.port;
    for (uint32_t n : opt.maxplayers)
        zui::console_execute_line(*host, fmt::format("maxplayers {}", n), zcore::CmdOrigin::command_line);
    if (window) {
        (void)zinput::text_input_set(*window, true);
        host->window = std::move(window);
    }
    if (hooks.on_host_ready) hooks.on_host_ready(*host);

    // The main loop.
    bool paced = opt.realtime || !opt.headless;
    auto last = Clock::now();
    // Frames are paced against a running deadline, not against the previous frame's end: a frame that
    // the system woke late is made up by the next one, so the mean period stays the target's. After a
    // stall of more than one period the deadline starts again from now instead of bursting to catch up.
    auto deadline = last;
    for (;;) {
        float rate = target_rate(*host);
        // While a capture runs the game advances by exactly one video frame a frame; a windowed plain
        // capture keeps real time at that rate, an export or a headless run goes as fast as it can.
        const auto capture_step = capture_frame_time(*host);
        if (capture_step) rate = static_cast<float>(1.0 / *capture_step);
        double dt = 0;
        if (opt.fixed_step) {
            dt = *opt.fixed_step;
        } else if (capture_step && (!paced || capture_unpaced(*host))) {
            dt = *capture_step;
            deadline = last = Clock::now();
        } else if (paced) {
            if (rate > 0) {
                auto period = std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(std::min(1.0 / rate, kLongestPeriod)));
                auto now = Clock::now();
                deadline = now - deadline > period ? now : deadline + period;
                wait_until(deadline);
            }
            auto now = Clock::now();
            dt = capture_step ? *capture_step
                              : std::min(std::chrono::duration<double>(now - last).count(), kFrameTimeCap);
            last = now;
            if (rate <= 0) deadline = now;
        } else {
            dt = frame_time_unpaced(rate);
        }
        std::vector<zinput::InputRecord> records;
        if (host->window && host->platform)
            for (const auto& e : zinput::platform_poll_events(*host->platform))
                zinput::input_records_next(e, records);
        host_frame(*host, dt, std::move(records));
        if (hooks.after_frame) hooks.after_frame(*host);
        if (host->window && host->platform && host->rumble.pending) {
            host->rumble.pending = false;
            // A failure is not worth a word.
            for (uint32_t pad : rumble_pads(*host))
                (void)zinput::gamepad_rumble(*host->platform, pad, host->rumble.low, host->rumble.high,
                                             host->rumble.duration_ms);
        }
        if (opt.autoquit && host->realtime >= *opt.autoquit) {
            host->quit_requested = true;
            break;
        }
        if (host->quit_requested) break;
    }

    // Shutdown. A running export is cancelled, which removes what it wrote; a live capture is finished.
    capture_shutdown(*host);
    // Every job still at work is awaited with the workers: a mux started by a capture that ended (an
    // export that finished in the last frame, say) completes its file and prints its line, and no
    // intermediate file outlives the program.
    for (auto& job : host->job_results) host->pending_workers.push_back(std::move(job));
    host->job_results.clear();
    // A remote server is told that the player leaves.
    cl_disconnect(*host);
    config_save(*host, err);
    shutdown_workers(*host, hooks.worker_deadline, err);
    host->console.error_sink = &zui::stderr_sink();
    host.reset();
    platform.reset();
    return 0;
}

} // namespace zorva::program
