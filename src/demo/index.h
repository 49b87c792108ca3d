// The level index of a demo and the seek points taken while it plays.
//
//   DemoSegment, DemoIndex             one level on the whole timeline; the levels and the total length
//   demo_index_build(bytes)            scans standard demo bytes (a worker thread runs it)
//   demo_index_segment(index, level)   the segment of a playback's level count, or absent
//   DemoSeekPoint                      a whole client state at a known file position
//   demo_snapshot_size(cs)             the estimated bytes of one snapshot
//   SeekPoints, seek_points_add(...)   the sorted list with its running size, thinned to its bound
//   demo_snapshots_thin(points, level, t, spacing)   one thinning pass; the bytes freed
//
// A level that never reaches sign-on stage 4 gets no segment, while playback counts every level: each
// segment keeps the ordinal of its new-level message, so a playback's count maps through it.
#pragma once

#include "zclient/snapshot.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zorva::demo {

struct DemoSegment {
    std::string map;
    uint64_t file_position = 0;
    uint32_t level = 0; // the ordinal of the new-level message that opened it
    double start = 0, end = 0;
    double offset = 0;
};

struct DemoIndex {
    std::vector<DemoSegment> segments;
    double total = 0;
};

DemoIndex demo_index_build(std::span<const uint8_t> bytes);
// The position in `segments` of the segment of playback level `level`.
std::optional<size_t> demo_index_segment(const DemoIndex& index, uint32_t level);

struct DemoSeekPoint {
    zclient::ClientSnapshot snapshot;
    uint32_t level = 0;
    double time = 0;
    uint64_t file_position = 0;
    uint64_t size = 0;
};

inline constexpr uint64_t kSeekPointBudget = 402653184; // 384 MiB of estimated snapshot size

struct SeekPoints {
    std::vector<DemoSeekPoint> points;
    uint64_t bytes = 0;
};

uint64_t demo_snapshot_size(const zclient::ClientState& cs);
// Adds a point of level `level` at time `t` unless one lies within 0.5 s, then thins to the budget.
// False when nothing was added.
bool seek_points_add(SeekPoints& sp, const zclient::ClientState& cs, uint32_t level, uint64_t file_position,
                     uint64_t budget = kSeekPointBudget);
uint64_t demo_snapshots_thin(SeekPoints& sp, uint32_t level, double t, double spacing);

} // namespace zorva::demo
