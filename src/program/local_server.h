// The local server in the host frame: its listen socket and its step in each network tick.
//
//   net_listen_udp(host)           keeps the listen socket and player 1's seat in line with the local game,
//                                  every frame; a remote game ends when a local level runs
//   split_players_sync(host)       brings the split-screen players' seats up to date (called by
//                                  net_listen_udp before player 1 is seated, while a local level runs)
//   local_server_hold(host)        whether this tick holds the world still (a single-player menu or
//                                  automap, a hit-stop); a change of map forgets the hit-stop
//   split_sound_audible(main, at)  a split player's sound plays again only far from player 1's view
//   split_centre_columns(w, h, k)  the wrap width in columns of a split player's centre print
//   main_view_origin(host)         player 1's view entity's origin, when it has one
//   split_player_sounds(host, ev)  a split player's sound events: the audible ones played, all taken
//   split_player_centre_prints(host, player, texts, drawable)   onto the player's own console
//   local_server_step(host, t)     server text, one server frame, its error, the remote players' sends,
//                                  then the local players' messages, the split players' sounds and prints
#pragma once

#include "zclient/client_state.h"
#include "zcore/mathlib.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zorva::program {

struct Host;
struct SplitPlayer;

// Sounds of a split player nearer than this to player 1 are heard through player 1's own client.
inline constexpr float kSplitSoundDistance = 1000.0f;

void net_listen_udp(Host& host);
void split_players_sync(Host& host);
bool local_server_hold(Host& host);
bool split_sound_audible(const std::optional<zcore::Vec3>& main, zcore::Vec3 origin);
uint64_t split_centre_columns(uint32_t width, uint32_t height, bool kfont);
std::optional<zcore::Vec3> main_view_origin(const Host& host);
void split_player_sounds(Host& host, std::vector<zclient::ClientEvent>& events);
void split_player_centre_prints(Host& host, SplitPlayer& player, std::vector<std::string>& texts,
                                std::pair<uint32_t, uint32_t> drawable);
void local_server_step(Host& host, double tick_time);

} // namespace zorva::program
