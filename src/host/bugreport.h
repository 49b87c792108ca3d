// Bug reports: a folder that freezes the moment for the developers, and the text of its report.json.
//
//   UtcMoment, utc_moment(seconds)       a clock reading as a proleptic Gregorian date and time of day
//   bugreport_folder_stamp / iso_stamp   "20240131-235959" and "2024-01-31T23:59:59Z"
//   bugreport_folder_create(base, ...)   the first free "<stamp>_<map>[_N]" folder, made; none past 999
//   bugreport_password_name(name)        whether a setting or option holds a password
//   bugreport_config_text(binds, cvars)  config.cfg of the report, password settings left out
//   bugreport_cmdline(args)              the command line with the word after a password option hidden
//   BugReportState                       what report.json shows of the running game
//   bugreport_write(state, ...)          the report.json text: 38 entries, one a line
#pragma once

#include "zcore/result.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorva::host {

struct UtcMoment {
    int64_t year = 1970;
    int month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
// A clock before 1970 counts as 1970.
UtcMoment utc_moment(int64_t seconds_since_1970);
std::string bugreport_folder_stamp(const UtcMoment& m);
std::string bugreport_iso_stamp(const UtcMoment& m);

// The map name comes from a server: only letters, digits, '-' and '_' reach the folder's name. Numbers
// 2 to 999 are tried after the first name; when every one is taken the report fails rather than write
// into an old one. Errors read "{folder}: {reason}".
zcore::Result<std::filesystem::path> bugreport_folder_create(const std::filesystem::path& base,
                                                             std::string_view stamp, std::string_view map);

bool bugreport_password_name(std::string_view name);
std::string bugreport_config_text(const std::vector<std::string>& binding_lines,
                                  const std::vector<std::string>& archived_cvar_lines);
std::vector<std::string> bugreport_cmdline(const std::vector<std::string>& args);

struct BugReportState {
    std::string map, level_name, game;
    std::vector<std::string> game_dirs, cmdline;
    std::array<float, 3> origin{}, view_angles{}, velocity{};
    float view_height = 0;
    bool on_ground = false, in_water = false, paused = false;
    int32_t intermission = 0;
    double level_time = 0;
    std::optional<double> server_time; // while the server has a map loaded
    float skill = 0, deathmatch = 0, coop = 0;
    int64_t max_clients = 1;
    bool custom = false, demo_playback = false;
    // health, armor, weapon, ammo, shells, nails, rockets, cells; then items; then killed and total
    // monsters, found and total secrets.
    std::array<int32_t, 8> stats{};
    uint32_t items = 0;
    std::array<int32_t, 2> monsters{}, secrets{};
    int64_t visible_entities = 0;
    std::array<float, 4> fog{}; // density, red, green, blue
    double fog_time = 0;
    std::string sky, gpu;
    std::array<int64_t, 2> resolution{};
    bool headless = false;
    std::vector<std::string> console_lines; // oldest first; the newest 30 are written
    std::vector<std::pair<std::string, std::string>> key_cvars;
};

// Which of the report's files exist: the save's name, whether config.cfg was written, whether a screenshot
// is asked for and whether demo.dem was written; a missing one is null.
struct BugReportFiles {
    std::optional<std::string> save;
    bool config = true, screenshot = false, demo = false;
};
std::string bugreport_write(const BugReportState& state, std::string_view text, std::string_view timestamp,
                            const BugReportFiles& files);

} // namespace zorva::host
