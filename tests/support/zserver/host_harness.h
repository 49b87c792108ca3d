// A stand-in for the host around a running server: it runs the host frame's server step and carries every
// client's traffic, remote players over a real datagram connection on a lossy link, local players by hand.
//
//   HostHarness h(std::move(sv));              a server made by sv_init (and spawned) by the test
//   h.connect_remote({.pext2 = 0x28, .loss = 0.3, .seed = 7, .ack_delay = 2})   a network player
//   h.connect_local("one")                     a local player, signed on inside sv_connect_client
//   h.command(i, "kill")  h.move(i, m)         what the player types and its movement command
//   h.frame() / h.run(n)                       host frames: read clients, sv_frame, then send (flushed
//                                              reliable messages before the frame's datagrams)
//   h.client(i).entities / .reliable / .errors / .signon   what that player's client made of it all
//
// What a client receives is read by the independent decoder (tests/support/server_msg_decoder.h); the
// client side answers "cmd pext", the sign-on stages and every entity frame the way a client does: it
// acknowledges the datagram sequence an entity frame came in, with its next move. What a network player
// sends is read by the server's own reader (zserver/client_read.h), as in the program; a message it
// refuses lands in the client's `errors`.
#pragma once

#include "tests/support/net_link.h"
#include "tests/support/server_msg_decoder.h"
#include "znet/datagram.h"
#include "zserver/server.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zsupport {

struct HarnessClientOptions {
    uint32_t pext2 = 0;           // the PXF2 bits answered to "cmd pext"
    double loss = 0;              // chance that a datagram is lost, in each direction
    uint64_t seed = 1;            // of the loss pattern
    int ack_delay = 0;            // frames an entity-frame acknowledgement waits before it goes out
    uint64_t datagram_max = 1400; // the host's limit for network players
};

struct HarnessClient {
    uint64_t slot = 0;
    bool local = false;
    HarnessClientOptions options;
    znet::DatagramConnection server_end; // the host's side of the connection
    znet::DatagramConnection client_end;
    LossyLink down{{}}; // server to client
    LossyLink up{{}};   // client to server

    DecoderContext context;
    EntityTracker entities;
    std::vector<DecodedMessage> reliable; // every reliable message, in order
    std::vector<std::string> errors;      // decoder errors and broken connections
    int signon = 0;
    bool dropped = false;       // by the server, or by the host for a broken message
    uint64_t entity_frames = 0; // message-86 frames received
    // The move sequence the last entity frame said the server took (with moves that carry one).
    std::optional<uint16_t> frame_move_sequence;

    std::deque<std::string> commands; // string commands waiting to be sent
    zserver::ClientMove move;
    uint16_t move_sequence = 0;
    std::vector<std::pair<int, int32_t>> acks; // {frames still to wait, frame number}
};

class HostHarness {
public:
    explicit HostHarness(zserver::Server server, double frame_time = 0.05);

    zserver::Server sv;
    double now = 1;
    double frame_time;

    size_t connect_remote(const HarnessClientOptions& options);
    size_t connect_local(std::string_view name);
    HarnessClient& client(size_t i) { return clients_.at(i); }
    size_t client_count() const { return clients_.size(); }

    void command(size_t i, std::string text);
    void move(size_t i, const zserver::ClientMove& m);
    void frame();
    void run(int frames) {
        for (int n = 0; n < frames; ++n) frame();
    }

private:
    void read_from_client(HarnessClient& c);
    void read_client_message(HarnessClient& c, std::span<const uint8_t> bytes);
    void send_to_client(HarnessClient& c);
    void client_receive(HarnessClient& c);
    void client_parse(HarnessClient& c, std::span<const uint8_t> bytes, bool datagram, int64_t sequence);
    void client_send(HarnessClient& c);

    std::deque<HarnessClient> clients_;
};

} // namespace zsupport
