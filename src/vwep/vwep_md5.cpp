/*
 * Measures a rig from the replacement player's gun vertices, and converts weapon meshes to and
 * from one flat run of vertices. md5_first_frame joins the surfaces into that run and records
 * where each begins; once the run has been placed and posed, vwep_mesh_encode needs the same bases
 * to cut it back into surfaces. Rig creation collects the gun joint's vertices in every frame, has
 * the poses measured from them, and then registers two player bodies with different joints
 * removed. Each early return there hands back a rig without poses, which vwep_rig_build reads as
 * not riggable.
 */
#include "src/vwep/vwep_md5.h"

#include "src/assets/model_load.h"
#include "src/assets/skins.h"
#include "src/vwep/vwep.h"
#include "src/vwep/vwep_encode.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <numbers>

namespace zorva::vwep {

namespace {

// Steps per unit in the 16-bit coordinates, used for both packing and unpacking: 1.5 is stored as
// 96, and the range ends just short of 512 units.
constexpr float kPackedUnit = 64.0f;
// Radians to the 0..255 angle bytes of a packed mesh normal, and back.
constexpr float kAngleToByte = 40.58451f;
// Must stay the inverse of kAngleToByte. 255 steps make a full turn, so byte 64 stands for about
// 90.4 degrees.
constexpr float kByteToAngle = 2.0f * std::numbers::pi_v<float> / 255.0f;

// Only the joint's own name is lowered, so the name asked for must be given in lower case. The
// first match wins, and the index limit keeps the result within uint16_t.
std::optional<uint16_t> joint_named(const zformats::Md5Model& m, std::string_view name) {
    for (size_t j = 0; j < m.joint_names.size() && j <= 0xffff; ++j) {
        const std::string& n = m.joint_names[j];
        if (n.size() != name.size()) continue;
        bool same = true;
        for (size_t i = 0; i < n.size(); ++i)
            same = same && std::tolower(static_cast<unsigned char>(n[i])) == name[i];
        if (same) return static_cast<uint16_t>(j);
    }
    return std::nullopt;
}

int16_t packed_coordinate(float c) {
    const float v = std::round(c * kPackedUnit);
    // Clamp would let NaN through to an undefined conversion. Finite values too large are pinned
    // instead: 600 units make 38400 steps and are stored as 32767.
    if (std::isnan(v)) return 0;
    return static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
}

zformats::Md3XyzNormal packed_vertex(const PosedVertex& v) {
    zformats::Md3XyzNormal out;
    out.x = packed_coordinate(v.position[0]);
    out.y = packed_coordinate(v.position[1]);
    out.z = packed_coordinate(v.position[2]);
    Vec3f n = v.normal;
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A zero or non-finite normal cannot be scaled to unit length. As the zero vector it still
    // packs to fixed bytes, zenith 64 and azimuth 0.
    if (len > 0 && std::isfinite(len))
        for (float& c : n) c /= len;
    else
        n = {0, 0, 0};
    // Rounding can leave the z part slightly beyond 1, where acos gives NaN, hence the inner
    // clamp.
    const float polar = std::round(std::acos(std::clamp(n[2], -1.0f, 1.0f)) * kAngleToByte);
    out.zenith = static_cast<uint8_t>(std::clamp(polar, 0.0f, 255.0f));
    constexpr float kTurn = 2.0f * std::numbers::pi_v<float>;
    // atan2 answers between minus and plus half a turn, while the byte counts from 0 upwards. A
    // quarter turn backwards becomes three quarters forwards, 191.25 steps, and is stored as 191.
    float a = std::fmod(std::atan2(n[1], n[0]), kTurn);
    if (a < 0) a += kTurn;
    // An angle that rounds to a full turn is the same direction as 0.
    out.azimuth = static_cast<uint8_t>(static_cast<int>(std::round(a * kAngleToByte)) % 255);
    return out;
}

float corner_length(const zcore::Vec3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

} // namespace

Md5FirstFrame md5_first_frame(const zformats::Md5Model& weapon) {
    Md5FirstFrame out;
    uint32_t base = 0;
    for (const auto& s : weapon.model.surfaces) {
        // Surfaces of 10 and 6 vertices get bases 0 and 10, so corner 2 of the second surface
        // becomes 12 in the joined triangles.
        out.bases.push_back(base);
        for (uint32_t v = 0; v < s.num_verts; ++v) {
            // The vertices lie frame after frame, so the first num_verts entries are the first
            // frame.
            const auto& p = s.xyz_normals[v];
            out.positions.push_back({p.x / kPackedUnit, p.y / kPackedUnit, p.z / kPackedUnit});
            const float polar = p.zenith * kByteToAngle, azimuth = p.azimuth * kByteToAngle;
            out.normals.push_back(
                {std::cos(azimuth) * std::sin(polar), std::sin(azimuth) * std::sin(polar), std::cos(polar)});
        }
        for (const auto& t : s.triangles)
            out.triangles.push_back({1,
                                     {t[0] + static_cast<int32_t>(base), t[1] + static_cast<int32_t>(base),
                                      t[2] + static_cast<int32_t>(base)}});
        base += s.num_verts;
    }
    return out;
}

std::optional<zformats::Md3Model> vwep_mesh_encode(const zformats::Md5Model& weapon,
                                                   std::span<const uint8_t> kept,
                                                   std::span<const uint32_t> bases, const PosedFrames& posed,
                                                   std::span<const RigPoseGroup> groups) {
    const size_t group_count = std::min(groups.size(), posed.size());
    zformats::Md3Model out;
    out.name = weapon.model.name;
    out.flags = 0;
    // Only the first pose of each group becomes a frame: a mesh model has no sub-frames.
    std::vector<const std::vector<PosedVertex>*> firsts;
    for (size_t g = 0; g < group_count; ++g) {
        // Skipping such a group would shift every later frame against the player's numbering, so
        // the whole mesh is refused.
        if (groups[g].poses.empty() || posed[g].empty()) return std::nullopt;
        const auto& verts = posed[g].front();
        firsts.push_back(&verts);
        zformats::Md3Frame frame;
        frame.name = groups[g].poses.front().name;
        constexpr float kBig = std::numeric_limits<float>::max();
        frame.mins = {kBig, kBig, kBig};
        frame.maxs = {-kBig, -kBig, -kBig};
        for (const auto& v : verts) {
            frame.mins = {std::min(frame.mins.x, v.position[0]), std::min(frame.mins.y, v.position[1]),
                          std::min(frame.mins.z, v.position[2])};
            frame.maxs = {std::max(frame.maxs.x, v.position[0]), std::max(frame.maxs.y, v.position[1]),
                          std::max(frame.maxs.z, v.position[2])};
        }
        // Without vertices the limits would still hold the largest floats, inverted, and the
        // radius would overflow.
        if (verts.empty()) frame.mins = frame.maxs = {0, 0, 0};
        frame.origin = {0, 0, 0};
        frame.radius = std::max(corner_length(frame.maxs), corner_length(frame.mins));
        out.frames.push_back(std::move(frame));
    }
    for (size_t s = 0; s < weapon.model.surfaces.size(); ++s) {
        const auto& src = weapon.model.surfaces[s];
        if (s >= bases.size()) return std::nullopt;
        const uint32_t base = bases[s];
        zformats::Md3Surface surface;
        surface.name = src.name;
        surface.flags = src.flags;
        surface.shaders = src.shaders;
        surface.st = src.st;
        surface.num_verts = src.num_verts;
        for (const auto& t : src.triangles) {
            // The sum is taken in 64 bits so that it cannot wrap. A negative corner turns into a
            // large number here, and the sign test below rejects it.
            const uint64_t first = uint64_t{base} + static_cast<uint32_t>(t[0]);
            if (t[0] >= 0 && first < kept.size() && kept[first]) surface.triangles.push_back(t);
        }
        // One full set of vertices per frame, including those of dropped parts, because the kept
        // triangles and the copied texture coordinates go by the source numbering.
        surface.xyz_normals.reserve(size_t{group_count} * src.num_verts);
        for (const auto* verts : firsts) {
            // A base and count reaching past the posed run end the build before anything is read
            // from it.
            if (uint64_t{base} + src.num_verts > verts->size()) return std::nullopt;
            for (uint32_t v = 0; v < src.num_verts; ++v)
                surface.xyz_normals.push_back(packed_vertex((*verts)[base + v]));
        }
        out.surfaces.push_back(std::move(surface));
    }
    return out;
}

VwepRig vwep_md5_rig_create(const zcore::SearchPath& fs, view::ModelRenderPort& port) {
    VwepRig rig;
    auto bytes = zcore::fs_load_file(fs, "progs/player.mdl");
    if (!bytes) return rig;
    auto mdl = zformats::mdl_read(*bytes);
    if (!mdl) return rig;
    // No fall-back to the classic rig: a replacement that cannot be rigged keeps its own gun.
    auto md5 = assets::md5_model_load(fs, "progs/player.mdl");
    if (!md5 || !view::md3_model_consistent(md5->model)) return rig;
    const zformats::Md3Model& mesh = md5->model;
    // The mesh frames take their names from the classic model by index, so both must have the same
    // number of frames.
    if (mesh.frames.size() != mdl->frames.size()) return rig;
    const auto gun = joint_named(*md5, "gun"), axe = joint_named(*md5, "axe");
    if (!gun || !axe) return rig;

    struct GunVertex {
        size_t surface;
        uint32_t vertex;
    };
    std::vector<GunVertex> gun_verts;
    for (size_t s = 0; s < mesh.surfaces.size() && s < md5->vertex_joints.size(); ++s) {
        const auto& joints = md5->vertex_joints[s];
        for (uint32_t v = 0; v < mesh.surfaces[s].num_verts && v < joints.size(); ++v)
            if (joints[v] == *gun) gun_verts.push_back({s, v});
    }
    // Fewer than three points cannot fix a rotation in space.
    if (gun_verts.size() < 3) return rig;

    std::vector<RigFrameGroup> groups(mesh.frames.size());
    for (size_t k = 0; k < groups.size(); ++k) {
        RigFrame frame;
        if (!mdl->frames[k].frames.empty()) frame.name = mdl->frames[k].frames.front().name;
        for (const auto& gv : gun_verts) {
            const auto& s = mesh.surfaces[gv.surface];
            // Frame k starts k times num_verts entries in: with 100 vertices, vertex 5 of frame 2
            // is entry 205. The consistency check above has to come first for this to stay in
            // range.
            const auto& p = s.xyz_normals[k * s.num_verts + gv.vertex];
            frame.positions.push_back({p.x / kPackedUnit, p.y / kPackedUnit, p.z / kPackedUnit});
        }
        // A mesh has no sub-frames, so each player frame becomes a group of one.
        groups[k].frames.push_back(std::move(frame));
    }
    auto measure = vwep_rig_from_frames(groups);
    if (!measure) return rig;

    const std::vector<uint16_t> both = {*gun, *axe}, gun_only = {*gun};
    const auto skins = assets::md5_render_model_build(port, fs, "progs/player.mdl", md5->mesh_shaders, false);
    // Bodies are registered after the measuring, so a player whose gun cannot be measured adds
    // none to the port. The first lacks gun and axe; the second still shows the axe.
    auto body = port.register_mesh(vwep_body_without_joints(*md5, both), skins);
    if (!body) return rig;
    auto body_gun = port.register_mesh(vwep_body_without_joints(*md5, gun_only), skins);
    if (!body_gun) return rig;
    return vwep_rig_with_bodies(std::move(*measure), *body, *body_gun);
}

} // namespace zorva::vwep
