// The CPU half of model registration: skin layers, and the vertices, indices and pose words of MDL, MD3 and
// IZM meshes. Pure functions, so the fuzz harness can drive them without a device.
#include "zformats/izm_pose.h"
#include "zformats/skeletal_bounds.h"
#include "zrender/models.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>

namespace zrender {

namespace {

float length(float x, float y, float z) {
    return std::sqrt(x * x + y * y + z * z);
}

// Keeps the exact bit pattern, so 1.0f becomes 0x3F800000; a numeric cast would give 1.
uint32_t float_bits(float f) {
    return std::bit_cast<uint32_t>(f);
}

} // namespace

// Turns 8-bit skin pixels into RGBA layers in two passes. The first finds out which optional
// layers are needed, and the second fills them, so glow and colormap stay empty when no pixel
// calls for them.
SkinLayers model_load_skin_layers(std::span<const uint8_t, 768> palette, std::span<const uint8_t> pixels,
                                  bool transparent) {
    bool fullbrights = false, colormap = false;
    for (uint8_t m : pixels) {
        // Index 255 is a hole in a transparent skin and must not bring a glow layer into being; in
        // an opaque skin it counts as an ordinary fullbright.
        fullbrights |= transparent ? (m >= 224 && m <= 254) : m > 223;
        colormap |= (m >= 16 && m <= 31) || (m >= 96 && m <= 111);
    }
    SkinLayers out;
    out.base.resize(pixels.size() * 4);
    if (fullbrights) out.glow.emplace(pixels.size() * 4, uint8_t{0});
    if (colormap) out.colormap.emplace(pixels.size() * 4, uint8_t{0});
    for (size_t p = 0; p < pixels.size(); ++p) {
        uint8_t m = pixels[p];
        const uint8_t* rgb = &palette[size_t{m} * 3];
        uint8_t* base = &out.base[p * 4];
        bool is_transparent = transparent && m == 255;
        bool is_fullbright = m > 223 && !is_transparent;
        if (is_transparent) {
            // Holes clear the colour along with alpha, so the palette colour of entry 255 does not
            // remain in the texel.
            base[0] = base[1] = base[2] = base[3] = 0;
        } else if (fullbrights && m > 223) {
            // The colour moves to the glow layer, and the base keeps only opaque black.
            base[0] = base[1] = base[2] = 0;
            base[3] = 255;
        } else {
            base[0] = rgb[0], base[1] = rgb[1], base[2] = rgb[2], base[3] = 255;
        }
        if (out.glow && is_fullbright) {
            uint8_t* g = &(*out.glow)[p * 4];
            g[0] = rgb[0], g[1] = rgb[1], g[2] = rgb[2], g[3] = 255;
        }
        if (out.colormap) {
            uint8_t* c = &(*out.colormap)[p * 4];
            // Stores the position within the range plus one, so that 0 can mean "not in this
            // range": 16 gives 1 and 31 gives 16. The next line does the same for 96 to 111.
            c[0] = (m >= 16 && m <= 31) ? static_cast<uint8_t>(m - 15) : 0;
            c[1] = (m >= 96 && m <= 111) ? static_cast<uint8_t>(m - 95) : 0;
            c[2] = 0;
            c[3] = 255;
        }
    }
    return out;
}

// Builds one part for the whole model. Vertices are numbered in the order triangles first use
// them, and a vertex on the skin seam may be emitted twice with different texture coordinates.
zcore::Result<MeshBuild> alias_mesh_build(const zformats::AliasModel& model) {
    MeshBuild out;
    // A zero skin size would otherwise divide by zero below.
    const uint32_t skin_width = std::max(model.skin_width, 1u);
    const uint32_t skin_height = std::max(model.skin_height, 1u);
    // Only vertices that have a texture coordinate can be named; the table is sized by what the file holds.
    const size_t nameable = std::min<size_t>(model.num_verts, model.tex_coords.size());
    // Two entries per source vertex, front then back: vertex 5 uses entries 10 and 11. kNoSlot
    // marks one that has not been numbered yet.
    std::vector<uint32_t> numbers(nameable * 2, kNoSlot);
    out.indices.reserve(model.triangles.size() * 3);
    for (size_t t = 0; t < model.triangles.size(); ++t) {
        const zformats::AliasTriangle& tri = model.triangles[t];
        for (int32_t corner : tri.vertices) {
            // Negative corners are read as vertex 0; the range check after this catches the rest,
            // including vertex 0 when nothing can be named.
            uint32_t i = corner < 0 ? 0u : static_cast<uint32_t>(corner);
            if (i >= nameable) {
                return zcore::Error{
                    fmt::format("model triangle {} names vertex {} of {} ({} texture coordinates)", t, i,
                                model.num_verts, model.tex_coords.size())};
            }
            const zformats::AliasTexCoord& tc = model.tex_coords[i];
            // Only a seam vertex used by a back-facing triangle takes its coordinate from the
            // other half of the skin.
            bool back = tri.faces_front == 0 && tc.on_seam != 0;
            uint32_t& number = numbers[size_t{i} * 2 + (back ? 1 : 0)];
            if (number == kNoSlot) {
                number = static_cast<uint32_t>(out.vertices.size());
                // Half a texel is added to hit the texel centre. On a skin 296 wide, s = 10 on the
                // back gives (10 + 148 + 0.5) / 296, about 0.535.
                double s = (double(tc.s) + (back ? double(skin_width / 2) : 0.0) + 0.5) / skin_width;
                double tt = (double(tc.t) + 0.5) / skin_height;
                // Stores the source vertex i, not the new number, because pose words are kept per
                // source vertex; both copies of a seam vertex share one word.
                out.vertices.push_back({i, static_cast<float>(s), static_cast<float>(tt)});
            }
            out.indices.push_back(number);
        }
    }

    uint32_t pose = 0;
    for (const zformats::AliasFrameGroup& group : model.frames) {
        MeshFrameGroup fg{pose, static_cast<uint32_t>(group.frames.size()), group.intervals};
        for (const zformats::AliasFrame& frame : group.frames) {
            if (model.num_verts == 0) continue;
            for (uint32_t k = 0; k < model.num_verts; ++k) {
                // Frames with too few vertices are padded with zero words. The fixed stride is
                // what lets pose p, vertex k be found at p * num_verts + k: with 100 vertices,
                // pose 2 and vertex 5 give word 205.
                uint32_t word = 0;
                if (k < frame.verts.size()) {
                    const zformats::AliasVertex& v = frame.verts[k];
                    word = uint32_t{v.x} | uint32_t{v.y} << 8 | uint32_t{v.z} << 16 |
                           uint32_t{v.normal_index} << 24;
                }
                out.pose_words.push_back(word);
            }
        }
        // Poses are numbered across all groups, so each group starts where the previous one ended.
        pose += fg.pose_count;
        out.frame_groups.push_back(std::move(fg));
    }

    out.radius = model.bounding_radius;
    out.top = 0;
    // Expands a packed coordinate into model units: byte 10 with scale 0.5 and translate -20 gives
    // -15.
    auto decode = [&](const zformats::AliasVertex& v, int axis) {
        uint8_t c = axis == 0 ? v.x : axis == 1 ? v.y : v.z;
        return float(c) * model.scale[axis] + model.translate[axis];
    };
    for (const zformats::AliasFrameGroup& group : model.frames) {
        const float lo[3] = {decode(group.bbox_min, 0), decode(group.bbox_min, 1), decode(group.bbox_min, 2)};
        const float hi[3] = {decode(group.bbox_max, 0), decode(group.bbox_max, 1), decode(group.bbox_max, 2)};
        // The radius can only grow from the model's own value, using the distance from the origin
        // to each group's minimum and maximum corner.
        out.radius = std::max({out.radius, length(lo[0], lo[1], lo[2]), length(hi[0], hi[1], hi[2])});
        out.top = std::max(out.top, hi[2]);
    }

    MeshPart part;
    part.first_index = 0;
    part.index_count = static_cast<uint32_t>(out.indices.size());
    part.vertex_count = model.num_verts;
    part.flag = (model.flags & 0x4000) ? 1 : 0;
    out.parts.push_back(std::move(part));
    return out;
}

// Builds one part per surface, each with its own block of pose words. Vertices that no triangle
// names are dropped, so the pose data is reordered to match the new numbering.
zcore::Result<MeshBuild> md3_mesh_build(const zformats::Md3Model& model) {
    MeshBuild out;
    const size_t frames = model.frames.size();
    uint32_t earlier = 0;
    for (size_t si = 0; si < model.surfaces.size(); ++si) {
        const zformats::Md3Surface& surface = model.surfaces[si];
        const uint32_t count = surface.num_verts;
        // The numbering table is sized by the surface's texture coordinates, which the file backs.
        if (surface.st.size() < count)
            return zcore::Error{
                fmt::format("model surface {} has fewer texture coordinates than vertices", si)};
        // numbers maps a source vertex to its new number and sources maps back; both start afresh
        // for each surface.
        std::vector<uint32_t> numbers(count, kNoSlot);
        std::vector<uint32_t> sources;
        MeshPart part;
        part.first_index = static_cast<uint32_t>(out.indices.size());
        for (size_t t = 0; t < surface.triangles.size(); ++t) {
            for (int32_t corner : surface.triangles[t]) {
                if (corner < 0 || static_cast<uint32_t>(corner) >= count) {
                    return zcore::Error{fmt::format("model surface {} triangle {} names vertex {} of {}", si,
                                                    t, corner, count)};
                }
                uint32_t i = static_cast<uint32_t>(corner);
                if (numbers[i] == kNoSlot) {
                    numbers[i] = static_cast<uint32_t>(sources.size());
                    sources.push_back(i);
                    // The vertex keeps its number within the surface, while the index pushed below
                    // counts across all surfaces. After a first surface with 30 vertices, local
                    // vertex 4 is stored as 4 but indexed as 34.
                    out.vertices.push_back({numbers[i], surface.st[i][0], surface.st[i][1]});
                }
                out.indices.push_back(earlier + numbers[i]);
            }
        }
        part.index_count = static_cast<uint32_t>(out.indices.size()) - part.first_index;
        // Each vertex takes two words per frame, so frame f, local vertex v starts at this offset
        // plus 2 * (f * vertex_count + v). With 30 vertices, frame 2 and vertex 4 start 128 words
        // in.
        part.pose_word_offset = static_cast<uint32_t>(out.pose_words.size());
        part.vertex_count = static_cast<uint32_t>(sources.size());
        for (size_t k = 0; k < frames; ++k) {
            for (uint32_t source : sources) {
                // The source records are spaced by the surface's full vertex count, not by the
                // reduced one, and the 64-bit product cannot wrap.
                uint64_t record = uint64_t{k} * count + source;
                if (record < surface.xyz_normals.size()) {
                    const zformats::Md3XyzNormal& v = surface.xyz_normals[record];
                    uint32_t normal = uint32_t{v.zenith} | uint32_t{v.azimuth} << 8;
                    // The bias of 32768 makes signed 16-bit coordinates unsigned, so a negative x
                    // does not spill sign bits into y: -1 becomes 32767.
                    out.pose_words.push_back(uint32_t(int32_t{v.x} + 32768) | uint32_t(int32_t{v.y} + 32768)
                                                                                  << 16);
                    out.pose_words.push_back(uint32_t(int32_t{v.z} + 32768) | normal << 16);
                } else {
                    // A missing record becomes the origin, since 0x8000 is a biased zero, with
                    // both normal bytes zero. Writing it keeps the two-word stride.
                    out.pose_words.push_back(0x80008000u);
                    out.pose_words.push_back(0x00008000u);
                }
            }
        }
        earlier += part.vertex_count;
        out.parts.push_back(std::move(part));
    }
    for (size_t k = 0; k < frames; ++k) {
        const zformats::Md3Frame& f = model.frames[k];
        // Each frame becomes a group of its own with one pose and no intervals.
        out.frame_groups.push_back({static_cast<uint32_t>(k), 1, {}});
        out.radius = std::max({out.radius, f.radius, length(f.mins[0], f.mins[1], f.mins[2]),
                               length(f.maxs[0], f.maxs[1], f.maxs[2])});
        out.top = std::max(out.top, f.maxs[2]);
    }
    return out;
}

// Lays out 8 words per vertex followed by the baked joint matrices. base is the word position this
// block will occupy, and it is already added to the stored offsets, so the result is valid only at
// that position.
zcore::Result<MeshBuild> izm_mesh_build(const zformats::IzmModel& model, uint32_t base) {
    MeshBuild out;
    const uint64_t vertex_count = model.positions.size();
    const uint64_t tri_count = model.triangles.size();
    // At least one joint is assumed, which keeps joints - 1 below from wrapping for a model
    // without a skeleton.
    const uint32_t joints = std::max<uint32_t>(static_cast<uint32_t>(model.joints.size()), 1u);
    const bool animated = !model.joints.empty() && !model.poses.empty() && model.num_frames >= 1;
    const uint32_t frame_count = animated ? model.num_frames : 1;
    std::vector<zformats::JointMatrix> matrices = zformats::izm_bake_frames(model);

    // For 1000 vertices and 20 matrices this is 8000 + 240 = 8240 words. The check is made in 64
    // bits and covers the end of the block, so the later casts of offsets to 32 bits lose nothing.
    uint64_t words = vertex_count * 8 + uint64_t{matrices.size()} * 12;
    if (uint64_t{base} + words > 0xFFFFFFFFull) return zcore::Error{"model too large"};

    out.pose_words.reserve(words);
    out.vertices.reserve(vertex_count);
    for (uint64_t v = 0; v < vertex_count; ++v) {
        const zcore::Vec3& p = model.positions[v];
        zcore::Vec3 n{0, 0, 1};
        if (v < model.normals.size()) n = model.normals[v];
        // Without blend data a vertex is bound with full weight to joint 0.
        std::array<uint8_t, 4> ji{0, 0, 0, 0}, jw{255, 0, 0, 0};
        if (v < model.blend_indexes.size()) ji = model.blend_indexes[v];
        if (v < model.blend_weights.size()) jw = model.blend_weights[v];
        uint32_t packed_i = 0, packed_w = 0;
        for (int c = 0; c < 4; ++c) {
            // Clamping keeps a bad index within the skeleton: with 20 joints, 200 becomes 19.
            packed_i |= std::min<uint32_t>(ji[c], joints - 1) << (8 * c);
            packed_w |= uint32_t{jw[c]} << (8 * c);
        }
        // Position, normal, packed indices and packed weights make exactly 8 words; the 8 * v
        // below and joint_offset depend on that count and order.
        for (float f : {p[0], p[1], p[2], n[0], n[1], n[2]}) out.pose_words.push_back(float_bits(f));
        out.pose_words.push_back(packed_i);
        out.pose_words.push_back(packed_w);
        std::array<float, 2> st{0, 0};
        if (v < model.texcoords.size()) st = model.texcoords[v];
        out.vertices.push_back({static_cast<uint32_t>(base + 8 * v), st[0], st[1]});
    }
    for (const zformats::JointMatrix& m : matrices)
        for (float f : m.m) out.pose_words.push_back(float_bits(f));
    out.joint_offset = static_cast<uint32_t>(base + 8 * vertex_count);

    for (size_t mi = 0; mi < model.meshes.size(); ++mi) {
        const zformats::IzmMesh& mesh = model.meshes[mi];
        // The sum is formed in 64 bits, so a huge first_triangle cannot wrap round and pass the
        // range check.
        uint64_t first = mesh.first_triangle, end = first + mesh.num_triangles;
        if (end > tri_count) {
            return zcore::Error{
                fmt::format("model mesh {} names triangles {}..{} of {}", mi, first, end, tri_count)};
        }
        MeshPart part;
        part.first_index = static_cast<uint32_t>(out.indices.size());
        for (uint64_t t = first; t < end; ++t) {
            for (uint32_t corner : model.triangles[t]) {
                if (corner >= vertex_count)
                    return zcore::Error{
                        fmt::format("model triangle {} names vertex {} of {}", t, corner, vertex_count)};
                // Corners need no renumbering, because vertices were emitted in source order and
                // are shared by all meshes.
                out.indices.push_back(corner);
            }
        }
        part.index_count = static_cast<uint32_t>(out.indices.size()) - part.first_index;
        // For the same reason each part refers to the whole vertex block, and parts differ only in
        // their index range.
        part.pose_word_offset = base;
        part.vertex_count = static_cast<uint32_t>(vertex_count);
        out.parts.push_back(std::move(part));
    }
    // A model without usable animation still gets one group, so frame 0 exists.
    for (uint32_t f = 0; f < frame_count; ++f) out.frame_groups.push_back({f, 1, {}});
    zformats::ModelBounds bounds = zformats::model_compute_bounds(model);
    out.radius = bounds.radius;
    out.top = bounds.maxs[2];
    out.joint_count = joints;
    return out;
}

} // namespace zrender
