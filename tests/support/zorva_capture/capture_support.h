// Capture test helpers: a reference PNG decoder and a fake ffmpeg.
//
//   png_decode_rgb(bytes)          libpng's reading of a PNG file: width, height and RGB bytes, or none
//   FakeFfmpeg(dir, hardware_ok)   a shell script standing in for ffmpeg: it logs each run's arguments,
//                                  passes -version, fails the probes (unless told to pass them), writes
//                                  what it reads on its input to its last argument, and muxes by copying;
//                                  an encoder named no_such... fails at once, as an unknown one does
//   fake.program(), fake.runs()    its path (for capture_ffmpeg), and the argument lists of its runs
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zsupport {

struct DecodedPng {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
};
std::optional<DecodedPng> png_decode_rgb(std::span<const uint8_t> bytes);

class FakeFfmpeg {
public:
    explicit FakeFfmpeg(const std::filesystem::path& dir, bool probes_pass = false);
    std::string program() const;
    std::vector<std::vector<std::string>> runs() const;

private:
    std::filesystem::path dir_;
};

} // namespace zsupport
