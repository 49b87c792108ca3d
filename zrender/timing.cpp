// GPU timing. Results are read without waiting: the frame's own commands copy its queries into the
// slot's result buffer, read once the slot's fence has signalled; a slot whose frame never ran (its
// closing timestamp still zero) simply adds nothing, so the averages cover the frames that were ready.
#include "zrender/timing.h"

#include "zrender/check.h"
#include "zrender/renderer_state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>

namespace zrender {

namespace {

// Turns a nanosecond sum into microseconds per frame: 3,000,000 ns over 2 frames gives 1500. With
// no frames yet the divisor is held at 1, so the result is the sum itself rather than a division
// by zero.
double average(double sum, uint64_t frames) {
    return sum / (static_cast<double>(std::max<uint64_t>(frames, 1)) * 1000.0);
}

// A timestamp that goes backwards counts as nothing.
double interval(uint64_t from, uint64_t to, float period) {
    // The comparison comes before the subtraction because the ticks are unsigned and would wrap to
    // a huge value. `period` is nanoseconds per tick, so 100 to 350 at a period of 2.0 gives 500
    // ns.
    return to > from ? static_cast<double>(to - from) * period : 0.0;
}

// `count` results of the slot's copy from query `first` (counted from the slot's base) on; empty when the
// buffer does not hold them.
std::vector<uint64_t> copied_results(const GpuTiming& t, uint32_t slot, uint32_t first, uint32_t count) {
    const GpuBuffer& b = t.results[slot];
    const uint64_t end = (uint64_t{first} + count) * sizeof(uint64_t);
    if (!b.allocation.mapped || end > b.size) return {};
    std::vector<uint64_t> out(count);
    std::memcpy(out.data(), static_cast<const uint8_t*>(b.allocation.mapped) + uint64_t{first} * 8,
                count * 8);
    return out;
}

// Results once read are zeroed: a frame that fails before it is submitted copies nothing, and its slot
// then reads as not ready instead of as the frame before it.
void forget_results(GpuTiming& t, uint32_t slot) {
    GpuBuffer& b = t.results[slot];
    if (b.allocation.mapped) std::memset(b.allocation.mapped, 0, b.size);
}

} // namespace

// Must be recorded after the frame's closing timestamp. Result k of the slot lands at byte k * 8
// of its buffer, so timing_read_queries can index the buffer with the same offsets as the pool.
void timing_record_copy(Renderer& r, VkCommandBuffer cmd) {
    if (!r.timing) return;
    GpuTiming& t = *r.timing;
    const uint32_t slot = r.frame_index;
    GpuBuffer& b = t.results[slot];
    const uint64_t n = std::min<uint64_t>(t.recorded_views[slot], t.capacity);
    if (!b.allocation.mapped || n == 0) return;
    const DeviceFns& f = r.ctx->fns;
    const uint32_t base = timing_slot_base(t.capacity, slot);
    constexpr VkQueryResultFlags kFlags = VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT;
    auto copy = [&](uint32_t first, uint32_t count) {
        f.vkCmdCopyQueryPoolResults(cmd, t.pool, base + first, count, b.buffer, uint64_t{first} * 8, 8,
                                    kFlags);
    };
    // Only queries this frame wrote: waiting for one it never wrote would never end.
    copy(0, static_cast<uint32_t>(kTimestampsPerView * n + 2));
    const std::vector<uint32_t>& dests = t.recorded_destinations[slot];
    for (uint64_t v = 0; v < n && v < dests.size(); ++v)
        if (uint32_t d = std::min(dests[v], kMaxDestinationTimings); d > 0)
            copy(timing_destination_query(t.capacity, v), 6 * d);
    // The fence alone does not make the copied results visible to the CPU; this transfer-to-host
    // barrier does.
    auto barrier = vk_struct<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
    barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    f.vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &barrier, 0,
                           nullptr, 0, nullptr);
}

