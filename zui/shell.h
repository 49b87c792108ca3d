// Shell command lines: each runs as `bash -c LINE`, a child whose output streams into the console.
//
//   shell_spawn(con, command, input)   starts the child in `shell_basedir` with the exported values;
//                                      prints what arrives within 30 ms, else keeps a job
//   shell_poll(con)                    the first step of every host frame: new output of every job is
//                                      printed, finished jobs are dropped
//   kShellStartWait                    how long a start may block the main thread
#pragma once

#include "zui/console.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace zui {

inline constexpr std::chrono::milliseconds kShellStartWait{30};

void shell_spawn(Console& con, std::string_view command, std::optional<std::string> input);
void shell_poll(Console& con);

} // namespace zui
