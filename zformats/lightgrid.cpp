/*
 * Decodes a light grid lump into an octree whose leaves hold dense blocks of points, and samples
 * colours from it. The reader checks counts and sizes against the bytes left before it allocates,
 * but leaves the octree references as stored. lightgrid_point_at therefore checks each reference
 * as it descends from the root to a leaf, then indexes the leaf's block. lightgrid_sample calls it
 * for the eight grid points around a world position and blends those that answer.
 */
#include "zformats/lightgrid.h"

#include "zcore/mathlib.h"

#include <cmath>

namespace zformats {

namespace {

constexpr const char* kFormat = "lightgrid";

// Reads go through ZCORE_TRY_ELSE into an optional: every failed read or broken rule makes the whole grid
// absent.

std::optional<std::array<int32_t, 3>> read_ivec3(FormatReader& r) {
    std::array<int32_t, 3> v{};
    for (auto& c : v) {
        ZCORE_TRY_ELSE(c, reader_i32_le(r), std::nullopt);
    }
    return v;
}

bool finite(zcore::Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool non_negative(const std::array<int32_t, 3>& v) {
    return v[0] >= 0 && v[1] >= 0 && v[2] >= 0;
}

std::optional<LightGridPoint> read_point(FormatReader& r) {
    LightGridPoint p;
    ZCORE_TRY_ELSE(const uint8_t count, reader_u8(r), std::nullopt);
    // A solid point is this single byte with no entries after it.
    if (count == LightGridPoint::kSolid) {
        p.count = LightGridPoint::kSolid;
        return p;
    }
    // All count entries are read even though four are kept, because the next point starts right
    // after them: a count of 6 consumes 24 bytes and stores the first 4 entries.
    for (uint8_t i = 0; i < count; ++i) {
        ZCORE_TRY_ELSE(const auto entry, reader_take(r, 4), std::nullopt);
        if (i < 4) p.styles[i] = {entry[0], entry[1], entry[2], entry[3]};
    }
    p.count = count < 4 ? count : 4;
    return p;
}

float axis(zcore::Vec3 v, int a) {
    return a == 0 ? v.x : (a == 1 ? v.y : v.z);
}

} // namespace

std::optional<LightGrid> bspx_lightgrid_read(std::span<const uint8_t> lump) {
    FormatReader r(lump, kFormat);
    LightGrid g;
    ZCORE_TRY_ELSE(g.step, reader_vec3(r), std::nullopt);
    ZCORE_TRY_ELSE(g.size, read_ivec3(r), std::nullopt);
    ZCORE_TRY_ELSE(g.mins, reader_vec3(r), std::nullopt);
    if (!finite(g.step) || !finite(g.mins)) return std::nullopt;
    // lightgrid_sample divides by step, so zero is refused here along with negatives. A size of 0
    // is accepted and simply gives a grid in which no cell is found.
    if (!(g.step.x > 0 && g.step.y > 0 && g.step.z > 0) || !non_negative(g.size)) return std::nullopt;
    ZCORE_TRY_ELSE(g.num_styles, reader_u8(r), std::nullopt);
    ZCORE_TRY_ELSE(g.root, reader_u32_le(r), std::nullopt);

    ZCORE_TRY_ELSE(const uint32_t node_count, reader_u32_le(r), std::nullopt);
    // A node takes 44 bytes: three 4-byte mid values and eight 4-byte children. Dividing the bytes
    // left, instead of multiplying the count, cannot overflow, and testing before the resize keeps
    // a huge count from allocating memory.
    if (r.remaining() / 44 < node_count) return std::nullopt;
    g.nodes.resize(node_count);
    for (auto& n : g.nodes) {
        ZCORE_TRY_ELSE(n.mid, read_ivec3(r), std::nullopt);
        for (auto& c : n.children) {
            ZCORE_TRY_ELSE(c, reader_u32_le(r), std::nullopt);
        }
    }

    ZCORE_TRY_ELSE(const uint32_t leaf_count, reader_u32_le(r), std::nullopt);
    // 24 bytes is the fixed part of a leaf, mins and size; its points come on top and are checked
    // per leaf.
    if (r.remaining() / 24 < leaf_count) return std::nullopt;
    g.leafs.resize(leaf_count);
    for (auto& leaf : g.leafs) {
        ZCORE_TRY_ELSE(leaf.mins, read_ivec3(r), std::nullopt);
        ZCORE_TRY_ELSE(leaf.size, read_ivec3(r), std::nullopt);
        if (!non_negative(leaf.size)) return std::nullopt;
        // Each factor is below 2^31, so the product of two fits; the third is checked by division.
        const uint64_t xy = static_cast<uint64_t>(leaf.size[0]) * static_cast<uint64_t>(leaf.size[1]);
        const uint64_t z = static_cast<uint64_t>(leaf.size[2]);
        if (z != 0 && xy > UINT64_MAX / z) return std::nullopt;
        const uint64_t points = xy * z;
        if (points > r.remaining()) return std::nullopt; // every point takes at least one byte
        leaf.points.reserve(points);
        for (uint64_t i = 0; i < points; ++i) {
            ZCORE_TRY_ELSE(auto p, read_point(r), std::nullopt);
            leaf.points.push_back(p);
        }
    }
    return g;
}

std::optional<LightGridPoint> lightgrid_point_at(const LightGrid& grid, std::array<int32_t, 3> cell) {
    // Cells count from 0 at the grid's mins, and size itself is already outside.
    for (int a = 0; a < 3; ++a)
        if (cell[a] < 0 || cell[a] >= grid.size[a]) return std::nullopt;

    uint32_t r = grid.root;
    bool leaf_found = false;
    // A damaged octree may point back at itself; a real one is never this deep.
    for (int step = 0; step < 64; ++step) {
        // Tested before the leaf bit, so a reference with both bits set has no data.
        if (r & kLightGridEmptyBit) return std::nullopt;
        if (r & kLightGridLeafBit) {
            leaf_found = true;
            break;
        }
        if (r >= grid.nodes.size()) return std::nullopt;
        const LightGridNode& n = grid.nodes[r];
        // x contributes 4, y 2 and z 1, and a cell equal to mid goes to the upper side. With mid
        // (8, 8, 8), cell (9, 3, 8) picks child 4 + 0 + 1 = 5.
        const int child =
            (cell[0] >= n.mid[0] ? 4 : 0) + (cell[1] >= n.mid[1] ? 2 : 0) + (cell[2] >= n.mid[2] ? 1 : 0);
        r = n.children[child];
    }
    if (!leaf_found) return std::nullopt;

    const uint32_t index = r & ~(kLightGridLeafBit | kLightGridEmptyBit);
    if (index >= grid.leafs.size()) return std::nullopt;
    const LightGridLeaf& leaf = grid.leafs[index];
    std::array<int64_t, 3> d{};
    for (int a = 0; a < 3; ++a) {
        // Subtracted in 64 bits because a leaf's mins may be any 32-bit value, and 5 minus the
        // smallest of them would overflow.
        d[a] = static_cast<int64_t>(cell[a]) - leaf.mins[a];
        if (d[a] < INT32_MIN || d[a] > INT32_MAX) return std::nullopt;
        if (d[a] < 0 || d[a] >= leaf.size[a]) return std::nullopt;
    }
    // Follows the storage order, x fastest. In a leaf of size (4, 3, 2), offset (1, 2, 1) gives (1
    // * 3 + 2) * 4 + 1 = 21.
    const uint64_t at =
        (static_cast<uint64_t>(d[2]) * static_cast<uint64_t>(leaf.size[1]) + static_cast<uint64_t>(d[1])) *
            static_cast<uint64_t>(leaf.size[0]) +
        static_cast<uint64_t>(d[0]);
    if (at >= leaf.points.size()) return std::nullopt;
    const LightGridPoint& p = leaf.points[at];
    // Solid points answer nothing, so lightgrid_sample leaves them out of the blend instead of
    // counting them as black. It also never sees 255 as a number of styles to loop over.
    if (p.count == LightGridPoint::kSolid) return std::nullopt;
    return p;
}

LightGridSample lightgrid_sample(const LightGrid& grid, zcore::Vec3 position,
                                 std::span<const int32_t> style_values) {
    LightGridSample out;
    // 64-bit, so adding 1 for the far corner cannot overflow.
    std::array<int64_t, 3> base{};
    std::array<float, 3> t{};
    for (int a = 0; a < 3; ++a) {
        // World position to grid units: the whole part selects the cell and the fraction t is the
        // blend weight towards the next point on that axis.
        const float g = (axis(position, a) - axis(grid.mins, a)) / axis(grid.step, a);
        if (!std::isfinite(g)) return out;
        const float f = std::floor(g);
        base[a] = zcore::float_to_int(f);
        t[a] = g - f;
    }

    std::array<float, 3> weighted{}, plain{};
    float weight_total = 0;
    int found = 0;
    for (int k = 0; k < 8; ++k) {
        // Here bit 0 of k is x, bit 1 is y and bit 2 is z, the reverse of the octree's child
        // order. The weight below must use the same bits: k = 5 is the corner (+1, 0, +1) with
        // weight t[0] * (1 - t[1]) * t[2].
        const std::array<int64_t, 3> c{base[0] + (k & 1), base[1] + ((k >> 1) & 1), base[2] + (k >> 2)};
        if (c[0] > INT32_MAX || c[1] > INT32_MAX || c[2] > INT32_MAX) continue; // outside any grid
        const auto p = lightgrid_point_at(
            grid, {static_cast<int32_t>(c[0]), static_cast<int32_t>(c[1]), static_cast<int32_t>(c[2])});
        if (!p) continue;

        std::array<float, 3> color{};
        // A style of value 128 halves its entry, so red 200 adds 100. A style beyond the end of
        // style_values counts as full brightness. A point with no entries stays black but still
        // takes part.
        for (uint8_t i = 0; i < p->count; ++i) {
            const LightGridStyleEntry& e = p->styles[i];
            const float s =
                e.style < style_values.size() ? static_cast<float>(style_values[e.style]) / 256.0f : 1.0f;
            color[0] += e.red * s;
            color[1] += e.green * s;
            color[2] += e.blue * s;
        }
        const float w =
            ((k & 1) ? t[0] : 1 - t[0]) * ((k & 2) ? t[1] : 1 - t[1]) * ((k & 4) ? t[2] : 1 - t[2]);
        if (w > 0) {
            for (int a = 0; a < 3; ++a) weighted[a] += w * color[a];
            weight_total += w;
        }
        for (int a = 0; a < 3; ++a) plain[a] += color[a];
        ++found;
    }

    // Dividing by the weight actually found makes up for absent corners: two corners of weight
    // 0.25 with 100 and 200 give 75 / 0.5 = 150.
    if (weight_total > 0) {
        for (int a = 0; a < 3; ++a) out.color[a] = weighted[a] / weight_total;
        out.valid = true;
    } else if (found > 0) {
        // Reached when the corners found all have zero weight, as when the position sits exactly
        // on a solid point. Their plain average is used instead of giving no light.
        for (int a = 0; a < 3; ++a) out.color[a] = plain[a] / static_cast<float>(found);
        out.valid = true;
    }
    return out;
}

} // namespace zformats
