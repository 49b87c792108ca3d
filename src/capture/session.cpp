/*
 * Runs a capture from its first frame to the finished file. capture_encoder_start chooses between
 * an ffmpeg child process and a folder of PNG frames, and gives the matching loop to one writer
 * thread. capture_send_frame pushes frames into a bounded queue and that loop pops them until the
 * sender closes or a write fails. join_writer closes the queue before it waits, so frames already
 * queued are still written. The mux reads the intermediate video from disk, so the writer must be
 * joined before a mux job starts. Probe answers are shared by all sessions behind a lock of their
 * own.
 */
#include "src/capture/session.h"

#include "src/capture/names.h"
#include "src/capture/png.h"

#include "zcore/child_process.h"
#include "zcore/lang.h"
#include "zcore/path.h"

#include <fmt/format.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>

namespace zorva::capture {

namespace fs = std::filesystem;

// Both sides wait on the one condition variable, so each change of state wakes everybody and each
// waiter tests its own condition again. The two flags are only ever set, which makes closing twice
// harmless.
struct FrameQueue {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::vector<uint8_t>> frames;
    bool sender_closed = false;
    bool receiver_gone = false;

    // With a depth of 3, a fourth push sleeps until a pop makes room or the receiver goes. False
    // means the frame was dropped because nobody will read it.
    bool push(std::vector<uint8_t> frame) {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return receiver_gone || frames.size() < kFrameQueueDepth; });
        if (receiver_gone) return false;
        frames.push_back(std::move(frame));
        changed.notify_all();
        return true;
    }
    // Closing doesn't discard anything: with two frames queued at the close, two more pops return
    // them and the third returns nothing, which ends the writer's loop.
    std::optional<std::vector<uint8_t>> pop() {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return sender_closed || !frames.empty(); });
        if (frames.empty()) return std::nullopt;
        auto f = std::move(frames.front());
        frames.pop_front();
        changed.notify_all();
        return f;
    }
    void close_sender() {
        std::lock_guard guard(lock);
        sender_closed = true;
        changed.notify_all();
    }
    // Frames still queued are dropped with the receiver: nobody will write them.
    void receiver_done() {
        std::lock_guard guard(lock);
        receiver_gone = true;
        frames.clear();
        changed.notify_all();
    }
};

