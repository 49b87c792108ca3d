// The capture's sound track: 16-bit stereo PCM in a RIFF WAVE file whose two sizes are patched at the end.
//
//   CaptureWavWriter::create(path, rate)   the file with its 44-byte header (sizes 0), or the system's error
//   append(samples)                        interleaved left/right samples; the data size saturates at 2^32-1
//   wav_finish(writer)                     flushes, patches both sizes, closes; the path or the error
//   capture_audio_frames(rate, fps, rem)   the sample frames of one host frame, carrying the fraction
#pragma once

#include "zcore/result.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <vector>

namespace zorva::capture {

inline constexpr std::size_t kWavHeaderSize = 44;
inline constexpr std::size_t kWavBufferSize = 8192;

class CaptureWavWriter {
public:
    static zcore::Result<CaptureWavWriter> create(const std::filesystem::path& path, uint32_t rate);
    CaptureWavWriter(CaptureWavWriter&&) noexcept = default;
    CaptureWavWriter& operator=(CaptureWavWriter&&) noexcept = default;

    zcore::Result<void> append(std::span<const int16_t> samples);
    uint32_t data_bytes() const { return data_bytes_; }
    const std::filesystem::path& path() const { return path_; }

    friend zcore::Result<std::filesystem::path> wav_finish(CaptureWavWriter writer);

private:
    CaptureWavWriter() = default;
    zcore::Result<void> flush();
    std::unique_ptr<std::ofstream> file_;
    std::filesystem::path path_;
    std::vector<uint8_t> buffer_;
    uint32_t data_bytes_ = 0;
};

zcore::Result<std::filesystem::path> wav_finish(CaptureWavWriter writer);

uint32_t capture_audio_frames(double rate, double fps, double& remainder);

} // namespace zorva::capture
