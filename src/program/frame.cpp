/*
 * Runs one pass of the host: clocks first, then console feeds, input, commands, network, client,
 * view, sound, drawing and readback, with the shared Host carrying all state between steps.
 * host_frame fixes the order, and the smaller functions do the steps that live here. The order
 * matters to the data: input and due delayed commands come before the command buffer runs,
 * start-up work needs that run's result, and a frame capture must be requested before drawing and
 * is collected after it. When profiling is on, stamps between the steps split the frame's time
 * into phases, which frame_end gathers into one record.
 */
#include "src/program/frame.h"

#include "src/program/capture.h"
#include "src/program/dispatch.h"
#include "src/program/host_init.h"
#include "src/program/input_step.h"
#include "src/program/local_server.h"
#include "src/program/net_tick.h"
#include "src/program/paths.h"
#include "src/program/profile.h"
#include "src/program/services.h"
#include "src/program/video_mode.h"
#include "src/program/view_step.h"

#include "zcore/lang.h"
#include "zinput/bindings.h"
#include "zpart/counters.h"
#include "zrender/renderer.h"
#include "zserver/local_game.h"
#include "zserver/map_reload.h"
#include "zui/console.h"

#include <fmt/format.h>

#include <algorithm>
#include <variant>

namespace zorva::program {

namespace {

// The values follow the order in which a frame stamps them, from kPre after the upkeep steps to
// kRender in frame_end. A new phase needs its stamp at the matching place in host_frame.
enum Phase : std::size_t { kPre, kInput, kServer, kClient, kViewSound, kRender };

void trace(Host& host, FrameStep step) {
    if (host.step_trace) host.step_trace->push_back(step);
}

// Runs before every other step, so the rest of the frame sees one time: realtime grows by dt and
// the host and console clocks are copied from it. Delayed commands and the map poll later compare
// against this value.
void frame_start(Host& host, double dt) {
    // The particle geometry counts are this frame's: a frame that draws no particles reports none.
    host.particles.system.frame_vertices = 0;
    host.particles.system.frame_indices = 0;
    if (host.profile) {
        host.profile->phase_start = std::chrono::steady_clock::now();
        host.profile->sums.fill(0);
    }
    host.realtime += dt;
    host.host_time = host.realtime;
    host.console.console_time = host.realtime;
    // A missing con_modern counts as off, the same as 0.
    auto modern = zcore::cvar_value(host.cvars, "con_modern");
    host.console.modern = modern && *modern != 0;
}

void input_dispatch(Host& host, std::vector<zinput::InputRecord>& records) {
    for (const auto& r : records) split_input_dispatch(host, r);
    records.clear();
}

void local_server_error(Host& host) {
    // A pending error of the local game is reported once and then forgotten, not every tick.
    if (host.pending_host_error) {
        zui::console_print(host.console, *host.pending_host_error);
        host.pending_host_error.reset();
    }
}

} // namespace

// The watched map's files are looked at only in a local game that runs: not behind a demo or a remote
// game, whose level is not the local server's, and not while an error ends the level. The server polls
// at most every 0.25 s of the host's clock itself.
void Subsystems::map_reload_poll(Host& host) {
    const zserver::Server& sv = *host.server;
    if (host.demo_playing || host.client.connection || host.client.zw) return;
    if (!zserver::sv_map_running(sv) || zserver::sv_error_pending(sv) || host.pending_host_error) return;
    zserver::map_reload_poll(*host.server, host.realtime);
}

namespace {

// The render stamp comes first because the sums are copied right after it; stamped later, the
// drawing time would be absent from this frame's record. The total adds up the phases alone, while
// the GPU and fence times stand beside it.
void frame_end(Host& host) {
    if (!host.profile) return;
    profile_stamp(host, kRender);
    ProfileTiming t;
    t.phases = host.profile->sums;
    for (double v : t.phases) t.total += v;
    if (host.renderer) {
        const zrender::FrameReport report = zrender::renderer_frame_report(*host.renderer);
        // Nanoseconds become microseconds: a frame_ns of 2,500,000 is stored as 2500. A report
        // without GPU figures gives 0.
        t.gpu = report.gpu ? static_cast<double>(report.gpu->frame_ns) / 1000 : 0;
        t.fence_wait = static_cast<double>(report.fence_wait_ns) / 1000;
    }
    host.profile->timings.push_back(t);
    // The particle report's own counts, so a profile and `r_partinfo` agree.
    const zpart::ParticleCounts c = zpart::part_counts(host.particles.system);
    host.profile->counters.push_back(ProfileCounters{c.particles, c.beams, c.decals, c.vertices, c.indices});
}

} // namespace

// Drains each job's channel without waiting and joins what arrived into one print per job. The
// printing waits until shell_jobs holds the surviving jobs again, so console_print never runs
// while the list is half moved out.
void frame_shell_feeds(Host& host) {
    auto& jobs = host.console.shell_jobs;
    std::vector<std::pair<std::string, bool>> prints;
    std::vector<zui::ShellJob> kept;
    for (auto& job : jobs) {
        std::string buffer;
        while (auto m = job.channel->try_receive()) {
            if (m->finished) {
                job.finished = true;
                break;
            }
            buffer += m->text;
        }
        // This must stay ahead of the next line, which moves an unfinished job away.
        if (!buffer.empty()) prints.emplace_back(std::move(buffer), job.finished);
        if (!job.finished) kept.push_back(std::move(job));
    }
    jobs = std::move(kept);
    for (const auto& [text, finished] : prints) {
        zui::console_print(host.console, text);
        // Calling back() is valid because empty buffers were never queued. A finished feed ending
        // in "done" gets a line break after it; one ending in "done\n" does not.
        if (finished && text.back() != '\n') zui::console_print(host.console, "\n");
    }
}

// Polls each receiver once. A text is printed, a pending job is kept for the next frame, and any
// other outcome drops the receiver without a message. With quit_after_jobs set, the quit request
// follows once the list is empty or the deadline has passed.
void frame_job_results(Host& host) {
    std::vector<std::string> texts;
    std::vector<JobReceiver> kept;
    for (auto& r : host.job_results) {
        auto poll = r.try_take();
        if (auto* text = std::get_if<std::string>(&poll))
            texts.push_back(std::move(*text));
        else if (std::holds_alternative<JobPending>(poll))
            kept.push_back(std::move(r));
    }
    host.job_results = std::move(kept);
    for (const auto& t : texts) zui::console_print(host.console, t);
    if (!host.quit_after_jobs) return;
    if (host.job_results.empty()) {
        host.quit_requested = true;
        return;
    }
    auto now = std::chrono::steady_clock::now();
    // The deadline is armed once, in the first frame that wants to quit and still has jobs left,
    // and later frames keep it. With a jobs_deadline of 5 s first seen at second 100, the first
    // frame at or after second 105 gives up.
    if (!host.jobs_wait_until)
        host.jobs_wait_until =
            now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(host.jobs_deadline);
    if (now >= *host.jobs_wait_until) {
        // The count has to be read before the list is cleared.
        zui::console_print(host.console, fmt::format("{} background job(s) did not report; quitting\n",
                                                     host.job_results.size()));
        host.job_results.clear();
        host.quit_requested = true;
    }
}

// Commands that fall due together keep their order in the list, not the order of their due times.
// With realtime at 6, entries due at 5 and then 3 are added in that order. The newline ends each
// command so that two texts cannot run together, and the origin travels with the text. host_frame
// executes the buffer right afterwards.
void frame_delayed_commands(Host& host) {
    std::vector<zui::DelayedCommand> due, waiting;
    for (auto& d : host.delayed_commands) (host.realtime >= d.due ? due : waiting).push_back(std::move(d));
    host.delayed_commands = std::move(waiting);
    for (const auto& d : due) zcore::cbuf_add_text(host.command_buffer, d.text + "\n", d.origin);
}

// The counter stops at 2, after which this returns at once. `waited` is what this frame's
// cbuf_execute returned.
void frame_startup(Host& host, bool waited) {
    if (host.startup_frames >= 2) return;
    uint32_t frame = host.startup_frames++;
    if (frame == 0) {
        // Exact spelling here: these copy the command line into the video settings.
        auto exact_value = [&](std::string_view name) -> std::optional<std::string> {
            // The bound i + 1 leaves out the last argument, so a trailing "-width" has no value
            // and the setting stays as it is. The first match wins.
            for (std::size_t i = 0; i + 1 < host.args.size(); ++i)
                if (host.args[i] == name) return host.args[i + 1];
            return std::nullopt;
        };
        auto exact = [&](std::string_view name) {
            for (const auto& a : host.args)
                if (a == name) return true;
            return false;
        };
        if (auto w = exact_value("-width")) zcore::cvar_set(host.cvars, "vid_width", *w);
        if (auto h = exact_value("-height")) zcore::cvar_set(host.cvars, "vid_height", *h);
        // With both switches given, -window wins.
        if (exact("-window"))
            zcore::cvar_set(host.cvars, "vid_fullscreen", "0");
        else if (exact("-fullscreen"))
            zcore::cvar_set(host.cvars, "vid_fullscreen", "1");
        // The settings above must be in place before the mode is applied.
        vid_mode_apply(host);
        stuff_cmdline_commands(host);
        // The command line's commands run at once unless the frame's earlier execution stopped on
        // a wait; then they stay in the buffer for a later frame.
        if (!waited) zui::cbuf_execute(host);
        return;
    }
    // The second frame opens the main menu when nothing else is going on.
    bool busy = (host.ports.server && host.ports.server->local_game_running()) || host.demo_playing ||
                !host.command_buffer.empty() || !host.delayed_commands.empty();
    if (!busy && host.ports.menu) host.ports.menu->open_main_menu();
}

// Serves screenshot, thumbnail and running capture from one taken frame. Without a renderer it
// returns early and leaves the requests set.
void frame_readback(Host& host) {
    const bool capturing = host.capture && host.capture->phase == CaptureState::Phase::running;
    bool wanted = host.screenshot_request || host.thumbnail_request;
    if ((!wanted && !capturing) || !host.renderer) return;
    auto frame = zrender::renderer_take_capture(*host.renderer);
    // A windowed renderer has a frame only after it rendered one; the requests wait for that frame, and
    // the capture still gets the frame's sound.
    if (!frame && frame.error().starts_with("no captured frame")) {
        if (capturing) capture_frame(host, std::nullopt);
        return;
    }
    if (wanted) {
        // The requests are cleared before the outcome is known, so a failed readback is reported
        // once and not tried again.
        auto shot = std::exchange(host.screenshot_request, std::nullopt);
        auto thumb = std::exchange(host.thumbnail_request, std::nullopt);
        host.bugreport_screenshot = false;
        if (!frame) {
            zui::console_print(
                host.console,
                zcore::lang_format(zcore::lang_translate(zcore::lang_current(), "screenshot failed: {}\n"),
                                   {frame.error()}));
        } else {
            if (shot) {
                std::string game =
                    host.game_dirs.empty() ? std::string(zcore::kBaseGameDir) : host.game_dirs.back();
                zui::console_print(host.console, screenshot_write(frame->pixels, frame->width, frame->height,
                                                                  *shot, host_user_file_path(game)));
            }
            if (thumb) {
                auto line = thumbnail_write(frame->pixels, frame->width, frame->height, *thumb);
                if (!line.empty()) zui::console_print(host.console, line);
            }
        }
    }
    // The frame is moved away here, so this must come after the screenshot and thumbnail have read
    // its pixels. A failed readback still steps the capture, without a picture.
    if (capturing) capture_frame(host, frame ? std::optional(std::move(*frame)) : std::nullopt);
}

// The host's subsystems and server must exist, as both are dereferenced without a test. Each trace
// call names the step that follows, so moving a step means moving its trace with it.
void host_frame(Host& host, double dt, std::vector<zinput::InputRecord> records) {
    Subsystems& sub = *host.subsystems;
    ++host.frames_run;

    trace(host, FrameStep::frame_start);
    frame_start(host, dt);
    trace(host, FrameStep::shell_feeds);
    frame_shell_feeds(host);
    trace(host, FrameStep::shell_end); // the interactive shell is not part of the console yet
    trace(host, FrameStep::job_results);
    frame_job_results(host);
    trace(host, FrameStep::input_dispatch);
    input_dispatch(host, records);
    trace(host, FrameStep::gamepad_markers);
    gamepad_hold_check(host);
    trace(host, FrameStep::delayed_commands);
    // Taken before the delayed and buffered commands run, so it holds the count from before
    // anything they start.
    host.spawn_count_at_frame_start = zserver::sv_spawn_count(*host.server);
    frame_delayed_commands(host);
    trace(host, FrameStep::command_execution);
    bool waited = zui::cbuf_execute(host);
    trace(host, FrameStep::map_archive_request);
    sub.map_archive_request(host);
    trace(host, FrameStep::startup_frames);
    frame_startup(host, waited);
    trace(host, FrameStep::map_reload_listen_input_language);
    sub.map_reload_poll(host);
    net_listen_udp(host);
    console_forced_sync(host);
    input_mode_sync(host);
    language_apply(host);
    trace(host, FrameStep::menu_upkeep);
    menu_upkeep(host);
    trace(host, FrameStep::automap_upkeep);
    sub.automap_upkeep(host, dt);
    trace(host, FrameStep::stamp_pre);
    profile_stamp(host, kPre);
    trace(host, FrameStep::player_input);
    player_input_step(host, dt);
    trace(host, FrameStep::stamp_input);
    profile_stamp(host, kInput);
    trace(host, FrameStep::network_tick);
    net_tick(host, dt);
    // Comes straight after the tick, so an error pending by then is printed in the same frame.
    local_server_error(host);
    zui::console_flush_queued(host);
    trace(host, FrameStep::stamp_server);
    profile_stamp(host, kServer);
    trace(host, FrameStep::remote_connections);
    sub.remote_connections(host);
    trace(host, FrameStep::server_discovery);
    sub.server_discovery(host);
    trace(host, FrameStep::demo_playback);
    sub.demo_playback(host, dt);
    net_listen_udp(host);
    trace(host, FrameStep::particle_settings);
    sub.particle_settings(host);
    trace(host, FrameStep::client_step);
    sub.client_step(host, dt);
    trace(host, FrameStep::death_prompt_autosave);
    sub.death_prompt_autosave(host);
    trace(host, FrameStep::view_step);
    profile_stamp(host, kClient);
    view_step(host, dt);
    trace(host, FrameStep::sound_step);
    sub.sound_step(host, dt);
    trace(host, FrameStep::export_render_readback);
    profile_stamp(host, kViewSound);
    demo_export_control(host);
    // Repeats the condition of frame_readback and must match it, since a capture can be collected
    // only if it was requested before render_frame.
    bool readback = host.screenshot_request || host.thumbnail_request ||
                    (host.capture && host.capture->phase == CaptureState::Phase::running);
    if (readback && host.renderer) zrender::renderer_request_capture(*host.renderer);
    if (!host.dedicated) sub.render_frame(host, dt);
    trace(host, FrameStep::screenshots_thumbnails);
    frame_readback(host);
    trace(host, FrameStep::export_progress_screen);
    sub.export_progress_screen(host);
    trace(host, FrameStep::frame_end);
    frame_end(host);
}

} // namespace zorva::program