namespace {

std::string os_error(const std::error_code& ec) {
    return ec.message();
}

// Line ends at the tail are stripped first, so "a\nb\r\n" gives "b" and not an empty string. A
// text of line ends alone gives an empty string, which callers replace with a message of their
// own.
std::string last_line(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    const auto at = text.find_last_of("\r\n");
    return std::string(at == std::string_view::npos ? text : text.substr(at + 1));
}

zcore::ChildOptions quiet_options() {
    zcore::ChildOptions o;
    o.input_pipe = false;
    o.capture_errors = false;
    o.allow_path = true; // capture_ffmpeg is the user's own setting
    return o;
}

// A check that hangs (a program waiting on a device, say) counts as a failure after a while.
bool runs_ok(const std::string& program, const std::vector<std::string>& args) {
    auto child = zcore::ChildProcess::start(program, args, quiet_options());
    if (!child) return false;
    auto status = child->wait_for(std::chrono::seconds(kProbeSeconds));
    // Three things have to hold: the wait itself worked, it delivered an exit status within the
    // time, and that status is 0.
    return status && *status && **status == 0;
}

// Guards the map below, which keeps failures as well as successes by program and encoder name, so
// an encoder that failed isn't tried again until the cache is cleared.
std::mutex probe_lock;
std::map<std::pair<std::string, std::string>, bool>& probe_cache() {
    static std::map<std::pair<std::string, std::string>, bool> cache;
    return cache;
}

// Encodes a tenth of a second of generated black at 256x256 with the arguments a real capture
// would get at quality 1, and throws the result away. A listed encoder may still lack its device
// or driver, so only a trial run tells.
bool probe_encoder(const std::string& ffmpeg, std::string_view encoder, uint32_t processors) {
    const auto key = std::make_pair(ffmpeg, std::string(encoder));
    {
        // The lock is held for the lookup and the store but not for the trial, which can take
        // seconds. Two threads may therefore probe the same encoder at once; the later answer
        // overwrites the earlier.
        std::lock_guard guard(probe_lock);
        if (auto it = probe_cache().find(key); it != probe_cache().end()) return it->second;
    }
    const EncoderArgs a = capture_encoder_args(encoder, 1, processors);
    std::vector<std::string> args{"-hide_banner", "-loglevel", "error"};
    args.insert(args.end(), a.input.begin(), a.input.end());
    args.insert(args.end(), {"-f", "lavfi", "-i", "color=c=black:s=256x256:d=0.1"});
    // Without a size preset only the encoder's own filters are left, such as
    // "format=nv12,hwupload" for VAAPI, which can't encode frames that weren't uploaded first.
    if (auto vf = capture_scale_pad_filter(std::nullopt, 256, 256, a.filters))
        args.insert(args.end(), {"-vf", *vf});
    args.insert(args.end(), {"-c:v", a.encoder});
    args.insert(args.end(), a.output.begin(), a.output.end());
    args.insert(args.end(), {"-f", "null", "-"});
    const bool ok = runs_ok(ffmpeg, args);
    std::lock_guard guard(probe_lock);
    probe_cache()[key] = ok;
    return ok;
}

// A worker's exception becomes its error text, so no thread ever ends the program.
std::thread start_writer(std::shared_ptr<FrameQueue> queue, std::shared_ptr<WriterResult> result,
                         std::function<std::optional<std::string>(FrameQueue&)> body) {
    return std::thread([queue = std::move(queue), result = std::move(result), body = std::move(body)] {
        std::optional<std::string> error;
        try {
            error = body(*queue);
        } catch (const std::exception& e) {
            error = e.what();
        } catch (...) {
            error = "encoder thread panicked";
        }
        // Has to happen even when the body threw or returned early: a sender blocked in push on a
        // full queue would otherwise wait for ever. The result is written without a lock, so it
        // may be read only after the thread was joined.
        queue->receiver_done();
        result->error = std::move(error);
        result->finished = true;
    });
}

std::optional<std::string> write_file(const fs::path& path, std::span<const uint8_t> bytes) {
    // Cleared so that a failure below isn't explained by an error left from some earlier call.
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out)
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the stream's buffer, so a disk that fills up at the last moment is still
    // seen as a failure.
    if (out) out.close();
    if (out) return std::nullopt;
    return fmt::format("{}: {}", zcore::path_text(path), errno ? std::strerror(errno) : "write failed");
}

// Files are numbered from 1, so the first is frame_000001.png. The first frame that can't be
// encoded or written ends the loop, and the sender learns of it from its next push.
std::optional<std::string> png_writer(FrameQueue& q, const fs::path& folder, uint32_t w, uint32_t h) {
    for (uint64_t n = 1;; ++n) {
        auto frame = q.pop();
        if (!frame) return std::nullopt;
        auto png = png_encode_rgb(*frame, w, h);
        if (!png) return png.error();
        if (auto e = write_file(folder / fmt::format("frame_{:06}.png", n), *png)) return e;
    }
}

// Feeds raw frames to ffmpeg's standard input until the queue is drained or a write fails, then
// waits for the process and settles on one error text.
std::optional<std::string> pipe_writer(FrameQueue& q, zcore::ChildProcess& child) {
    std::optional<std::string> write_error;
    while (auto frame = q.pop()) {
        if (auto w = child.write_input(*frame); !w) {
            write_error = w.error();
            break;
        }
    }
    // The main thread learns of a failed write at its next send.
    q.receiver_done();
    // The end of its input is what tells ffmpeg to finish the file and exit, so waiting before
    // this would never return.
    child.close_input();
    auto status = child.wait();
    if (!status) return status.error();
    if (*status == 0 && !write_error) return std::nullopt;
    // ffmpeg's own last line comes first, because when it quits early the failed write says little
    // more than that the pipe broke. A failed write counts as an error even if the exit status is
    // 0.
    if (auto line = last_line(child.error_output()); !line.empty()) return line;
    if (write_error) return write_error;
    return fmt::format("ffmpeg exited with {}", *status);
}

