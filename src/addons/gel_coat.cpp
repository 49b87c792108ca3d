/*
 * Gel splats are turned into a translucent coat on the world's surfaces, drawn from one square
 * texture atlas. gel_coat_frame is called per frame: it follows the quality setting, limits how
 * often the coat is rebuilt and appends the finished polygons to the line batch. gel_coat_update
 * does a rebuild: it joins neighbouring splats into groups, packs one tile per group, paints or
 * reuses the texels, uploads the atlas and then projects the placed tiles onto the world. The
 * GelCoatMap carries the pixel buffer, the last layout and the painted tiles from one rebuild to
 * the next, and its buffer must hold width * width * 4 bytes before a rebuild starts.
 */
#include "src/addons/gel_coat.h"

#include "src/debris/math/vec.h"
#include "src/impacts/effect_world.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace zorva::addons {

namespace {

using zcore::Vec3;

// width and largest are counted in atlas texels, texel is the world size of one texel, and
// interval is the least gap between rebuilds in the unit of frame.time.
struct Quality {
    uint64_t width;
    float texel;
    uint64_t largest;
    double interval;
};
// Both levels span the same world length, 1024 * 4 = 2048 * 2 = 4096 units for the atlas and 256 *
// 4 = 512 * 2 = 1024 units for the largest tile, so the second level only doubles the sharpness.
constexpr Quality kQualities[2] = {{1024, 4.0f, 256, 0.2}, {2048, 2.0f, 512, 0.1}};

// A patch of splats on about one plane. t and b are the in-plane axes, half is half the side of
// the covering square in world units, and members are ascending indices into the span given to
// groups_of, so they are valid only with that same span.
struct Group {
    Vec3 centre, normal, t, b;
    float half = 0;
    std::vector<uint32_t> members;
};

// x, y, size and width are in atlas texels, while centre and half are in world units. pack sets
// only placed, x, y and size; gel_coat_update fills in the rest before the tile is painted. With
// placed false, x and y mean nothing.
struct Tile {
    bool placed = false;
    uint64_t x = 0, y = 0, size = 0, width = 0;
    Vec3 centre, normal;
    float half = 0;
};

int64_t cell_of(float v, float cell) {
    // Rounding down, not towards zero, keeps the cells on both sides of the origin equally wide:
    // with a cell of 4, -1 falls in cell -1 and 1 in cell 0.
    return zcore::float_to_int(std::floor(v / cell)); // saturates; NaN gives 0
}

// SipHash-1-3 with both keys zero.
uint64_t siphash13(std::span<const uint8_t> bytes) {
    uint64_t v0 = 0x736f6d6570736575ull, v1 = 0x646f72616e646f6dull, v2 = 0x6c7967656e657261ull,
             v3 = 0x7465646279746573ull;
    auto rotl = [](uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
    auto round = [&] {
        v0 += v1, v1 = rotl(v1, 13), v1 ^= v0, v0 = rotl(v0, 32);
        v2 += v3, v3 = rotl(v3, 16), v3 ^= v2;
        v0 += v3, v3 = rotl(v3, 21), v3 ^= v0;
        v2 += v1, v1 = rotl(v1, 17), v1 ^= v2, v2 = rotl(v2, 32);
    };
    const size_t whole = bytes.size() / 8 * 8;
    for (size_t i = 0; i < whole; i += 8) {
        uint64_t m = 0;
        for (int k = 0; k < 8; ++k) m |= static_cast<uint64_t>(bytes[i + k]) << (8 * k);
        v3 ^= m;
        round();
        v0 ^= m;
    }
    // The length goes into the top byte, above at most seven left-over bytes. A fingerprint of one
    // splat has 60 + 25 = 85 bytes, so ten whole words are followed by five bytes here.
    uint64_t last = static_cast<uint64_t>(bytes.size() & 0xff) << 56;
    for (size_t k = 0; whole + k < bytes.size(); ++k)
        last |= static_cast<uint64_t>(bytes[whole + k]) << (8 * k);
    v3 ^= last;
    round();
    v0 ^= last;
    v2 ^= 0xff;
    for (int i = 0; i < 3; ++i) round();
    return v0 ^ v1 ^ v2 ^ v3;
}

void put_u64(std::vector<uint8_t>& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// The bit pattern is stored, so a NaN matches itself in the key comparison and a changed last bit
// counts as a change.
void put_f32(std::vector<uint8_t>& out, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put_vec(std::vector<uint8_t>& out, Vec3 v) {
    put_u64(out, 3);
    put_f32(out, v.x), put_f32(out, v.y), put_f32(out, v.z);
}

// Collects what the texels depend on. The axes t and b follow from the normal, so they need no
// entry, and the atlas position is left out so that a tile that merely moved keeps its texels.
// Anything new that tile_texels reads from a splat or tile must be added here, or stale texels
// would be reused. The quality itself is not in the key; gel_coat_frame empties the cache when it
// changes.
std::vector<uint8_t> fingerprint_bytes(const Tile& tile, const Group& g, std::span<const GelSplat> splats) {
    std::vector<uint8_t> out;
    put_u64(out, tile.width);
    put_u64(out, tile.size);
    put_vec(out, tile.centre);
    put_vec(out, tile.normal);
    put_f32(out, tile.half);
    for (uint32_t m : g.members) {
        out.push_back(splats[m].kind);
        put_vec(out, splats[m].position);
        put_f32(out, splats[m].radius);
    }
    return out;
}

// A texel range [floor(c - r), ceil(c + r)] clipped to the tile, empty for values of no number.
std::pair<int64_t, int64_t> texel_range(float c, float r, int64_t s) {
    const float lo = std::floor(c - r), hi = std::ceil(c + r);
    if (!(lo <= hi)) return {1, 0};
    // The bounds are compared as floats before the cast, since casting a float outside the
    // integer's range is undefined. For s = 64, c = 3.2 and r = 5 give 0..9, while c = 100 and r =
    // 5 give 64..63, which a loop runs zero times.
    const int64_t a = lo > 0 ? (lo < static_cast<float>(s) ? static_cast<int64_t>(lo) : s) : 0;
    const int64_t b = hi < static_cast<float>(s - 1) ? (hi > -1 ? static_cast<int64_t>(hi) : -1) : s - 1;
    return {a, b};
}

uint8_t channel(float v) {
    return static_cast<uint8_t>(std::clamp(v * 255.0f, 0.0f, 255.0f));
}

// Paints in two passes. The first sums a soft blob per splat into a field with one value per kind;
// the second cuts that field at a noisy threshold and colours what remains. Texels that fail the
// cut stay fully transparent, and i runs along t and j along b.
std::vector<uint8_t> tile_texels(const Tile& tile, const Group& g, std::span<const GelSplat> splats,
                                 uint32_t quality) {
    const auto s = static_cast<int64_t>(tile.size);
    std::vector<uint8_t> out(static_cast<size_t>(s * s * 4), 0);
    // World units per texel, with the first and last texel centres lying on the edges of the
    // square. A half of 63 and 64 texels give 126 / 63 = 2 units, and the centre falls at texel
    // 31.5.
    const float q = 2 * tile.half / static_cast<float>(s - 1);
    // A zero, infinite or NaN scale leaves the tile transparent, before anything is divided by q.
    if (!(q > 0) || !std::isfinite(q)) return out;
    std::vector<std::array<float, 2>> field(static_cast<size_t>(s * s), {0, 0});
    const float mid = static_cast<float>(s - 1) / 2;
    for (uint32_t m : g.members) {
        const GelSplat& sp = splats[m];
        const Vec3 d = sp.position - tile.centre;
        const float cx = dot(d, g.t) / q + mid, cy = dot(d, g.b) / q + mid, rr = sp.radius / q;
        if (!(rr > 0)) continue;
        const auto [i0, i1] = texel_range(cx, rr, s);
        const auto [j0, j1] = texel_range(cy, rr, s);
        const int kind = sp.kind ? 1 : 0;
        for (int64_t j = j0; j <= j1; ++j)
            for (int64_t i = i0; i <= i1; ++i) {
                const float dx = static_cast<float>(i) - cx, dy = static_cast<float>(j) - cy;
                const float w = (dx * dx + dy * dy) / (rr * rr);
                // w is the squared distance over the squared radius, so the weight is 1 at the
                // centre, 0.5625 at half the radius and 0 at the rim. Weights add up, which makes
                // overlapping splats flow together instead of showing their circles.
                if (w < 1) field[static_cast<size_t>(j * s + i)][kind] += (1 - w) * (1 - w);
            }
    }
    const auto& table = gel_noise_table();
    for (int64_t j = 0; j < s; ++j)
        for (int64_t i = 0; i < s; ++i) {
            const auto [f0, f1] = field[static_cast<size_t>(j * s + i)];
            const float f = f0 + f1;
            // An early way out before the costly noise. The grain is never meaningfully below
            // -0.15, so the threshold of grain + 0.3 stays at about 0.15 or more and smaller sums
            // could not pass it. It also keeps f away from zero for the division f1 / f.
            if (!(f >= 0.149f)) continue;
            const float ui = (static_cast<float>(i) / static_cast<float>(s - 1) - 0.5f) * 2 * tile.half;
            const float vj = (static_cast<float>(j) / static_cast<float>(s - 1) - 0.5f) * 2 * tile.half;
            // The noise is sampled at the texel's world position, so the pattern stays in place on
            // the wall when the group grows and its tile is laid out anew.
            const Vec3 p = tile.centre + g.t * ui + g.b * vj;
            float grain, speckle;
            if (quality == 1) {
                grain = (gel_value_noise(p * (1 / 5.0f)) - 0.5f) * 0.08f +
                        (gel_value_noise(p * (1 / 14.0f)) - 0.5f) * 0.22f;
                speckle = (gel_value_noise(p * (1 / 9.0f)) - 0.5f) * 0.1f;
            } else {
                // The cheaper grain comes from the table in steps of 2 units, repeating every 256.
                // Mixing in z gives upright surfaces variation along their height too. The mask on
                // the unsigned value wraps negative cells: -1 becomes 127.
                const auto col =
                    static_cast<uint32_t>(zcore::float_to_int(std::floor((p.x + 0.7f * p.z) * 0.5f))) & 127;
                const auto row =
                    static_cast<uint32_t>(zcore::float_to_int(std::floor((p.y - 0.7f * p.z) * 0.5f))) & 127;
                grain = table[row * 128 + col];
                speckle = 0.25f * grain;
            }
            // e is how far the field rises above the cut. The grain shifts the cut from place to
            // place, which makes the rim ragged.
            const float e = f - (grain + 0.3f);
            if (!(e > 0)) continue;
            const float a = std::min(e / 0.12f, 1.0f), gg = std::min(e / 1.2f, 1.0f);
            // A steep ramp over the first 0.12 gives the rim and a slow one over 1.2 gives the
            // body. At the centre of a lone splat with no grain or speckle, f = 1 and e = 0.7, so
            // alpha is 0.35 + 0.55 * 0.928, about 0.86.
            const float alpha = std::clamp(speckle * a + 0.35f * a * a * (3 - 2 * a) +
                                               0.55f * (1 - (1 - gg) * (1 - gg) * (1 - gg)),
                                           0.0f, 1.0f);
            if (!(alpha > 0)) continue;
            // The share of the nonzero kind is sharpened around one half: below about 0.417 the
            // texel is wholly the blue of kind 0, above about 0.583 wholly the orange, and only
            // the strip between is blended.
            const float mix = std::clamp((f1 / f - 0.5f) * 6 + 0.5f, 0.0f, 1.0f);
            uint8_t* px = &out[static_cast<size_t>((j * s + i) * 4)];
            px[0] = channel(mix + 0.14f * (1 - mix));
            px[1] = channel(0.47f * mix + 0.5f * (1 - mix));
            px[2] = channel((1 - mix) + 0.06f * mix);
            px[3] = channel(alpha);
        }
    return out;
}

// Joins splats with union-find, looking for partners through a hash grid instead of testing all
// pairs. Joining is transitive, so a long trail becomes one group even when its ends are far
// apart.
std::vector<Group> groups_of(std::span<const GelSplat> splats) {
    const size_t n = splats.size();
    float largest = 0;
    for (const GelSplat& s : splats) largest = std::max(largest, s.radius);
    // Two splats can join only when closer than the sum of their radii plus 4, which is at most
    // this cell size. Partners therefore lie in the same or an adjoining cell, and the 27 cells
    // searched below are enough. A smaller cell would lose joins.
    const float cell = 2 * largest + 4;
    struct Key {
        int64_t x, y, z;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            return std::hash<int64_t>()(k.x * 73856093 ^ k.y * 19349663 ^ k.z * 83492791);
        }
    };
    std::unordered_map<Key, std::vector<uint32_t>, KeyHash> cells;
    std::vector<Key> key_of(n);
    for (uint32_t i = 0; i < n; ++i) {
        const Vec3 p = splats[i].position;
        key_of[i] = {cell_of(p.x, cell), cell_of(p.y, cell), cell_of(p.z, cell)};
        cells[key_of[i]].push_back(i);
    }
    std::vector<uint32_t> parent(n);
    std::iota(parent.begin(), parent.end(), 0u);
    auto find = [&](uint32_t x) {
        while (parent[x] != x) x = parent[x] = parent[parent[x]];
        return x;
    };
    for (uint32_t k = 0; k < n; ++k) {
        const GelSplat& a = splats[k];
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dz = -1; dz <= 1; ++dz) {
                    auto it = cells.find({key_of[k].x + dx, key_of[k].y + dy, key_of[k].z + dz});
                    if (it == cells.end()) continue;
                    for (uint32_t j : it->second) {
                        // The search is symmetric, so a pair is tested once, from its lower index.
                        if (j <= k) continue;
                        const GelSplat& b = splats[j];
                        // The three tests ask for normals within about 11.5 degrees, an offset
                        // under 2 units along the normal, and rims less than 4 units apart: radii
                        // 10 and 12 join when the centres are closer than 26. They are written as
                        // negated comparisons so that a NaN refuses the join.
                        if (!(dot(a.normal, b.normal) > 0.98f)) continue;
                        if (!(std::fabs(dot(a.normal, b.position - a.position)) < 2)) continue;
                        if (!(length(b.position - a.position) < a.radius + b.radius + 4)) continue;
                        const uint32_t rk = find(k), rj = find(j);
                        if (rk != rj) parent[rk] = rj;
                    }
                }
    }
    std::vector<Group> groups;
    std::unordered_map<uint32_t, size_t> group_of_root;
    for (uint32_t i = 0; i < n; ++i) {
        // Groups are numbered by their lowest member, not by the order of the hash map, so the
        // same splats give the same groups. The lowest member comes first in members and sets the
        // plane below.
        auto [it, fresh] = group_of_root.try_emplace(find(i), groups.size());
        if (fresh) groups.emplace_back();
        groups[it->second].members.push_back(i);
    }
    for (Group& g : groups) {
        const GelSplat& first = splats[g.members[0]];
        const Vec3 n0 = first.normal, p0 = first.position;
        // The helper axis must not be nearly parallel to the normal, or the cross product would
        // shrink to nothing. A floor with normal (0, 0, 1) takes the x axis and gets t = (0, 1,
        // 0).
        const Vec3 ref = std::fabs(n0.z) < 0.9f ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
        g.t = normalise(cross(n0, ref));
        g.b = cross(n0, g.t);
        float min_u = INFINITY, max_u = -INFINITY, min_v = INFINITY, max_v = -INFINITY;
        for (uint32_t m : g.members) {
            const Vec3 d = splats[m].position - p0;
            // Here u is measured along b and v along t, and the centre below pairs them the same
            // way. The margin of 4 leaves room around the rims: a lone splat of radius 16 gives a
            // half of 20.
            const float e = splats[m].radius + 4, u = dot(d, g.b), v = dot(d, g.t);
            min_u = std::min(min_u, u - e), max_u = std::max(max_u, u + e);
            min_v = std::min(min_v, v - e), max_v = std::max(max_v, v + e);
        }
        g.centre = p0 + g.t * ((min_v + max_v) / 2) + g.b * ((min_u + max_u) / 2);
        g.normal = n0;
        g.half = std::max(max_u - min_u, max_v - min_v) / 2;
    }
    return groups;
}

// Shelf packing, largest first; the texel size grows by half while the tiles do not fit, and past 64
// world units a texel nothing is placed.
std::vector<Tile> pack(const std::vector<Group>& groups, const Quality& q) {
    std::vector<Tile> tiles(groups.size());
    float texel = q.texel;
    while (true) {
        for (size_t i = 0; i < groups.size(); ++i) {
            // A half of 20 at 2 units a texel gives 20 + 2 = 22 texels. A group too large for the
            // cap is still covered whole, only with coarser texels, and a NaN size ends up as 4.
            const float s = std::ceil(2 * groups[i].half / texel) + 2;
            tiles[i].size = s >= static_cast<float>(q.largest) ? q.largest
                            : s >= 4                           ? static_cast<uint64_t>(s)
                                                               : 4;
        }
        std::vector<size_t> order(groups.size());
        std::iota(order.begin(), order.end(), size_t{0});
        // Equal sizes keep their group order, so the layout is repeatable. With falling sizes, the
        // first tile on a shelf sets its height.
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return tiles[a].size > tiles[b].size; });
        uint64_t x = 0, y = 0, h = 0;
        bool fits = true;
        for (size_t i : order) {
            const uint64_t size = tiles[i].size;
            // The extra texel keeps neighbours apart under linear filtering. In an atlas of 1024,
            // tiles of 256 take 257 each, so three fit on a shelf and the fourth starts a new one.
            if (x + size + 1 > q.width) y += h, x = 0, h = 0;
            if (y + size + 1 > q.width) {
                fits = false;
                break;
            }
            tiles[i].x = x, tiles[i].y = y, tiles[i].placed = true;
            x += size + 1;
            h = std::max(h, size + 1);
        }
        if (fits) return tiles;
        texel *= 1.5f;
        // Marks from the failed attempt are removed before the limit is tested, so giving up
        // returns tiles that are all unplaced, not half a layout.
        for (Tile& t : tiles) t.placed = false;
        if (texel > 64) return tiles;
    }
}

} // namespace