// Adds one slot's finished frame to the sums. The slot's fence must have signalled, or the device
// be idle, before the call. Taking the recorded counts out of the slot makes a second read of the
// same frame add nothing.
void timing_read_queries(Renderer& r, uint32_t slot) {
    if (!r.timing || slot >= 2) return;
    GpuTiming& t = *r.timing;
    DeviceContext& ctx = *r.ctx;
    uint64_t n = std::exchange(t.recorded_views[slot], 0);
    std::vector<uint32_t> dests = std::move(t.recorded_destinations[slot]);
    t.recorded_destinations[slot].clear();
    if (n == 0) return;
    n = std::min<uint64_t>(n, t.capacity);
    uint32_t count = static_cast<uint32_t>(kTimestampsPerView * n + 2);
    std::vector<uint64_t> ts = copied_results(t, slot, 0, count);
    // The destination results have to be taken here too, since the buffer is wiped just below,
    // before it is known whether the frame counts.
    std::vector<std::vector<uint64_t>> dest_ts(std::min<uint64_t>(n, dests.size()));
    for (uint64_t v = 0; v < dest_ts.size(); ++v)
        if (uint32_t d = std::min(dests[v], kMaxDestinationTimings); d > 0)
            dest_ts[v] = copied_results(t, slot, timing_destination_query(t.capacity, v), 6 * d);
    forget_results(t, slot);
    // The closing timestamp is the last of the `count` results. If it is zero, or the buffer could
    // not be read, neither the sums nor the frame count change.
    if (ts.empty() || ts[count - 1] == 0) return;
    const float period = ctx.timestamp_period;
    // The list grows but never shrinks; a view that later frames do not draw keeps its sums until
    // the next reset.
    if (t.views.size() < n) t.views.resize(n);
    std::array<double, 15> frame{};
    for (uint64_t v = 0; v < n; ++v) {
        for (uint32_t k = 0; k < kTimestampsPerView; ++k) {
            // Fourteen passes need fifteen timestamps, and the fifteenth is the next view's first.
            // With two views, view 1's last pass runs from ts[27] to ts[28], where ts[28] is
            // already the first of the frame's own pair.
            double d = interval(ts[kTimestampsPerView * v + k], ts[kTimestampsPerView * v + k + 1], period);
            t.views[v].sums[k] += d;
            t.pass_sums[k] += d;
            frame[k] += d;
        }
        ++t.views[v].samples;
    }
    // The last label, "ui+present", belongs to the frame and not to a view: it is the gap between
    // the final two timestamps, ts[28] to ts[29] with two views.
    frame[14] = interval(ts[count - 2], ts[count - 1], period);
    t.pass_sums[14] += frame[14];
    t.last_frame = frame;
    ++t.frames;
    for (uint64_t v = 0; v < n && v < dests.size(); ++v) {
        uint32_t d = std::min(dests[v], kMaxDestinationTimings);
        if (d == 0) continue;
        const std::vector<uint64_t>& dt = dest_ts[v];
        // The destination timestamps are judged on their own: if this view's last one is missing,
        // its destinations are skipped although its passes were already counted.
        if (dt.size() != 6 * d || dt.back() == 0) continue;
        if (t.destinations.size() <= v) t.destinations.resize(v + 1);
        // Each destination has six timestamps bounding five phases. The gap between one
        // destination's sixth and the next one's first is not counted.
        for (uint32_t i = 0; i < d; ++i)
            for (uint32_t m = 0; m < 5; ++m)
                t.destinations[v].sums[m] += interval(dt[6 * i + m], dt[6 * i + m + 1], period);
        t.destinations[v].count += d;
    }
}

// Call it once the fence of slot r.frame_index has signalled and before that slot is recorded
// again, because it ends by reading the slot's previous frame.
zcore::Result<void> timing_update(Renderer& r, uint32_t view_count) {
    uint64_t views = std::max(view_count, 1u);
    // The environment variable only has to exist; its value is not looked at. Once the timing
    // state exists, this test no longer stops the function.
    if (!r.timing && !r.timing_requested && !std::getenv("VEM_GPUTIMES")) return zcore::ok();
    DeviceContext& ctx = *r.ctx;
    if (!r.timing || r.timing->capacity < views) {
        if (r.timing) {
            // Growing replaces the pool and both buffers, which frames in flight may still use.
            // After the idle wait both slots are read, so their frames are not lost with the old
            // buffers.
            ctx.fns.vkDeviceWaitIdle(ctx.device);
            timing_read_queries(r, 0);
            timing_read_queries(r, 1);
        }
        // At least four views are provided for, so small changes in the view count do not rebuild
        // the pool. Four views give 62 * 4 + 2 = 250 queries a slot and 500 in the pool.
        uint64_t capacity = views >= 5 ? views : 4;
        auto info = vk_struct<VkQueryPoolCreateInfo>(VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO);
        info.queryType = VK_QUERY_TYPE_TIMESTAMP;
        info.queryCount = timing_query_count(capacity);
        VkQueryPool pool = VK_NULL_HANDLE;
        ZRENDER_VK_TRY(ctx.fns.vkCreateQueryPool(ctx.device, &info, nullptr, &pool));
        std::array<GpuBuffer, 2> results;
        for (GpuBuffer& b : results) {
            auto made = gpu_create_buffer(ctx, uint64_t{timing_slot_queries(capacity)} * sizeof(uint64_t),
                                          VK_BUFFER_USAGE_TRANSFER_DST_BIT, MemoryLocation::CpuToGpu);
            if (!made) {
                for (GpuBuffer& done : results) gpu_destroy_buffer(ctx, done);
                ctx.fns.vkDestroyQueryPool(ctx.device, pool, nullptr);
                return std::move(made).take_error();
            }
            b = *made;
        }
        // The old pool and buffers go only after all the new ones exist, so a failed growth leaves
        // the previous timing usable. The sums are kept across the change.
        if (!r.timing) {
            r.timing.emplace();
        } else {
            ctx.fns.vkDestroyQueryPool(ctx.device, r.timing->pool, nullptr);
            for (GpuBuffer& b : r.timing->results) gpu_destroy_buffer(ctx, b);
        }
        r.timing->pool = pool;
        r.timing->results = results;
        r.timing->capacity = capacity;
        // Fresh memory may hold anything, and a nonzero closing timestamp would pass for a
        // finished frame.
        forget_results(*r.timing, 0);
        forget_results(*r.timing, 1);
    }
    timing_read_queries(r, r.frame_index);
    return zcore::ok();
}

