// The local server in the host frame: its listen socket and its step in each network tick.
//
//   net_listen_udp(host)           keeps the listen socket and player 1's seat in line with the local game,
//                                  every frame; a remote game ends when a local level runs
//   split_players_sync(host)       brings the split-screen players' seats up to date (called by
//                                  net_listen_udp before player 1 is seated, while a local level runs)
//   local_server_hold(host)        whether this tick holds the world still
//   local_server_step(host, t)     server text, one server frame, its error, the remote players' sends
#pragma once

namespace zorva::program {

struct Host;

void net_listen_udp(Host& host);
void split_players_sync(Host& host);
bool local_server_hold(const Host& host);
void local_server_step(Host& host, double tick_time);

} // namespace zorva::program
