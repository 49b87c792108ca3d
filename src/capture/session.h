// One running capture: its files, the writer thread that feeds ffmpeg (or writes PNG frames), the sound
// track, and the mux that joins them once the capture stops.
//
//   CaptureSession, CaptureMode           a capture's state; destroying it joins its writer thread
//   capture_encoder_start(path, w, h, settings, audio, rate, processors)   checks and probes ffmpeg, starts
//                                         the encoder (or PNG mode); the session or the error text
//   capture_frame_fit(bytes, fw, fh, w, h)   a frame of another size on the session's, anchored top left
//   capture_send_frame(session, bytes)    hands a frame to the writer; blocks while 3 wait
//   capture_join_encoder(session)         closes the channel and waits for the writer; its error
//   MuxJob, capture_mux_run(job), capture_mux_start(job)   the mux (and its detached thread)
//   capture_probe_cache_clear()           for tests: forgets which encoders were probed
#pragma once

#include "src/capture/settings.h"
#include "src/capture/wav.h"

#include "zcore/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zorva::capture {

enum class CaptureMode : uint8_t { ffmpeg, png };

// A bounded queue of frames between the main thread and the writer; private to session.cpp.
struct FrameQueue;

// What the writer thread ends with: none for success, else its error text.
struct WriterResult {
    std::optional<std::string> error;
    bool finished = false;
};

struct CaptureSession {
    CaptureMode mode = CaptureMode::png;
    std::shared_ptr<FrameQueue> frames; // the sending end; null once closed
    std::thread writer;
    std::shared_ptr<WriterResult> writer_result;
    std::filesystem::path encoded_path; // the intermediate video, or the frames folder
    std::filesystem::path output_path;  // the final video, or the frames folder
    std::string encoder;                // the encoder's name; empty in PNG mode
    CaptureSettings settings;
    std::optional<CaptureWavWriter> wav;
    uint64_t frames_sent = 0;
    uint32_t width = 0, height = 0;
    int fps = 60;

    CaptureSession() = default;
    CaptureSession(CaptureSession&&) noexcept = default;
    CaptureSession& operator=(CaptureSession&&) noexcept;
    ~CaptureSession();
};

inline constexpr std::size_t kFrameQueueDepth = 3;
inline constexpr int kProbeSeconds = 10;

zcore::Result<CaptureSession> capture_encoder_start(const std::filesystem::path& path, uint32_t width,
                                                    uint32_t height, const CaptureSettings& settings,
                                                    bool audio_wanted, uint32_t sample_rate,
                                                    uint32_t processors);

// `bytes` of `frame_w` x `frame_h` RGBA become exactly w x h x 4 bytes: copied as they are when the
// sizes match, else cropped or bordered in black at the right and bottom, with opaque alpha.
std::vector<uint8_t> capture_frame_fit(std::vector<uint8_t> bytes, uint32_t frame_w, uint32_t frame_h,
                                       uint32_t w, uint32_t h);

enum class SendResult : uint8_t { sent, no_sender, writer_gone };
SendResult capture_send_frame(CaptureSession& session, std::vector<uint8_t> bytes);

std::optional<std::string> capture_join_encoder(CaptureSession& session);

struct MuxJob {
    std::string ffmpeg;
    std::filesystem::path video, output;
    int codec = 0;
    std::optional<std::filesystem::path> wav;
    double seconds = 0;
    std::function<void(std::string)> send;
};

// The mux's ffmpeg arguments (after the program's name).
std::vector<std::string> capture_mux_args(const MuxJob& job);
// Runs the mux and sends its one line: "Wrote {} ({}s)\n" or "capture failed: {}\n".
void capture_mux_run(MuxJob job);
// The same on a thread of its own that nobody waits for: it shares only the job's sender.
void capture_mux_start(MuxJob job);

void capture_probe_cache_clear();

} // namespace zorva::capture
