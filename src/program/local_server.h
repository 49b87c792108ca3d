// The local server in the host frame: its listen socket and its step in each network tick.
//
//   net_listen_udp(host)           keeps the listen socket in line with the local game, every frame
//   local_server_hold(host)        whether this tick holds the world still
//   local_server_step(host, t)     server text, one server frame, its error, the remote players' sends
#pragma once

namespace zorva::program {

struct Host;

void net_listen_udp(Host& host);
bool local_server_hold(const Host& host);
void local_server_step(Host& host, double tick_time);

} // namespace zorva::program
