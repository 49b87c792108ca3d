// World load and unload: the render world of a map and its GPU buffers, the culling resources, the
// lightmap page array and the brush models; with the map-load helpers for fog and liquid names.
#include "zformats/contents.h"
#include "zformats/vis.h"
#include "zrender/check.h"
#include "zrender/renderer_state.h"
#include "zrender/world_textures.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>

namespace zrender {

// Compares prefixes without regard to case. A name that matches none of them, or is too short to,
// counts as kind 1, so callers may subtract 1 from the result for a bit or array index.
uint32_t liquid_kind_from_name(std::string_view name) {
    if (name.size() < 5) return 1;
    std::string lower(name);
    // tolower is undefined for negative values, hence the cast through unsigned char.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.starts_with("*lava")) return 2;
    if (lower.starts_with("*slime")) return 3;
    if (lower.starts_with("*tele")) return 4;
    return 1;
}

// Builds a mask with bit kind - 1 per liquid. A bit is set when some leaf of that liquid has a
// visibility row that reaches a leaf of other contents, or when the liquid was not found at all.
// Without visibility data the answer is 0.
uint8_t world_liquid_vis_safe(const RenderWorld& w) {
    if (w.visibility.empty() || w.visible_leaf_count == 0) return 0;
    if (w.leaves.size() < 2) return 15;
    uint8_t seen = 0, proven = 0;
    uint32_t last = std::min<uint32_t>(w.visible_leaf_count, static_cast<uint32_t>(w.leaves.size()) - 1);
    for (uint32_t L = 1; L <= last; ++L) {
        const zformats::BspLeaf& leaf = w.leaves[L];
        uint8_t bits = 0;
        // These two contents values name their liquid directly: bit value 2 is lava and 4 is
        // slime, as in liquid_kind_from_name.
        if (leaf.contents == -5) bits = 2;
        if (leaf.contents == -4) bits = 4;
        // Contents -3 does not settle the kind, so the names of the liquid surfaces the leaf marks
        // decide it. A leaf that marks both water and a teleporter gets 1 | 8 = 9.
        if (leaf.contents == -3) {
            uint64_t end = std::min<uint64_t>(uint64_t{leaf.first_mark_surface} + leaf.num_mark_surfaces,
                                              w.mark_surfaces.size());
            for (uint64_t m = leaf.first_mark_surface; m < end; ++m) {
                uint32_t s = w.mark_surfaces[m];
                if (s >= w.surfaces.size() || w.surfaces[s].kind != kSurfaceLiquid) continue;
                uint32_t t = w.surfaces[s].texture;
                if (t >= w.texture_names.size()) continue;
                bits |= uint8_t(1u << (liquid_kind_from_name(w.texture_names[t]) - 1));
            }
        }
        seen |= bits;
        // Unpacking a row is the costly part, so it is done just when this leaf could still prove
        // a missing bit. A negative offset means the leaf has no row.
        if ((bits & ~proven) && leaf.vis_offset >= 0) {
            auto row = zformats::bsp_decompress_vis(w.visibility, leaf.vis_offset, w.visible_leaf_count);
            for (uint32_t i = 0; i < w.visible_leaf_count && i + 1 < w.leaves.size(); ++i) {
                // Bit i stands for leaf i + 1, since leaf 0 has no bit: leaf 10 is bit 1 of byte
                // 1. The size test covers a row that came out short.
                if (i / 8 < row.size() && ((row[i / 8] >> (i % 8)) & 1) &&
                    w.leaves[i + 1].contents != leaf.contents) {
                    proven |= bits;
                    break;
                }
            }
        }
    }
    // Kinds that were not seen count as set: seen 5 and proven 1 give 1 | 10 = 11.
    return uint8_t((proven | (~seen & 15)) & 15);
}

// Samples points just in front of each face and stores the highest liquid level found, with its
// kind, on all the face's vertices. Sky, liquid and empty faces are skipped, and a face without
// liquid leaves its vertices as they were. It must run before the vertices are uploaded.
void world_liquid_levels(RenderWorld& w, uint32_t first, uint32_t count) {
    uint64_t end = std::min<uint64_t>(uint64_t{first} + count, w.surfaces.size());
    for (uint64_t i = first; i < end; ++i) {
        const WorldSurface& s = w.surfaces[i];
        if (s.index_count == 0 || s.kind == kSurfaceSky || s.kind == kSurfaceLiquid) continue;
        if (s.first_index >= w.indices.size()) continue;
        uint64_t v0 = w.indices[s.first_index];
        // A face is a fan with two more corners than triangles, its vertices lying in a row from
        // the first index: 6 indices are 2 triangles and 4 vertices.
        uint64_t n = s.index_count / 3 + 2;
        if (v0 + n > w.vertices.size()) continue;
        std::array<float, 3> c{0, 0, 0};
        for (uint64_t k = 0; k < n; ++k)
            for (int a = 0; a < 3; ++a) c[a] += w.vertices[v0 + k].position[a] / float(n);
        // The stored plane is shared by both sides, so a face on the back turns it round to get
        // its own front.
        float sign = s.back_side ? -1.0f : 1.0f;
        std::optional<LiquidLevel> best;
        // Runs one past the corners; the extra round samples the centre.
        for (uint64_t k = 0; k <= n; ++k) {
            std::array<float, 3> p = c;
            if (k < n) {
                for (int a = 0; a < 3; ++a) p[a] = w.vertices[v0 + k].position[a];
                float d[3] = {c[0] - p[0], c[1] - p[1], c[2] - p[2]};
                float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                // Pulls a corner one unit toward the centre, so that the sample is not taken right
                // on the edge. A corner nearer than that stays put, which also avoids dividing by
                // zero.
                if (len > 1)
                    for (int a = 0; a < 3; ++a) p[a] += d[a] / len;
            }
            // Steps off the face along its front, since a point on the plane itself could fall on
            // either side.
            for (int a = 0; a < 3; ++a) p[a] += sign * s.plane[a];
            auto level = world_liquid_level(w, p);
            if (level && (!best || level->height > best->height)) best = level;
        }
        if (!best) continue;
        for (uint64_t k = 0; k < n; ++k) {
            w.vertices[v0 + k].liquid_height = best->height;
            w.vertices[v0 + k].liquid_kind = float(best->kind);
        }
    }
}

// The solid faces of the world whose whole front lies in solid: faces between touching brushes, which no
// eye outside solid can see (a compiler that merges brushes leaves none). The face's polygon goes down the
// subtree in front of its node; a fragment that reaches a leaf other than solid keeps the face.
std::vector<uint8_t> world_faces_against_solid(const RenderWorld& w) {
    // 1 marks a face to leave out. Faces that are skipped, damaged or undecided stay 0 and are
    // kept.
    std::vector<uint8_t> out(w.surfaces.size(), 0);
    if (w.nodes.empty() || w.planes.empty()) return out;
    // All faces share one bound on the work, so a damaged tree cannot make the load slow; the faces left
    // when it runs out are kept.
    uint64_t budget = 256 * uint64_t{w.surfaces.size()} + 65536;
    using P = std::array<float, 3>;
    // Points within this distance of a plane count as lying on it, which absorbs rounding in the
    // vertices.
    constexpr float kOn = 0.05f;
    struct Item {
        int32_t child;
        std::vector<P> polygon;
    };
    for (size_t ni = 0; ni < w.nodes.size(); ++ni) {
        const zformats::BspNode& node = w.nodes[ni];
        const uint64_t last =
            std::min<uint64_t>(uint64_t{node.first_face} + node.num_faces, w.surfaces.size());
        for (uint64_t s = node.first_face; s < last; ++s) {
            const WorldSurface& surf = w.surfaces[s];
            // Other kinds of surface and damaged index runs are not examined, so they stay listed.
            if (surf.kind != 0 || surf.index_count < 3 ||
                uint64_t{surf.first_index} + surf.index_count > w.indices.size())
                continue;
            const float sign = surf.back_side ? -1.0f : 1.0f;
            const P front{sign * surf.plane[0], sign * surf.plane[1], sign * surf.plane[2]};
            std::vector<P> polygon;
            const uint32_t v0 = w.indices[surf.first_index];
            const uint32_t count = surf.index_count / 3 + 2;
            if (uint64_t{v0} + count > w.vertices.size()) continue;
            for (uint32_t k = 0; k < count; ++k) {
                const float* p = w.vertices[v0 + k].position;
                polygon.push_back({p[0], p[1], p[2]});
            }
            // The face lies on this node's plane, so the walk starts in the child its front looks
            // into: child 0, or child 1 for a face on the back.
            std::vector<Item> stack{{node.children[surf.back_side ? 1 : 0], std::move(polygon)}};
            bool open_leaf = budget == 0;
            while (!stack.empty() && !open_leaf) {
                // Running out of work counts as open space, so an unfinished face is kept.
                if (budget == 0) {
                    open_leaf = true;
                    break;
                }
                --budget;
                Item it = std::move(stack.back());
                stack.pop_back();
                if (it.child < 0) {
                    // A negative child names a leaf: -1 is leaf 0 and -3 is leaf 2. Widening first
                    // keeps the subtraction from overflowing on the lowest int32.
                    const uint64_t leaf = static_cast<uint64_t>(-1 - int64_t{it.child});
                    // Leaf 0 is taken as solid without a look at its contents. A leaf number
                    // outside the list counts as open.
                    if (leaf != 0 &&
                        (leaf >= w.leaves.size() || w.leaves[leaf].contents != zformats::kContentsSolid))
                        open_leaf = true;
                    continue;
                }
                if (static_cast<uint64_t>(it.child) >= w.nodes.size()) {
                    open_leaf = true;
                    continue;
                }
                const zformats::BspNode& n = w.nodes[static_cast<size_t>(it.child)];
                // A bad plane number falls back to plane 0, which exists because an empty plane
                // list returned at the top.
                const zformats::BspPlane& pl = w.planes[n.plane < w.planes.size() ? n.plane : 0];
                std::vector<float> d(it.polygon.size());
                bool any_front = false, any_back = false;
                for (size_t k = 0; k < it.polygon.size(); ++k) {
                    const P& p = it.polygon[k];
                    d[k] = pl.normal.x * p[0] + pl.normal.y * p[1] + pl.normal.z * p[2] - pl.dist;
                    any_front = any_front || d[k] > kOn;
                    any_back = any_back || d[k] < -kOn;
                }
                if (!any_front && !any_back) {
                    // On the plane: the face's front decides the side.
                    const float dot =
                        front[0] * pl.normal.x + front[1] * pl.normal.y + front[2] * pl.normal.z;
                    stack.push_back({n.children[dot > 0 ? 0 : 1], std::move(it.polygon)});
                } else if (!any_back) {
                    // A polygon that merely touches the plane goes down whole on the side where it
                    // has points beyond the tolerance.
                    stack.push_back({n.children[0], std::move(it.polygon)});
                } else if (!any_front) {
                    stack.push_back({n.children[1], std::move(it.polygon)});
                } else {
                    // Splits the polygon. Corners within the tolerance go to both halves, and a
                    // crossing point is added where an edge passes from beyond one side to beyond
                    // the other, so the halves share their cut.
                    std::vector<P> f, b;
                    for (size_t k = 0; k < it.polygon.size(); ++k) {
                        const P& p = it.polygon[k];
                        const P& q = it.polygon[(k + 1) % it.polygon.size()];
                        const float dp = d[k], dq = d[(k + 1) % it.polygon.size()];
                        if (dp >= -kOn) f.push_back(p);
                        if (dp <= kOn) b.push_back(p);
                        if ((dp > kOn && dq < -kOn) || (dp < -kOn && dq > kOn)) {
                            // The share of the edge before the plane: distances 3 and -1 give
                            // 0.75. The two differ by more than twice the tolerance, so the
                            // divisor cannot be zero.
                            const float t = dp / (dp - dq);
                            const P m{p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1]),
                                      p[2] + t * (q[2] - p[2])};
                            f.push_back(m);
                            b.push_back(m);
                        }
                    }
                    // Fewer than three points have no area and are dropped, so they cannot decide
                    // the face.
                    if (f.size() >= 3) stack.push_back({n.children[0], std::move(f)});
                    if (b.size() >= 3) stack.push_back({n.children[1], std::move(b)});
                }
            }
            // Reached with an empty stack: no fragment came to anything but solid.
            if (!open_leaf) out[s] = 1;
        }
    }
    return out;
}

