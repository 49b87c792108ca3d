// The player's statistics per finished map of one game directory: best kill and secret counts, the
// fastest time, how often it was finished, and sixteen personal-best times (four kinds of run, each by
// skill). They live in "vem_stats.json" in the game's folder of the user-data directory, written whole
// through a temporary file, so a reader sees the old file or the new one.
//
//   PlayerStats, MapStats, RunResult
//   stats_load(folder)                 the folder's file; any fault gives empty statistics
//   stats_save(stats, folder)          the file through "vem_stats.json.tmp"; the system's error on failure
//   stats_from_json(text) / stats_to_json(stats)
//   stats_record_run(stats, map, run)  merges one finished level, adding the map where it belongs
//   stats_find_map(stats, map)         the map's entry, the name compared without regard to ASCII case
#pragma once

#include "zcore/result.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::host {

inline constexpr std::string_view kStatsFileName = "vem_stats.json";
inline constexpr std::string_view kStatsTempName = "vem_stats.json.tmp";
// A statistics file larger than this is not read (a real one holds a few hundred bytes per map).
inline constexpr uint64_t kStatsFileLimit = 64ull << 20;

// Personal-best times in seconds, by skill 0..3; 0 is no time yet.
using SkillTimes = std::array<float, 4>;

struct MapStats {
    std::string name; // lower case
    SkillTimes pb_any{}, pb_100{}, pb_nohit{}, pb_100_nohit{};
    uint32_t kills = 0, total_kills = 0, secrets = 0, total_secrets = 0;
    float best_time = 0;
    uint32_t completions = 0;
    bool operator==(const MapStats&) const = default;
};

// Sorted by name, bytes compared, no name twice.
struct PlayerStats {
    std::vector<MapStats> maps;
    bool operator==(const PlayerStats&) const = default;
};

// One finished level: in each category the run met, its time in the slot of the skill played.
struct RunResult {
    SkillTimes pb_any{}, pb_100{}, pb_nohit{}, pb_100_nohit{};
    uint32_t kills = 0, total_kills = 0, secrets = 0, total_secrets = 0;
    float time = 0;
};

PlayerStats stats_load(const std::filesystem::path& folder);
zcore::Result<void> stats_save(const PlayerStats& stats, const std::filesystem::path& folder);
PlayerStats stats_from_json(std::string_view text);
std::string stats_to_json(const PlayerStats& stats);
void stats_record_run(PlayerStats& stats, std::string_view map, const RunResult& run);
const MapStats* stats_find_map(const PlayerStats& stats, std::string_view map);

} // namespace zorva::host
