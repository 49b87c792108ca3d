// World visibility and the culling tests of a view.
#include "zformats/vis.h"
#include "zrender/world.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zrender {

// Returns early when visible_key shows that the list already fits. Key 0 means every leaf: it
// serves leaf 0, novis, an index out of range, a leaf with a negative vis offset and a map without
// vis data. Any other key is the leaf itself.
void world_visible_leaves(RenderWorld& w, uint32_t leaf) {
    const uint32_t leaf_count = static_cast<uint32_t>(w.leaves.size());
    bool everything = leaf == 0 || w.novis || leaf >= leaf_count || w.leaves[leaf].vis_offset < 0;
    std::vector<uint8_t> row;
    if (everything) {
        if (w.visible_key == 0) return;
        w.visible_key = 0;
    } else {
        uint32_t key = w.visibility.empty() ? 0 : leaf;
        if (key == w.visible_key) return;
        w.visible_key = key;
        if (w.visibility.empty())
            everything = true;
        else
            row = zformats::bsp_decompress_vis(w.visibility, w.leaves[leaf].vis_offset, w.visible_leaf_count);
    }
    w.visible_leaves.clear();
    uint32_t limit = std::min(w.visible_leaf_count, leaf_count > 0 ? leaf_count - 1 : 0);
    for (uint32_t i = 0; i < limit; ++i) {
        // Bit i stands for leaf i + 1, as leaf 0 has no bit: bit 9 is bit 1 of row[1] and means
        // leaf 10. Leaves past the end of a short row count as hidden.
        bool taken = everything || (i / 8 < row.size() && (row[i / 8] >> (i % 8)) & 1);
        if (!taken) continue;
        const zformats::BspLeaf& l = w.leaves[i + 1];
        if (l.num_mark_surfaces == 0) continue;
        VisLeaf v{i + 1, {}, {}};
        for (int a = 0; a < 3; ++a) {
            v.centre[a] = (l.mins[a] + l.maxs[a]) / 2;
            v.half[a] = (l.maxs[a] - l.mins[a]) / 2;
        }
        w.visible_leaves.push_back(v);
    }
}

// Bits 1, 2, 4 and 8 of safe cover water, lava, slime and tele. With safe = 1, water at 0.5 asks
// for nothing, but lava at 0.5 returns true.
bool liquids_need_novis(uint8_t safe, float water, float lava, float slime, float tele) {
    return (water < 1 && !(safe & 1)) || (lava < 1 && !(safe & 2)) || (slime < 1 && !(safe & 4)) ||
           (tele < 1 && !(safe & 8));
}

void world_set_novis(RenderWorld& w, bool novis) {
    if (uint8_t(novis) == w.novis) return;
    w.novis = novis;
    // Forces the next world_visible_leaves call to rebuild its list, which was made under the old
    // setting.
    w.visible_key = kNone;
    w.surface_cache.clear();
}

void lightmap_update_set_reset(LightmapUpdateSet& set, uint32_t blocks) {
    set.words.assign((uint64_t{blocks} + 63) / 64, 0);
    set.positions.clear();
    // An empty range, so the first mark sets both ends. For 130 blocks there are (130 + 63) / 64 =
    // 3 words.
    set.low = static_cast<uint32_t>(set.words.size());
    set.high = 0;
}

// Widens the half-open range [low, high) to cover the marked word: as a first mark, 70 sets bit 6
// of word 1 and gives low 1, high 2.
void lightmap_update_set_mark(LightmapUpdateSet& set, uint32_t b) {
    uint32_t word = b / 64;
    if (word >= set.words.size()) return;
    set.words[word] |= uint64_t{1} << (b % 64);
    set.low = std::min(set.low, word);
    set.high = std::max(set.high, word + 1);
}

bool frustum_test_sphere(const Frustum& f, const std::array<float, 3>& c, float radius) {
    for (const auto& p : f.planes) {
        float d = p[0] * c[0] + p[1] * c[1] + p[2] * c[2] + p[3];
        if (!(d >= -radius)) return false; // NaN fails too
    }
    return true;
}

// Tests the corner furthest along each plane's normal; if that is behind, the whole box is. A box
// outside near a frustum corner can still pass, so true means possibly visible.
bool frustum_test_box(const Frustum& f, const std::array<float, 3>& mins, const std::array<float, 3>& maxs) {
    for (const auto& p : f.planes) {
        float d = p[3];
        for (int a = 0; a < 3; ++a) d += p[a] * (p[a] >= 0 ? maxs[a] : mins[a]);
        if (!(d >= 0)) return false;
    }
    return true;
}

// The box test in centre and half-size form: the absolute normal times the half sizes is how far
// the box reaches towards the plane's inner side.
bool frustum_test_leaf(const Frustum& f, const VisLeaf& v) {
    for (const auto& p : f.planes) {
        float d = p[0] * v.centre[0] + p[1] * v.centre[1] + p[2] * v.centre[2] + p[3] +
                  std::fabs(p[0]) * v.half[0] + std::fabs(p[1]) * v.half[1] + std::fabs(p[2]) * v.half[2];
        if (!(d >= 0)) return false;
    }
    return true;
}

std::vector<uint32_t> visible_surface_filter(const RenderWorld& w, std::span<const uint32_t> surfaces,
                                             const std::array<float, 3>& o, const Frustum& frustum) {
    std::vector<uint32_t> out;
    for (uint32_t s : surfaces) {
        if (s >= w.surfaces.size()) continue;
        const WorldSurface& surf = w.surfaces[s];
        if (surf.index_count == 0 || w.hidden_surfaces.count(s)) continue;
        if (surf.kind != kSurfaceSky) {
            float d = surf.plane[0] * o[0] + surf.plane[1] * o[1] + surf.plane[2] * o[2];
            bool front = !(d < surf.plane[3]); // a NaN counts as in front
            // back_side swaps which side of the plane the surface faces. An eye exactly on the
            // plane counts as in front, and sky is kept from either side.
            if (front == bool(surf.back_side)) continue;
        }
        if (!frustum_test_box(frustum, surf.mins, surf.maxs)) continue;
        out.push_back(s);
    }
    return out;
}

// Compares squared distances to the nearest point of each box, 0 when the eye is inside. Equal
// distances give false, as a sort's comparison needs.
bool box_nearer_to_eye(const std::array<float, 3>& o, const WorldBox& a, const WorldBox& b) {
    auto distance = [&](const WorldBox& box) {
        float d[3];
        for (int i = 0; i < 3; ++i) {
            float c = std::clamp(o[i], box.mins[i], box.maxs[i]) - o[i];
            d[i] = c * c;
        }
        return d[2] + (d[1] + d[0]);
    };
    float da = distance(a), db = distance(b);
    // IEEE total order: negative NaNs first, positive NaNs last.
    auto key = [](float v) {
        int32_t bits;
        std::memcpy(&bits, &v, 4);
        // Makes unsigned order match float order: positives get the top bit, so 1.0 goes from
        // 0x3F800000 to 0xBF800000, and negatives are inverted to sort below them.
        return bits < 0 ? ~bits : bits | INT32_MIN;
    };
    return static_cast<uint32_t>(key(da)) < static_cast<uint32_t>(key(db));
}

} // namespace zrender
