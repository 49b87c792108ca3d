// Box shrapnel: exploding boxes and barrels (brush models in their own small map files) that vanish in
// an explosion, or turn into another model, throw wooden shards. The shard model is generated once: an
// alias model of six slab shapes, the same in every run.
//
//   debris_box_info(system, input, row)   whether a model row is such a box, and its corners (read once)
//   shard_model_build()                   the shard model (six frames, a 16 x 16 skin)
//   debris_shrapnel(system, input, profile)   this frame's box tracks, breaks and shards
#pragma once

#include "src/debris/debris.h"

namespace zorva::debris {

const BoxInfo& debris_box_info(DebrisSystem& system, const DebrisFrameInput& input, uint64_t row);
zformats::AliasModel shard_model_build();
void debris_shrapnel(DebrisSystem& system, const DebrisFrameInput& input,
                     const DebrisQualityProfile& profile);

} // namespace zorva::debris
