// The debris generator: a 32-bit xorshift (13, 17, 5) seeded in the program, so equal inputs give equal
// debris. Each stage loads the system's state, draws, and stores it back.
#pragma once

#include <cstdint>

namespace zorva::debris {

struct DebrisRng {
    uint32_t state = 0x9e3779b9u;

    uint32_t next() {
        if (state == 0) state = 1;
        uint32_t x = state;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        state = x;
        return x;
    }
    // [0, 1)
    float unit() { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }
    // [-1, 1)
    float signed_unit() { return static_cast<float>(next() >> 8) * (1.0f / 8388608.0f) - 1.0f; }
};

inline constexpr uint32_t kDebrisSeed = 0x9e3779b9u;

} // namespace zorva::debris
