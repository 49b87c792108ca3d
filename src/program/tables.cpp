/*
 * Builds a tileable noise table from two interpolated octaves of hashed lattice values, and
 * gathers vectors from an entity's field words.
 */
#include "src/program/tables.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace zorva::program {

namespace {

// Blends the four lattice values around (x, y). The table tiles because `cell * cells` equals
// kNoiseSize: at x = 127 with cell 8, cx is 15 and nx wraps to 0.
float octave(uint32_t x, uint32_t y, uint32_t cell, uint32_t cells, uint32_t seed) {
    float u = static_cast<float>(x) / static_cast<float>(cell),
          v = static_cast<float>(y) / static_cast<float>(cell);
    float fu = std::floor(u), fv = std::floor(v);
    float fx = u - fu, fy = v - fv;
    uint32_t cx = static_cast<uint32_t>(fu) % cells, cy = static_cast<uint32_t>(fv) % cells;
    uint32_t nx = (cx + 1) % cells, ny = (cy + 1) % cells;
    // Smoothstep weights have zero slope at the lattice points, which avoids visible creases
    // between cells.
    float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    float top =
        noise_lattice(cx, cy, seed) + (noise_lattice(nx, cy, seed) - noise_lattice(cx, cy, seed)) * sx;
    float bottom =
        noise_lattice(cx, ny, seed) + (noise_lattice(nx, ny, seed) - noise_lattice(cx, ny, seed)) * sx;
    return top + (bottom - top) * sy;
}

} // namespace

float noise_lattice(uint32_t cx, uint32_t cy, uint32_t seed) {
    // Unsigned products wrap by definition, so equal inputs give the same value on every platform.
    uint32_t h = (cx * 0x8DA6B343u) ^ (seed ^ (cy * 0xD8163841u));
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return static_cast<float>(h & 0xFFFF) / 65535.0f;
}

const std::array<float, kNoiseSize * kNoiseSize>& noise_table() {
    // A function-local static: built once, by the first thread that asks, under the language's guarantee.
    static const auto table = [] {
        auto t = std::make_unique<std::array<float, kNoiseSize * kNoiseSize>>();
        for (uint32_t y = 0; y < kNoiseSize; ++y)
            for (uint32_t x = 0; x < kNoiseSize; ++x) {
                // The two octaves add at most 0.11 and 0.04 either way, so the clamp trims only
                // sums below -0.148 and rounding at the top.
                float a = octave(x, y, 8, 16, 0xB1AB31F0u);
                float b = octave(x, y, 4, 32, 0x635663E0u);
                (*t)[y * kNoiseSize + x] =
                    std::clamp((a - 0.5f) * 0.22f + (b - 0.5f) * 0.08f, -0.148f, 0.15f);
            }
        return t;
    }();
    return *table;
}

// The three components need not be adjacent; `base` plus each offset must be below
// `fields.size()`.
std::array<float, 3> vec3_from_fields(const std::array<uint32_t, 3>& offsets, std::span<const float> fields,
                                      std::size_t base) {
    return {fields[base + offsets[0]], fields[base + offsets[1]], fields[base + offsets[2]]};
}

} // namespace zorva::program
