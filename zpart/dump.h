// A readable listing of an effect library: every definition with its fields, redirects, bindings and
// texture slots. zpart_tool prints it; tests read it back.
#pragma once

#include "zpart/records.h"

#include <string>

namespace zpart {

std::string part_dump_effect(const EffectLibrary& library, EffectId id);
std::string part_dump_library(const EffectLibrary& library);

} // namespace zpart