// Turns the world's surfaces into what the culling pass reads: a record per surface, the surfaces
// of each leaf as pairs, and one batch per texture with its own stretch of the output index list.
// Pairs come before batches, because only listed surfaces add to a batch's size, and a record's
// batch number is filled in last, once the batches are sorted.
void batch_table_build(const RenderWorld& w, std::span<const WorldTextureKind> kinds, WorldBatchTable& out) {
    out.records.clear();
    out.pairs.clear();
    for (const WorldSurface& s : w.surfaces) {
        SurfaceCullRecord rec{};
        float sign = s.back_side ? -1.0f : 1.0f;
        if (s.kind == kSurfaceSky) {
            // The normal stays zero, so a test against this plane gives the same answer wherever
            // the eye is.
            rec.plane[3] = -1;
        } else {
            for (int a = 0; a < 4; ++a) rec.plane[a] = sign * s.plane[a];
        }
        for (int a = 0; a < 3; ++a) {
            // The box is kept as centre and half size.
            rec.centre[a] = (s.mins[a] + s.maxs[a]) / 2;
            rec.half[a] = (s.maxs[a] - s.mins[a]) / 2;
        }
        rec.block = s.block;
        rec.first_index = s.first_index;
        rec.index_count = s.index_count;
        out.records.push_back(rec);
    }
    uint32_t last =
        std::min<uint32_t>(w.visible_leaf_count, w.leaves.empty() ? 0 : uint32_t(w.leaves.size() - 1));
    // One entry more than there are leaves, so that leaf_pairs[L + 1] can be read as the end of
    // the last leaf too.
    out.leaf_pairs.assign(w.leaves.size() + 1, 0);
    // A face against solid is never listed: it costs the CPU device as much as one that shows.
    const std::vector<uint8_t> against = world_faces_against_solid(w);
    // Starts at 1; leaf 0 gets the empty range [0, 0).
    for (uint32_t L = 1; L <= last; ++L) {
        out.leaf_pairs[L] = static_cast<uint32_t>(out.pairs.size());
        const zformats::BspLeaf& leaf = w.leaves[L];
        uint64_t end = std::min<uint64_t>(uint64_t{leaf.first_mark_surface} + leaf.num_mark_surfaces,
                                          w.mark_surfaces.size());
        for (uint64_t m = leaf.first_mark_surface; m < end; ++m) {
            uint32_t s = w.mark_surfaces[m];
            if (s < w.surfaces.size() && w.surfaces[s].index_count != 0 && !against[s])
                out.pairs.push_back({L, s});
        }
    }
    // Leaves past the last visible one start and end at the total, which makes them empty and also
    // closes the range of the last visible leaf.
    for (size_t L = last + 1; L < out.leaf_pairs.size(); ++L)
        out.leaf_pairs[L] = static_cast<uint32_t>(out.pairs.size());
    // A surface with a random texture is batched for good under the frame its number hashes to, by
    // the same formula as texture_anim_frame. Other animated textures keep their base number, and
    // the template for the frame resolves it.
    auto texture_of = [&](uint32_t s) {
        uint32_t t = w.surfaces[s].texture;
        if (t < w.texture_anims.size()) {
            const TextureAnim& a = w.texture_anims[t];
            if (a.random && !a.primary.empty()) {
                uint32_t h = (s * 0x9E3779B1u) >> 16;
                uint32_t count = static_cast<uint32_t>(a.primary.size());
                t = a.primary[h < count ? h : h % count];
            }
        }
        return t;
    };
    std::map<uint32_t, uint32_t> totals;
    std::vector<uint8_t> seen(w.surfaces.size(), 0);
    for (const LeafSurfacePair& p : out.pairs) {
        // A surface may be marked by several leaves but is counted once, so a batch's stretch has
        // room for each of its surfaces a single time.
        if (seen[p.surface]) continue;
        seen[p.surface] = 1;
        totals[texture_of(p.surface)] += w.surfaces[p.surface].index_count;
    }
    auto kind_of = [&](uint32_t t) { return t < kinds.size() ? kinds[t] : WorldTextureKind{}; };
    auto liquid = [&](uint32_t t) { return std::clamp<uint32_t>(kind_of(t).flags & 15, 1, 4); };
    // Sort classes: 0 ordinary, 1 sky, 2 to 5 the liquids. Slime, kind 3, is class 4.
    auto cls = [&](uint32_t t) -> uint32_t {
        uint8_t k = kind_of(t).kind;
        if (k == kSurfaceSky) return 1;
        if (k == kSurfaceLiquid) return 2 + liquid(t) - 1;
        return 0;
    };
    out.keys.clear();
    for (auto& [t, total] : totals) out.keys.push_back(t);
    // Brings the batches of one class together, so that a draw group can be a plain range of
    // commands.
    std::stable_sort(out.keys.begin(), out.keys.end(),
                     [&](uint32_t a, uint32_t b) { return std::pair(cls(a), a) < std::pair(cls(b), b); });
    uint32_t count = static_cast<uint32_t>(out.keys.size());
    // Answers the batch count when nothing matches, which gives an empty range at the end.
    auto first_where = [&](auto pred) {
        for (uint32_t i = 0; i < count; ++i)
            if (pred(out.keys[i])) return i;
        return count;
    };
    auto is_liquid = [&](uint32_t t) { return kind_of(t).kind == kSurfaceLiquid; };
    // Each start is the first batch of its class or of a later one, so a missing class gets an
    // empty range. Two ordinary batches and one lava batch give starts 0, 2, 2, 2, 3, 3: ordinary
    // is [0, 2), lava [2, 3) and the rest are empty.
    uint32_t starts[6] = {
        0,
        first_where([&](uint32_t t) { return kind_of(t).kind == kSurfaceSky || is_liquid(t); }),
        first_where(is_liquid),
        first_where([&](uint32_t t) { return is_liquid(t) && (kind_of(t).flags & 15) >= 2; }),
        first_where([&](uint32_t t) { return is_liquid(t) && (kind_of(t).flags & 15) >= 3; }),
        first_where([&](uint32_t t) { return is_liquid(t) && (kind_of(t).flags & 15) >= 4; }),
    };
    for (int i = 0; i < 6; ++i) out.ranges[i] = {starts[i], i < 5 ? starts[i + 1] : count};
    out.first_index.clear();
    std::map<uint32_t, uint32_t> batch_of;
    uint32_t running = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Batches lie end to end in the output list: totals 6, 12 and 9 start at 0, 6 and 18, and
        // 27 indices are needed in all.
        out.first_index.push_back(running);
        running += totals[out.keys[i]];
        batch_of[out.keys[i]] = i;
    }
    out.total_indices = running;
    std::fill(seen.begin(), seen.end(), 0);
    // Second pass over the same pairs, possible now that the sorted batch numbers are known.
    // Surfaces in no pair keep the default batch, as the culling pass is not given them.
    for (const LeafSurfacePair& p : out.pairs) {
        if (seen[p.surface]) continue;
        seen[p.surface] = 1;
        out.records[p.surface].batch = batch_of[texture_of(p.surface)];
    }
    out.batch_count = count;
    out.pair_count = static_cast<uint32_t>(out.pairs.size());
}

