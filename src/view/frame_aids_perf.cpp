/*
 * Collects frame times, process and GPU figures and the player's horizontal speed, each over a
 * short window. perf_wants_of finds which figures the layout needs, and perf_stats_sample renews
 * those once half a second of frame time has built up. The speed meter keeps its own shorter
 * window, and the two text functions format and place a speed. The caller must pass the same state
 * structs every frame, as the running sums live there.
 */
#include "src/view/frame_aids_perf.h"

#include "src/hud/layout.h"
#include "src/view/view_settings.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace zorva::view {

PerfWants perf_wants_of(std::span<const uint8_t> kinds) {
    PerfWants w;
    // A hidden element counts too: its value is ready the moment it is shown.
    for (uint8_t k : kinds) {
        w.frames |= k == hud::HUD_FPS || k == hud::HUD_FRAMETIME;
        w.cpu |= k == hud::HUD_CPU;
        w.ram |= k == hud::HUD_RAM;
        w.gpu |= k == hud::HUD_GPU;
        w.vram |= k == hud::HUD_VRAM;
    }
    return w;
}

void perf_stats_sample(PerfStats& s, const PerfWants& wants, float frame_time, double now,
                       PerfSources& sources) {
    // Drops the unfinished window but leaves the last results standing.
    if (!wants.any()) {
        s.sum = 0;
        s.count = 0;
        s.worst = 0;
        return;
    }
    // The flag is never lowered here, so the renderer is asked once.
    if (wants.gpu && !s.gpu_timing_wanted) {
        s.gpu_timing_wanted = true;
        sources.gpu_timing_want();
    }
    if (std::isfinite(frame_time)) s.sum += frame_time;
    s.count += 1;
    if (frame_time > s.worst) s.worst = frame_time;
    // Thirty frames that add up to 0.5 seconds give 60 fps and 16.7 ms.
    if (s.sum < 0.5) return;
    s.fps = static_cast<float>(s.count / s.sum);
    s.frame_ms = static_cast<float>(1000 * s.sum / s.count);
    s.worst_ms = 1000 * s.worst;
    s.frames_valid = true;
    s.sum = 0;
    s.count = 0;
    s.worst = 0;
    if (wants.cpu || wants.ram) {
        const ProcessStats p = sources.process();
        const double cpu = p.cpu_seconds.value_or(0);
        // Compares two readings: one second of processor time over half a second on four
        // processors is 50 percent. The first reading only sets the base and shows nothing.
        if (now - s.prev_time > 0 && p.cpu_seconds && s.prev_valid) {
            const double share =
                (cpu - s.prev_cpu_seconds) / (now - s.prev_time) / std::max(p.processors, 1u);
            s.cpu_percent = static_cast<float>(std::clamp(share * 100, 0.0, 100.0));
            s.cpu_valid = std::isfinite(s.cpu_percent);
        } else {
            s.cpu_valid = false;
            s.cpu_percent = 0;
        }
        s.ram_valid = p.resident_bytes.has_value();
        s.ram_bytes = p.resident_bytes.value_or(0);
        s.prev_valid = p.cpu_seconds.has_value();
        s.prev_cpu_seconds = cpu;
        s.prev_time = now;
    }
    // While profiling runs, the previous GPU figures stay.
    if (wants.gpu && !sources.profiling()) {
        const std::optional<double> ms = sources.gpu_pass_ms();
        s.gpu_valid = ms.has_value();
        s.gpu_ms = static_cast<float>(ms.value_or(0));
    }
    if (wants.vram) s.vram = sources.vram();
}

std::pair<bool, float> speed_meter_update(SpeedMeter& m, zcore::Vec3 velocity, double now) {
    if (now < m.last_time) {
        // The real-time clock was reset.
        m.peak = 0;
        m.shown = -1;
        m.last_time = 0;
    }
    // Taken before the update, so a window's peak is first returned by the call after the one that
    // closes it.
    const std::pair<bool, float> result{m.shown >= 0, m.shown};
    const float v = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y);
    if (v > m.peak) m.peak = v;
    if (now - m.last_time >= 0.05) {
        m.shown = m.peak;
        m.peak = 0;
        m.last_time = now;
    }
    return result;
}

std::optional<std::string> speed_text_build(bool valid, float speed, bool intermission,
                                            const zcore::CvarRegistry& cvars) {
    // Written as a negation so that a NaN viewsize hides the text too.
    if (!valid || intermission || !(cvar_number(cvars, "viewsize", 100) < 130) ||
        cvar_number(cvars, "scr_showspeed") == 0)
        return std::nullopt;
    return fmt::format("{}", zcore::float_to_int(speed));
}

float speed_text_y(float vh, const zcore::CvarRegistry& cvars) {
    const float ofs = cvar_number(cvars, "scr_showspeed_ofs");
    // A height of 200 with no offset gives 104; the limits keep the 8-unit text on screen.
    return std::floor(std::min(vh - 8, std::max(0.0f, vh / 2 + 4 + (std::isfinite(ofs) ? ofs : 0))));
}

} // namespace zorva::view
