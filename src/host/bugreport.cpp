/*
 * Produces the parts of a bug report: time stamps, a fresh folder, a copy of the config and a JSON
 * description of the game's state. utc_moment splits a time into the fields that both stamp
 * functions format, and bugreport_folder_create puts a stamp in front of the cleaned map name.
 * bugreport_write assembles the JSON as text from helpers that return finished values.
 * bugreport_password_name is the shared test by which config lines, command line and key_cvars
 * leave out passwords. Creating the folder is the one step that touches the disk.
 */
#include "src/host/bugreport.h"

#include "zcore/ascii.h"
#include "zcore/game_text.h"
#include "zcore/json.h"
#include "zcore/path.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <system_error>

namespace zorva::host {

namespace fs = std::filesystem;

namespace {

// Days since 1970-01-01 to a civil date (Howard Hinnant's algorithm).
void civil_from_days(int64_t z, int64_t& y, int& m, int& d) {
    // Counts from 1 March of year 0, which puts the leap day at the end of a year. Day 0 becomes
    // 719468: era 4, doe 135080, yoe 369, doy 306, mp 10, which gives day 1, month 1 and year 369
    // + 1600 + 1 = 1970.
    z += 719468;
    // An era is 400 years or 146097 days. The subtraction makes the division round down for
    // negative z, where C++ would round towards zero.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February close the March-based year, so they belong to the next calendar year.
    y = yoe + era * 400 + (m <= 2);
}

// A folder name has room for about 255 bytes; the stamp and a counter need 24 of them.
constexpr std::size_t kMapPartMax = 200;

// Keeps ASCII letters, digits, '-' and '_' and turns each other byte into '_', so "maps/e1m1.bsp"
// becomes "maps_e1m1_bsp" and no separator or dot can lead to another folder. The unsigned cast is
// needed because isalnum is undefined for negative values.
std::string map_part(std::string_view map) {
    if (map.empty()) return "nomap";
    std::string out;
    for (char c : map.substr(0, kMapPartMax)) {
        const auto u = static_cast<unsigned char>(c);
        out += (std::isalnum(u) && u < 0x80) || c == '-' || c == '_' ? c : '_';
    }
    return out;
}

// Shortest text that reads back as the same float, never with an exponent.
std::string shortest(float v) {
    // JSON has no NaN or infinity, so both are written as 0.
    if (!std::isfinite(v)) return "0";
    char buf[128];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

// The fog's numbers: shortest, at least one digit after the point, an exponent for the very small and
// the very large.
template <typename T> std::string fog_number(T v) {
    if (!std::isfinite(v)) return "0.0";
    char buf[128];
    const bool sci = v != 0 && (std::fabs(v) < T(1e-4) || std::fabs(v) >= T(1e16));
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v,
                                   sci ? std::chars_format::scientific : std::chars_format::fixed);
    if (ec != std::errc()) return "0.0";
    std::string s(buf, end);
    const auto e = s.find('e');
    const std::string mantissa = s.substr(0, e);
    // The point belongs to the mantissa, so it goes in before an exponent: "1" becomes "1.0" and
    // "1e-05" becomes "1.0e-05".
    if (mantissa.find('.') == std::string::npos) s.insert(e == std::string::npos ? s.size() : e, ".0");
    return s;
}

std::string json_string(std::string_view text) {
    std::string out;
    zcore::json_write_string(out, zcore::utf8_lossy(text));
    return out;
}

// The separator is written before each item except the first, so no comma trails and an empty list
// gives "[]".
std::string string_array(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + json_string(items[i]);
    return out + "]";
}

// Non-finite values would make the file unreadable as JSON.
double finite(double v) {
    return std::isfinite(v) ? v : 0;
}

std::string vec(const std::array<float, 3>& v) {
    return fmt::format("[{:.3f}, {:.3f}, {:.3f}]", finite(v[0]), finite(v[1]), finite(v[2]));
}

std::string boolean(bool b) {
    return b ? "true" : "false";
}

} // namespace

// Negative times are taken as the epoch. For 90061 there is 1 day and a rest of 3661, which gives
// 1970-01-02 01:01:01.
UtcMoment utc_moment(int64_t seconds) {
    if (seconds < 0) seconds = 0;
    UtcMoment m;
    const int64_t days = seconds / 86400, rest = seconds % 86400;
    civil_from_days(days, m.year, m.month, m.day);
    m.hour = static_cast<int>(rest / 3600);
    m.minute = static_cast<int>(rest / 60 % 60);
    m.second = static_cast<int>(rest % 60);
    return m;
}

// The fixed width makes folder names sort by time, and there is no colon because Windows forbids
// it in file names.
std::string bugreport_folder_stamp(const UtcMoment& m) {
    return fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", m.year, m.month, m.day, m.hour, m.minute, m.second);
}

std::string bugreport_iso_stamp(const UtcMoment& m) {
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", m.year, m.month, m.day, m.hour, m.minute,
                       m.second);
}

