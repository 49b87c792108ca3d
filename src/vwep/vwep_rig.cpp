/*
 * Builds weapon models that follow the player's held gun, and remembers each outcome.
 * vwep_rig_build looks in the cache first, then takes the classic or the MD5 path, and both run
 * the same steps: read the first frame, drop unwanted parts and move the rest to the rig's anchor,
 * apply every pose, encode, check and register. The vertex numbering stays the same throughout,
 * which lets the encoders match posed vertices with the source triangles. The rig of a kind must
 * already be in the cache before any weapon of that kind can be built.
 */
#include "src/vwep/vwep_rig.h"

#include "src/view/model_port.h"
#include "src/vwep/vwep_encode.h"
#include "src/vwep/vwep_md5.h"

#include "src/assets/model_load.h"
#include "src/assets/skins.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorva::vwep {

namespace {

// An entry that is its own parent is the root of its set. Looking up a root also rewrites links,
// so parent cannot be const, but the root found stays the same.
uint32_t root_of(std::vector<uint32_t>& parent, uint32_t i) {
    while (parent[i] != i) {
        // For the chain 5, 4, 3, 2 with root 2, a lookup of 5 links it straight to 3 and moves
        // there, then reaches 2.
        parent[i] = parent[parent[i]]; // path halving
        i = parent[i];
    }
    return i;
}

// The matrix is stored row by row: {0,-1,0, 1,0,0, 0,0,1} turns (1,0,0) into (0,1,0).
Vec3f times(const Mat3& m, const Vec3f& p) {
    return {m[0] * p[0] + m[1] * p[1] + m[2] * p[2], m[3] * p[0] + m[4] * p[1] + m[5] * p[2],
            m[6] * p[0] + m[7] * p[1] + m[8] * p[2]};
}

// The weapon's vertices placed where the player model holds its gun, or nothing when no part is kept.
struct Placed {
    // One entry per vertex, 1 where its part is kept.
    std::vector<uint8_t> kept;
    std::vector<Vec3f> positions, normals;
};

std::optional<Placed> weapon_place(std::vector<Vec3f> positions, std::vector<Vec3f> normals,
                                   std::span<const zformats::AliasTriangle> triangles,
                                   const VwepWeaponDesc& weapon, const Vec3f& anchor) {
    const uint32_t n = static_cast<uint32_t>(positions.size());
    Placed out;
    out.positions = std::move(positions);
    out.normals = std::move(normals);
    out.kept.assign(n, 0);
    bool any = false;
    for (const auto& part : mesh_split_parts(n, triangles)) {
        // A view model's part stays only if some vertex lies at x above 0: a part spanning -6 to
        // -1 goes, one spanning -2 to 9 stays whole. The test needs the model's own coordinates,
        // so it must run before the move below. Other models keep every part.
        bool keep = !weapon.from_view_model;
        for (uint32_t i : part) keep = keep || out.positions[i][0] > 0;
        if (!keep) continue;
        for (uint32_t i : part) out.kept[i] = 1;
        any = true;
    }
    // A mesh without usable triangles has no parts and ends here too, whatever its source.
    if (!any) return std::nullopt;
    Vec3f lo, hi;
    lo.fill(std::numeric_limits<float>::max());
    hi.fill(-std::numeric_limits<float>::max());
    for (uint32_t i = 0; i < n; ++i) {
        // Only kept vertices shape the box, so a dropped part cannot pull the centre away from the
        // weapon.
        if (!out.kept[i]) continue;
        for (int a = 0; a < 3; ++a) {
            const float c = out.positions[i][a];
            if (std::isnan(c)) continue;
            lo[a] = std::min(lo[a], c);
            hi[a] = std::max(hi[a], c);
        }
    }
    for (uint32_t i = 0; i < n; ++i) {
        for (int a = 0; a < 3; ++a) {
            const float centre = (lo[a] + hi[a]) / 2;
            // Centre, scale, then shift: with limits 2 and 10, scale 0.75, offset 1 and anchor 20,
            // x = 10 becomes 24. Dropped vertices stay in the list to preserve the numbering, but
            // gather at the anchor so that they do not stretch the box vwep_alias_encode measures.
            out.positions[i][a] =
                out.kept[i] ? (out.positions[i][a] - centre) * weapon.scale + weapon.offset[a] + anchor[a]
                            : anchor[a];
        }
    }
    return out;
}

std::optional<zframe::ModelId> classic_weapon_build(const VwepRig& rig, const VwepWeaponDesc& weapon,
                                                    const zcore::SearchPath& fs,
                                                    view::ModelRenderPort& port) {
    auto bytes = zcore::fs_load_file(fs, weapon.model_path);
    if (!bytes) return std::nullopt;
    auto model = zformats::mdl_read(*bytes);
    // A server's or a mod's model enters the cache only when every corner names a vertex it has.
    if (!model || !view::alias_model_consistent(*model)) return std::nullopt;
    // Each level is tested before the next front() call, which is undefined on an empty vector.
    if (model->frames.empty() || model->frames.front().frames.empty() ||
        model->frames.front().frames.front().verts.empty())
        return std::nullopt;
    const auto& first = model->frames.front().frames.front();
    const auto table = zformats::mdl_vertex_normals();
    std::vector<Vec3f> positions, normals;
    const zcore::Vec3 s = model->scale, o = model->translate;
    for (const auto& v : first.verts) {
        positions.push_back({v.x * s.x + o.x, v.y * s.y + o.y, v.z * s.z + o.z});
        // An index past the normal table takes its last entry instead of reading beyond it.
        const auto& nv = table[std::min<size_t>(v.normal_index, table.size() - 1)];
        normals.push_back({nv.x, nv.y, nv.z});
    }
    auto placed =
        weapon_place(std::move(positions), std::move(normals), model->triangles, weapon, rig.anchor);
    if (!placed) return std::nullopt;
    // Dereferencing the poses relies on vwep_rig_build, which turns away a rig without them.
    const PosedFrames posed = mesh_frame_vertices(*rig.poses, placed->positions, placed->normals);
    const zformats::AliasModel rigged = vwep_alias_encode(*model, placed->kept, posed, *rig.poses);
    // The encoder can return groups without frames, so the rebuilt model is checked anew before it
    // reaches the port.
    if (!view::alias_model_consistent(rigged)) return std::nullopt;
    auto id = port.register_alias(rigged);
    if (!id) return std::nullopt;
    return *id;
}

// A weapon's own MD5 replacement rigged with the enhanced rig's poses.
std::optional<zframe::ModelId> mesh_weapon_build(const VwepRig& rig, const VwepWeaponDesc& weapon,
                                                 const zformats::Md5Model& md5, const zcore::SearchPath& fs,
                                                 view::ModelRenderPort& port) {
    // A corner past its surface's vertices is refused here, so no step below reads out of range.
    if (md5.model.frames.empty() || !view::md3_model_consistent(md5.model)) return std::nullopt;
    Md5FirstFrame first = md5_first_frame(md5);
    // Only positions and normals are moved out of first; its bases are still needed for the
    // encoding below.
    auto placed = weapon_place(std::move(first.positions), std::move(first.normals), first.triangles, weapon,
                               rig.anchor);
    if (!placed) return std::nullopt;
    const PosedFrames posed = mesh_frame_vertices(*rig.poses, placed->positions, placed->normals);
    auto rigged = vwep_mesh_encode(md5, placed->kept, first.bases, posed, *rig.poses);
    if (!rigged || !view::md3_model_consistent(*rigged)) return std::nullopt;
    const auto skins = assets::md5_render_model_build(port, fs, weapon.model_path, md5.mesh_shaders, false);
    auto id = port.register_mesh(*rigged, skins);
    if (!id) return std::nullopt;
    return *id;
}

} // namespace