// Unsigned arithmetic lets the products wrap. The low 16 bits are scaled to 0..1 with both ends
// included, and equal lattice points give equal values.
float gel_lattice_hash(int32_t x, int32_t y, int32_t z) {
    uint32_t h = (static_cast<uint32_t>(x) * 0x8DA6B343u) ^ (static_cast<uint32_t>(y) * 0xD8163841u) ^
                 (static_cast<uint32_t>(z) * 0xCB1AB31Fu);
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return static_cast<float>(h & 0xFFFF) / 65535.0f;
}

float gel_value_noise(Vec3 p) {
    const float fx0 = std::floor(p.x), fy0 = std::floor(p.y), fz0 = std::floor(p.z);
    const int32_t ix = zcore::float_to_int(fx0), iy = zcore::float_to_int(fy0), iz = zcore::float_to_int(fz0);
    auto smooth = [](float f) { return f * f * (3 - 2 * f); };
    const float sx = smooth(p.x - fx0), sy = smooth(p.y - fy0), sz = smooth(p.z - fz0);
    auto at = [&](int dx, int dy, int dz) {
        // The corner offset is added as unsigned because a saturated coordinate plus one would
        // overflow a signed integer.
        return gel_lattice_hash(static_cast<int32_t>(static_cast<uint32_t>(ix) + dx),
                                static_cast<int32_t>(static_cast<uint32_t>(iy) + dy),
                                static_cast<int32_t>(static_cast<uint32_t>(iz) + dz));
    };
    auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
    const float x00 = lerp(at(0, 0, 0), at(1, 0, 0), sx), x10 = lerp(at(0, 1, 0), at(1, 1, 0), sx);
    const float x01 = lerp(at(0, 0, 1), at(1, 0, 1), sx), x11 = lerp(at(0, 1, 1), at(1, 1, 1), sx);
    return lerp(lerp(x00, x10, sy), lerp(x01, x11, sy), sz);
}

