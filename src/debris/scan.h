// The entity scan: which shown entities the debris system takes over. Entities whose model leaves a gib
// trail are adopted as pieces; entities showing a death frame are tracked, with the time their frame
// began, for the decision when a body would become a ragdoll.
//
//   debris_model_info_get(system, client, services, row)   a model row's frames summary, read once (a
//                                                          miss is kept too)
//   death_frame_name(name)                                 whether a frame name marks a death frame
//   debris_scan_entities(system, input, profile, now)      one pass over the shown entities
#pragma once

#include "src/debris/debris.h"

#include <memory>
#include <string_view>

namespace zorva::debris {

std::shared_ptr<const DebrisModelInfo> debris_model_info_get(DebrisSystem& system,
                                                             const zclient::ClientState& client,
                                                             DebrisServices& services, uint64_t row);
// Whether the info holds `frame` as a death frame (a row without info never does).
bool debris_death_frame(const DebrisModelInfo* info, int32_t frame);
bool death_frame_name(std::string_view name);

void debris_scan_entities(DebrisSystem& system, const DebrisFrameInput& input,
                          const DebrisQualityProfile& profile, double now);

} // namespace zorva::debris
