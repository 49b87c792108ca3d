// GPU timing. Results are read without waiting: a slot whose queries are not all done yet simply adds
// nothing, so the averages cover the frames that were ready.
#include "zrender/timing.h"

#include "zrender/check.h"
#include "zrender/renderer_state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fmt/format.h>

namespace zrender {

namespace {

double average(double sum, uint64_t frames) {
    return sum / (static_cast<double>(std::max<uint64_t>(frames, 1)) * 1000.0);
}

// A timestamp that goes backwards counts as nothing.
double interval(uint64_t from, uint64_t to, float period) {
    return to > from ? static_cast<double>(to - from) * period : 0.0;
}

} // namespace

void timing_read_queries(Renderer& r, uint32_t slot) {
    if (!r.timing || slot >= 2) return;
    GpuTiming& t = *r.timing;
    DeviceContext& ctx = *r.ctx;
    uint64_t n = std::exchange(t.recorded_views[slot], 0);
    std::vector<uint32_t> dests = std::move(t.recorded_destinations[slot]);
    t.recorded_destinations[slot].clear();
    if (n == 0) return;
    n = std::min<uint64_t>(n, t.capacity);
    uint32_t base = timing_slot_base(t.capacity, slot);
    uint32_t count = static_cast<uint32_t>(kTimestampsPerView * n + 2);
    std::vector<uint64_t> ts(count);
    VkResult res = ctx.fns.vkGetQueryPoolResults(ctx.device, t.pool, base, count, count * sizeof(uint64_t),
                                                 ts.data(), sizeof(uint64_t), VK_QUERY_RESULT_64_BIT);
    if (res != VK_SUCCESS) return;
    const float period = ctx.timestamp_period;
    if (t.views.size() < n) t.views.resize(n);
    std::array<double, 15> frame{};
    for (uint64_t v = 0; v < n; ++v) {
        for (uint32_t k = 0; k < kTimestampsPerView; ++k) {
            double d = interval(ts[kTimestampsPerView * v + k], ts[kTimestampsPerView * v + k + 1], period);
            t.views[v].sums[k] += d;
            t.pass_sums[k] += d;
            frame[k] += d;
        }
        ++t.views[v].samples;
    }
    frame[14] = interval(ts[count - 2], ts[count - 1], period);
    t.pass_sums[14] += frame[14];
    t.last_frame = frame;
    ++t.frames;
    for (uint64_t v = 0; v < n && v < dests.size(); ++v) {
        uint32_t d = std::min(dests[v], kMaxDestinationTimings);
        if (d == 0) continue;
        std::vector<uint64_t> dt(6 * d);
        uint32_t first = base + 2 + static_cast<uint32_t>(kTimestampsPerView * t.capacity + 48 * v);
        res = ctx.fns.vkGetQueryPoolResults(ctx.device, t.pool, first, 6 * d, dt.size() * sizeof(uint64_t),
                                            dt.data(), sizeof(uint64_t), VK_QUERY_RESULT_64_BIT);
        if (res != VK_SUCCESS) continue;
        if (t.destinations.size() <= v) t.destinations.resize(v + 1);
        for (uint32_t i = 0; i < d; ++i)
            for (uint32_t m = 0; m < 5; ++m)
                t.destinations[v].sums[m] += interval(dt[6 * i + m], dt[6 * i + m + 1], period);
        t.destinations[v].count += d;
    }
}

zcore::Result<void> timing_update(Renderer& r, uint32_t view_count) {
    uint64_t views = std::max(view_count, 1u);
    if (!r.timing && !r.timing_requested && !std::getenv("VEM_GPUTIMES")) return zcore::ok();
    DeviceContext& ctx = *r.ctx;
    if (!r.timing || r.timing->capacity < views) {
        if (r.timing) {
            ctx.fns.vkDeviceWaitIdle(ctx.device);
            timing_read_queries(r, 0);
            timing_read_queries(r, 1);
        }
        uint64_t capacity = views >= 5 ? views : 4;
        auto info = vk_struct<VkQueryPoolCreateInfo>(VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO);
        info.queryType = VK_QUERY_TYPE_TIMESTAMP;
        info.queryCount = timing_query_count(capacity);
        VkQueryPool pool = VK_NULL_HANDLE;
        ZRENDER_VK_TRY(ctx.fns.vkCreateQueryPool(ctx.device, &info, nullptr, &pool));
        if (!r.timing)
            r.timing.emplace();
        else
            ctx.fns.vkDestroyQueryPool(ctx.device, r.timing->pool, nullptr);
        r.timing->pool = pool;
        r.timing->capacity = capacity;
    }
    timing_read_queries(r, r.frame_index);
    return zcore::ok();
}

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

void timing_restart(GpuTiming& t) {
    t.pass_sums = {};
    t.frames = 0;
    for (GpuViewTimes& v : t.views) v = {};
    for (GpuDestinationTimes& d : t.destinations) d = {};
    t.last_frame.reset();
}

void renderer_request_gpu_timing(Renderer& r) {
    r.timing_requested = true;
    if (r.timing) timing_restart(*r.timing);
}

FrameReport renderer_frame_report(const Renderer& r) {
    FrameReport out;
    out.statistics = r.stats;
    out.statistics.wireframe = r.ctx && r.ctx->non_solid_fill;
    out.fence_wait_ns = r.fence_wait_ns;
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

void timing_destroy(DeviceContext& ctx, std::optional<GpuTiming>& timing) {
    if (timing && timing->pool) ctx.fns.vkDestroyQueryPool(ctx.device, timing->pool, nullptr);
    timing.reset();
}

} // namespace zrender
