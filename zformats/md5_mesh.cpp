/*
 * Parses MD5 mesh text into joints, vertices, triangles and weights, then skins each vertex for
 * each animation frame and stores the packed results in an Md3Model. md5_read drives this:
 * read_mesh_file fills the lists while one Budget sums the bytes that the declared counts imply,
 * the joint matrices come from the animation or else from the bind pose, and bake_mesh_frame runs
 * once per mesh and frame. Baking indexes the lists without checks, so it relies on the index
 * checks made while parsing. Frame boxes widen across all meshes, so the radius is worked out
 * last.
 */
#include "zformats/md5_mesh.h"

#include "zformats/md5_anim.h"
#include "zformats/md5_lexer.h"

#include <fmt/format.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

namespace zformats {

namespace {

// Joint indices below this limit fit the 16 bits that strongest_joints narrows them to.
constexpr int64_t kMaxJoints = 4096;
constexpr int64_t kMaxMeshes = 256;
constexpr int64_t kMaxVerts = 1048576;
constexpr int64_t kMaxTris = 2097152;
constexpr int64_t kMaxWeights = 16777216;
// With starts capped at 16777216 and counts at 64, weight_start + weight_count cannot wrap in the
// 32-bit loops that walk a vertex's weights.
constexpr int64_t kMaxWeightsPerVert = 64;

struct MeshFile {
    std::vector<Md5Joint> joints;
    std::vector<Md5Mesh> meshes;
};

// Bytes the parse lists and the baked record need, summed as the counts are read so that a declared count
// is refused before it is reserved.
struct Budget {
    uint64_t fixed = 0;     // lists and per-vertex output
    uint64_t per_frame = 0; // packed vertices of one frame
    uint64_t joints = 0;