// The close must come before the join, since the writer sleeps in pop until it sees it. Dropping
// the queue here is fine because the thread holds its own reference. A second call finds neither
// queue nor thread and does nothing.
void join_writer(CaptureSession& s) {
    if (s.frames) s.frames->close_sender();
    s.frames.reset();
    if (s.writer.joinable()) s.writer.join();
}

} // namespace

CaptureSession& CaptureSession::operator=(CaptureSession&& o) noexcept {
    if (this == &o) return *this;
    // Assigning over a std::thread that is still joinable ends the program, so the old capture's
    // writer is finished first. This can block while its queued frames are written.
    join_writer(*this);
    mode = o.mode;
    frames = std::move(o.frames);
    writer = std::move(o.writer);
    writer_result = std::move(o.writer_result);
    encoded_path = std::move(o.encoded_path);
    output_path = std::move(o.output_path);
    encoder = std::move(o.encoder);
    settings = std::move(o.settings);
    wav = std::move(o.wav);
    frames_sent = o.frames_sent;
    width = o.width;
    height = o.height;
    fps = o.fps;
    return *this;
}

CaptureSession::~CaptureSession() {
    join_writer(*this);
}

zcore::Result<CaptureSession> capture_encoder_start(const fs::path& path, uint32_t width, uint32_t height,
                                                    const CaptureSettings& settings, bool audio_wanted,
                                                    uint32_t sample_rate, uint32_t processors) {
    // The caller's extension is replaced to suit the codec: "clip.avi" becomes "clip.webm" for
    // codec 3 and "clip.mp4" for the others.
    fs::path output = path;
    output.replace_extension(settings.codec == 3 ? "webm" : "mp4");
    const std::string base = output.has_stem() ? zcore::path_text(output.stem()) : std::string("video");
    const fs::path folder = output.has_parent_path() ? output.parent_path() : fs::path(".");
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return zcore::Error{fmt::format("{}: {}", zcore::path_text(folder), os_error(ec))};
    // The lowest bit is cleared because 4:2:0 video needs even sides: 1921x1081 is captured as
    // 1920x1080. Frames sent later must have this size, which capture_frame_fit can give them.
    const uint32_t w = width & ~1u, h = height & ~1u;
    if (w < 2 || h < 2) return zcore::Error{"nothing to capture"};

    CaptureSession s;
    s.settings = settings;
    s.width = w;
    s.height = h;
    s.fps = std::clamp(settings.fps, 10, 240);
    s.writer_result = std::make_shared<WriterResult>();
    auto queue = std::make_shared<FrameQueue>();

    const std::string& ffmpeg = settings.ffmpeg;
    // An empty setting or a program that fails its version check isn't an error: the capture falls
    // back to PNG frames.
    const bool use_ffmpeg = !ffmpeg.empty() && runs_ok(ffmpeg, {"-version"});
    if (use_ffmpeg) {
        std::string encoder;
        if (!settings.encoder.empty()) {
            // One word of ffmpeg's line, never a way to add others.
            if (!capture_encoder_name_ok(settings.encoder))
                return zcore::Error{fmt::format("not an encoder name: {}", settings.encoder)};
            // A name the user chose is taken without a probe, so an encoder that doesn't work
            // shows up as the writer's error.
            encoder = settings.encoder;
        } else if (settings.gpu) {
            for (std::string_view candidate : capture_encoder_candidates(settings.codec))
                if (probe_encoder(ffmpeg, candidate, processors)) {
                    encoder = std::string(candidate);
                    break;
                }
        }
        if (encoder.empty()) encoder = std::string(capture_software_encoder(settings.codec));
        const EncoderArgs a = capture_encoder_args(encoder, settings.quality, processors);
        fs::path video = output;
        // Only the last extension is replaced, so "clip.mp4" gives "clip.video.mkv" beside the
        // final file and the two can't collide.
        video.replace_extension("video.mkv");
        std::vector<std::string> args{"-hide_banner", "-loglevel", "error", "-y"};
        args.insert(args.end(), a.input.begin(), a.input.end());
        // Raw video carries no header, so pixel format, size and rate have to be stated before the
        // "-i" they describe.
        args.insert(args.end(), {"-f", "rawvideo", "-pix_fmt", "rgba", "-s", fmt::format("{}x{}", w, h), "-r",
                                 std::to_string(s.fps), "-i", "-", "-an"});
        if (auto vf = capture_scale_pad_filter(settings.size, w, h, a.filters))
            args.insert(args.end(), {"-vf", *vf});
        args.insert(args.end(), {"-c:v", a.encoder});
        args.insert(args.end(), a.output.begin(), a.output.end());
        args.push_back(zcore::path_text(video));
        zcore::ChildOptions o;
        o.input_pipe = true;
        o.capture_errors = true;
        o.below_normal_priority = true;
        o.allow_path = true;
        o.error_keep = 64 * 1024;
        auto child = zcore::ChildProcess::start(ffmpeg, args, o);
        if (!child) return zcore::Error{fmt::format("couldn't start {}: {}", ffmpeg, child.error())};
        // std::function needs a closure that can be copied; the shared pointer allows that and
        // keeps the process object alive as long as the writer uses it.
        auto owned = std::make_shared<zcore::ChildProcess>(std::move(*child));
        s.mode = CaptureMode::ffmpeg;
        s.encoder = encoder;
        s.encoded_path = video;
        s.output_path = output;
        s.writer =
            start_writer(queue, s.writer_result, [owned](FrameQueue& q) { return pipe_writer(q, *owned); });
    } else {
        const fs::path frames = capture_output_path(folder, base + "_frames", "");
        fs::create_directories(frames, ec);
        if (ec) return zcore::Error{fmt::format("{}: {}", zcore::path_text(frames), os_error(ec))};
        s.mode = CaptureMode::png;
        s.encoded_path = frames;
        s.output_path = frames;
        s.writer = start_writer(queue, s.writer_result,
                                [frames, w, h](FrameQueue& q) { return png_writer(q, frames, w, h); });
    }
    // Set before the sound track is tried: if that fails, the session is destroyed on return, and
    // join_writer can only wake the writer through this queue.
    s.frames = std::move(queue);
    if (audio_wanted && settings.audio) {
        // The sound goes beside the intermediate video, "clip.video.mkv" giving "clip.video.wav",
        // or into the frames folder in PNG mode.
        fs::path wav = s.mode == CaptureMode::ffmpeg ? fs::path(s.encoded_path).replace_extension("wav")
                                                     : s.encoded_path / "audio.wav";
        auto writer = CaptureWavWriter::create(wav, sample_rate);
        if (!writer) return std::move(writer).take_error(); // the session's end joins its writer
        s.wav = std::move(*writer);
    }
    return s;
}

