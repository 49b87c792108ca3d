#include "src/program/profile.h"

#include "src/program/host.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace zorva::program {

FrameProfile::FrameProfile() : started(std::chrono::steady_clock::now()), phase_start(started) {
    counters.reserve(kProfileReserve);
    timings.reserve(kProfileReserve);
}

std::string prof_stats_json(std::vector<double> series) {
    if (series.empty()) return "null";
    double mean = std::accumulate(series.begin(), series.end(), 0.0) / static_cast<double>(series.size());
    std::sort(series.begin(), series.end());
    double last = static_cast<double>(series.size() - 1);
    auto at = [&](double q) { return series[static_cast<std::size_t>(std::round(q * last))]; };
    return fmt::format(
        "\t{{\"mean\": {:.2f}, \"p50\": {:.2f}, \"p95\": {:.2f}, \"p99\": {:.2f}, \"max\": {:.2f}}}", mean,
        at(0.5), at(0.95), at(0.99), series.back());
}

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

void profile_stamp(Host& host, std::size_t phase) {
    if (!host.profile) return;
    auto now = std::chrono::steady_clock::now();
    host.profile->sums[phase] +=
        std::chrono::duration<double, std::micro>(now - host.profile->phase_start).count();
    host.profile->phase_start = now;
}

std::string profile_report_json(const FrameProfile& p) {
    static constexpr const char* kPhaseNames[] = {"pre", "input", "server", "client", "view+sound", "render"};
    std::string out = fmt::format("{{\n\"frames\": {},\n", p.timings.size());
    auto series = [&](auto get) {
        std::vector<double> v;
        v.reserve(p.timings.size());
        for (const auto& t : p.timings) v.push_back(get(t));
        return v;
    };
    for (std::size_t i = 0; i < kProfilePhases; ++i)
        out += fmt::format("\"{}\":\n{},\n", kPhaseNames[i],
                           prof_stats_json(series([i](const ProfileTiming& t) { return t.phases[i]; })));
    out += fmt::format("\"total\":\n{},\n",
                       prof_stats_json(series([](const ProfileTiming& t) { return t.total; })));
    out +=
        fmt::format("\"gpu\":\n{},\n", prof_stats_json(series([](const ProfileTiming& t) { return t.gpu; })));
    out += fmt::format("\"fence_wait\":\n{},\n",
                       prof_stats_json(series([](const ProfileTiming& t) { return t.fence_wait; })));
    auto counter = [&](auto get) {
        std::vector<double> v;
        for (const auto& c : p.counters) v.push_back(static_cast<double>(get(c)));
        return prof_stats_json(std::move(v));
    };
    out += fmt::format("\"live\":\n{},\n", counter([](const ProfileCounters& c) { return c.live; }));
    out += fmt::format("\"beams\":\n{},\n", counter([](const ProfileCounters& c) { return c.beams; }));
    out += fmt::format("\"decals\":\n{},\n", counter([](const ProfileCounters& c) { return c.decals; }));
    out += fmt::format("\"vertices\":\n{},\n", counter([](const ProfileCounters& c) { return c.vertices; }));
    out += fmt::format("\"indices\":\n{}\n}}\n", counter([](const ProfileCounters& c) { return c.indices; }));
    return out;
}

} // namespace zorva::program
