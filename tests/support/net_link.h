// LossyLink: one direction of a simulated network link for connection tests. Datagrams handed to it are
// dropped, duplicated or held back (so that later ones overtake them) with seeded probabilities, and come
// out of deliver() at the step they are due.
//
//   LossyLink link({.loss = 0.2, .duplicate = 0.1, .reorder = 0.2, .seed = 7});
//   link.send(bytes);  ...  for (auto& d : link.deliver()) receiver(d);   one step per call of deliver
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace zsupport {

struct LossyLinkOptions {
    double loss = 0;
    double duplicate = 0;
    double reorder = 0;
    uint64_t seed = 1;
    int max_delay = 3; // steps a held-back datagram waits at most
};

class LossyLink {
public:
    explicit LossyLink(LossyLinkOptions options);

    void send(const std::vector<uint8_t>& datagram);
    // Advances one step and returns the datagrams due now, in arrival order.
    std::vector<std::vector<uint8_t>> deliver();
    bool empty() const { return in_flight_.empty(); }

    uint64_t sent = 0, dropped = 0, duplicated = 0, reordered = 0;

private:
    struct InFlight {
        uint64_t due;
        std::vector<uint8_t> bytes;
    };
    void queue(const std::vector<uint8_t>& datagram);

    LossyLinkOptions options_;
    std::mt19937_64 rng_;
    uint64_t step_ = 0;
    std::vector<InFlight> in_flight_;
};

} // namespace zsupport