// Tries the plain name, then "_2" up to "_999", and returns the first folder it made itself. A
// failure to create base is not reported at once; it shows up when the folder inside it cannot be
// made.
zcore::Result<fs::path> bugreport_folder_create(const fs::path& base, std::string_view stamp,
                                                std::string_view map) {
    const std::string first = fmt::format("{}_{}", stamp, map_part(map));
    std::error_code ec;
    fs::create_directories(base, ec);
    fs::path candidate = base / first;
    // Creating the last level alone is the test: a folder that appears meanwhile is never shared.
    for (int n = 1; n <= 999; ++n) {
        candidate = base / (n == 1 ? first : fmt::format("{}_{}", first, n));
        ec.clear();
        if (fs::create_directory(candidate, ec)) return candidate;
        // A taken name leads to the next number; another error, such as a denied permission, would
        // meet the later names too and ends the search.
        if (ec && ec != std::errc::file_exists)
            return zcore::Error{fmt::format("{}: {}", zcore::path_text(candidate), ec.message())};
    }
    return zcore::Error{fmt::format("{}: {}", zcore::path_text(candidate),
                                    std::make_error_code(std::errc::file_exists).message())};
}

bool bugreport_password_name(std::string_view name) {
    return zcore::ascii_lower(name).find("password") != std::string::npos;
}

// Binding lines are copied whole. For settings the name alone is tested, up to the first space, so
// a value that contains the word "password" does not remove its line.
std::string bugreport_config_text(const std::vector<std::string>& binding_lines,
                                  const std::vector<std::string>& archived_cvar_lines) {
    std::string out = "// config at the time of the bug report\n";
    for (const std::string& line : binding_lines) out += line + "\n";
    for (const std::string& line : archived_cvar_lines) {
        // A line starts with the setting's name; a password never leaves the user's own config.
        if (bugreport_password_name(std::string_view(line).substr(0, line.find(' ')))) continue;
        out += line + "\n";
    }
    return out;
}

// Hides the argument after an option whose name contains "password": {"+password", "abc"} becomes
// {"+password", "(hidden)"}. The number of arguments stays the same, and the i + 1 bound keeps the
// write inside the list.
std::vector<std::string> bugreport_cmdline(const std::vector<std::string>& args) {
    std::vector<std::string> out = args;
    for (std::size_t i = 0; i + 1 < out.size(); ++i)
        if (!out[i].empty() && (out[i][0] == '-' || out[i][0] == '+') && bugreport_password_name(out[i]))
            out[i + 1] = "(hidden)";
    return out;
}

