// The death menu's four choices and the newest save a player may continue from.
//
//   DeathCandidate, death_save_candidate(path)   a readable save of the player alive, whose name may go
//                                                into a quoted command
//   death_newest_save(folder)                    the newest candidate of the game's save folder
//   DeathPlan, death_prompt_plan(choice, folder) what a choice does: the page, the command text, the
//                                                message and whether the save lists are rebuilt
//   death_choice_arg(text)                       the `_death_choice` argument as a choice (0 does nothing)
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zorva::host {

struct DeathCandidate {
    int64_t modified = 0;
    std::string stem;
};

std::optional<DeathCandidate> death_save_candidate(const std::filesystem::path& path);
std::optional<DeathCandidate> death_newest_save(const std::filesystem::path& folder);

inline constexpr std::string_view kDeathNoSaveMessage =
    "No readable save available. Select save or restart the level.\n";

struct DeathPlan {
    std::optional<uint32_t> page; // the menu page to switch to (53 closes the menu)
    std::string command;          // text for the command buffer, empty for none
    std::string_view message;     // a console line, empty for none
    bool load_page = false;       // choice 2: the Load Game page in its normal view, lists rebuilt
};

DeathPlan death_prompt_plan(uint32_t choice, const std::filesystem::path& folder);
uint32_t death_choice_arg(std::string_view text);

} // namespace zorva::host
