// Precomputed light grid of a map (the "LIGHTGRID_OCTREE" extension lump).
//
//   LightGrid                 step, size, mins, octree nodes and dense leaf blocks of points
//   LightGridPoint            up to four (style, red, green, blue) entries, or a solid point (count 255)
//   bspx_lightgrid_read(lump) the grid, or nothing when the lump does not decode
//   lightgrid_point_at(g, c)  the point at integer grid coordinates, or nothing
//   lightgrid_sample(g, p, s) trilinear colour at a world position with light-style values applied
//
// Every lookup is bounded: a damaged octree (a node pointing back at itself) answers nothing.
#pragma once

#include "zformats/format_reader.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zformats {

struct LightGridNode {
    std::array<uint32_t, 8> children{}; // references: bit 31 leaf, bit 30 no data, else a node index
    std::array<int32_t, 3> mid{};
};

struct LightGridStyleEntry {
    uint8_t style = 0, red = 0, green = 0, blue = 0;
    friend bool operator==(const LightGridStyleEntry&, const LightGridStyleEntry&) = default;
};

struct LightGridPoint {
    static constexpr uint8_t kSolid = 255;
    std::array<LightGridStyleEntry, 4> styles{}; // entries past count are zero
    uint8_t count = 0;                           // 0 to 4 entries kept, or kSolid
};

struct LightGridLeaf {
    std::array<int32_t, 3> mins{};      // grid coordinates of the first point
    std::array<int32_t, 3> size{};      // points along x, y, z
    std::vector<LightGridPoint> points; // x fastest, then y, then z
};

struct LightGrid {
    zcore::Vec3 step;
    std::array<int32_t, 3> size{};
    zcore::Vec3 mins;
    uint8_t num_styles = 0;
    uint32_t root = 0;
    std::vector<LightGridNode> nodes;
    std::vector<LightGridLeaf> leafs;
};

struct LightGridSample {
    bool valid = false;
    std::array<float, 3> color{}; // red, green, blue in the units of the stored bytes
};

inline constexpr uint32_t kLightGridLeafBit = 0x80000000u;
inline constexpr uint32_t kLightGridEmptyBit = 0x40000000u;

std::optional<LightGrid> bspx_lightgrid_read(std::span<const uint8_t> lump);
std::optional<LightGridPoint> lightgrid_point_at(const LightGrid& grid, std::array<int32_t, 3> cell);
// style_values: the current value of each light style; 256 is full brightness.
LightGridSample lightgrid_sample(const LightGrid& grid, zcore::Vec3 position,
                                 std::span<const int32_t> style_values);

} // namespace zformats
