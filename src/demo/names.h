// The names and small texts that demo commands, automatic demos and ghosts share.
//
//   TimeArg, demo_parse_time_arg(text)      "90", "1:30", "+10", "-1:00": seconds and how they apply
//   demo_record_file_name(name, ext)        the name as typed when it ends in .dem or .zwd, else name.ext
//   demo_play_candidates(name)              name, or name.dem, name.zwd, name.mvd
//   demo_display_name(stem)                 an automatic demo's stem map first ("{after}_{before}")
//   demo_keep_default_name(name, path)      the given name, or the display name of the path's stem
//   ghost_demo_path(folder, map, cat, skill)   ghosts/{map}_{category}_{skill}.dem
//   pb_time_text(seconds)                   65.327 -> "1m05s32"
//   move_file(from, to)                     rename, or copy and delete
//   demo_keep_move(folder, source, name)    a demo (and its .zsd) to name.dem, name_2.dem, ... in folder
//   same_file_path(a, b)                    paths compared component by component
#pragma once

#include "zcore/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::demo {

struct TimeArg {
    enum class Mode : uint8_t { absolute, forward, backward };
    double seconds = 0;
    Mode mode = Mode::absolute;
};
std::optional<TimeArg> demo_parse_time_arg(std::string_view text);

std::string demo_record_file_name(std::string_view name, std::string_view ext);
std::vector<std::string> demo_play_candidates(std::string_view name);
std::string demo_display_name(std::string_view stem);
std::string demo_keep_default_name(std::string_view name, const std::filesystem::path& demo_path);
std::filesystem::path ghost_demo_path(const std::filesystem::path& game_folder, std::string_view map,
                                      uint32_t category, int32_t skill);
std::string pb_time_text(double seconds);

zcore::Result<void> move_file(const std::filesystem::path& from, const std::filesystem::path& to);
zcore::Result<std::filesystem::path> demo_keep_move(const std::filesystem::path& game_folder,
                                                    const std::filesystem::path& source,
                                                    std::string_view name);
bool same_file_path(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace zorva::demo
