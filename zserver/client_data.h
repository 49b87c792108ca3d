// Client data and stats: the state of a client's own player that the entity updates do not carry.
//
//   ClientStats                        256 integer, float and string stats of one frame
//   ClientStatEntry, ClientStatList    stats the game program registered (clientstat and globalstat)
//   sv_write_view_messages             damage and forced angles when due; keeps `idealpitch` up to date
//   sv_write_client_data               the view messages, then one svc_clientdata
//   sv_collect_client_stats            the stats of the full player state and the program's own stats
//   sv_weapon_model_index              `weaponmodel` as a model precache position, 0 when unknown
#pragma once

#include "znet/msg.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zserver {

struct Server;

struct ClientStats {
    std::array<int32_t, 256> ints{};
    std::array<float, 256> floats{};
    std::array<std::optional<std::string>, 256> strings;
};

struct ClientStatEntry {
    uint32_t number = 0;
    uint32_t type = 0;     // 1 string, 2 float, 3 vector, 4 and 10 raw word
    bool is_field = false; // an entity field of the player, else a global
    uint64_t offset = 0;
};
using ClientStatList = std::vector<ClientStatEntry>;

void sv_write_view_messages(Server& sv, uint32_t player, znet::MsgWriter& w);
void sv_write_client_data(Server& sv, uint32_t player, znet::MsgWriter& w);
void sv_collect_client_stats(const Server& sv, uint32_t player, bool full_state, ClientStats& out);
int32_t sv_weapon_model_index(const Server& sv, uint32_t player);

} // namespace zserver
