// The frame profile's report routines.
//
//   prof_stats_json(series)       one series' mean and percentiles as a JSON object text
//   prof_read_field(text, key)    the whole number that follows a key in a text
//   profile_stamp(host, phase)    adds the time since the last stamp to a phase of the current frame
//   ProfileGpuReports             the renderer's GPU pass, view and destination averages
//   profile_report_json(profile, gpu, now)   the JSON report of every series, in its fixed key order
#pragma once

#include "zrender/timing.h"

#include <chrono>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::program {

struct Host;
struct FrameProfile;

std::string prof_stats_json(std::vector<double> series);
std::optional<double> prof_read_field(std::string_view text, std::string_view key);
void profile_stamp(Host& host, std::size_t phase);
struct ProfileGpuReports {
    std::optional<zrender::GpuPassReport> passes;
    std::vector<zrender::GpuViewReport> views;
    std::vector<zrender::GpuDestinationReport> destinations;
};
std::string profile_report_json(const FrameProfile& profile, const ProfileGpuReports& gpu,
                                std::chrono::steady_clock::time_point now);

} // namespace zorva::program