std::vector<uint8_t> capture_frame_fit(std::vector<uint8_t> bytes, uint32_t fw, uint32_t fh, uint32_t w,
                                       uint32_t h) {
    const uint64_t want = uint64_t{w} * h * 4;
    if (fw == w && fh == h && bytes.size() == want) return bytes;
    std::vector<uint8_t> out(static_cast<std::size_t>(want), 0);
    // A 100x50 frame on a 64x64 session copies 50 rows of 64 pixels: row 1 is read from byte 400
    // and written at byte 256. The 14 rows below stay black.
    const uint64_t rows = std::min(fh, h), cols = std::min(fw, w);
    for (uint64_t r = 0; r < rows; ++r) {
        const uint64_t from = r * fw * 4;
        // Input shorter than its stated size ends the copy early, in the middle of a row if need
        // be, and the rest stays black.
        if (from >= bytes.size()) break;
        const uint64_t n = std::min<uint64_t>(cols * 4, bytes.size() - from);
        std::memcpy(out.data() + r * w * 4, bytes.data() + from, static_cast<std::size_t>(n));
    }
    for (std::size_t i = 3; i < out.size(); i += 4) out[i] = 255;
    return out;
}

SendResult capture_send_frame(CaptureSession& session, std::vector<uint8_t> bytes) {
    if (!session.frames) return SendResult::no_sender;
    if (!session.frames->push(std::move(bytes))) return SendResult::writer_gone;
    // Counts frames accepted by the queue; one that is still waiting when the writer fails has
    // been counted too.
    ++session.frames_sent;
    return SendResult::sent;
}