// Reading this report also clears the view and destination sums, so those two reports have to be
// fetched first; afterwards they come back empty until another frame is read. The newest frame's
// times stay.
std::optional<GpuPassReport> timing_gpu_pass_report(Renderer& r) {
    if (!r.timing) return std::nullopt;
    GpuTiming& t = *r.timing;
    GpuPassReport out;
    out.frames = t.frames;
    for (size_t i = 0; i < kPassLabels.size(); ++i)
        out.passes.push_back({kPassLabels[i], average(t.pass_sums[i], t.frames)});
    t.pass_sums = {};
    t.frames = 0;
    for (GpuViewTimes& v : t.views) v = {};
    for (GpuDestinationTimes& d : t.destinations) d = {};
    return out;
}

std::vector<GpuViewReport> timing_gpu_view_report(const Renderer& r) {
    std::vector<GpuViewReport> out;
    if (!r.timing) return out;
    for (const GpuViewTimes& v : r.timing->views) {
        // Views are filled from index 0 up, so the first one without samples ends the list.
        if (v.samples == 0) break;
        GpuViewReport e;
        e.samples = v.samples;
        for (size_t k = 0; k < v.sums.size(); ++k)
            e.passes.push_back({kPassLabels[k], average(v.sums[k], r.timing->frames)});
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<GpuDestinationReport> timing_gpu_destination_report(const Renderer& r) {
    std::vector<GpuDestinationReport> out;
    if (!r.timing) return out;
    // Entry v belongs to view v of the view report. A view without destinations may appear with a
    // count of zero, and the list may be shorter than the view report.
    size_t views = timing_gpu_view_report(r).size();
    for (size_t v = 0; v < views && v < r.timing->destinations.size(); ++v) {
        const GpuDestinationTimes& d = r.timing->destinations[v];
        GpuDestinationReport e;
        e.count = d.count;
        for (size_t m = 0; m < d.sums.size(); ++m)
            e.phases.push_back({kDestinationPhaseLabels[m], average(d.sums[m], r.timing->frames)});
        out.push_back(std::move(e));
    }
    return out;
}

std::string timing_final_report(const GpuTiming& t) {
    std::string out =
        fmt::format("GPU times over {} frames (avg us/frame):\n", std::max<uint64_t>(t.frames, 1));
    double total = 0;
    for (size_t i = 0; i < kPassLabels.size(); ++i) {
        double us = average(t.pass_sums[i], t.frames);
        total += us;
        out += fmt::format("  {:<14} {:>8.1f}\n", kPassLabels[i], us);
    }
    out += fmt::format("  {:<14} {:>8.1f}\n", "total", total);
    return out;
}

// Leaves the recorded counts of both slots alone, so a frame still in flight is added to the new
// sums when it is read.
void timing_restart(GpuTiming& t) {
    t.pass_sums = {};
    t.frames = 0;
    for (GpuViewTimes& v : t.views) v = {};
    for (GpuDestinationTimes& d : t.destinations) d = {};
    t.last_frame.reset();
}

// Creates nothing itself; the next timing_update sees the flag and builds the pool.
void renderer_request_gpu_timing(Renderer& r) {
    r.timing_requested = true;
    if (r.timing) timing_restart(*r.timing);
}

FrameReport renderer_frame_report(const Renderer& r) {
    FrameReport out;
    out.statistics = r.stats;
    out.statistics.wireframe = r.ctx && r.ctx->non_solid_fill;
    out.fence_wait_ns = r.fence_wait_ns;
    // The GPU part stays unset until a frame has been read back. It describes that earlier frame,
    // not the one the statistics beside it come from.
    if (r.timing && r.timing->last_frame) {
        GpuFrameTimes gpu;
        double total = 0;
        for (size_t i = 0; i < kPassLabels.size(); ++i) {
            const double ns = (*r.timing->last_frame)[i];
            total += ns;
            gpu.passes.push_back({kPassLabels[i], ns / 1000.0});
        }
        gpu.frame_ns = static_cast<uint64_t>(std::llround(total));
        out.gpu = std::move(gpu);
    }
    return out;
}

// The GPU must be done with the pool and buffers before this runs. Resetting the optional makes a
// repeated call do nothing.
void timing_destroy(DeviceContext& ctx, std::optional<GpuTiming>& timing) {
    if (timing && timing->pool) ctx.fns.vkDestroyQueryPool(ctx.device, timing->pool, nullptr);
    if (timing)
        for (GpuBuffer& b : timing->results) gpu_destroy_buffer(ctx, b);
    timing.reset();
}

} // namespace zrender