std::string vwep_weapon_key(const VwepWeaponDesc& d) {
    return fmt::format("{}|{}|{},{},{}", d.model_path, d.scale, d.offset[0], d.offset[1], d.offset[2]);
}

// Joins the corners of each triangle into one set, so triangles sharing a vertex index end up in
// the same part. With 7 vertices and triangles (0,1,2) and (2,3,4), the result is one part
// {0,1,2,3,4}; vertices 5 and 6 belong to no triangle and appear in no part.
std::vector<std::vector<uint32_t>> mesh_split_parts(uint32_t vertex_count,
                                                    std::span<const zformats::AliasTriangle> triangles) {
    std::vector<uint32_t> parent(vertex_count);
    for (uint32_t i = 0; i < vertex_count; ++i) parent[i] = i;
    std::vector<uint8_t> used(vertex_count, 0);
    for (const auto& t : triangles) {
        const auto in_range = [&](int32_t v) { return v >= 0 && static_cast<uint32_t>(v) < vertex_count; };
        if (!in_range(t.vertices[0]) || !in_range(t.vertices[1]) || !in_range(t.vertices[2])) continue;
        const auto a = static_cast<uint32_t>(t.vertices[0]), b = static_cast<uint32_t>(t.vertices[1]),
                   c = static_cast<uint32_t>(t.vertices[2]);
        const uint32_t ra = root_of(parent, a);
        parent[root_of(parent, b)] = ra;
        parent[root_of(parent, c)] = root_of(parent, a);
        used[a] = used[b] = used[c] = 1;
    }
    std::map<uint32_t, std::vector<uint32_t>> by_root;
    // Walking the indices upwards leaves every list sorted, so front() is a part's lowest vertex.
    for (uint32_t i = 0; i < vertex_count; ++i)
        if (used[i]) by_root[root_of(parent, i)].push_back(i);
    std::vector<std::vector<uint32_t>> parts;
    parts.reserve(by_root.size());
    for (auto& [root, list] : by_root) parts.push_back(std::move(list));
    // Parts share no vertices, so their lowest indices differ and settle every tie in size. The
    // order therefore does not depend on which vertex became a root.
    std::stable_sort(parts.begin(), parts.end(), [](const auto& x, const auto& y) {
        if (x.size() != y.size()) return x.size() > y.size();
        return x.front() < y.front();
    });
    return parts;
}

