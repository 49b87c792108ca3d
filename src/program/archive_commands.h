// The map archive's console commands and the frame step that carries out their requests.
//
//   archive_command_bindings()   vaultrix_list, vaultrix_install, _vaultrix
//   archive_fetch(host, force)   the index fetch over this host's base, mods and archive folders
//   map_archive_request(host)    one frame of the pending console request (after the command buffer)
#pragma once

#include "zui/exec.h"

#include <span>

namespace zorva::program {

struct Host;

std::span<const zui::CommandBinding> archive_command_bindings();
void archive_fetch(Host& host, bool force);
void map_archive_request(Host& host);

} // namespace zorva::program
