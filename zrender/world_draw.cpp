// Texture animation frames and destination scissors. Times and pixel positions pass through the
// saturating conversions: a NaN or huge time, or a corner far off screen, stays a defined index.
#include "zrender/world_draw.h"

#include "zrender/numeric.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace zrender {

namespace {

// NaN and both ends are settled before the cast, because casting a double outside the int64 range
// is undefined. The upper literal rounds to 2^63 as a double, so >= also catches 2^63 itself,
// which does not fit.
int64_t saturate_i64(double v) {
    if (std::isnan(v)) return 0;
    if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    if (v >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(v);
}

} // namespace

// An alternate request falls back to the primary list when there is no alternate one, and a
// texture with no frames answers its own number.
uint32_t texture_anim_frame(const TextureAnim& anim, uint32_t texture, uint32_t surface, bool alternate,
                            double time) {
    const std::vector<uint32_t>& list = alternate && !anim.alternate.empty() ? anim.alternate : anim.primary;
    if (list.empty()) return texture;
    const uint64_t n = list.size();
    if (anim.random) {
        // The mask keeps the product modulo 2^32, so this picks the same frame as the 32-bit hash
        // in batch_table_build; the two must stay equal. Surface 1 gives 0x9E3779B1 >> 16 = 40503,
        // which with 4 frames is frame 3.
        uint64_t h = (uint64_t{surface} * 0x9E3779B1u & 0xFFFFFFFFu) >> 16;
        return list[h < n ? h : h % n];
    }
    // Five frames a second, cut toward zero: time 1.3 gives 6.5, then 6, and with 4 frames entry
    // 2.
    int64_t frame = saturate_i64(time * 5.0);
    int64_t m = frame % static_cast<int64_t>(n);
    // The remainder takes the sign of the frame, so a negative time would index before the list:
    // time -0.3 gives frame -1, which wraps to 3 of 4.
    if (m < 0) m += static_cast<int64_t>(n);
    return list[static_cast<size_t>(m)];
}

// Projects the eight corners of the slightly grown box, takes their pixel bounds, widens these by
// the margin and clamps them to the render size. A corner that cannot be projected gives the whole
// target instead.
ScissorRect destination_scissor(const Vec3f& mins, const Vec3f& maxs, const Mat4& vp, uint32_t width,
                                uint32_t height, float margin) {
    const ScissorRect whole{0, 0, width, height};
    double lo[2] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    double hi[2] = {-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    const uint32_t sides[2] = {width, height};
    for (int c = 0; c < 8; ++c) {
        // The three bits of c choose the max or min side per axis: c = 5 takes max x, min y, max
        // z. The quarter unit gives a flat box some thickness.
        Vec3f p{(c & 1) ? maxs[0] + 0.25f : mins[0] - 0.25f, (c & 2) ? maxs[1] + 0.25f : mins[1] - 0.25f,
                (c & 4) ? maxs[2] + 0.25f : mins[2] - 0.25f};
        float clip[4];
        // The matrix is stored by columns, so a row's four factors lie 4 apart.
        for (int row = 0; row < 4; ++row)
            clip[row] = vp[row] * p[0] + vp[4 + row] * p[1] + vp[8 + row] * p[2] + vp[12 + row];
        for (float v : clip)
            if (!std::isfinite(v)) return whole;
        // A corner behind the eye cannot be projected; the window may then cover anything.
        if (clip[3] <= 0) return whole;
        for (int a = 0; a < 2; ++a) {
            // Maps -1..1 to 0..side without flipping y: 0.5 at w = 1 on a width of 800 is pixel
            // 600. Dividing as double keeps the result finite even for a tiny w.
            double px = (double(clip[a]) / clip[3] * 0.5 + 0.5) * sides[a];
            lo[a] = std::min(lo[a], px);
            hi[a] = std::max(hi[a], px);
        }
    }
    ScissorRect out;
    uint32_t start[2], end[2];
    for (int a = 0; a < 2; ++a) {
        // With side 800 and margin 0.25 this is 202 pixels, so bounds 100.4 to 300.2 become -102,
        // clamped to 0, and 301 + 202 = 503.
        double m = std::ceil(double(sides[a]) * margin) + 2;
        double s = std::clamp(std::floor(lo[a]) - m, 0.0, double(sides[a]));
        double e = std::clamp(std::ceil(hi[a]) + m, 0.0, double(sides[a]));
        start[a] = saturate_u32(s);
        // A negative margin could put the end before the start; the max keeps the unsigned width
        // and height from wrapping.
        end[a] = std::max(saturate_u32(e), start[a]);
    }
    out.x = start[0];
    out.y = start[1];
    out.width = end[0] - start[0];
    out.height = end[1] - start[1];
    return out;
}

} // namespace zrender

namespace zrender {

std::optional<uint64_t> ArenaWriter::claim(uint64_t bytes, uint64_t align) {
    if (!base) return std::nullopt;
    if (align == 0) align = 1;
    // Rounds up by division, so the alignment need not be a power of two: offset 20 with align 16
    // gives 35 / 16 * 16 = 32.
    uint64_t at = (offset + align - 1) / align * align;
    // The first test catches a wrapped sum. The second must come before the third, which subtracts
    // so that a huge byte count cannot overflow.
    if (at < offset || at > size || bytes > size - at) return std::nullopt;
    offset = at + bytes;
    return at;
}

std::optional<uint64_t> ArenaWriter::reserve(uint64_t bytes, uint64_t align) {
    auto at = claim(bytes, align);
    if (at) std::memset(base + *at, 0, bytes);
    return at;
}

std::optional<uint64_t> ArenaWriter::append(const void* data, uint64_t bytes, uint64_t align) {
    auto at = claim(bytes, align);
    // An empty block may come with a null pointer, which memcpy must not get even for length 0.
    if (at && bytes) std::memcpy(base + *at, data, bytes);
    return at;
}

namespace {

// Has the field order and widths of VkDrawIndexedIndirectCommand. Here first_instance carries a
// texture number instead of counting instances.
struct Command {
    uint32_t index_count, instance_count, first_index;
    int32_t vertex_offset;
    uint32_t first_instance;
};
static_assert(sizeof(Command) == kDrawCommandBytes);

// The clamp turns 0 into 1 and 15 into 4, so kind - 1 is a valid index into the four liquid
// alphas.
uint32_t liquid_kind(const WorldTextureKind& k) {
    uint32_t kind = k.flags & 15;
    return std::clamp(kind, 1u, 4u);
}

// An empty list, or an arena without room, gives a group of count 0.
DrawGroup append_commands(ArenaWriter& arena, const std::vector<Command>& list) {
    if (list.empty()) return {};
    auto at = arena.append(list.data(), list.size() * sizeof(Command), 16);
    if (!at) return {};
    return {*at, static_cast<uint32_t>(list.size())};
}

} // namespace

// Works in two passes: the surfaces are first sorted into the world's per-texture lists, then each
// list becomes one run of indices and one command. The lists are shared scratch and must be empty
// on entry, or leftovers would be drawn with this instance.
BrushInstance brush_instance_build(RenderWorld& w, ArenaWriter& arena, std::span<const uint32_t> surfaces,
                                   bool alternate, double time, const std::array<float, 4>& liquid_alphas,
                                   float alpha, const Mat4& model, LightmapUpdateSet& updates) {
    BrushInstance out;
    out.model = model;
    out.alpha = alpha;
    auto& lists = w.texture_surface_lists;
    if (lists.empty()) return out;
    const uint32_t last = static_cast<uint32_t>(lists.size() - 1);
    for (uint32_t s : surfaces) {
        if (s >= w.draws.size()) continue;
        if (!w.hidden_surfaces.empty() && w.hidden_surfaces.count(s)) continue;
        const SurfaceDraw& d = w.draws[s];
        uint32_t t = d.texture;
        if (t < w.texture_anims.size()) t = texture_anim_frame(w.texture_anims[t], t, s, alternate, time);
        // A texture number past the end goes to the last list rather than being dropped.
        lists[std::min(t, last)].push_back(s);
        if (d.block != kNone) lightmap_update_set_mark(updates, d.block);
    }
    std::vector<Command> groups[4]; // opaque 0, 1, 2, translucent 0
    const uint64_t index_limit = w.indices.size();
    for (uint32_t t = 0; t < lists.size(); ++t) {
        std::vector<uint32_t>& list = lists[t];
        if (list.empty()) continue;
        // The runs go one after the other from the next 4-byte boundary, as many as fit.
        const uint64_t start = (arena.offset + 3) / 4 * 4;
        uint64_t at = start;
        bool fitted = false;
        for (uint32_t s : list) {
            const SurfaceDraw& d = w.draws[s];
            // A run outside the index list is damaged; it is left out like one that does not fit.
            if (uint64_t{d.first_index} + d.index_count > index_limit) continue;
            const uint64_t bytes = uint64_t{d.index_count} * 4;
            // Ends this texture's runs at the first that does not fit; what was copied before it
            // is still drawn.
            if (!arena.base || at > arena.size || bytes > arena.size - at) break;
            if (bytes) std::memcpy(arena.base + at, w.indices.data() + d.first_index, bytes);
            at += bytes;
            fitted = true;
            if (d.index_count) ++out.surfaces;
            out.triangles += d.index_count / 3;
        }
        std::optional<uint64_t> first;
        uint64_t total = (at - start) / 4;
        if (fitted) {
            first = start;
            // Must move before the next texture's runs and the commands are placed, as they start
            // from this offset.
            arena.offset = at;
        }
        // Emptied even when nothing fitted, since the next build expects empty lists.
        list.clear();
        if (!first) continue;
        // The first index counts 4-byte indices, not bytes: a run at byte 64 starts at index 16.
        Command c{static_cast<uint32_t>(total), 1, static_cast<uint32_t>(*first / 4), 0, t};
        const WorldTextureKind k = t < w.texture_kinds.size() ? w.texture_kinds[t] : WorldTextureKind{};
        if (k.kind == kSurfaceSky) {
            groups[1].push_back(c);
        } else if (k.kind == kSurfaceLiquid) {
            // The liquid's alpha and the instance's multiply, so a liquid of alpha 1 in an
            // instance of alpha 0.5 is translucent. The four kinds share one group here, unlike in
            // the GPU-culled record.
            bool translucent = liquid_alphas[liquid_kind(k) - 1] * alpha < 1.0f;
            groups[translucent ? 3 : 2].push_back(c);
        } else {
            groups[0].push_back(c);
        }
    }
    out.opaque[0] = append_commands(arena, groups[0]);
    out.opaque[1] = append_commands(arena, groups[1]);
    out.opaque[2] = append_commands(arena, groups[2]);
    out.translucent[0] = append_commands(arena, groups[3]);
    return out;
}

uint32_t world_eye_leaf(const RenderWorld& w, const Vec3f& eye) {
    return world_leaf_at(w, eye);
}

// Sorts the leaves in view, writes one arena block of command templates, header and pair list, and
// describes how it is to be copied and culled. The commands start with no indices.
std::optional<CulledWorld> world_instance_gpu_cull(RenderWorld& w, ArenaWriter& arena, const Vec3f& eye,
                                                   const Frustum& frustum, double time,
                                                   const std::array<float, 4>& liquid_alphas, uint32_t slot) {
    const WorldBatchTable& t = w.batches;
    // The eight buffers are those world_cull_resources_create pushes: four shared ones, then two
    // for each of the two slots.
    if (t.buffers.size() != 8 || slot > 1) return std::nullopt;
    world_visible_leaves(w, world_eye_leaf(w, eye));
    // The culling pass runs only over the pairs of the leaves in view (a sixth or so of a large map's), the
    // nearest leaf first (by the distance from the eye to the leaf's box), so that each batch lists its
    // surfaces about front to back.
    struct Near {
        // Holds the squared distance, which sorts the same without a root.
        float distance;
        uint32_t leaf;
    };
    std::vector<Near> near;
    near.reserve(w.visible_leaves.size());
    for (const VisLeaf& v : w.visible_leaves) {
        if (!frustum_test_leaf(frustum, v) || v.leaf + 1 >= t.leaf_pairs.size()) continue;
        float d2 = 0;
        for (int a = 0; a < 3; ++a) {
            // Zero while the eye is within the box on this axis: eye 100, centre 40 and half 20
            // give 40.
            float outside = std::max(std::fabs(eye[a] - v.centre[a]) - v.half[a], 0.0f);
            d2 += outside * outside;
        }
        // A NaN would break the ordering std::sort needs, so such a leaf goes last.
        near.push_back({std::isnan(d2) ? std::numeric_limits<float>::max() : d2, v.leaf});
    }
    std::sort(near.begin(), near.end(), [](const Near& a, const Near& b) {
        return std::pair(a.distance, a.leaf) < std::pair(b.distance, b.leaf);
    });
    const uint32_t leaves_in_view = static_cast<uint32_t>(near.size());
    // Leaf L's pairs are [leaf_pairs[L], leaf_pairs[L + 1]). A leaf appears once in the visible list, so
    // the pairs listed are each pair at most once, which the indirect buffer has room for.
    auto pair_range = [&](uint32_t leaf) {
        return std::pair(std::min(t.leaf_pairs[leaf], t.pair_count),
                         std::min(t.leaf_pairs[leaf + 1], t.pair_count));
    };
    uint64_t listed = 0;
    for (const Near& n : near) {
        auto [first, end] = pair_range(n.leaf);
        listed += end > first ? end - first : 0;
    }
    const uint32_t order_count = static_cast<uint32_t>(std::min<uint64_t>(listed, t.pair_count));
    // Skips 0 on wrapping, because the marks buffer is filled with zeros at load and a stamp of 0
    // would equal them.
    if (++w.gpu_frame_stamp == 0) w.gpu_frame_stamp = 1;

    std::vector<Command> templates(t.batch_count);
    const uint32_t textures = static_cast<uint32_t>(std::max<size_t>(w.texture_kinds.size(), 1));
    for (uint32_t i = 0; i < t.batch_count; ++i) {
        uint32_t key = i < t.keys.size() ? t.keys[i] : 0;
        if (key < w.texture_anims.size()) {
            const TextureAnim& anim = w.texture_anims[key];
            // Random textures are left alone, as their frame was already chosen when the batches
            // were keyed.
            if (!anim.random && !anim.primary.empty()) key = texture_anim_frame(anim, key, 0, false, time);
        }
        uint32_t first = i < t.first_index.size() ? t.first_index[i] : 0;
        templates[i] = Command{0, 1, first, 0, std::min(key, textures - 1)};
    }
    const uint64_t template_bytes = templates.size() * sizeof(Command);
    const uint32_t header[4] = {0, 1, 1, 0};
    const uint64_t order_bytes = uint64_t{order_count} * 4;
    uint64_t saved = arena.offset;
    // One block for all three parts: 3 batches and 10 pairs take 60 + 16 + 40 = 116 bytes.
    auto at = arena.reserve(template_bytes + 16 + order_bytes, 16);
    if (!at) {
        arena.offset = saved;
        return std::nullopt;
    }
    if (template_bytes) std::memcpy(arena.base + *at, templates.data(), template_bytes);
    std::memcpy(arena.base + *at + template_bytes, header, 16);
    // The list goes straight into the arena behind the header, nearest leaf first.
    uint8_t* list = arena.base + *at + template_bytes + 16;
    uint32_t written = 0;
    for (const Near& n : near) {
        auto [first, end] = pair_range(n.leaf);
        for (uint32_t p = first; p < end && written < order_count; ++p, ++written)
            std::memcpy(list + uint64_t{written} * 4, &p, 4);
    }

    CulledWorld out;
    BrushInstance& b = out.instance;
    // Slot 0 uses buffers 4 and 5, slot 1 uses 6 and 7.
    b.indirect_buffer = t.buffers[4 + 2 * slot].buffer;
    b.index_buffer = t.buffers[5 + 2 * slot].buffer;
    // Clamps a range to the batch count and turns its start into bytes of the indirect buffer, not
    // of the arena.
    auto range = [&](size_t r) {
        auto [start, end] = t.ranges[r];
        end = std::min(end, t.batch_count);
        start = std::min(start, end);
        return DrawGroup{uint64_t{start} * kDrawCommandBytes, end - start};
    };
    b.opaque[0] = range(0);
    b.opaque[1] = range(1);
    for (size_t k = 0; k < 4; ++k) {
        DrawGroup g = range(2 + k);
        // A liquid goes to one side and its group on the other stays empty.
        if (liquid_alphas[k] >= 1.0f)
            b.opaque[2 + k] = g;
        else
            b.translucent[k] = g;
    }
    CullBlock& c = out.cull;
    c.template_offset = *at;
    c.copy_size = template_bytes + 16 + order_bytes;
    c.header_offset = template_bytes;
    c.indirect = b.indirect_buffer;
    c.push.planes = frustum.planes;
    c.push.eye = {eye[0], eye[1], eye[2], 0};
    c.push.frame_stamp = w.gpu_frame_stamp;
    c.push.pair_count = order_count;
    c.push.batch_count = t.batch_count;
    // Counted in 32-bit words, five per command and four of header: 3 batches give word 19, which
    // is byte 76.
    c.push.order_word = 5 * t.batch_count + 4;
    // Rounds up, so 65 pairs take 2 workgroups and none take 0.
    c.groups = (c.push.pair_count + 63) / 64;
    c.leaves = leaves_in_view;
    return out;
}

} // namespace zrender
