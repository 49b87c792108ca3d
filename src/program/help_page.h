// The help page's commands.
//
//   help_page_bindings()    menu_help and help (one handler): the help page, at a topic when one is given
#pragma once

#include "zui/exec.h"

#include <span>

namespace zorva::program {

std::span<const zui::CommandBinding> help_page_bindings();

} // namespace zorva::program
