// The debugging commands that look into the client's and the server's entities, the empty-contents
// colour shift, and the tests of the HUD hit marker and of impacts.
//
//   entities_text(cl)          one line per client entity: number, model, frame, origin, angles
//   debug_command_bindings()   entities, edict, edicts, edictcount, v_cshift,
//                              hitmarker_test, impact_test
#pragma once

#include "zclient/client_state.h"
#include "zui/exec.h"

#include <span>
#include <string>

namespace zorva::program {

std::string entities_text(const zclient::ClientState& cl);

std::span<const zui::CommandBinding> debug_command_bindings();

} // namespace zorva::program
