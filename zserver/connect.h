// Client slots from connection to drop: the reset, the server information that opens every sign-on, the
// message sender that feeds the sign-on buffers, and the host's two queues.
//
//   sv_new_client(sv, slot, local)         resets the slot, gives it spawn parameters and the server info
//   sv_send_serverinfo(sv, slot)           the server info, or "cmd pext" to a remote client not yet asked
//   sv_send_client_message(sv, slot)       copies sign-on buffers, flushes `message`; true when it overflowed
//   sv_drop_client(sv, slot, silent)       frees the slot (svc_disconnect and ClientDisconnect unless silent)
//   sv_client_take_outgoing(sv, slot)      the slot's finished datagrams, oldest first
//   client_queue_message(sv, slot, bytes)  a string command the host read from the client
//   sv_run_global_function(sv, ofs)        runs the function a global names, errors to Host_Error
#pragma once

#include "zserver/records.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace zserver {

inline constexpr uint32_t kPxfxCsprogs = 0x40000000u;
inline constexpr uint32_t kPxf2Offered = 0x28u;

void sv_new_client(Server& sv, uint64_t slot, bool local);
void sv_send_serverinfo(Server& sv, uint64_t slot);
bool sv_send_client_message(Server& sv, uint64_t slot);
void sv_drop_client(Server& sv, uint64_t slot, bool silent);
std::vector<std::vector<uint8_t>> sv_client_take_outgoing(Server& sv, uint64_t slot);
void client_queue_message(Server& sv, uint64_t slot, std::string_view bytes);

// The function number held in the global at `ofs` is run when it is above 0 and no error is pending.
void sv_run_global_function(Server& sv, uint64_t ofs);

} // namespace zserver