PosedFrames mesh_frame_vertices(std::span<const RigPoseGroup> groups, std::span<const Vec3f> positions,
                                std::span<const Vec3f> normals) {
    // Extra entries in the longer list are ignored, and each pose gets exactly n vertices.
    const size_t n = std::min(positions.size(), normals.size());
    PosedFrames out;
    out.reserve(groups.size());
    for (const auto& g : groups) {
        auto& poses = out.emplace_back();
        poses.reserve(g.poses.size());
        for (const auto& pose : g.poses) {
            auto& verts = poses.emplace_back(n);
            for (size_t i = 0; i < n; ++i) {
                // Rotation comes before translation: (1,0,0) turned a quarter about z and moved by
                // (10,0,0) lands on (10,1,0). The normal is only rotated, since a direction has no
                // place to move.
                const Vec3f p = times(pose.rotation, positions[i]);
                verts[i].position = {p[0] + pose.translation[0], p[1] + pose.translation[1],
                                     p[2] + pose.translation[2]};
                verts[i].normal = times(pose.rotation, normals[i]);
            }
        }
    }
    return out;
}

std::optional<zframe::ModelId> vwep_rig_build(VwepRigCache& cache, uint8_t kind, const VwepWeaponDesc& weapon,
                                              const zcore::SearchPath& fs, view::ModelRenderPort& port) {
    const auto key = std::make_pair(kind, vwep_weapon_key(weapon));
    if (auto it = cache.weapon_models.find(key); it != cache.weapon_models.end()) {
        // A remembered failure answers at once, without loading the files again.
        if (!it->second.ok) return std::nullopt;
        return it->second.model;
    }
    auto rig = cache.rigs.find(kind);
    // No rig yet is not a verdict on the weapon: the next call tries again.
    if (rig == cache.rigs.end() || !rig->second.poses) return std::nullopt;
    std::optional<zframe::ModelId> built;
    // With a replacement player, a weapon's own MD5 replacement wins; one without frames shows nothing
    // rather than the classic model.
    std::optional<zformats::Md5Model> md5;
    // Kind 0 never looks for a replacement and always takes the classic path.
    if (kind != 0) md5 = assets::md5_model_load(fs, weapon.model_path);
    built = md5 ? mesh_weapon_build(rig->second, weapon, *md5, fs, port)
                : classic_weapon_build(rig->second, weapon, fs, port);
    // Success and failure are both stored, and ok tells them apart; the id 0 beside a failure is
    // only a filler.
    cache.weapon_models[key] = built ? WeaponBuild{1, *built} : WeaponBuild{0, 0};
    return built;
}

} // namespace zorva::vwep
