/*
 * Turns a line's float owner value into a table index, and paints the gel stroke texture in
 * memory. The texture sums inverse-square fields of the circles in each of four 128 x 128 cells,
 * then shapes the sum into alpha over plain white. The circles come from a generator with a fixed
 * seed, so their layout repeats from run to run.
 */
#include "src/addons/effect_state.h"

#include <algorithm>
#include <cmath>

namespace zorva::addons {

uint64_t fx_owner_index(float owner) {
    // The comparisons come first so that the conversion is always defined (NaN fails both).
    if (owner >= 18446744073709551616.0f) return UINT64_MAX;
    if (owner > 0) return static_cast<uint64_t>(owner);
    return 0;
}

std::vector<uint8_t> stroke_texture_build() {
    constexpr uint32_t kSide = kStrokeTextureSide, kCell = 128;
    std::vector<uint8_t> out(static_cast<size_t>(kSide) * kSide * 4, 255);
    uint32_t state = 2529;
    // The top 24 bits over 2^24 give a value in [0, 1). The draws must keep their order (angle,
    // distance, radius), since one extra draw would move each later circle.
    auto draw = [&] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    };
    struct Circle {
        float x, y, r;
    };
    for (uint32_t cell = 0; cell < 4; ++cell) {
        std::vector<Circle> circles{{0, 0, cell < 3 ? 0.36f : 0.62f}};
        if (cell < 3) {
            auto ring = [&](int count, float d0, float dk, float r0, float rk) {
                for (int n = 0; n < count; ++n) {
                    const float a = 6.2831855f * draw();
                    const float d = d0 + dk * draw();
                    const float r = r0 + rk * draw();
                    circles.push_back({d * std::cos(a), d * std::sin(a), r});
                }
            };
            ring(8, 0.2f, 0.28f, 0.1f, 0.16f);
            ring(4, 0.55f, 0.2f, 0.04f, 0.05f);
        }
        const float phase = static_cast<float>(cell);
        for (uint32_t j = 0; j < kCell; ++j)
            for (uint32_t k = 0; k < kCell; ++k) {
                const float x = (static_cast<float>(k) + 0.5f) / 128.0f * 2.0f - 1.0f;
                const float y = (static_cast<float>(j) + 0.5f) / 128.0f * 2.0f - 1.0f;
                float f = 0;
                for (const Circle& c : circles)
                    f += c.r * c.r / ((y - c.y) * (y - c.y) + (x - c.x) * (x - c.x) + 0.0001f);
                // f passes 1 at about the edge of a lone circle. The outer skin adds up to 0.2 as
                // f goes from 0.8 to 1, the body up to 0.75 as f reaches 3.5.
                const float m = std::max(0.0f, (f - 1.0f) / 2.5f);
                const float cc = std::max(0.0f, (f - 0.8f) / 0.2f);
                const float s = std::min(cc, 1.0f), q = 1.0f - std::min(m, 1.0f);
                float v = (3.0f - 2.0f * s) * s * s * 0.2f + (1.0f - q * q * q) * 0.75f;
                if (f > 1)
                    v += std::cos(-1.3f * x + 4.7f * y) * std::sin(5.3f * x + 2.1f * y + phase) * 0.06f;
                v = std::max(v, 0.0f);
                // Alpha falls to zero between radius 0.9 and 1, so neighbouring cells do not run
                // into each other.
                const float rim = std::clamp(1.0f - std::sqrt(x * x + y * y), 0.0f, 0.1f);
                const float alpha = std::clamp(rim * 10.0f * std::min(v, 1.0f) * 255.0f, 0.0f, 255.0f);
                const size_t px = kCell * (cell % 2) + k, py = kCell * (cell / 2) + j;
                out[(py * kSide + px) * 4 + 3] = static_cast<uint8_t>(alpha);
            }
    }
    return out;
}

} // namespace zorva::addons
