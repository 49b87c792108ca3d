// The capture settings and the ffmpeg encoder table.
//
//   CaptureSettings, capture_settings(cvars)   the capture_ variables, read whenever needed
//   capture_size_preset(value)                 1..4: 720p, 1080p, 1440p, 4K; anything else none
//   capture_encoder_candidates(codec)          hardware encoders in the order they are tried
//   capture_software_encoder(codec)            libx264, libx265, libsvtav1, libvpx-vp9
//   EncoderArgs, capture_encoder_args(name, quality, processors)   what an encoder adds to ffmpeg's line
//   capture_encoder_threads(processors)        processors - 2, at least 1; a report of 0 counts as 4
//   capture_scale_pad_filter(preset, w, h, extra)   the -vf chain, or none
#pragma once

#include "zcore/cvar.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorva::capture {

using SizePreset = std::optional<std::pair<uint32_t, uint32_t>>;

struct CaptureSettings {
    std::string ffmpeg;  // the program to run (trimmed); empty writes PNG frames
    std::string encoder; // an encoder name replacing the automatic choice (trimmed)
    SizePreset size;
    int fps = 60; // 10..240
    bool audio = true;
    bool gpu = true;
    int codec = 0;   // 0 H.264, 1 H.265, 2 AV1 (MP4); 3 VP9 (WebM)
    int quality = 0; // 0 high, 1 medium, 2 small file
};

SizePreset capture_size_preset(float value);
CaptureSettings capture_settings(const zcore::CvarRegistry& cvars);

std::span<const std::string_view> capture_encoder_candidates(int codec);
std::string_view capture_software_encoder(int codec);

struct EncoderArgs {
    std::string encoder;
    std::vector<std::string> input;   // before the input options
    std::vector<std::string> filters; // appended to the -vf chain
    std::vector<std::string> output;  // after the encoder name
};

uint32_t capture_encoder_threads(uint32_t processors);
EncoderArgs capture_encoder_args(std::string_view encoder, int quality, uint32_t processors);

std::optional<std::string> capture_scale_pad_filter(const SizePreset& preset, uint32_t width, uint32_t height,
                                                    std::span<const std::string> extra);

} // namespace zorva::capture
