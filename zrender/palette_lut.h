// The palette-emulation lookup table: one palette index for every 7-bit colour, nearest under a colour
// metric, built on worker threads whenever the metric changes.
//
//   kPaletteLutBytes / kPaletteLutOffset   128^3 entries, placed behind the 256 palette words
//   palette_lut_wanted_metric      the metric a frame wants (none: palette emulation is off)
//   palette_color_convert          an 8-bit colour in a metric's space
//   palette_color_distance         the metric's distance of two converted colours
//   palette_lut_threads            worker count for a processor count
//   PaletteLutChunks, palette_lut_chunks   how the table splits along blue
//   PaletteLutStart                the worker-start seam (tests make starts fail)
//   PaletteLutBuild, palette_lut_build     the whole table; a chunk whose worker did not start is filled
//                                  by the caller, so the table is always complete
//   palette_lut_points             the renderer's 256 palette colours converted for a metric
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <thread>
#include <vector>

namespace zrender {

inline constexpr uint64_t kPaletteLutBytes = 128 * 128 * 128;
inline constexpr uint64_t kPaletteLutOffset = 1024;
inline constexpr uint64_t kPaletteLutPlaneBytes = 128 * 128;

// Metric 0..2 when palette emulation is on; a negative metric picks by the world's lighting.
std::optional<int32_t> palette_lut_wanted_metric(uint32_t softemu, int32_t softemu_metric,
                                                 bool world_coloured_light);

std::array<float, 3> palette_color_convert(uint8_t r, uint8_t g, uint8_t b, uint32_t metric);
float palette_color_distance(const std::array<float, 3>& a, const std::array<float, 3>& b, uint32_t metric);

// The processor count limited to 16, and 4 when the system reports none.
uint32_t palette_lut_threads(uint32_t processors);

struct PaletteLutChunks {
    uint32_t count = 1;    // a power of two, at least the thread count
    uint32_t planes = 128; // blue planes per chunk
};
PaletteLutChunks palette_lut_chunks(uint32_t threads);

// Starts one worker into `workers`; false when it could not be started.
using PaletteLutStart = std::function<bool(std::vector<std::thread>& workers, std::function<void()> job)>;
bool palette_lut_start_thread(std::vector<std::thread>& workers, std::function<void()> job);

struct PaletteLutBuild {
    std::vector<uint8_t> table; // kPaletteLutBytes
    uint32_t chunks = 0;
    uint32_t started = 0;       // chunks filled by a worker
    uint32_t filled_inline = 0; // chunks the caller filled because their worker did not start
};
PaletteLutBuild palette_lut_build(std::span<const std::array<float, 3>> points, uint32_t metric,
                                  uint32_t threads, const PaletteLutStart& start = palette_lut_start_thread);

std::vector<std::array<float, 3>> palette_lut_points(std::span<const uint8_t, 768> palette, uint32_t metric);

} // namespace zrender