const std::array<float, 128 * 128>& gel_noise_table() {
    static const std::array<float, 128 * 128> table = [] {
        std::array<float, 128 * 128> t{};
        auto noise2 = [](float x, float y, int32_t period) {
            const float fx = std::floor(x), fy = std::floor(y);
            const int32_t ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
            auto smooth = [](float f) { return f * f * (3 - 2 * f); };
            const float sx = smooth(x - fx), sy = smooth(y - fy);
            // Taking the lattice modulo the period makes the table seamless: 128 / 8 = 16 and 128
            // / 4 = 32 cells fit exactly, as the masked lookup in tile_texels needs. The period is
            // also the third hash input, which gives the two layers different patterns.
            auto at = [&](int32_t a, int32_t b) { return gel_lattice_hash(a % period, b % period, period); };
            const float top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * sx;
            const float bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * sx;
            return top + (bottom - top) * sy;
        };
        for (int i = 0; i < 128; ++i)
            for (int j = 0; j < 128; ++j) {
                const float n16 = noise2(static_cast<float>(j) / 8, static_cast<float>(i) / 8, 16);
                const float n32 = noise2(static_cast<float>(j) / 4, static_cast<float>(i) / 4, 32);
                t[static_cast<size_t>(i * 128 + j)] =
                    std::clamp(0.22f * (n16 - 0.5f) + 0.08f * (n32 - 0.5f), -0.148f, 0.15f);
            }
        return t;
    }();
    return table;
}

