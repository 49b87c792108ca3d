/*
 * Records video from the running game, from the console command to the finished file.
 * `host.capture` holds the one capture there can be: capture_begin fills it, capture_start opens
 * the encoder session and marks it running, capture_frame feeds that session pictures and sound,
 * and capture_end empties it and finishes the files. A demo export shares this path but carries
 * `export_info`, which changes its messages, its pacing and how it is ended. The closing line of a
 * session arrives through the host's job results, because muxing goes on after the capture itself
 * is over.
 */
#include "src/program/capture_commands.h"

#include "src/capture/names.h"
#include "src/capture/settings.h"
#include "src/program/host.h"
#include "src/program/jobs.h"
#include "src/program/paths.h"

#include "zcore/lang.h"
#include "zcore/path.h"
#include "zinput/platform.h"
#include "zsound/audio_shared.h"

#include <fmt/format.h>

#include <memory>
#include <thread>
#include <utility>

namespace zorva::program {

namespace fs = std::filesystem;

namespace {

void say(Host& host, std::string_view text) {
    zui::console_print(host.console, text);
}

// The last game folder in the list names the place recordings go to; with an empty list it is the
// base game's folder.
std::string game_name(const Host& host) {
    return host.game_dirs.empty() ? std::string(zcore::kBaseGameDir) : host.game_dirs.back();
}

std::pair<uint32_t, uint32_t> frame_size(const Host& host) {
    if (host.renderer) return zrender::renderer_drawable_size(*host.renderer);
    return {0, 0};
}

void title_reset(Host& host) {
    if (host.window) (void)zinput::window_set_title(*host.window, "Zorva");
}

// The exchange clears the flag before anything else, so a second call does nothing, and the flag
// is cleared even when there is no renderer left to switch back.
void offscreen_off(Host& host) {
    if (!std::exchange(host.export_offscreen, false)) return;
    if (host.renderer) zrender::renderer_set_export_mode(*host.renderer, false);
}

// The session ends here: its writer is joined, its sound track finished, and in ffmpeg mode the mux
// starts on its own thread, whose one line reaches the console through the job results. After a failed
// hand-off, which has said why, a capture that failed ends without a second word and without a mux of
// a video that was never written; its files stay as they are.
void session_finish(Host& host, capture::CaptureSession& session, bool failure_reported) {
    // The join comes first, before the sound track is closed and before the mux is given the
    // encoded file, which must be complete by then.
    const auto writer_error = capture::capture_join_encoder(session);
    std::optional<fs::path> wav;
    if (session.wav) {
        auto finished = capture::wav_finish(std::move(*session.wav));
        session.wav.reset();
        // A sound track that could not be finished leaves `wav` empty, and the video is then muxed
        // or reported without sound.
        if (finished) wav = *finished;
    }
    // Returning only here means a failed capture still has its writer joined and its sound track
    // closed.
    if (failure_reported) return;
    auto [sender, receiver] = job_channel();
    // The sender is shared so that copies of `send` all write to the one channel; the mux keeps
    // its copy after this function has returned.
    auto shared_sender = std::make_shared<JobSender>(std::move(sender));
    auto send = [shared_sender](std::string text) { shared_sender->send(std::move(text)); };
    if (writer_error) {
        send(fmt::format("capture failed: {}\n", *writer_error));
    } else if (session.mode == capture::CaptureMode::ffmpeg) {
        // The length follows from the frames sent, not from the time that passed: 300 frames at 60
        // a second are 5 seconds, however long they took to render.
        const double seconds = static_cast<double>(session.frames_sent) / session.fps;
        capture::capture_mux_start({session.settings.ffmpeg, session.encoded_path, session.output_path,
                                    session.settings.codec, wav, seconds, send});
    } else {
        const std::string count = std::to_string(session.frames_sent);
        const std::string folder = zcore::path_text(session.output_path);
        send(wav ? zcore::tr("ffmpeg not found: wrote {} PNG frames and a WAV to {}\n", {count, folder})
                 : zcore::tr("ffmpeg not found: wrote {} PNG frames to {}\n", {count, folder}));
    }
    host.job_results.push_back(std::move(receiver));
}

void capture_end(Host& host, bool failure_reported) {
    if (!host.capture) return;
    // The state is moved out and `host.capture` emptied before the teardown, so the host already
    // counts as not capturing while the session is being finished.
    CaptureState state = std::move(*host.capture);
    host.capture.reset();
    host.demo_exporting = false;
    if (host.audio) zsound::sound_capture_stop(*host.audio);
    // A capture that never reached the running phase has no session to finish, but the sound,
    // export mode and window title are still put back below.
    if (state.phase == CaptureState::Phase::running && state.session)
        session_finish(host, *state.session, failure_reported);
    offscreen_off(host);
    title_reset(host);
}

// Works as a toggle: while a capture exists the command ends it and ignores any name given.
void cmd_capture(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    if (host.capture) {
        capture_stop(host);
        return;
    }
    capture_begin(host, args.argv.size() > 1 ? std::string_view(args.argv[1]) : std::string_view());
}

void cmd_capture_start(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    capture_begin(host_of(h), args.argv.size() > 1 ? std::string_view(args.argv[1]) : std::string_view());
}

void cmd_capture_stop(zui::ConsoleHost& h, const zui::CommandArgs&) {
    Host& host = host_of(h);
    if (!host.capture) {
        say(host, zcore::tr("Not recording video.\n"));
        return;
    }
    // An export is handed to its own ending rather than to the plain stop used for a live
    // recording.
    if (host.capture->export_info)
        demo_export_end(host);
    else
        capture_stop(host);
}

constexpr zui::CommandBinding kBindings[] = {
    {"capture", cmd_capture},
    {"capture_start", cmd_capture_start},
    {"capture_stop", cmd_capture_stop},
};

} // namespace

void capture_begin(Host& host, std::string_view name) {
    if (host.capture) {
        say(host, zcore::tr("Already recording video.\n"));
        return;
    }
    CaptureState state;
    state.base = name.empty() ? fmt::format("capture_{}", capture::utc_timestamp_now())
                              : capture::video_file_name_sanitize(name);
    // A name made only of dots has nothing left; the stamp names it instead.
    if (state.base.empty()) state.base = fmt::format("capture_{}", capture::utc_timestamp_now());
    // capture_start works on `host.capture`, so the state has to be stored before the call. If the
    // encoder cannot start, `host.capture` is empty again on return.
    host.capture = std::move(state);
    capture_start(host);
}

void capture_start(Host& host) {
    // Does nothing without a prepared capture, and a repeated call cannot open a second session
    // over a running one.
    if (!host.capture || host.capture->phase == CaptureState::Phase::running) return;
    CaptureState& state = *host.capture;
    const capture::CaptureSettings settings = capture::capture_settings(host.cvars);
    auto [w, h] = frame_size(host);
    const bool audio = host.audio && settings.audio;
    const uint32_t rate = host.audio ? zsound::sound_output_rate(*host.audio) : 0;
    fs::path path;
    // A destination set beforehand is used as it is; otherwise the file goes to the game's
    // "videos" folder, with an extension chosen by the codec.
    if (state.destination) {
        path = *state.destination;
    } else {
        const fs::path folder = host_user_file_path(game_name(host)) / "videos";
        path = capture::capture_output_path(folder, state.base,
                                            capture::capture_container_extension(settings.codec));
    }
    auto session = capture::capture_encoder_start(path, w, h, settings, audio, rate,
                                                  std::thread::hardware_concurrency());
    if (!session) {
        say(host, fmt::format("capture failed: {}\n", session.error()));
        // `state` refers to what is inside `host.capture`, so it must not be used after this
        // reset.
        host.capture.reset();
        host.demo_exporting = false;
        offscreen_off(host);
        return;
    }
    if (session->wav && host.audio) zsound::sound_capture_start(*host.audio, !state.export_info);
    if (!state.export_info)
        say(host, zcore::tr("Recording video to {}\n", {zcore::path_text(session->output_path)}));
    // The session is moved only after its sound track and output path have been read above. The
    // phase changes last, and capture_frame ignores the capture until then.
    state.session = std::move(*session);
    state.phase = CaptureState::Phase::running;
}

namespace {

// The export screen shows the export's first frame behind its panel; one texture serves every export of
// that size.
void export_preview_upload(Host& host, const zrender::CapturedFrame& frame) {
    auto* port = host.frame_assembly.render_port.get();
    // Widened to 64 bits before multiplying, so large sizes cannot wrap and pass the check. A 1920
    // x 1080 frame must hold exactly 8,294,400 bytes.
    const uint64_t bytes = uint64_t{frame.width} * frame.height * 4;
    if (!port || frame.width == 0 || frame.height == 0 || frame.pixels.size() != bytes) return;
    const std::pair size{frame.width, frame.height};
    if (host.export_preview && host.export_preview_size == size) {
        // If the update in place fails, control falls through and a new texture is made.
        if (port->update_texture(*host.export_preview, frame.pixels, frame.height)) return;
    }
    auto made = port->create_texture(frame.width, frame.height, frame.pixels, zframe::kSamplerLinearClamp);
    if (!made) {
        host.export_preview.reset();
        return;
    }
    host.export_preview = *made;
    host.export_preview_size = size;
}

} // namespace

// Takes one frame of the capture. The picture may be absent, and the sound for that frame is still
// written.
void capture_frame(Host& host, std::optional<zrender::CapturedFrame> frame) {
    if (!host.capture || host.capture->phase != CaptureState::Phase::running || !host.capture->session)
        return;
    CaptureState& state = *host.capture;
    capture::CaptureSession& session = *state.session;
    // Runs once per export, and has to come before the pixels are moved away below, as the preview
    // is made from them.
    if (state.export_info && !state.export_info->first_frame_seen && frame) {
        state.export_info->first_frame_seen = true;
        state.export_info->started_at = std::chrono::steady_clock::now();
        export_preview_upload(host, *frame);
    }
    if (frame) {
        // Every picture is fitted to the size the session was opened with, so resizing the window
        // during a recording does not change the size of the frames sent.
        auto bytes = capture::capture_frame_fit(std::move(frame->pixels), frame->width, frame->height,
                                                session.width, session.height);
        const auto sent = capture::capture_send_frame(session, std::move(bytes));
        if (sent != capture::SendResult::sent) {
            std::string why = "encoder closed";
            // Only a writer that has gone can explain itself, so it is joined here to fetch its
            // error.
            if (sent == capture::SendResult::writer_gone)
                why = capture::capture_join_encoder(session).value_or("encoder stopped");
            say(host, fmt::format("capture failed: {}\n", why));
            capture_end(host, true);
            // capture_end has emptied `host.capture`, which leaves `state` and `session` referring
            // to nothing, so the sound step must not be reached.
            return;
        }
    }
    if (session.wav && host.audio) {
        // The remainder is kept in the state from frame to frame because a rate need not divide
        // evenly: 44100 samples at 24 frames a second come to 1837.5 for each frame.
        const uint32_t n = capture::capture_audio_frames(zsound::sound_output_rate(*host.audio), session.fps,
                                                         state.audio_remainder);
        const auto samples = zsound::sound_capture_paint(*host.audio, n);
        // A sound track that cannot grow is dropped; the video goes on without it, the file keeps what it
        // has, and the stop says why once.
        if (auto appended = session.wav->append(samples); !appended) {
            say(host, fmt::format("capture: sound track failed: {}\n", appended.error()));
            // With the track gone this block is skipped from the next frame on, so the message
            // appears once and the session finishes without a sound file.
            session.wav.reset();
        }
    }
}

void capture_stop(Host& host) {
    capture_end(host, false);
}

// A quit in the middle of an export leaves no partial video behind; a live recording is the player's
// own and is finished as a stop would finish it.
void capture_shutdown(Host& host) {
    if (host.capture && host.capture->export_info)
        demo_export_cancel(host);
    else
        capture_stop(host);
}

std::optional<double> capture_frame_time(const Host& host) {
    if (!host.capture) return std::nullopt;
    const auto settings = capture::capture_settings(host.cvars);
    // A running session keeps the rate it was opened with, so changing the setting during a
    // recording does not alter the time step. At 50 frames a second each frame advances 0.02
    // seconds; without a capture there is no fixed step.
    const int fps = host.capture->session ? host.capture->session->fps : settings.fps;
    return 1.0 / fps;
}

// Only an export runs unpaced; a live recording is still being played and keeps its normal pace.
bool capture_unpaced(const Host& host) {
    return host.capture && host.capture->export_info;
}

std::span<const zui::CommandBinding> capture_command_bindings() {
    return kBindings;
}

} // namespace zorva::program
