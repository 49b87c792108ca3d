/*
 * Packs posed weapon vertices into a byte-quantised alias model, and takes held weapons off a
 * player model. The encoder passes over the posed vertices twice: once to find the box that all
 * poses share, then to store each vertex as steps within it. The functions that remove geometry
 * filter triangles only and leave the vertex arrays whole, so corner indices and frames still fit
 * together. In alias models a triangle's first corner decides its fate; in the joint-based body it
 * takes two corners.
 */
#include "src/vwep/vwep_encode.h"

#include "src/debris/math/rotation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorva::vwep {

namespace {

uint8_t packed_byte(float position, float minimum, float scale) {
    // Nearest step counted from the low side of the box: position 5 with minimum -10 and scale 0.2
    // gives 75.
    const float v = std::round((position - minimum) / scale);
    // NaN passes through clamp unchanged, and converting it to an integer is undefined, so it has
    // to leave here.
    if (std::isnan(v)) return 0;
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

float length(const Vec3f& v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

} // namespace

zformats::AliasModel vwep_alias_encode(const zformats::AliasModel& weapon, std::span<const uint8_t> kept,
                                       const PosedFrames& posed, std::span<const RigPoseGroup> groups) {
    Vec3f lo, hi;
    lo.fill(std::numeric_limits<float>::infinity());
    hi.fill(-std::numeric_limits<float>::infinity());
    bool any = false;
    for (const auto& g : posed)
        for (const auto& pose : g)
            for (const auto& v : pose)
                for (int a = 0; a < 3; ++a) {
                    // A NaN coordinate neither widens the box nor sets any, so input of nothing
                    // but NaN gets the zero box.
                    if (std::isnan(v.position[a])) continue;
                    lo[a] = std::min(lo[a], v.position[a]);
                    hi[a] = std::max(hi[a], v.position[a]);
                    any = true;
                }
    if (!any) lo = hi = {0, 0, 0};
    Vec3f scale;
    // A span of 51 gives a step of 0.2. The floor keeps a flat axis from a zero step, by which
    // packed_byte would divide.
    for (int a = 0; a < 3; ++a) scale[a] = std::max((hi[a] - lo[a]) / 255.0f, 0.001f);

    zformats::AliasModel out;
    out.scale = {scale[0], scale[1], scale[2]};
    out.translate = {lo[0], lo[1], lo[2]};
    const float rmax = length(hi), rmin = length(lo);
    // std::max returns its first argument when either one is NaN, so only a NaN rmax needs this
    // test.
    out.bounding_radius = std::isnan(rmax) ? rmin : std::max(rmax, rmin);
    out.eye_position = {0, 0, 0};
    out.skin_width = weapon.skin_width;
    out.skin_height = weapon.skin_height;
    // Dropped parts keep their vertices, since the remaining triangles and the copied texture
    // coordinates still use the weapon's numbering.
    out.num_verts = weapon.num_verts;
    out.sync_type = 0;
    out.flags = weapon.flags & 0x4000;
    out.size = weapon.size;
    out.skins = weapon.skins;
    out.tex_coords = weapon.tex_coords;
    for (const auto& t : weapon.triangles) {
        const int32_t first = t.vertices[0];
        // weapon_place marks whole connected parts, so the first corner speaks for all three. A
        // first corner outside the table drops the triangle.
        if (first >= 0 && static_cast<size_t>(first) < kept.size() && kept[static_cast<size_t>(first)])
            out.triangles.push_back(t);
    }
    const size_t group_count = std::min(groups.size(), posed.size());
    for (size_t g = 0; g < group_count; ++g) {
        zformats::AliasFrameGroup group;
        group.intervals = groups[g].intervals;
        const size_t pose_count = std::min(groups[g].poses.size(), posed[g].size());
        for (size_t p = 0; p < pose_count; ++p) {
            zformats::AliasFrame frame;
            frame.name = groups[g].poses[p].name;
            // Inverted limits let the first vertex set both ends. They are taken from the packed
            // bytes, so they match the stored vertices after rounding.
            std::array<uint8_t, 3> fmin = {255, 255, 255}, fmax = {0, 0, 0};
            frame.verts.reserve(weapon.num_verts);
            for (size_t i = 0; i < weapon.num_verts; ++i) {
                // A pose shorter than the model pads with the first corner of the box, never reads past.
                const PosedVertex v = i < posed[g][p].size() ? posed[g][p][i] : PosedVertex{lo, {0, 0, 1}};
                zformats::AliasVertex packed;
                packed.x = packed_byte(v.position[0], lo[0], scale[0]);
                packed.y = packed_byte(v.position[1], lo[1], scale[1]);
                packed.z = packed_byte(v.position[2], lo[2], scale[2]);
                packed.normal_index = debris::mdl_normal_index(v.normal);
                const uint8_t c[3] = {packed.x, packed.y, packed.z};
                for (int a = 0; a < 3; ++a) {
                    fmin[a] = std::min(fmin[a], c[a]);
                    fmax[a] = std::max(fmax[a], c[a]);
                }
                frame.verts.push_back(packed);
            }
            if (frame.verts.empty()) fmin = fmax = {0, 0, 0};
            frame.bbox_min = {fmin[0], fmin[1], fmin[2], 0};
            frame.bbox_max = {fmax[0], fmax[1], fmax[2], 0};
            group.frames.push_back(std::move(frame));
        }
        if (!group.frames.empty()) {
            group.bbox_min = group.frames.front().bbox_min;
            group.bbox_max = group.frames.front().bbox_max;
            for (const auto& f : group.frames) {
                group.bbox_min.x = std::min(group.bbox_min.x, f.bbox_min.x);
                group.bbox_min.y = std::min(group.bbox_min.y, f.bbox_min.y);
                group.bbox_min.z = std::min(group.bbox_min.z, f.bbox_min.z);
                group.bbox_max.x = std::max(group.bbox_max.x, f.bbox_max.x);
                group.bbox_max.y = std::max(group.bbox_max.y, f.bbox_max.y);
                group.bbox_max.z = std::max(group.bbox_max.z, f.bbox_max.z);
            }
        }
        // A group without poses is still added, so frame group g here stays group g of the player.
        out.frames.push_back(std::move(group));
    }
    return out;
}

zformats::AliasModel vwep_body_without_parts(const zformats::AliasModel& player,
                                             std::span<const std::vector<uint32_t>> parts) {
    std::vector<uint8_t> removed(player.num_verts, 0);
    for (const auto& part : parts)
        for (uint32_t i : part)
            if (i < removed.size()) removed[i] = 1;
    zformats::AliasModel out = player;
    out.triangles.clear();
    for (const auto& t : player.triangles) {
        const int32_t first = t.vertices[0];
        // A first corner outside the model leaves the triangle in place, the reverse of
        // vwep_alias_encode, which drops it.
        const bool gone =
            first >= 0 && static_cast<size_t>(first) < removed.size() && removed[static_cast<size_t>(first)];
        if (!gone) out.triangles.push_back(t);
    }
    return out;
}

bool triangle_clear_of_joints(std::span<const uint16_t> joints, std::span<const uint16_t> vertex_joints,
                              const std::array<int32_t, 3>& triangle) {
    // A corner without a table entry counts as off the joints. With joints {7}, corners on 7, 7
    // and 3 fail the test, while 7, 3 and 3 pass, so a triangle touching the gun with one corner
    // stays on the body.
    int on = 0;
    for (int32_t corner : triangle) {
        if (corner < 0 || static_cast<size_t>(corner) >= vertex_joints.size()) continue;
        if (std::find(joints.begin(), joints.end(), vertex_joints[static_cast<size_t>(corner)]) !=
            joints.end())
            ++on;
    }
    return on < 2;
}

zformats::Md3Model vwep_body_without_joints(const zformats::Md5Model& player,
                                            std::span<const uint16_t> joints) {
    zformats::Md3Model out = player.model;
    // A surface without a joint table keeps all its triangles.
    const size_t tables = std::min(out.surfaces.size(), player.vertex_joints.size());
    for (size_t s = 0; s < tables; ++s) {
        auto& tris = out.surfaces[s].triangles;
        std::vector<std::array<int32_t, 3>> kept;
        for (const auto& t : tris)
            if (triangle_clear_of_joints(joints, player.vertex_joints[s], t)) kept.push_back(t);
        tris = std::move(kept);
    }
    return out;
}

} // namespace zorva::vwep
