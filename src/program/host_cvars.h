// The host's console variables: three tables registered in this order, then bugreport_dir.
//
//   HostCvarRow, host_cvar_tables()    the rows, in registration order
//   host_cvars_register(reg)           registers every row, then bugreport_dir (empty, no flags)
//   kProtectedCvars                    variables naming programs or folders, which only the user sets
//                                      (the console refuses other text: host_init installs them)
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
inline constexpr auto& kProtectedCvars = zcore::kUserOnlyCvars;

} // namespace zorva::program