std::array<int32_t, 64> gel_light_styles(std::span<const std::string> styles, double time) {
    std::array<int32_t, 64> out;
    out.fill(256);
    const double t = time > 0 ? time : 0;
    // Styles advance ten letters per unit of time. The cap keeps the cast in range for huge or
    // infinite times; negative and NaN times have already become 0.
    const auto step = static_cast<uint64_t>(std::min(std::floor(t * 10), 1e18));
    for (size_t k = 0; k < out.size() && k < styles.size(); ++k) {
        const std::string& s = styles[k];
        if (s.empty()) continue;
        // The letter a gives 0 and m gives 12 * 22 = 264, near the 256 of an unset style. With
        // "az" at time 0.35 the step is 3, which picks z and gives 550.
        out[k] = (static_cast<int32_t>(static_cast<unsigned char>(s[step % s.size()])) - 97) * 22;
    }
    return out;
}

namespace {

// The coat's surface visitor: a polygon in the tile's plane, clipped to the tile square.
void gel_coat_surface_clip(std::span<const zpart::Vec3> vertices, const Tile& tile,
                           std::vector<std::vector<impacts::DecalVertex>>& out) {
    std::vector<Vec3> poly;
    poly.reserve(vertices.size());
    for (const zpart::Vec3& v : vertices) {
        const Vec3 p{v[0], v[1], v[2]};
        // One vertex more than half a unit off the plane drops the whole polygon, so the coat does
        // not spread onto surfaces that meet the tile at an angle.
        if (!(std::fabs(dot(p - tile.centre, tile.normal)) <= 0.5f)) return;
        poly.push_back(p);
    }
    auto clipped = impacts::decal_clip_polygon(poly, tile.centre, tile.normal, tile.half, 0, 1);
    if (clipped.size() > 2) out.push_back(std::move(clipped));
}

} // namespace

