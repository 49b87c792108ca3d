/*
 * Gives each queued copy of a datagram a due step, and deliver() counts the steps and hands out
 * what has come due. Loss, delay and duplication all draw on one seeded generator.
 */
#include "tests/support/net_link.h"

#include <algorithm>

namespace zsupport {

LossyLink::LossyLink(LossyLinkOptions options) : options_(options), rng_(options.seed) {}

void LossyLink::queue(const std::vector<uint8_t>& datagram) {
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    uint64_t due = step_ + 1;
    if (chance(rng_) < options_.reorder) {
        // With max_delay 3 the datagram is due at step_ + 2 to step_ + 4 instead of step_ + 1; max
        // keeps the modulus above zero.
        due += 1 + rng_() % static_cast<uint64_t>(std::max(options_.max_delay, 1));
        ++reordered;
    }
    in_flight_.push_back({due, datagram});
}

void LossyLink::send(const std::vector<uint8_t>& datagram) {
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    ++sent;
    if (chance(rng_) < options_.loss) {
        ++dropped;
        return;
    }
    queue(datagram);
    if (chance(rng_) < options_.duplicate) {
        ++duplicated;
        queue(datagram);
    }
}

std::vector<std::vector<uint8_t>> LossyLink::deliver() {
    ++step_;
    std::vector<std::vector<uint8_t>> out;
    std::vector<InFlight> later;
    for (auto& d : in_flight_) {
        if (d.due <= step_)
            out.push_back(std::move(d.bytes));
        else
            later.push_back(std::move(d));
    }
    in_flight_ = std::move(later);
    return out;
}

} // namespace zsupport
