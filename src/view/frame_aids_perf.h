// The performance and speed samples the HUD's fps, frametime, cpu, ram, gpu, vram and speed elements
// and the centre speed read-out show: frame times over half-second windows, the process's processor
// time and memory and the GPU's pass times only while the layout has an element that needs them, and
// the peak horizontal speed over 0.05 s windows.
//
//   ProcessStats, GpuSample          what the operating system and the renderer answer, each when known
//   PerfSources                      where they come from (the program's port; tests inject their own)
//   PerfStats, perf_stats_sample(stats, kinds, frame_time, now, sources)
//   SpeedMeter, speed_meter_update(meter, velocity, now) -> the speed to show this frame, when valid
//   speed_text_build(valid, speed, intermission, cvars) / speed_text_y(vh, cvars)
#pragma once

#include "zcore/cvar.h"
#include "zcore/mathlib.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace zorva::view {

struct ProcessStats {
    std::optional<double> cpu_seconds; // kernel plus user time of the process
    std::optional<uint64_t> resident_bytes;
    uint32_t processors = 1;
};

class PerfSources {
public:
    virtual ~PerfSources() = default;
    virtual ProcessStats process() { return {}; }
    // Asks the renderer to time its passes from now on.
    virtual void gpu_timing_want() {}
    virtual bool profiling() { return false; }
    // The sum of the passes' average times, milliseconds; none without timestamps.
    virtual std::optional<double> gpu_pass_ms() { return std::nullopt; }
    virtual std::optional<std::pair<uint64_t, uint64_t>> vram() { return std::nullopt; } // used, budget
};

struct PerfStats {
    double sum = 0;
    uint32_t count = 0;
    float worst = 0;
    float fps = 0, frame_ms = 0, worst_ms = 0;
    bool frames_valid = false;
    bool cpu_valid = false;
    float cpu_percent = 0;
    bool ram_valid = false;
    uint64_t ram_bytes = 0;
    bool prev_valid = false;
    double prev_cpu_seconds = 0, prev_time = 0;
    bool gpu_valid = false;
    float gpu_ms = 0;
    std::optional<std::pair<uint64_t, uint64_t>> vram;
    bool gpu_timing_wanted = false;
};

// The HUD element kinds of the samples, in the HUD's numbering.
struct PerfWants {
    bool frames = false, cpu = false, ram = false, gpu = false, vram = false;
    bool any() const { return frames || cpu || ram || gpu || vram; }
};
PerfWants perf_wants_of(std::span<const uint8_t> kinds);

void perf_stats_sample(PerfStats& stats, const PerfWants& wants, float frame_time, double now,
                       PerfSources& sources);

struct SpeedMeter {
    float peak = 0;
    float shown = -1; // none yet
    double last_time = 0;
};
std::pair<bool, float> speed_meter_update(SpeedMeter& meter, zcore::Vec3 velocity, double now);

std::optional<std::string> speed_text_build(bool valid, float speed, bool intermission,
                                            const zcore::CvarRegistry& cvars);
// The text's top in virtual units, for a virtual screen `vh` high.
float speed_text_y(float vh, const zcore::CvarRegistry& cvars);

} // namespace zorva::view