// Lays out the block records, then the state words of all blocks, then the block count in the last
// word. The vector starts as all ones and only records and count are written, so the state words
// stay 0xFFFFFFFF. With no blocks it is the single word 0.
std::vector<uint32_t> lightmap_block_buffer_words(std::span<const LightmapBlock> blocks) {
    constexpr size_t record_words = sizeof(LightmapBlock) / 4;
    std::vector<uint32_t> words(blocks.size() * (record_words + kLightmapBlockStateWords) + 1, 0xFFFFFFFFu);
    if (!blocks.empty()) std::memcpy(words.data(), blocks.data(), blocks.size() * sizeof(LightmapBlock));
    words.back() = static_cast<uint32_t>(blocks.size());
    return words;
}

namespace {

// A view, not a copy: the vector must outlive it and must not grow meanwhile.
template <typename T> std::span<const uint8_t> bytes_of(const std::vector<T>& v) {
    return {reinterpret_cast<const uint8_t*>(v.data()), v.size() * sizeof(T)};
}

// The size is raised to at least 4 because Vulkan does not allow a buffer of size 0, and an empty
// list still needs a buffer to bind. If the upload fails the buffer is destroyed here, since the
// caller never receives it.
zcore::Result<GpuBuffer> filled_buffer(DeviceContext& ctx, UploadBatch& batch, std::span<const uint8_t> bytes,
                                       uint64_t size, VkBufferUsageFlags usage) {
    auto buffer = gpu_create_buffer(ctx, std::max<uint64_t>(size, 4), usage, MemoryLocation::GpuOnly);
    if (!buffer) return buffer;
    auto uploaded = upload_buffer_data(ctx, batch, buffer->buffer, 0, bytes);
    if (!uploaded) {
        gpu_destroy_buffer(ctx, *buffer);
        return std::move(uploaded).take_error();
    }
    return buffer;
}

// Builds the batch table and pushes its buffers in a fixed order: pairs, records, indices, marks,
// then commands and output indices for each slot. world_instance_gpu_cull finds them by position.
// On failure the buffers made so far stay in the table, where world_release destroys them.
zcore::Result<void> world_cull_resources_create(DeviceContext& ctx, UploadBatch& batch, RenderWorld& w) {
    WorldBatchTable& t = w.batches;
    batch_table_build(w, w.texture_kinds, t);
    constexpr VkBufferUsageFlags storage =
        VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    // One zeroed mark per surface, and one at least for a world without surfaces.
    std::vector<uint32_t> marks(std::max<size_t>(w.surfaces.size(), 1), 0);
    const std::span<const uint8_t> filled[4] = {bytes_of(t.pairs), bytes_of(t.records), bytes_of(w.indices),
                                                bytes_of(marks)};
    for (const auto& bytes : filled) {
        auto b = filled_buffer(ctx, batch, bytes, bytes.size(), storage);
        if (!b) return std::move(b).take_error();
        t.buffers.push_back(*b);
    }
    // The commands, their header, then the frame's list of pairs (at most every pair once).
    uint64_t indirect = uint64_t{t.batch_count} * 20 + 16 + 4 * uint64_t{t.pair_count};
    // Sized for the case that every batched surface is in view, and not zero even without batches.
    uint64_t out_indices = std::max<uint64_t>(t.total_indices, 1) * 4;
    for (uint32_t slot = 0; slot < 2; ++slot) {
        auto a = gpu_create_buffer(ctx, indirect,
                                   VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT |
                                       VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                                   MemoryLocation::GpuOnly);
        if (!a) return std::move(a).take_error();
        t.buffers.push_back(*a);
        auto b = gpu_create_buffer(ctx, out_indices,
                                   VK_BUFFER_USAGE_INDEX_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT |
                                       VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                                   MemoryLocation::GpuOnly);
        if (!b) return std::move(b).take_error();
        t.buffers.push_back(*b);
    }
    return zcore::ok();
}

// The lists are cleared after destruction, so releasing twice destroys nothing twice. The caller
// must see to it that the GPU no longer uses the buffers.
void world_release(Renderer& r, RenderWorld& w) {
    for (GpuBuffer& b : w.buffers) gpu_destroy_buffer(*r.ctx, b);
    w.buffers.clear();
    for (GpuBuffer& b : w.batches.buffers) gpu_destroy_buffer(*r.ctx, b);
    w.batches.buffers.clear();
}

// Chooses the main map's light data and records on the world which sorts it has. Data given with
// the source comes before the map's own, which is considered only while the lighting is not marked
// final.
WorldLightSources main_light(const WorldSource& src, RenderWorld& w) {
    const zformats::BspFile& map = *src.map;
    const bool lumps = !src.lighting_final;
    std::optional<std::span<const uint8_t>> rgb = src.rgb;
    if (!rgb && lumps && map.rgb_lighting) rgb = std::span<const uint8_t>(*map.rgb_lighting);
    std::optional<std::span<const uint32_t>> hdr = src.e5bgr9;
    if (!hdr && lumps && map.hdr_lighting) hdr = std::span<const uint32_t>(*map.hdr_lighting);
    std::optional<std::span<const uint8_t>> dir = src.direction;
    if (!dir && lumps && map.light_directions) dir = std::span<const uint8_t>(*map.light_directions);
    uint64_t s = map.lighting.size();
    // The sample count comes from the plain lighting, or without it from the HDR words, or else
    // from the colour bytes at three a sample: 300 bytes are 100 samples.
    uint64_t n = s ? s : (hdr ? hdr->size() : (rgb ? rgb->size() / 3 : 0));
    w.has_light_data = n != 0;
    WorldLightSources out;
    // HDR is preferred to colour. Data whose length does not match the sample count is passed
    // over.
    if (hdr && hdr->size() == n && n != 0) {
        w.hdr_light = w.coloured_light = 1;
        out.e5bgr9 = hdr;
    } else if (rgb && rgb->size() == 3 * n && n != 0) {
        w.coloured_light = 1;
        out.rgb = rgb;
    }
    if (dir && dir->size() == 3 * n && n != 0) {
        w.has_directions = 1;
        out.direction = dir;
    }
    return out;
}

// The same choice for an added map, but without length checks and without touching the world's
// light flags, which the main map alone sets.
WorldLightSources extra_light(const WorldSource& src) {
    const zformats::BspFile& map = *src.map;
    WorldLightSources out;
    const bool lumps = !src.lighting_final;
    out.rgb = src.rgb;
    if (!out.rgb && lumps && map.rgb_lighting) out.rgb = std::span<const uint8_t>(*map.rgb_lighting);
    out.e5bgr9 = src.e5bgr9;
    if (!out.e5bgr9 && lumps && map.hdr_lighting) out.e5bgr9 = std::span<const uint32_t>(*map.hdr_lighting);
    out.direction = src.direction;
    if (!out.direction && lumps && map.light_directions)
        out.direction = std::span<const uint8_t>(*map.light_directions);
    return out;
}

// The id is the entry's position in the model list, so ids stay valid only while earlier entries
// keep their places.
ModelId register_brush_model(Renderer& r, uint32_t submodel) {
    ModelEntry entry;
    entry.kind = ModelKind::Brush;
    entry.submodel = submodel;
    r.models.push_back(std::move(entry));
    return static_cast<ModelId>(r.models.size() - 1);
}

} // namespace

