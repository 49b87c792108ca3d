// ZorvaWorld movement commands and prediction.
//
//   zw_send_move(state, cmd, loss, time)      the move message: checksum, three delta-coded commands and
//                                             the entity delta request; the command goes into the ring
//   zw_predict_move(state, models, now, off)  replays the unacknowledged commands from the last answered
//                                             frame and blends the last two steps to the current time
#pragma once

#include "zclient/move.h"
#include "zclient/zw_state.h"
#include "zworld/world.h"

#include <cstdint>
#include <span>
#include <vector>

namespace zclient {

inline constexpr size_t kZwMoveMessageMax = 128;

std::vector<uint8_t> zw_send_move(ZwClientState& state, const ZwUserCmd& cmd, uint8_t loss, double time);

// `models` is indexed by brush-model number as for cl_predict_player: 0 the world, n the model "*n".
void zw_predict_move(ZwClientState& state, std::span<const zworld::ModelEntry> models, double now,
                     bool prediction_off, PlayerMover& mover = world_player_mover());

} // namespace zclient
