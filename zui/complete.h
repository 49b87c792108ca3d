// Console completion: the modern console's ranked candidate list and the classic Tab.
//
//   completion_match(cand, typed)        score of a candidate for a typed word, or none
//   command_description(name)            the built-in description of a few commands
//   completion_sources_refresh(host)     copies command, alias and cvar names into the console
//   console_completion_files(host)       the same, then maps, scripts, demos, mods and saves
//   completion_refresh(con)              rebuilds the list from the edit line and cursor
//   completion_apply(con)                writes the selected candidate into the edit line
//   completion_clear(con)                empties the list, selected 0, popup hidden
//   completion_tab(con, backwards)       the modern Tab step
//   classic_completions(host, word)      names for the classic Tab
//   classic_tab(host)                    the classic Tab
#pragma once

#include "zui/exec.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zui {

inline constexpr std::size_t kMaxCompletions = 12;
inline constexpr std::size_t kClassicListMax = 64;

std::optional<int32_t> completion_match(std::string_view candidate, std::string_view typed);
std::string_view command_description(std::string_view name);
void completion_sources_refresh(ConsoleHost& host);
void console_completion_files(ConsoleHost& host);
void completion_refresh(Console& con);
void completion_apply(Console& con);
void completion_clear(Console& con);
void completion_tab(Console& con, bool backwards);
std::vector<std::string> classic_completions(ConsoleHost& host, std::string_view word);
void classic_tab(ConsoleHost& host);

} // namespace zui
