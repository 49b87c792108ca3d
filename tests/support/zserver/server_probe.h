// Reaching into a server from tests outside zserver (the program's and the host's tests, their fuzz
// harnesses and benchmarks) for what no call of zserver's headers reports or sets: a slot's stored move,
// ping samples and queued commands, the level's protocol, the program's globals. The program itself never
// does this: it holds the server through zserver/records.h and uses the call headers. Tests inside
// zserver read the record directly.
//
//   probe_slot(sv, slot)             a client slot's record (the slot must exist)
//   probe_slots(sv)                  every slot, for the zserver calls that take the list
//   probe_level(sv)                  the running level's record
//   probe_vm(sv)                     the loaded map's program (a map must be loaded)
//   probe_command_text(sv)           the server's command buffer, which the game program's text fills
//   probe_set_custom_game(sv, on)    the running game customized or not, as "map" makes it by custom_enable
#pragma once

#include "zserver/server.h"

#include <cstdint>
#include <vector>

namespace zsupport {

inline zserver::Client& probe_slot(zserver::Server& sv, uint64_t slot) {
    return sv.clients.at(slot);
}

inline std::vector<zserver::Client>& probe_slots(zserver::Server& sv) {
    return sv.clients;
}

inline zserver::ServerLevel& probe_level(zserver::Server& sv) {
    return sv.level;
}

inline zvm::Vm& probe_vm(zserver::Server& sv) {
    return *sv.loaded_map.value().vm;
}

inline zcore::CommandBuffer& probe_command_text(zserver::Server& sv) {
    return sv.command_buffer;
}

inline void probe_set_custom_game(zserver::Server& sv, bool on) {
    sv.custom_game = on;
}

// Each slot's last dodge, which the view's kicks read.
inline std::vector<zserver::DodgeRecord>& probe_dodges(zserver::Server& sv) {
    return sv.dodges;
}

} // namespace zsupport
