#include "src/program/tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

namespace zorva::program {
namespace {

TEST(NoiseTable, RangeAndSeamlessTiling) {
    const auto& t = noise_table();
    float lo = 1, hi = -1;
    for (float v : t) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_GE(lo, -0.148f);
    EXPECT_LE(hi, 0.15f);
    EXPECT_LT(lo, hi);
    // Past the right edge the lattice wraps to cell 0: the step from x = 127 to x = 0 is as small as any
    // step inside the table.
    float largest_inner = 0, largest_seam = 0;
    for (std::size_t y = 0; y < kNoiseSize; ++y) {
        for (std::size_t x = 0; x + 1 < kNoiseSize; ++x)
            largest_inner = std::max(largest_inner, std::abs(t[y * 128 + x + 1] - t[y * 128 + x]));
        largest_seam = std::max(largest_seam, std::abs(t[y * 128] - t[y * 128 + 127]));
    }
    EXPECT_LE(largest_seam, largest_inner);
    // Texel (0, 0) lies on lattice points of both octaves.
    float a = noise_lattice(0, 0, 0xB1AB31F0u), b = noise_lattice(0, 0, 0x635663E0u);
    EXPECT_FLOAT_EQ(t[0], std::clamp((a - 0.5f) * 0.22f + (b - 0.5f) * 0.08f, -0.148f, 0.15f));
}

TEST(NoiseTable, SharedAcrossThreads) {
    const void* other = nullptr;
    std::thread worker([&] { other = noise_table().data(); });
    worker.join();
    EXPECT_EQ(other, noise_table().data());
}

TEST(Fields, VectorFromFieldWords) {
    float fields[] = {0, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(vec3_from_fields({0, 2, 1}, fields, 4), (std::array<float, 3>{4, 6, 5}));
}

} // namespace
} // namespace zorva::program
