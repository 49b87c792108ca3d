// The standard-protocol server-message parser.
//
//   CommandRecord                 where one command of a message starts and ends (for the demo converter)
//   CL_ParseServerMessage(...)    one message into the client state and its events
//   cl_stat_changed(state, n)     side effects of a changed integer stat
//
// A failing command stops the message with an error text; what was applied before it stays applied.
#pragma once

#include "zclient/client_state.h"
#include "zcore/result.h"

#include <span>
#include <vector>

namespace zclient {

struct CommandRecord {
    uint64_t start = 0; // offset of the command byte
    uint8_t command = 0;
    uint64_t end = 0; // read position after the command
    friend bool operator==(const CommandRecord&, const CommandRecord&) = default;
};

zcore::Result<void> CL_ParseServerMessage(ClientState& state, std::span<const uint8_t> bytes,
                                          std::vector<CommandRecord>* index = nullptr);

void cl_stat_changed(ClientState& state, uint32_t stat);

} // namespace zclient
