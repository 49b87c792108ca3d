/*
 * Turns console variables into a checked CaptureSettings and turns those settings into ffmpeg
 * words. capture_settings forces its numbers into range, so the tables by codec and quality can
 * rely on them. For a capture, an encoder name comes from the candidates or the software fallback,
 * capture_encoder_args gives its options, and capture_scale_pad_filter joins the filters it asks
 * for to the resizing. Apart from reading the variables, the functions depend on their arguments
 * alone.
 */
#include "src/capture/settings.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace zorva::capture {

namespace {

// Blanks alone give an empty string, so such a setting counts as not set.
std::string trimmed(std::string_view s) {
    const auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return std::string(s);
}

// Halves round away from zero, so 2.5 gives 3. Infinity and NaN give 0, and the clamp keeps the
// result well inside an int.
int rounded(float v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::clamp(std::lround(v), -1000000L, 1000000L));
}

// Order matters in these lists: the first encoder that passes its probe is used. Each ending needs
// a branch in capture_encoder_args, or the encoder runs with its default quality.
constexpr std::array<std::string_view, 6> kH264 = {"h264_nvenc", "h264_vaapi", "h264_videotoolbox",
                                                   "h264_amf",   "h264_qsv",   "h264_v4l2m2m"};
constexpr std::array<std::string_view, 6> kHevc = {"hevc_nvenc", "hevc_vaapi", "hevc_videotoolbox",
                                                   "hevc_amf",   "hevc_qsv",   "hevc_v4l2m2m"};
constexpr std::array<std::string_view, 4> kAv1 = {"av1_nvenc", "av1_vaapi", "av1_amf", "av1_qsv"};
constexpr std::array<std::string_view, 2> kVp9 = {"vp9_vaapi", "vp9_qsv"};

} // namespace

// Anything but 1 to 4 after rounding means no preset, and the picture keeps its captured size.
SizePreset capture_size_preset(float value) {
    switch (rounded(value)) {
    case 1:
        return std::pair<uint32_t, uint32_t>{1280, 720};
    case 2:
        return std::pair<uint32_t, uint32_t>{1920, 1080};
    case 3:
        return std::pair<uint32_t, uint32_t>{2560, 1440};
    case 4:
        return std::pair<uint32_t, uint32_t>{3840, 2160};
    default:
        return std::nullopt;
    }
}

CaptureSettings capture_settings(const zcore::CvarRegistry& cvars) {
    auto text = [&](std::string_view name) {
        const zcore::Cvar* c = zcore::cvar_get(cvars, name);
        return c ? trimmed(c->text) : std::string();
    };
    // A variable that doesn't exist reads as 0, which then passes through the same limits: a
    // missing rate becomes 10.
    auto value = [&](std::string_view name) { return zcore::cvar_value(cvars, name).value_or(0); };
    CaptureSettings s;
    s.ffmpeg = text("capture_ffmpeg");
    s.encoder = text("capture_encoder");
    s.size = capture_size_preset(value("capture_size"));
    s.fps = std::clamp(rounded(value("capture_fps")), 10, 240);
    s.audio = value("capture_audio") != 0;
    s.gpu = value("capture_gpu") != 0;
    s.codec = rounded(value("capture_codec"));
    // An unknown codec falls back to 0 and not to the nearest: 7 means H.264, not VP9.
    if (s.codec < 0 || s.codec > 3) s.codec = 0;
    s.quality = std::clamp(rounded(value("capture_quality")), 0, 2);
    return s;
}

std::span<const std::string_view> capture_encoder_candidates(int codec) {
    switch (codec) {
    case 1:
        return kHevc;
    case 2:
        return kAv1;
    case 3:
        return kVp9;
    default:
        return kH264;
    }
}

std::string_view capture_software_encoder(int codec) {
    switch (codec) {
    case 1:
        return "libx265";
    case 2:
        return "libsvtav1";
    case 3:
        return "libvpx-vp9";
    default:
        return "libx264";
    }
}

// Leaves two processors to the rest of the system: 8 give 6 threads, 3 or fewer give 1. An unknown
// count of 0 is taken as 4 and gives 2.
uint32_t capture_encoder_threads(uint32_t processors) {
    if (processors == 0) processors = 4;
    return processors > 3 ? processors - 2 : 1;
}