// Asked again after the writer was joined (a failed hand-off joins it, the stop asks once more), it
// gives the same answer: a writer that failed never reads as one that finished well.
std::optional<std::string> capture_join_encoder(CaptureSession& session) {
    join_writer(session);
    // A session that was never started has no result and so no error. The result is read after the
    // join, which makes the writer thread's last writes visible here.
    if (!session.writer_result) return std::nullopt;
    if (!session.writer_result->finished) return std::string("encoder thread panicked");
    return session.writer_result->error;
}

// The picture is copied without encoding it again, and only the sound is compressed: Opus for
// WebM, AAC for MP4. "-shortest" stops at the end of the shorter track, and "+faststart" puts an
// MP4's index at its front so playback can begin before the whole file has loaded.
std::vector<std::string> capture_mux_args(const MuxJob& job) {
    std::vector<std::string> args{"-hide_banner", "-loglevel", "error",
                                  "-y",           "-i",        zcore::path_text(job.video)};
    if (!job.wav) {
        args.insert(args.end(), {"-c", "copy"});
    } else {
        const bool webm = job.codec == 3;
        args.insert(args.end(),
                    {"-i", zcore::path_text(*job.wav), "-map", "0:v", "-map", "1:a", "-c:v", "copy", "-c:a",
                     webm ? "libopus" : "aac", "-b:a", webm ? "160k" : "192k", "-shortest"});
    }
    if (job.codec != 3) args.insert(args.end(), {"-movflags", "+faststart"});
    args.push_back(zcore::path_text(job.output));
    return args;
}

void capture_mux_run(MuxJob job) {
    std::string message;
    try {
        zcore::ChildOptions o;
        o.input_pipe = false;
        o.capture_errors = true;
        o.below_normal_priority = true;
        o.allow_path = true;
        o.error_keep = 64 * 1024;
        auto child = zcore::ChildProcess::start(job.ffmpeg, capture_mux_args(job), o);
        if (!child) {
            message = fmt::format("capture failed: {}\n", child.error());
        } else {
            auto status = child->wait();
            if (status && *status == 0) {
                message = zcore::tr("Wrote {} ({}s)\n",
                                    {zcore::path_text(job.output), fmt::format("{:.1f}", job.seconds)});
                std::error_code ec;
                // The intermediate files go only after ffmpeg reported success; after a failure
                // they stay on disk, so the recording isn't lost with the mux.
                fs::remove(job.video, ec);
                if (job.wav) fs::remove(*job.wav, ec);
            } else {
                std::string line = status ? last_line(child->error_output()) : status.error();
                message = fmt::format("capture failed: {}\n", line.empty() ? "ffmpeg mux failed" : line);
            }
        }
    } catch (const std::exception& e) {
        message = fmt::format("capture failed: {}\n", e.what());
    }
    if (job.send) job.send(std::move(message));
}

void capture_mux_start(MuxJob job) {
    // The job is moved into the thread, so the caller's session may be gone before the mux ends.
    // The lambda is mutable because a const capture couldn't be moved on.
    std::thread([job = std::move(job)]() mutable { capture_mux_run(std::move(job)); }).detach();
}

void capture_probe_cache_clear() {
    // A probe that is running holds no lock, so it can still store its answer after this.
    std::lock_guard guard(probe_lock);
    probe_cache().clear();
}

} // namespace zorva::capture
