// The debugging commands that look into the client's and the server's entities, the empty-contents
// colour shift, and the tests of the HUD hit marker and of impacts.
//
//   entities_text(cl)          one line per client entity: number, model, frame, origin, angles
//   point_file_read(text, out) a map's leak path: the points up to the first bad line, each point that
//                              lies on the line between its neighbours left out; the lines read
//   debug_command_bindings()   entities, edict, edicts, edictcount, v_cshift,
//                              hitmarker_test, impact_test, pointfile
#pragma once

#include "zclient/client_state.h"
#include "zui/exec.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::program {

std::string entities_text(const zclient::ClientState& cl);
std::size_t point_file_read(std::string_view text, std::vector<zcore::Vec3>& points);

std::span<const zui::CommandBinding> debug_command_bindings();

} // namespace zorva::program
