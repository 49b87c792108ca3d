/*
 * Measures how long the phases of a frame take and writes the collected figures as JSON text.
 * profile_stamp adds the time since the previous mark to one phase and moves the mark.
 * profile_report_json pulls one series at a time out of the stored timings and counters and has
 * prof_stats_json reduce it to a mean, percentiles and a maximum. The JSON is put together by
 * hand, so the order of the appends and the placing of the commas decide whether it parses.
 */
#include "src/program/profile.h"

#include "src/program/host.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>

namespace zorva::program {

// Reserving up front keeps the first kProfileReserve entries from reallocating in the middle of a
// measured run.
FrameProfile::FrameProfile() : started(std::chrono::steady_clock::now()), phase_start(started) {
    counters.reserve(kProfileReserve);
    timings.reserve(kProfileReserve);
}

// The series is taken by value because it is sorted here; the caller's copy keeps its order. An
// empty series gives null, which also avoids dividing by zero and indexing nothing.
std::string prof_stats_json(std::vector<double> series) {
    if (series.empty()) return "null";
    double mean = std::accumulate(series.begin(), series.end(), 0.0) / static_cast<double>(series.size());
    std::sort(series.begin(), series.end());
    double last = static_cast<double>(series.size() - 1);
    // Picks the nearest stored value with no interpolation. With 5 values last is 4, so p50 is
    // index 2, and p95 is 3.8, rounded to index 4.
    auto at = [&](double q) { return series[static_cast<std::size_t>(std::round(q * last))]; };
    return fmt::format(
        "{{\"mean\": {:.2f}, \"p50\": {:.2f}, \"p95\": {:.2f}, \"p99\": {:.2f}, \"max\": {:.2f}}}", mean,
        at(0.5), at(0.95), at(0.99), series.back());
}

// The first plain occurrence of key counts, and only white space may stand between it and the
// digits, so key must include any quotes and colon: "\"frames\":" finds 120 in "\"frames\": 120".
// Only the leading digits are read: 12.5 gives 12, and a minus sign gives no value.
std::optional<double> prof_read_field(std::string_view text, std::string_view key) {
    auto at = text.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t i = at + key.size();
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == start) return std::nullopt;
    double v = 0;
    for (std::size_t k = start; k < i; ++k) v = v * 10 + (text[k] - '0');
    return v;
}

// Does nothing when profiling is off. Stamps must come in the order the phases run, since each
// charges all the time since the last mark to its own phase, which must be a valid index into
// sums.
void profile_stamp(Host& host, std::size_t phase) {
    if (!host.profile) return;
    // One clock reading both ends this phase and starts the next, so no time falls between them.
    auto now = std::chrono::steady_clock::now();
    host.profile->sums[phase] +=
        std::chrono::duration<double, std::micro>(now - host.profile->phase_start).count();
    host.profile->phase_start = now;
}

