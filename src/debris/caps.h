// The caps of the spawned pieces: when a kind grows past its cap, the pieces of that kind with the least
// life left go. Adopted pieces are never trimmed here.
//
//   debris_trim_shrapnel(system, cap)   shards (spawned, not bleeding)
//   debris_trim_gibs(system, cap)       gibs and heads (spawned, bleeding)
#pragma once

#include "src/debris/debris.h"

#include <cstdint>

namespace zorva::debris {

void debris_trim_shrapnel(DebrisSystem& system, uint64_t cap);
void debris_trim_gibs(DebrisSystem& system, uint64_t cap);

} // namespace zorva::debris