EncoderArgs capture_encoder_args(std::string_view encoder, int quality, uint32_t processors) {
    const int q = std::clamp(quality, 0, 2);
    // The values stand in the order of quality 0, 1 and 2, best first. For CRF, CQ and QP a lower
    // number is better; for the VideoToolbox quality and the bit rate a higher one is, so those
    // lists fall.
    auto pick = [q](int a, int b, int c) { return std::to_string(q == 0 ? a : q == 1 ? b : c); };
    EncoderArgs a;
    a.encoder = std::string(encoder);
    auto out = [&](std::initializer_list<std::string> words) { a.output.insert(a.output.end(), words); };
    const auto base = [&] { out({"-pix_fmt", "yuv420p"}); };
    if (encoder == "libx264") {
        out({"-preset", "veryfast", "-crf", pick(16, 20, 26)});
        base();
    } else if (encoder == "libx265") {
        out({"-preset", "fast", "-crf", pick(20, 24, 30), "-tag:v", "hvc1"});
        base();
    } else if (encoder == "libsvtav1") {
        out({"-preset", "8", "-crf", pick(28, 35, 45)});
        base();
    } else if (encoder == "libvpx-vp9") {
        // The zero bit rate makes libvpx hold a constant quality; otherwise the CRF would only be
        // a limit on a target rate.
        out({"-b:v", "0", "-crf", pick(24, 32, 40), "-deadline", "realtime", "-cpu-used", "8", "-row-mt",
             "1"});
        base();
    } else if (encoder.ends_with("_nvenc")) {
        out({"-preset", "p5", "-rc", "vbr", "-b:v", "0", "-cq", pick(19, 24, 30)});
        base();
    } else if (encoder.ends_with("_vaapi")) {
        a.input = {"-vaapi_device", "/dev/dri/renderD128"};
        // Frames are converted to NV12 and uploaded to the GPU by the filters, so no "-pix_fmt" is
        // added here: a software format would clash with the uploaded surfaces.
        a.filters = {"format=nv12", "hwupload"};
        out({"-qp", pick(20, 25, 30)});
    } else if (encoder.ends_with("_videotoolbox")) {
        out({"-q:v", pick(70, 58, 45)});
        base();
    } else if (encoder.ends_with("_amf")) {
        out({"-rc", "cqp", "-qp_i", pick(20, 25, 30), "-qp_p", pick(22, 27, 32)});
        base();
    } else if (encoder.ends_with("_v4l2m2m")) {
        out({"-b:v", pick(24, 12, 6) + "M"});
        base();
    } else if (encoder.ends_with("_qsv")) {
        out({"-global_quality", pick(20, 25, 30), "-pix_fmt", "nv12"});
    } else {
        base();
    }
    // Also covers a "lib" encoder the user named that has no branch above; hardware encoders get
    // no thread count.
    if (encoder.starts_with("lib")) out({"-threads", std::to_string(capture_encoder_threads(processors))});
    return a;
}

std::optional<std::string> capture_scale_pad_filter(const SizePreset& preset, uint32_t width, uint32_t height,
                                                    std::span<const std::string> extra) {
    std::vector<std::string> list;
    // A 1000x1000 picture with the 1280x720 preset is scaled to 720x720 and centred with 280 black
    // columns on either side. A picture that already has the preset's size isn't filtered.
    if (preset && *preset != std::pair<uint32_t, uint32_t>{width, height}) {
        list.push_back(fmt::format("scale={}:{}:force_original_aspect_ratio=decrease:flags=lanczos",
                                   preset->first, preset->second));
        list.push_back(fmt::format("pad={}:{}:(ow-iw)/2:(oh-ih)/2", preset->first, preset->second));
    }
    // The encoder's filters come last, since after an upload to the GPU the software scale and pad
    // couldn't work on the frames.
    list.insert(list.end(), extra.begin(), extra.end());
    // No value rather than an empty text, so callers leave "-vf" out altogether.
    if (list.empty()) return std::nullopt;
    return fmt::format("{}", fmt::join(list, ","));
}

} // namespace zorva::capture
