// The `bugreport` command: a folder of report.json, config.cfg, the running game's save, the last
// automatic demo and, after the next render, a screenshot.
//
//   bugreport_state(host)         what report.json shows of the running game
//   bugreport_command_bindings()  bugreport
#pragma once

#include "src/host/bugreport.h"

#include "zui/exec.h"

#include <span>

namespace zorva::program {

struct Host;

host::BugReportState bugreport_state(const Host& host);

std::span<const zui::CommandBinding> bugreport_command_bindings();

} // namespace zorva::program