// Returns false only when the upload fails. The polygons are already cleared by then, so nothing
// is drawn from an outdated atlas, while the painted tiles stay cached for the next attempt.
// Without a world the atlas is still updated but no polygons are made.
bool gel_coat_update(std::span<const GelSplat> all_splats, std::vector<GelCoatPolygon>& polygons,
                     GelCoatMap& map, std::optional<zframe::TextureId>& atlas,
                     const std::array<int32_t, 64>& light_styles, zpart::FxWorld* world,
                     view::FrameRenderPort& renderer) {
    polygons.clear();
    // Only the newest splats count, so that a flood of lines cannot make a rebuild unbounded.
    const std::span<const GelSplat> splats = all_splats.size() > kMaxCoatSplats
                                                 ? all_splats.subspan(all_splats.size() - kMaxCoatSplats)
                                                 : all_splats;
    const Quality& q = kQualities[map.quality == 1 ? 1 : 0];
    const std::vector<Group> groups = groups_of(splats);

    // Only the areas of the last layout are wiped, not the whole buffer. This needs the old placed
    // list, so it must run before that list is cleared.
    for (const GelCoatMap::Placed& p : map.placed)
        for (uint64_t row = p.y; row < p.y + p.size && row < map.width; ++row)
            std::fill_n(map.pixels.begin() + static_cast<std::ptrdiff_t>((row * map.width + p.x) * 4),
                        std::min(p.size, map.width - p.x) * 4, uint8_t{0});
    map.placed.clear();

    std::vector<Tile> tiles = pack(groups, Quality{map.width, q.texel, q.largest, q.interval});
    std::unordered_map<uint64_t, GelCoatMap::CachedTile> cache;
    uint64_t rows = 0;
    for (size_t i = 0; i < groups.size(); ++i) {
        Tile& tile = tiles[i];
        tile.width = map.width;
        tile.centre = groups[i].centre;
        tile.normal = groups[i].normal;
        tile.half = groups[i].half;
        if (!tile.placed) continue;
        map.placed.push_back({tile.x, tile.y, tile.size});
        rows = std::max(rows, tile.y + tile.size);
        std::vector<uint8_t> key = fingerprint_bytes(tile, groups[i], splats);
        const uint64_t hash = siphash13(key);
        // Copied, not moved: two tiles of one rebuild may share a fingerprint, and the second must still
        // find the texels (a moved-from entry would be empty).
        std::vector<uint8_t> texels;
        const uint64_t need = tile.size * tile.size * 4;
        // The full key is compared after the hash, so two tiles with the same hash cost a repaint
        // and never show each other's texels.
        if (auto hit = map.cache.find(hash);
            hit != map.cache.end() && hit->second.key == key && hit->second.texels.size() >= need)
            texels = hit->second.texels;
        else
            texels = tile_texels(tile, groups[i], splats, map.quality);
        if (texels.size() < need) texels.resize(need, 0);
        for (uint64_t r = 0; r < tile.size; ++r)
            std::copy_n(texels.begin() + static_cast<std::ptrdiff_t>(r * tile.size * 4), tile.size * 4,
                        map.pixels.begin() +
                            static_cast<std::ptrdiff_t>(((tile.y + r) * map.width + tile.x) * 4));
        cache[hash] = {std::move(key), std::move(texels)};
    }
    // The new cache holds only tiles of this rebuild, so texels no longer in use are released and
    // it cannot grow with time.
    map.cache = std::move(cache);

    const auto width = static_cast<uint32_t>(map.width);
    if (atlas) {
        if (!renderer.update_texture(*atlas, map.pixels, static_cast<uint32_t>(rows))) return false;
    } else {
        auto made = renderer.create_texture(width, width, map.pixels, zframe::kSamplerLinearClamp);
        if (!made) return false;
        atlas = *made;
    }
    if (!world) return true;

    for (size_t i = 0; i < groups.size(); ++i) {
        const Tile& tile = tiles[i];
        if (!tile.placed) continue;
        std::vector<std::vector<impacts::DecalVertex>> clipped;
        // The corners of the square lie 1.414 halves from its centre, so 1.5 halves take them in.
        world->decal_project(
            0, {tile.centre.x, tile.centre.y, tile.centre.z}, 1.5f * tile.half,
            {tile.normal.x, tile.normal.y, tile.normal.z}, false,
            [&](std::span<const zpart::Vec3> v) { gel_coat_surface_clip(v, tile, clipped); });
        for (const auto& poly : clipped) {
            GelCoatPolygon out;
            out.reserve(poly.size());
            for (const impacts::DecalVertex& dv : poly) {
                // Light is sampled 4 units in front of the surface, not inside it. The result is
                // stored in the vertices and stays as it is until the next rebuild.
                const Vec3 probe = dv.position + tile.normal * 4;
                const auto light = renderer.world_light({probe.x, probe.y, probe.z}, light_styles);
                const float l = light ? (*light)[0] + (*light)[1] + (*light)[2] : 0;
                // A mean light of 170 or more gives full brightness and 85 gives 127. The floor of
                // 0.4 gives 102, which is also used where no light is found.
                const auto level =
                    static_cast<uint8_t>(255 * std::clamp(std::max(0.4f, l / 3 / 170), 0.0f, 1.0f));
                const float span = static_cast<float>(tile.size - 1), w = static_cast<float>(map.width);
                GelCoatVertex v;
                v.position = dv.position + tile.normal * 0.3f;
                // u and v from 0 to 1 run between the centres of the tile's first and last texels:
                // 64 texels at x = 0 give 0.5 / w to 63.5 / w. Filtering thus does not reach the
                // neighbouring tile.
                v.texcoord = {(std::clamp(dv.u, 0.0f, 1.0f) * span + static_cast<float>(tile.x) + 0.5f) / w,
                              (std::clamp(dv.v, 0.0f, 1.0f) * span + static_cast<float>(tile.y) + 0.5f) / w};
                v.colour = {level, level, level, 245};
                out.push_back(v);
            }
            polygons.push_back(std::move(out));
        }
    }
    return true;
}

