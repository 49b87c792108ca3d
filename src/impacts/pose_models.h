// Alias models prepared for posing: which frame groups are death animations, how far the model reaches,
// and whether it bleeds and gibs. Marks pinned on creatures and blood ask for these.
//
//   PoseModel                          the model, per group a death flag, radius and four flag bytes
//   model_death_frames(model, flag)    builds one from a parsed alias model
#pragma once

#include "zformats/mdl.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zorva::impacts {

struct PoseModel {
    std::shared_ptr<const zformats::AliasModel> model;
    std::vector<uint8_t> death_groups; // per frame group: 1 when a frame name reads as a death
    float radius = 0;                  // the farthest vertex of any frame from the model origin
    uint8_t gib_or_death = 0;          // a gib bit (0x04 or 0x20) in the flags, or a death group
    uint8_t has_death_frames = 0;
    uint8_t caller_flag = 0;
    uint8_t gib_flag = 0; // a gib bit, else the caller's flag
};

PoseModel model_death_frames(std::shared_ptr<const zformats::AliasModel> model, uint8_t caller_flag);

} // namespace zorva::impacts
