// The host's console variables: three tables registered in this order, then bugreport_dir.
//
//   HostCvarRow, host_cvar_tables()    the rows, in registration order
//   host_cvars_register(reg)           registers every row, then bugreport_dir (empty, user only)
//   option_cvars_archive(reg)          every registered variable an option page shows becomes archived
//
// The variables that name a program to run or a folder to write to (capture_ffmpeg, capture_encoder,
// _export_dest, bugreport_dir) carry CVAR_USER_ONLY: only the user's own text may change them.
#pragma once

#include "zcore/cvar.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace zorva::program {

struct HostCvarRow {
    std::string_view name;
    std::string_view default_text;
    uint32_t flags = 0;
};

std::array<std::span<const HostCvarRow>, 3> host_cvar_tables();
void host_cvars_register(zcore::CvarRegistry& reg);
// A setting the user changes in the menus is kept with the configuration, whichever table made it.
void option_cvars_archive(zcore::CvarRegistry& reg);

} // namespace zorva::program
