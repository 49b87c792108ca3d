// WAV sounds: RIFF/WAVE with 8-bit or 16-bit PCM, and a loop from the cue point and its "mark" label.
//
//   WavSound                      sample bytes as stored, layout, loop
//   wav_read(bytes)               the sound or a FormatError of format "wav" (plain messages, no offset)
//   riff_find_chunk(bytes, at, n) the first chunk named n at or after offset at: (start, size)
//
// A looping sound is cut at its loop end, so it never plays what lies behind the loop.
#pragma once

#include "zformats/format_reader.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace zformats {

struct WavSound {
    bool has_loop = false;
    uint64_t loop_start = 0;   // sample frames
    std::vector<uint8_t> data; // frame_count x bytes_per_sample x channels, interleaved
    uint64_t frame_count = 0;
    uint32_t sample_rate = 0;      // 1000..384000
    uint16_t bytes_per_sample = 0; // 1 (unsigned) or 2 (signed)
    uint16_t channels = 0;
};

inline constexpr uint32_t kWavMinRate = 1000;
inline constexpr uint32_t kWavMaxRate = 384000;

FormatResult<WavSound> wav_read(std::span<const uint8_t> bytes);

// The chunk walk stops at a chunk that claims more bytes than the file holds.
std::optional<std::pair<uint64_t, uint32_t>> riff_find_chunk(std::span<const uint8_t> bytes, uint64_t start,
                                                             std::string_view name);

} // namespace zformats