namespace {

std::string named_times(uint64_t frames, const std::vector<zrender::GpuTimeEntry>& entries) {
    double total = 0;
    std::string named;
    for (const auto& e : entries) {
        total += e.microseconds;
        // Each entry brings its own leading comma, so an empty list still leaves a valid object
        // after "total".
        named += fmt::format(", \"{}\": {:.2f}", e.label, e.microseconds);
    }
    return fmt::format("{{\"frames\": {}, \"total\": {:.2f}{}}}", frames, total, named);
}

// Seconds since the steady clock's own epoch: good for differences and for comparing with other
// readings of that clock, but not a calendar time.
double mono_seconds(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

} // namespace

std::string profile_report_json(const FrameProfile& p, const ProfileGpuReports& gpu,
                                std::chrono::steady_clock::time_point now) {
    // The order must match the phase indexes given to profile_stamp, and there must be a name for
    // each of the kProfilePhases.
    static constexpr const char* kPhaseNames[] = {"pre", "input", "server", "client", "view+sound", "render"};
    auto series = [&](auto get) {
        std::vector<double> v;
        v.reserve(p.timings.size());
        for (const auto& t : p.timings) v.push_back(get(t));
        return v;
    };
    const std::vector<double> totals = series([](const ProfileTiming& t) { return t.total; });
    const double total_us = std::accumulate(totals.begin(), totals.end(), 0.0);
    // The rate comes from the summed frame times, not from the wall time: 120 frames adding up to
    // 1,000,000 microseconds give 120. A zero sum gives 0 instead of a division by zero.
    const double fps = total_us > 0 ? static_cast<double>(totals.size()) / (total_us / 1e6) : 0.0;
    std::string out = fmt::format(
        "{{\n  \"frames\": {},\n  \"mono_start\": {:.6f},\n  \"mono_end\": {:.6f},\n  \"wall_secs\": "
        "{:.3f},\n"
        "  \"cpu_fps\": {:.1f},\n  \"frame_us\": {},\n  \"fence_wait_us\": {},\n  \"phases_us\": {{\n",
        totals.size(), mono_seconds(p.started), mono_seconds(now),
        std::chrono::duration<double>(now - p.started).count(), fps, prof_stats_json(totals),
        prof_stats_json(series([](const ProfileTiming& t) { return t.fence_wait; })));
    // The separator goes in front of every entry but the first, as JSON allows no trailing comma.
    for (std::size_t i = 0; i < kProfilePhases; ++i)
        out += fmt::format("{}    \"{}\": {}", i ? ",\n" : "", kPhaseNames[i],
                           prof_stats_json(series([i](const ProfileTiming& t) { return t.phases[i]; })));
    out += "\n  },\n  \"gpu_us\": ";
    out +=
        gpu.passes && gpu.passes->frames > 0 ? named_times(gpu.passes->frames, gpu.passes->passes) : "null";
    // Views and destinations keep their counts and times under different member names, so each
    // caller passes the two accessors. No entries give an empty array.
    auto list = [&](std::string_view key, const auto& entries, auto frames, auto times) {
        out += fmt::format(",\n  \"{}\": [", key);
        for (std::size_t i = 0; i < entries.size(); ++i)
            out += (i ? ", " : "") + named_times(frames(entries[i]), times(entries[i]));
        out += "]";
    };
    // The explicit reference return type keeps the second accessor from copying the list of
    // passes.
    list(
        "gpu_views_us", gpu.views, [](const auto& v) { return v.samples; },
        [](const auto& v) -> const auto& { return v.passes; });
    list(
        "gpu_destinations_us", gpu.destinations, [](const auto& d) { return d.count; },
        [](const auto& d) -> const auto& { return d.phases; });
    auto counter = [&](auto get) {
        std::vector<double> v;
        v.reserve(p.counters.size());
        for (const auto& c : p.counters) v.push_back(static_cast<double>(get(c)));
        return prof_stats_json(std::move(v));
    };
    out += fmt::format(
        ",\n  \"pxf_particles\": {{\"live\": {}, \"beams\": {}, \"decals\": {}, \"vertices\": {}, "
        "\"indices\": {}}}",
        counter([](const ProfileCounters& c) { return c.live; }),
        counter([](const ProfileCounters& c) { return c.beams; }),
        counter([](const ProfileCounters& c) { return c.decals; }),
        counter([](const ProfileCounters& c) { return c.vertices; }),
        counter([](const ProfileCounters& c) { return c.indices; }));
    out += ",\n  \"frame_us_raw\": [";
    // Room for about 8 characters a frame plus the 4 that close the report; a low guess only costs
    // a reallocation.
    out.reserve(out.size() + totals.size() * 8 + 4);
    // totals is still in the order the frames were recorded, because the statistics sorted a copy.
    // Values are rounded to whole microseconds.
    for (std::size_t i = 0; i < totals.size(); ++i)
        fmt::format_to(std::back_inserter(out), "{}{:.0f}", i ? "," : "", totals[i]);
    out += "]\n}\n";
    return out;
}

} // namespace zorva::program
