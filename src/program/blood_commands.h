// The blood test command: `blood_test [distance] [burst]` queues a test hit (or a burst of drops) in
// front of the eye for the blood system's next frame.
//
//   blood_test_distance(argument)   the distance a typed argument gives: strict, 64 without one, 1..1024
//   blood_command_bindings()        blood_test
#pragma once

#include "zui/exec.h"

#include <optional>
#include <span>
#include <string_view>

namespace zorva::program {

float blood_test_distance(std::optional<std::string_view> argument);
std::span<const zui::CommandBinding> blood_command_bindings();

} // namespace zorva::program
