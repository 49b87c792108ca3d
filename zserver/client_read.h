// The one reader of client messages: what a client sent, read into its slot. The listen socket hands it
// each message of a remote player's connection, the test harness the messages of its lossy link, and the
// local delivery its own; the state it keeps (the last move sequence) lives on the slot.
//
//   kMaxQueuedClientCommands                  string commands a slot holds before further ones are dropped
//   sv_read_client_message(sv, slot, bytes)   nop, disconnect, move, string command, frame acknowledgement
//   sv_move_sequence_accept(last, s)          a move's 16-bit sequence widened against the last one, or
//                                             none for an old or repeated move
//
// Everything here comes from outside: a message that is cut short or unknown drops the client (it is
// told), and nothing a client sends makes the server allocate without bound or read past the message.
#pragma once

#include "zcore/result.h"
#include "zserver/records.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace zserver {

// The frame takes a bounded number of a client's string commands; past this many waiting, a flooding
// client's further commands are dropped instead of growing the queue without end.
inline constexpr size_t kMaxQueuedClientCommands = 1024;

// Reads every client message in `bytes` for the slot: moves fill `cmd` (with a ping sample, and with the
// sequence kept in `entity_send_value` when moves carry one), string commands go to `incoming`, frame
// acknowledgements to the slot's delta state. A failure has dropped the client and says why; what was
// read before it stays applied. A slot that does not exist takes nothing, but the bytes are still read.
zcore::Result<void> sv_read_client_message(Server& sv, uint64_t slot, std::span<const uint8_t> bytes);

std::optional<uint32_t> sv_move_sequence_accept(uint32_t last, uint16_t sequence);

} // namespace zserver