// Drops everything that belongs to the map; slots of another lifetime stay. Without a device it
// does nothing.
void world_unload(Renderer& r) {
    if (!r.ctx || !r.ctx->device) return;
    // Submitted work may still read the buffers and textures, so the device must be idle before
    // the first of them is freed.
    r.ctx->fns.vkDeviceWaitIdle(r.ctx->device);
    for (uint32_t i = 0; i < r.slots.size(); ++i) {
        if (r.slots[i].lifetime == kSlotMap) slot_release(r, i);
    }
    models_release(r);
    rt_world_free(r);
    if (r.world) {
        world_release(r, *r.world);
        r.world.reset();
    }
    r.sky_back_slot = r.sky_front_slot = kNone;
    r.sky_installed = false;
    water_reset(r.water);
    visibility_debug_clear(r.visibility);
    r.water_drops.clear();
    // The sets must not keep naming the buffers just released.
    descriptors_update(r);
}

// Works on a copy, so the world's own entries still show which textures have no slot.
std::vector<WorldTextureEntry> world_texture_table_for_gpu(std::span<const WorldTextureEntry> entries,
                                                           uint32_t fallback) {
    std::vector<WorldTextureEntry> out(entries.begin(), entries.end());
    for (WorldTextureEntry& e : out) {
        if (e.base_slot == kNone) e.base_slot = fallback;
    }
    return out;
}

