// The state a recording started in the middle of a game writes first, so that its demo plays from its
// first block: names, frags and colours of every player, light styles, stats, the view entity.
//
//   kStateFlushBytes                   a state message is written as a block once it passes this size
//   demo_state_messages(cs, stage)     the state as one or more standard messages, in order; `stage` is
//                                      the sign-on stage the kept sign-on messages reach
#pragma once

#include "zclient/client_state.h"

#include <cstdint>
#include <vector>

namespace zorva::demo {

// Well under the readers' 96000-byte limit, whatever the player table and styles hold.
inline constexpr size_t kStateFlushBytes = 4096;

std::vector<std::vector<uint8_t>> demo_state_messages(const zclient::ClientState& cs, int32_t signon_stage);

} // namespace zorva::demo
