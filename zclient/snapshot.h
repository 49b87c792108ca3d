// Client snapshots for demo seeking.
//
//   ClientSnapshot                    a deep copy of a ClientState without particles and events
//   client_snapshot_take(state)       copy; the live state is untouched
//   client_snapshot_restore(s, snap)  the snapshot becomes the state (keeps particle buffers, name, colour)
//   client_clear_transients(state)    empty the per-frame and per-effect lists before a jump
#pragma once

#include "zclient/client_state.h"

namespace zclient {

struct ClientSnapshot {
    ClientState state;
};

ClientSnapshot client_snapshot_take(const ClientState& state);
void client_snapshot_restore(ClientState& state, ClientSnapshot snapshot);
void client_clear_transients(ClientState& state);

} // namespace zclient