    // Returns false once the running total is too large. The test assumes a single frame; md5_read
    // passes both sums on to md5_read_animation. Set joints before the first call, because it is
    // part of the test.
    bool add(uint64_t fixed_bytes, uint64_t frame_bytes) {
        fixed += fixed_bytes;
        per_frame += frame_bytes;
        return !md5_too_large({fixed, per_frame}, 1, joints);
    }
};

FormatResult<Md5Joint> read_joint(Md5Lexer& lx, int64_t index, int64_t num_joints) {
    Md5Joint j;
    ZCORE_TRY(std::string_view name, md5_expect_token(lx));
    j.name = std::string(name);
    ZCORE_TRY(j.parent, md5_parse_int(lx));
    // A parent may come later in the list than its child, because it is compared with the declared
    // count and not with the joints read so far.
    if (j.parent == index || j.parent < -1 || j.parent >= num_joints)
        return md5_error(fmt::format("joint {} has bad parent {}", md5_quoted(j.name), j.parent));
    ZCORE_TRY(zcore::Vec3 position, md5_parse_vec3(lx));
    ZCORE_TRY(zcore::Vec3 orientation, md5_parse_vec3(lx));
    // The text holds only x, y and z of the orientation, so w is rebuilt from them before the
    // matrix is made.
    j.bind =
        md5_joint_matrix(position, {orientation.x, orientation.y, orientation.z, md5_quat_w(orientation)});
    return j;
}

// Reads one mesh block in its fixed order: shader, vertices, triangles, weights. Each list is
// charged to the budget before it is resized, then filled by the index written on each line, so
// lines may come in any order and a repeated index overwrites the earlier entry.
FormatResult<Md5Mesh> read_mesh(Md5Lexer& lx, int64_t num_joints, Budget& budget) {
    Md5Mesh mesh;
    MD5_EXPECT(lx, "mesh");
    MD5_EXPECT(lx, "{");
    MD5_EXPECT(lx, "shader");
    ZCORE_TRY(std::string_view shader, md5_expect_token(lx));
    mesh.shader = std::string(shader);

    MD5_EXPECT(lx, "numverts");
    ZCORE_TRY(int64_t num_verts, md5_parse_count(lx, kMaxVerts));
    // Parse list, texture coordinates and joint per vertex, plus one packed vertex per frame.
    if (!budget.add(static_cast<uint64_t>(num_verts) * (sizeof(Md5Vert) + 8 + 2),
                    static_cast<uint64_t>(num_verts) * 8))
        return md5_error("model too large");
    mesh.verts.resize(static_cast<size_t>(num_verts));
    // The loop ends at the first other token, not after num_verts lines. Slots without a line keep
    // zero weights and bake to the origin.
    while (md5_peek_token(lx) == "vert") {
        md5_next_token(lx);
        ZCORE_TRY(int64_t index, md5_parse_count(lx, num_verts - 1));
        Md5Vert v;
        MD5_EXPECT(lx, "(");
        ZCORE_TRY(v.s, md5_parse_float(lx));
        ZCORE_TRY(v.t, md5_parse_float(lx));
        MD5_EXPECT(lx, ")");
        ZCORE_TRY(int64_t start, md5_parse_count(lx, kMaxWeights));
        ZCORE_TRY(int64_t count, md5_parse_count(lx, kMaxWeightsPerVert));
        v.weight_start = static_cast<uint32_t>(start);
        v.weight_count = static_cast<uint32_t>(count);
        mesh.verts[static_cast<size_t>(index)] = v;
    }

    MD5_EXPECT(lx, "numtris");
    ZCORE_TRY(int64_t num_tris, md5_parse_count(lx, kMaxTris));
    if (!budget.add(static_cast<uint64_t>(num_tris) * sizeof(std::array<uint32_t, 3>), 0))
        return md5_error("model too large");
    // A slot without a line stays {0, 0, 0}, whose edges are zero, so it adds nothing to the
    // normals.
    mesh.tris.resize(static_cast<size_t>(num_tris), {0, 0, 0});
    while (md5_peek_token(lx) == "tri") {
        md5_next_token(lx);
        ZCORE_TRY(int64_t index, md5_parse_count(lx, num_tris - 1));
        std::array<uint32_t, 3> tri{};
        for (auto& corner : tri) {
            ZCORE_TRY(int64_t vertex, md5_parse_count(lx, num_verts - 1));
            corner = static_cast<uint32_t>(vertex);
        }
        mesh.tris[static_cast<size_t>(index)] = tri;
    }

    MD5_EXPECT(lx, "numweights");
    ZCORE_TRY(int64_t num_weights, md5_parse_count(lx, kMaxWeights));
    if (!budget.add(static_cast<uint64_t>(num_weights) * sizeof(Md5Weight), 0))
        return md5_error("model too large");
    mesh.weights.resize(static_cast<size_t>(num_weights));
    while (md5_peek_token(lx) == "weight") {
        md5_next_token(lx);
        ZCORE_TRY(int64_t index, md5_parse_count(lx, num_weights - 1));
        ZCORE_TRY(int64_t joint, md5_parse_count(lx, num_joints - 1));
        ZCORE_TRY(float bias, md5_parse_float(lx));
        ZCORE_TRY(zcore::Vec3 pos, md5_parse_vec3(lx));
        // Scaling the position here lets baking apply the matrix to the offset and add only the
        // translation times the bias. Position (2, 0, 4) with bias 0.5 is stored as (1, 0, 2).
        mesh.weights[static_cast<size_t>(index)] = {
            static_cast<uint32_t>(joint), bias, {pos.x * bias, pos.y * bias, pos.z * bias}};
    }
    MD5_EXPECT(lx, "}");

    // Vertices precede the weights in the text, so their ranges can be checked only now. The sum
    // is made in 64 bits, and a range that ends exactly at the list size is allowed.
    for (const Md5Vert& v : mesh.verts)
        if (uint64_t{v.weight_start} + v.weight_count > mesh.weights.size())
            return md5_error("vertex weight out of range");
    // Lines left out keep their defaults, which name vertex 0 and joint 0; refuse them where those do not
    // exist, since baking would read past the lists.
    if (num_verts == 0 && num_tris > 0) return md5_error("triangle vertex index out of range");
    if (num_joints == 0 && num_weights > 0) return md5_error("weight joint index out of range");
    return mesh;
}

FormatResult<MeshFile> read_mesh_file(std::span<const uint8_t> text, Budget& budget) {
    Md5Lexer lx(text);
    MeshFile file;
    ZCORE_TRY(bool header, md5_read_header(lx));
    (void)header;
    MD5_EXPECT(lx, "numJoints");
    ZCORE_TRY(int64_t num_joints, md5_parse_int(lx));
    if (num_joints < 0 || num_joints > kMaxJoints)
        return md5_error(fmt::format("count {} out of range", num_joints));
    MD5_EXPECT(lx, "numMeshes");
    ZCORE_TRY(int64_t num_meshes, md5_parse_count(lx, kMaxMeshes));
    // Must be set before the first read_mesh, whose budget checks use it.
    budget.joints = static_cast<uint64_t>(num_joints);

    MD5_EXPECT(lx, "joints");
    MD5_EXPECT(lx, "{");
    file.joints.reserve(static_cast<size_t>(num_joints));
    for (int64_t i = 0; i < num_joints; ++i) {
        ZCORE_TRY(Md5Joint joint, read_joint(lx, i, num_joints));
        file.joints.push_back(std::move(joint));
    }
    MD5_EXPECT(lx, "}");

    file.meshes.reserve(static_cast<size_t>(num_meshes));
    for (int64_t m = 0; m < num_meshes; ++m) {
        ZCORE_TRY(Md5Mesh mesh, read_mesh(lx, num_joints, budget));
        file.meshes.push_back(std::move(mesh));
    }
    if (num_meshes == 0) return md5_error("model has no meshes");
    return file;
}

// Stores a coordinate in steps of 1/64, saturating at the 16-bit limits: 1.5 becomes 96, while 600
// would be 38400 and is held at 32767. NaN is caught first, because clamp lets it through and
// converting it to an integer is undefined.
int16_t pack_coordinate(float c) {
    const float v = std::round(64.0f * c);
    if (std::isnan(v)) return 0;
    return static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
}

// Packs a normal of any length as two angles, with 255 steps to a full turn. For (0, 1, 0) both
// angles are a quarter turn, 63.75 steps, so both bytes become 64.
void pack_normal(zcore::Vec3 n, Md3XyzNormal& out) {
    constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
    const float len2 = n.x * n.x + n.y * n.y + n.z * n.z;
    // Vertices without usable triangles have a zero sum, and huge or NaN positions give a length
    // that is not finite; both would spoil the division and get straight up instead.
    if (len2 > 0 && std::isfinite(len2)) {
        const float len = std::sqrt(len2);
        n = {n.x / len, n.y / len, n.z / len};
    } else {
        n = {0, 0, 1};
    }
    const float zenith = std::round(std::acos(std::clamp(n.z, -1.0f, 1.0f)) * 255.0f / kTwoPi);
    out.zenith = static_cast<uint8_t>(std::clamp(zenith, 0.0f, 255.0f));
    float a = std::fmod(std::atan2(n.y, n.x), kTwoPi);
    if (a < 0) a += kTwoPi;
    const auto code = static_cast<int>(std::round(a * 255.0f / kTwoPi));
    // An angle just below a full turn rounds to 255, which is the same direction as 0, so the
    // remainder folds it back.
    out.azimuth = static_cast<uint8_t>(code % 255);
}

// Bakes one mesh in one frame, appending its packed vertices and widening the frame's box.
void bake_mesh_frame(const Md5Mesh& mesh, std::span<const JointMatrix> joints, std::vector<zcore::Vec3>& pos,
                     std::vector<zcore::Vec3>& nrm, Md3Surface& out, Md3Frame& frame) {
    const size_t n = mesh.verts.size();
    // pos and nrm are scratch lists shared by successive calls. They are reset to zero here
    // because the normals are accumulated.
    pos.assign(n, zcore::Vec3{});
    nrm.assign(n, zcore::Vec3{});
    for (size_t v = 0; v < n; ++v) {
        const Md5Vert& vert = mesh.verts[v];
        zcore::Vec3 p{};
        for (uint32_t w = vert.weight_start; w < vert.weight_start + vert.weight_count; ++w) {
            const Md5Weight& weight = mesh.weights[w];
            const auto& m = joints[weight.joint].m;
            const zcore::Vec3& o = weight.offset;
            // The offset already holds the bias, so only the translation is multiplied by it. With
            // no rotation, translation 10, position 2 and bias 0.5, the sum is 1 + 5 = 6, which is
            // half of 12.
            p.x += m[0] * o.x + m[1] * o.y + m[2] * o.z + m[3] * weight.bias;
            p.y += m[4] * o.x + m[5] * o.y + m[6] * o.z + m[7] * weight.bias;
            p.z += m[8] * o.x + m[9] * o.y + m[10] * o.z + m[11] * weight.bias;
        }
        pos[v] = p;
    }
    for (const auto& tri : mesh.tris) {
        const zcore::Vec3& a = pos[tri[0]];
        const zcore::Vec3& b = pos[tri[1]];
        const zcore::Vec3& c = pos[tri[2]];
        const zcore::Vec3 e1{c.x - a.x, c.y - a.y, c.z - a.z};
        const zcore::Vec3 e2{b.x - a.x, b.y - a.y, b.z - a.z};
        // The edge to c comes first, so the normal points to the side from which a, b, c run
        // clockwise: (0,0,0), (1,0,0), (0,1,0) gives (0, 0, -1). It is left unnormalised, so
        // larger triangles weigh more in a shared vertex.
        const zcore::Vec3 cross{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z,
                                e1.x * e2.y - e1.y * e2.x};
        for (uint32_t corner : tri) {
            nrm[corner].x += cross.x;
            nrm[corner].y += cross.y;
            nrm[corner].z += cross.z;
        }
    }
    for (size_t v = 0; v < n; ++v) {
        const zcore::Vec3& p = pos[v];
        Md3XyzNormal packed;
        packed.x = pack_coordinate(p.x);
        packed.y = pack_coordinate(p.y);
        packed.z = pack_coordinate(p.z);
        pack_normal(nrm[v], packed);
        // Appending makes the call order matter: vertex v of frame f lands at f * n + v only if
        // the frames are baked in ascending order.
        out.xyz_normals.push_back(packed);
        // Comparisons with NaN are false, so a component that is not a number is skipped.
        if (p.x < frame.mins.x) frame.mins.x = p.x;
        if (p.y < frame.mins.y) frame.mins.y = p.y;
        if (p.z < frame.mins.z) frame.mins.z = p.z;
        if (p.x > frame.maxs.x) frame.maxs.x = p.x;
        if (p.y > frame.maxs.y) frame.maxs.y = p.y;
        if (p.z > frame.maxs.z) frame.maxs.z = p.z;
    }
}

std::vector<uint16_t> strongest_joints(const Md5Mesh& mesh) {
    std::vector<uint16_t> out;
    out.reserve(mesh.verts.size());
    for (const Md5Vert& v : mesh.verts) {
        uint16_t joint = 0;
        float best = 0;
        for (uint32_t w = v.weight_start; w < v.weight_start + v.weight_count; ++w) {
            const Md5Weight& weight = mesh.weights[w];
            // The first weight is taken whatever its bias, so negative biases work too. On a tie
            // the later weight wins: biases 0.5, 0.5 pick the second. A vertex without weights
            // reports joint 0.
            if (w == v.weight_start || !(weight.bias < best)) {
                best = weight.bias;
                joint = static_cast<uint16_t>(weight.joint);
            }
        }
        out.push_back(joint);
    }
    return out;
}

float vector_length(const zcore::Vec3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

} // namespace

// Solves for w on the unit sphere, taking the negative root: (0.6, 0, 0) leaves 0.64 and gives
// -0.8. When x, y and z are already longer than one, the remainder is held at zero so that the
// root stays real.
float md5_quat_w(const zcore::Vec3& q) {
    const float t = 1.0f - (q.x * q.x + q.y * q.y + q.z * q.z);
    return -std::sqrt(std::max(0.0f, t));
}

JointMatrix md5_joint_matrix(const zcore::Vec3& t, const std::array<float, 4>& q) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    JointMatrix r;
    // Three rows of four, with the translation in m[3], m[7] and m[11], as bake_mesh_frame reads
    // them.
    r.m = {1 - 2 * (y * y + z * z), 2 * (x * y - z * w),     2 * (x * z + y * w),     t.x,
           2 * (x * y + z * w),     1 - 2 * (x * x + z * z), 2 * (y * z - x * w),     t.y,
           2 * (x * z - y * w),     2 * (y * z + x * w),     1 - 2 * (x * x + y * y), t.z};
    return r;
}

FormatResult<Md5Model> md5_read(std::span<const uint8_t> mesh_text,
                                std::optional<std::span<const uint8_t>> anim_text) {
    Budget budget;
    ZCORE_TRY(MeshFile file, read_mesh_file(mesh_text, budget));
    const size_t joint_count = file.joints.size();

    Md5AnimFrames frames;
    if (anim_text) {
        ZCORE_TRY(frames, md5_read_animation(*anim_text, file.joints, {budget.fixed, budget.per_frame}));
    } else {
        // Without an animation the bind matrices serve as the only frame, so the model is baked in
        // its rest pose.
        frames.frame_count = 1;
        frames.matrices.reserve(joint_count);
        for (const Md5Joint& j : file.joints) frames.matrices.push_back(j.bind);
    }

    Md5Model out;
    out.model.frames.resize(frames.frame_count);
    for (uint32_t f = 0; f < frames.frame_count; ++f) {
        Md3Frame& frame = out.model.frames[f];
        frame.name = fmt::format("frame{}", f);
        // An inverted box lets the first vertex baked replace both corners.
        frame.mins = {FLT_MAX, FLT_MAX, FLT_MAX};
        frame.maxs = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    }
    std::vector<zcore::Vec3> pos, nrm;
    out.model.surfaces.reserve(file.meshes.size());
    for (Md5Mesh& mesh : file.meshes) {
        Md3Surface s;
        s.name = mesh.shader;
        s.num_verts = static_cast<uint32_t>(mesh.verts.size());
        s.st.reserve(mesh.verts.size());
        for (const Md5Vert& v : mesh.verts) s.st.push_back({v.s, v.t});
        s.xyz_normals.reserve(uint64_t{frames.frame_count} * mesh.verts.size());
        for (uint32_t f = 0; f < frames.frame_count; ++f) {
            // Matrices lie frame after frame: with 30 joints, frame 2 starts at entry 60.
            std::span<const JointMatrix> joints(frames.matrices.data() + size_t{f} * joint_count,
                                                joint_count);
            bake_mesh_frame(mesh, joints, pos, nrm, s, out.model.frames[f]);
        }
        s.triangles.reserve(mesh.tris.size());
        for (const auto& t : mesh.tris)
            s.triangles.push_back(
                {static_cast<int32_t>(t[0]), static_cast<int32_t>(t[1]), static_cast<int32_t>(t[2])});
        // Cleared only after baking and copying have used the triangles; strongest_joints needs
        // just the vertices and weights.
        mesh.tris = {};
        out.vertex_joints.push_back(strongest_joints(mesh));
        out.mesh_shaders.push_back(mesh.shader);
        out.model.surfaces.push_back(std::move(s));
    }
    // Runs after the last mesh, since any mesh may still widen a box. The radius is the longer
    // distance from the origin to either corner: (-3, -4, 0) and (1, 2, 2) give 5.
    for (Md3Frame& frame : out.model.frames)
        frame.radius = std::max(vector_length(frame.mins), vector_length(frame.maxs));
    out.joint_names.reserve(joint_count);
    for (Md5Joint& j : file.joints) out.joint_names.push_back(std::move(j.name));
    return out;
}

} // namespace zformats