// Unloads the old world, builds the new one on the CPU, uploads its lists in one batch, and
// installs it in the renderer at the very end. The old world goes first, so a load that fails
// leaves none, even if it fails for want of a map.
zcore::Result<WorldModels> world_load(Renderer& r, const WorldSource& main,
                                      std::span<const WorldSource> extra) {
    world_unload(r);
    if (!main.map) return zcore::Error{"no map"};
    for (const WorldSource& e : extra)
        if (!e.map) return zcore::Error{"no map"};
    DeviceContext& ctx = *r.ctx;
    const zformats::BspFile& map = *main.map;
    auto w = std::make_unique<RenderWorld>();
    WorldLightSources light = main_light(main, *w);
    // A missing texture keeps an empty name, so names stay at the positions the surfaces' texture
    // numbers use.
    for (const auto& t : map.textures) w->texture_names.push_back(t ? t->name : std::string());
    w->surfaces.reserve(map.faces.size());
    w->nodes = map.nodes;
    w->planes = map.planes;
    w->leaves = map.leafs;
    w->mark_surfaces = map.mark_surfaces;
    w->visibility = map.visibility;
    w->light_grid = map.light_grid;
    // A negative leaf count in the map is read as 0.
    w->visible_leaf_count =
        map.models.empty() ? 0 : static_cast<uint32_t>(std::max(map.models[0].vis_leafs, 0));
    // Must come before the next steps, which read the surfaces and submodels it makes.
    world_build(*w, map, light, 0);
    w->liquid_vis_safe = world_liquid_vis_safe(*w);
    w->destinations = teleport_windows_collect(map, *w);
    if (!w->submodels.empty())
        world_liquid_levels(*w, w->submodels[0].first_surface, w->submodels[0].surface_count);

    // From here the world owns GPU buffers; a failure releases them with it.
    struct Guard {
        Renderer& r;
        std::unique_ptr<RenderWorld>& w;
        // The pointer is empty once the renderer has taken the world, so after a finished load
        // this does nothing.
        ~Guard() {
            if (w) world_release(r, *w);
        }
    } guard{r, w};
    auto batch = upload_begin(ctx);
    if (!batch) return std::move(batch).take_error();
    ZRENDER_TRY(
        convert_world_textures(r, *batch, map, main.replacements, w->texture_entries, w->texture_kinds));
    WorldModels models;
    for (const WorldSource& e : extra) {
        uint32_t registered = static_cast<uint32_t>(w->texture_kinds.size());
        // Brings the names level with the kinds, so the added map's names start at the same number
        // as its textures.
        w->texture_names.resize(registered);
        for (const auto& t : e.map->textures) w->texture_names.push_back(t ? t->name : std::string());
        // Read before the build appends to the list, so it is the number of the added map's first
        // submodel.
        uint32_t model_number = static_cast<uint32_t>(w->submodels.size());
        world_build(*w, *e.map, extra_light(e), registered);
        ZRENDER_TRY(
            convert_world_textures(r, *batch, *e.map, e.replacements, w->texture_entries, w->texture_kinds));
        models.extra.push_back(register_brush_model(r, model_number));
    }
    constexpr VkBufferUsageFlags storage =
        VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    VkBufferUsageFlags vertex_usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    if (ctx.ray_queries)
        vertex_usage |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT |
                        VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR;
    std::vector<WorldTextureEntry> table = world_texture_table_for_gpu(w->texture_entries, r.fallback_slot);
    std::vector<uint32_t> directions = w->direction_samples;
    // A world without directions still uploads one zero word, so the buffer has defined contents.
    if (directions.empty()) directions.push_back(0);
    const std::vector<uint32_t> blocks = lightmap_block_buffer_words(w->lightmap_blocks);
    // The order here fixes each buffer's position in the world's buffer list.
    const std::pair<std::span<const uint8_t>, VkBufferUsageFlags> lists[5] = {
        {bytes_of(w->vertices), vertex_usage},
        {bytes_of(w->light_samples), storage},
        {bytes_of(directions), storage},
        {bytes_of(blocks), storage},
        {bytes_of(table), storage},
    };
    for (const auto& [bytes, usage] : lists) {
        auto b = filled_buffer(ctx, *batch, bytes, bytes.size(), usage);
        if (!b) return std::move(b).take_error();
        w->buffers.push_back(*b);
    }
    // Comes after the added maps, because batches are sorted by texture kinds and the index buffer
    // must hold the complete list.
    ZRENDER_TRY(world_cull_resources_create(ctx, *batch, *w));
    ZRENDER_TRY(upload_submit_wait(ctx, std::move(*batch)));

    // Directions take as many layers again: 3 pages with directions make 6 layers.
    uint32_t layers = w->page_count * (w->has_directions ? 2 : 1);
    auto pages = create_cleared_array_image(ctx, kAtlasSize, layers);
    if (!pages) return std::move(pages).take_error();
    // The old pages are destroyed once the new ones exist, so a failed creation leaves the
    // renderer's image in place.
    if (r.lightmap_pages.image) gpu_destroy_image(ctx, r.lightmap_pages);
    r.lightmap_pages = *pages;

    uint32_t main_models = map.models.empty() ? 0 : static_cast<uint32_t>(map.models.size());
    // Starts at 1, as submodel 0 is the world itself. The main map was built first, so its model
    // numbers are also the submodel numbers.
    for (uint32_t m = 1; m < main_models; ++m) models.submodels.push_back(register_brush_model(r, m));
    w->submodel_models = models.submodels;
    // One list per texture; brush_instance_build fills and empties them and expects them empty
    // here.
    w->texture_surface_lists.assign(w->texture_kinds.size(), {});
    w->draws = surface_draw_records(w->surfaces);
    // Ownership passes to the renderer before the descriptors are written, so that they can name
    // the new world's buffers.
    r.world = std::move(w);
    descriptors_update(r);
    return models;
}

} // namespace zrender
