// The host frame's client steps: the standard and the ZorvaWorld connection, and server discovery.
#include "src/program/connect.h"
#include "src/program/host.h"

namespace zorva::program {

void Subsystems::remote_connections(Host& host) {
    remote_connection_step(host);
    zw_connection_step(host);
}

void Subsystems::server_discovery(Host& host) {
    server_discovery_step(host);
}

} // namespace zorva::program