std::string bugreport_write(const BugReportState& s, std::string_view text, std::string_view timestamp,
                            const BugReportFiles& files) {
    std::string out = "{\n";
    // value must already be valid JSON, with quotes if it is a string, because it is inserted
    // unchanged. The comma after each entry is removed from the last one at the end.
    auto entry = [&](std::string_view key, const std::string& value) {
        out += "  " + json_string(key) + ": " + value + ",\n";
    };
    const std::array<float, 3> view_pos{s.origin[0], s.origin[1], s.origin[2] + s.view_height};
    entry("text", json_string(text));
    entry("timestamp_utc", json_string(timestamp));
    entry("version", json_string("0.2.1"));
    entry("map", json_string(s.map));
    entry("level_name", json_string(s.level_name));
    entry("game", json_string(s.game));
    entry("gamedirs", string_array(s.game_dirs));
    entry("cmdline", string_array(bugreport_cmdline(s.cmdline)));
    entry("viewpos", vec(view_pos));
    entry("origin", vec(s.origin));
    entry("viewangles", vec(s.view_angles));
    entry("velocity", vec(s.velocity));
    entry("viewheight", fmt::format("{:.2f}", finite(s.view_height)));
    // Uses the player's origin, not view_pos, which has the view height added.
    entry("setpos_command",
          json_string(fmt::format("setpos {:.2f} {:.2f} {:.2f} {:.2f} {:.2f} {:.2f}", finite(s.origin[0]),
                                  finite(s.origin[1]), finite(s.origin[2]), finite(s.view_angles[0]),
                                  finite(s.view_angles[1]), finite(s.view_angles[2]))));
    entry("on_ground", boolean(s.on_ground));
    entry("in_water", boolean(s.in_water));
    entry("paused", boolean(s.paused));
    entry("intermission", std::to_string(s.intermission));
    entry("level_time", fmt::format("{:.3f}", finite(s.level_time)));
    entry("server_time", fmt::format("{:.3f}", finite(s.server_time.value_or(0))));
    entry("skill", shortest(s.skill));
    entry("deathmatch", shortest(s.deathmatch));
    entry("coop", shortest(s.coop));
    entry("maxclients", std::to_string(s.max_clients));
    entry("custom", boolean(s.custom));
    entry("demo_playback", boolean(s.demo_playback));
    // Doubled braces are how fmt writes a literal brace.
    entry("stats",
          fmt::format("{{\"health\": {}, \"armor\": {}, \"weapon\": {}, \"ammo\": {}, \"shells\": {}, "
                      "\"nails\": {}, \"rockets\": {}, \"cells\": {}, \"items\": {}, \"monsters\": "
                      "[{}, {}], \"secrets\": [{}, {}]}}",
                      s.stats[0], s.stats[1], s.stats[2], s.stats[3], s.stats[4], s.stats[5], s.stats[6],
                      s.stats[7], s.items, s.monsters[0], s.monsters[1], s.secrets[0], s.secrets[1]));
    entry("visible_entities", std::to_string(s.visible_entities));
    // The fog is stored as one JSON string, not as an object, so readers have to parse its text
    // themselves.
    entry("fog", json_string(fmt::format("Fog {{ density: {}, color: [{}, {}, {}], time: {} }}",
                                         fog_number(s.fog[0]), fog_number(s.fog[1]), fog_number(s.fog[2]),
                                         fog_number(s.fog[3]), fog_number(s.fog_time))));
    entry("sky", json_string(s.sky));
    entry("resolution", fmt::format("[{}, {}]", s.resolution[0], s.resolution[1]));
    entry("gpu", json_string(s.gpu));
    entry("headless", boolean(s.headless));
#if defined(_WIN32)
    entry("os", json_string("windows"));
#elif defined(__APPLE__)
    entry("os", json_string("macos"));
#else
    entry("os", json_string("linux"));
#endif
#if defined(__x86_64__) || defined(_M_X64)
    entry("arch", json_string("x86_64"));
#elif defined(__aarch64__) || defined(_M_ARM64)
    entry("arch", json_string("aarch64"));
#else
    entry("arch", json_string("unknown"));
#endif
    std::vector<std::string> recent;
    // Keeps the last 30 lines: 45 lines start at index 15. The comparison comes first because the
    // unsigned subtraction would wrap for shorter lists.
    const std::size_t first = s.console_lines.size() > 30 ? s.console_lines.size() - 30 : 0;
    for (std::size_t i = first; i < s.console_lines.size(); ++i) {
        std::string line = zcore::utf8_lossy(s.console_lines[i]);
        // kept points into line, so the distance between their starts is the length of the indent.
        // "  hit  " has lead 2 and 3 kept characters, which gives "  hit"; a blank line becomes
        // empty.
        const std::string_view kept = zcore::trim_unicode_white_space(line);
        // Only the end is trimmed: a line's indent is part of what it shows.
        const std::size_t lead = kept.empty() ? 0 : static_cast<std::size_t>(kept.data() - line.data());
        recent.push_back(line.substr(0, lead + kept.size()));
    }
    entry("recent_console", string_array(recent));
    std::string cvars = "{";
    bool any = false;
    for (const auto& [name, value] : s.key_cvars) {
        if (bugreport_password_name(name)) continue;
        cvars += (any ? ", " : "") + json_string(name) + ": " + json_string(value);
        any = true;
    }
    entry("key_cvars", cvars + "}");
    // The save is listed under the name it was given, the others under fixed names; a file that
    // was not made is null.
    entry("files", fmt::format("{{\"save\": {}, \"config\": {}, \"screenshot\": {}, \"demo\": {}}}",
                               files.save ? json_string(*files.save) : "null",
                               files.config ? "\"config.cfg\"" : "null",
                               files.screenshot ? "\"screenshot.png\"" : "null",
                               files.demo ? "\"demo.dem\"" : "null"));
    while (!out.empty() && (out.back() == ',' || out.back() == '\n')) out.pop_back();
    // With the last comma gone, the closing brace completes an object that strict JSON parsers
    // accept.
    out += "\n}\n";
    return out;
}

} // namespace zorva::host
