// One host for a harness's whole run: the box room running on a two-slot local server, player 1 in
// slot 0 and in the game.
#pragma once

#include "src/program/host.h"
#include "src/program/tests/split_rig.h"

#include "tests/support/fuzz.h"

#include <bit>
#include <limits>

#include <memory>

namespace zorva::program::fuzzing {

inline testing::PlayHost& fuzz_host() {
    static auto* host = [] {
        auto* p = new testing::PlayHost(2);
        p->host->console.forced = false;
        p->host->console.open = false;
        return p;
    }();
    return *host;
}

inline float fuzz_float(zsupport::FuzzBytes& in) {
    // Mostly the special values and small numbers a person or a file could give, sometimes raw bits.
    switch (in.byte() % 8) {
    case 0:
        return std::numeric_limits<float>::quiet_NaN();
    case 1:
        return std::numeric_limits<float>::infinity();
    case 2:
        return -std::numeric_limits<float>::infinity();
    case 3:
        return std::bit_cast<float>(in.word());
    case 4:
        return static_cast<float>(static_cast<int8_t>(in.byte())) * 1e30f;
    default:
        return static_cast<float>(static_cast<int16_t>(in.word() & 0xFFFF)) / 64.0f;
    }
}

} // namespace zorva::program::fuzzing
