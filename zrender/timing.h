// GPU timing: timestamp queries around every pass of a frame, averaged per pass, per view and per
// destination view, for the host's profiler and the table printed when the renderer goes.
//
//   kPassLabels, kDestinationPhaseLabels   the fifteen pass labels and the five destination phases
//   GpuTiming                      the query pool and the sums (absent while timing is off)
//   timing_slot_base / timing_query_count   where a frame slot's queries start, and the pool's size
//   timing_slot_queries / timing_destination_query   a slot's size, where a view's destination queries start
//   timing_update                  turns timing on, grows the pool, reads the slot about to be reused
//   timing_record_copy             the slot's written queries into its result buffer, at the frame's end
//   timing_read_queries            accumulates one finished frame slot
//   timing_gpu_pass_report / _view_report / _destination_report   the averages (microseconds per frame)
//   timing_final_report            the table printed at teardown
//   timing_restart                 empties the sums and the newest frame
//   timing_destroy                 releases the pool
#pragma once

#include "zcore/result.h"
#include "zrender/gpu_memory.h"
#include "zrender/renderer.h"
#include "zrender/vk_functions.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zrender {

struct Renderer;
struct DeviceContext;

inline constexpr std::array<std::string_view, 15> kPassLabels = {
    "cull",      "lightmap",    "targets",      "destinations", "world",
    "models",    "ao-prepare",  "ao-generate",  "ao-to-apply",  "ao-apply",
    "ao-resume", "translucent", "particles+vm", "post",         "ui+present"};
inline constexpr std::array<std::string_view, 5> kDestinationPhaseLabels = {"setup", "world", "models",
                                                                            "particles", "resolve"};
inline constexpr uint32_t kTimestampsPerView = 14;
inline constexpr uint32_t kMaxDestinationTimings = 8;

struct GpuViewTimes {
    std::array<double, 14> sums{};
    uint64_t samples = 0;
};
struct GpuDestinationTimes {
    std::array<double, 5> sums{};
    uint64_t count = 0;
};

struct GpuTiming {
    VkQueryPool pool = VK_NULL_HANDLE;
    uint64_t capacity = 0; // views per frame slot
    std::array<double, 15> pass_sums{};
    uint64_t frames = 0;
    std::vector<GpuViewTimes> views;
    std::vector<GpuDestinationTimes> destinations;
    std::array<uint64_t, 2> recorded_views{};
    std::array<std::vector<uint32_t>, 2> recorded_destinations; // per view, at most 8 each
    // Per frame slot, its queries' results as the frame's own commands copied them (laid out as the
    // slot's queries, 64 bits each): asking the pool for them makes the CPU device wait for every frame
    // in flight, the one just submitted too.
    std::array<GpuBuffer, 2> results;
    // The newest frame read back: its fifteen pass times in nanoseconds, all views summed.
    std::optional<std::array<double, 15>> last_frame;
};

// A slot's queries: the views' timestamps and the frame's two, then 48 destination timestamps a view.
inline uint32_t timing_slot_queries(uint64_t capacity) {
    return static_cast<uint32_t>(62 * capacity + 2);
}
inline uint32_t timing_slot_base(uint64_t capacity, uint32_t slot) {
    return slot * timing_slot_queries(capacity);
}
// Where view `view`'s destination timestamps start, counted from the slot's base.
inline uint32_t timing_destination_query(uint64_t capacity, uint64_t view) {
    return static_cast<uint32_t>(2 + kTimestampsPerView * capacity + 48 * view);
}
inline uint32_t timing_query_count(uint64_t capacity) {
    return 2 * timing_slot_queries(capacity);
}

zcore::Result<void> timing_update(Renderer& r, uint32_t view_count);
// Recorded behind the closing timestamp: the copy waits on the device for the queries, never the CPU.
void timing_record_copy(Renderer& r, VkCommandBuffer cmd);
void timing_read_queries(Renderer& r, uint32_t slot);

struct GpuPassReport {
    uint64_t frames = 0;
    std::vector<GpuTimeEntry> passes; // 15
};
struct GpuViewReport {
    std::vector<GpuTimeEntry> passes; // 14
    uint64_t samples = 0;
};
struct GpuDestinationReport {
    std::vector<GpuTimeEntry> phases; // 5
    uint64_t count = 0;
};
// Nothing while timing is off; the sums start again afterwards.
std::optional<GpuPassReport> timing_gpu_pass_report(Renderer& r);
std::vector<GpuViewReport> timing_gpu_view_report(const Renderer& r);
std::vector<GpuDestinationReport> timing_gpu_destination_report(const Renderer& r);
std::string timing_final_report(const GpuTiming& timing);
void timing_restart(GpuTiming& timing);
void timing_destroy(DeviceContext& ctx, std::optional<GpuTiming>& timing);

} // namespace zrender
