// Process-wide values computed once on first use and read-only afterwards.
//
//   noise_table()                 128 x 128 tileable value noise (index y * 128 + x), -0.148 .. 0.15
//   noise_lattice(cx, cy, seed)   one lattice value of the noise, 0 .. 1
//   vec3_from_fields(ofs, f, b)   a vector read from an entity's field words
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace zorva::program {

inline constexpr std::size_t kNoiseSize = 128;

float noise_lattice(uint32_t cx, uint32_t cy, uint32_t seed);
const std::array<float, kNoiseSize * kNoiseSize>& noise_table();

std::array<float, 3> vec3_from_fields(const std::array<uint32_t, 3>& offsets, std::span<const float> fields,
                                      std::size_t base);

} // namespace zorva::program
