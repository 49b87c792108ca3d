// Ragdoll gib bursts: a body caught next to an explosion bursts 0.1 s later into a few gib pieces and its
// monster's head, every link sprays blood, the death sound plays at its centre and the blood system gets
// the burst point.
//
//   GibModelChoice, HeadModelEntry     the shared gib model list and a model row's head model
//   model_base_name(path)              after the last '/', every trailing ".mdl" off, lower-cased
//   head_model_base(base)              the head of a monster's base name ("soldier" -> "h_guard")
//   ragdoll_gib_bursts(system, input, profile)   every due burst of this update, then the gib trim
#pragma once

#include "src/debris/debris.h"

#include <string>
#include <string_view>

namespace zorva::debris {

std::string model_base_name(std::string_view path);
std::string head_model_base(std::string_view base);

void ragdoll_gib_bursts(DebrisSystem& system, const DebrisFrameInput& input,
                        const DebrisQualityProfile& profile);

} // namespace zorva::debris
