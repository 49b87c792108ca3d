// Level statistics and personal bests: at a local single-player level's end the run's kills, secrets
// and time join the player's statistics of the game folder; a better time is announced, kept as the
// category's ghost demo and can name the level's automatic demo.
//
//   LevelRun, MapBestTimes                the run handed to the statistics, a map's best times
//   LevelStatsPort, level_stats_port()    the statistics file and the ghost demos
//   LevelRunState                         what the host keeps of the level's run
//   level_run_begin(host)                 at each new level, before the map loads
//   level_end_record(host)                once, when the level's intermission shows
//   pb_demo_pick(setting, improved)       the name part `cl_autodemo_pb` picks, if any
//   pb_keep_name(map, pick, skill, time)  "{map}_pb_{pick}_{skill}_{m}m{ss}s{cc}"
#pragma once

#include "zcore/result.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zorva::program {

struct Host;

inline constexpr std::size_t kRunCategories = 4; // any, full, no hit, full without a hit
inline constexpr std::size_t kRunSkills = 4;

// [category][skill], seconds; 0 is no time.
using MapBestTimes = std::array<std::array<float, kRunSkills>, kRunCategories>;

struct LevelRun {
    MapBestTimes best_times{};
    int32_t kills = 0, total_kills = 0, secrets = 0, total_secrets = 0;
    float time = 0;
};

class LevelStatsPort {
public:
    virtual ~LevelStatsPort() = default;
    // The map's record before the run (absent: none) and after it, or why the statistics could not be
    // written.
    struct Recorded {
        std::optional<MapBestTimes> before, after;
    };
    virtual zcore::Result<Recorded> record(const std::filesystem::path& folder, std::string_view map,
                                           const LevelRun& run) = 0;
    // A copy of the level's automatic demo so far as the category's ghost; errors are not reported.
    virtual void ghost_save(Host& host, const std::filesystem::path& folder, std::string_view map,
                            uint32_t skill, uint32_t category) = 0;
};

// vem_stats.json of the game folder, and ghosts copied from the level's automatic demo.
std::unique_ptr<LevelStatsPort> level_stats_port();

struct LevelRunState {
    std::optional<uint32_t> run_skill; // absent: this run sets no personal bests
    bool nohit_valid = false;
    bool level_end_recorded = false;
    uint8_t map_best_state = 0; // 0 no record, 1 record present, 2 stale
    std::optional<MapBestTimes> map_best;
    std::unique_ptr<LevelStatsPort> port = level_stats_port();
};

void level_run_begin(Host& host);
void level_end_record(Host& host);

std::optional<std::string_view> pb_demo_pick(float setting, std::bitset<kRunCategories> improved);
std::string pb_keep_name(std::string_view map, std::string_view pick, uint32_t skill, double time);

} // namespace zorva::program