void gel_coat_frame(GelCoatState& state, std::span<const GelSplat> splats, const GelCoatFrame& frame,
                    zpart::FxWorld* world, view::FrameRenderPort& renderer, zframe::LineBatch& batch) {
    const uint32_t quality = std::round(frame.quality_setting) > 0 ? 1 : 0;
    GelCoatMap& map = state.map;
    // Positions and texels of the old width would be wrong in the new buffer, so layout, cache and
    // pixels are reset together. Setting last_rebuild to -1 lets the rebuild run in this same
    // frame instead of waiting out the interval.
    if (quality != map.quality) {
        map.quality = quality;
        map.width = kQualities[quality].width;
        map.placed.clear();
        map.cache.clear();
        map.pixels.assign(map.width * map.width * 4, 0);
        if (state.atlas)
            (void)renderer.set_texture_size(*state.atlas, static_cast<uint32_t>(map.width),
                                            static_cast<uint32_t>(map.width));
        if (!splats.empty()) state.dirty = true, state.last_rebuild = -1;
    }
    if (!frame.map_loaded) return;
    // dirty is part of this test so that removing the last splat still leads to one rebuild, which
    // clears the old polygons.
    if (splats.empty() && !frame.drops_flying && state.polygons.empty() && !state.dirty) return;
    // A last rebuild later than now means the clock went back, for instance from 300 to 5; waiting
    // for the interval would then stall the coat until time caught up.
    if (state.dirty && (state.last_rebuild > frame.time ||
                        frame.time - state.last_rebuild >= kQualities[quality].interval)) {
        state.dirty = false;
        state.last_rebuild = frame.time;
        // A failed upload is tried again at the next interval, instead of leaving the coat hidden until
        // the splats change.
        if (!gel_coat_update(splats, state.polygons, map, state.atlas,
                             gel_light_styles(frame.light_styles, frame.time), world, renderer))
            state.dirty = true;
    }
    if (!state.atlas || state.polygons.empty()) return;
    const auto first = static_cast<uint32_t>(batch.indices.size());
    for (const GelCoatPolygon& poly : state.polygons) {
        const auto base = static_cast<uint32_t>(batch.vertices.size());
        for (const GelCoatVertex& v : poly) {
            const uint32_t colour = uint32_t{v.colour[0]} | uint32_t{v.colour[1]} << 8 |
                                    uint32_t{v.colour[2]} << 16 | uint32_t{v.colour[3]} << 24;
            batch.vertices.push_back({{v.position.x, v.position.y, v.position.z}, v.texcoord, colour});
        }
        // Each polygon becomes a fan around its first vertex, so five vertices give three
        // triangles. base is needed because the batch may already hold other vertices.
        for (uint32_t k = 1; k + 1 < poly.size(); ++k)
            batch.indices.insert(batch.indices.end(), {base, base + k, base + k + 1});
    }
    const auto added = static_cast<uint32_t>(batch.indices.size()) - first;
    if (added > 0) batch.ranges.push_back({*state.atlas, first, added, 0, 0, 0, 1});
}

} // namespace zorva::addons
