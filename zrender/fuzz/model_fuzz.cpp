// Drives the model builders with parsed MDL, MD3 and IZM files, a triangle corner optionally overwritten
// by the input, and skeletal records made straight from the input's choices: every result is an error
// text or a mesh whose indices name its vertices and whose pose words have exactly the layout's count.
#include "zformats/izm.h"
#include "zformats/izm_pose.h"
#include "zformats/md3.h"
#include "zformats/mdl.h"
#include "zrender/models.h"

#include "tests/support/format_builders.h"
#include "tests/support/fuzz.h"
#include "tests/support/model_builders.h"

#include <algorithm>

namespace {

// Puts the six bytes in front that the entry point reads before the body: the kind, the corner
// choice and a four-byte value. The zeros mean no corner is overwritten, so the seed file reaches
// the builder intact. The length must match the 6 skipped there.
std::vector<uint8_t> tagged(uint8_t tag, std::vector<uint8_t> body) {
    body.insert(body.begin(), {tag, 0, 0, 0, 0, 0});
    return body;
}

zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{
        tagged(0, zsupport::build_mdl(zsupport::mdl_small_spec(5, 2))),
        tagged(1, zsupport::build_md3(zsupport::md3_triangle_spec(2, 2)).bytes),
        {3, 0, 0, 0, 0, 0, 4, 2, 1, 0, 1, 2, 3, 1, 0, 0},
    };
});

// Shared by the three formats. The sum is made in 64 bits so that a large start cannot wrap back
// into the list.
void check_indices(const zrender::MeshBuild& b) {
    for (const zrender::MeshPart& part : b.parts) {
        ZORVA_FUZZ_CHECK(uint64_t{part.first_index} + part.index_count <= b.indices.size());
    }
}

void check_mdl(const zformats::AliasModel& m, const zrender::MeshBuild& b) {
    check_indices(b);
    for (uint32_t i : b.indices) ZORVA_FUZZ_CHECK(i < b.vertices.size());
    // Built vertices may outnumber the file's, as each carries the number of the file vertex whose
    // pose it uses; that number, not the built one, must stay below num_verts.
    for (const zrender::MeshVertex& v : b.vertices) ZORVA_FUZZ_CHECK(v.index < m.num_verts);
    uint64_t poses = 0;
    for (const auto& g : m.frames) poses += g.frames.size();
    // One word per file vertex and pose, with the poses of all groups counted: a group of 2 and a
    // group of 1 over 5 vertices make 15 words.
    ZORVA_FUZZ_CHECK(b.pose_words.size() == poses * m.num_verts);
}

void check_md3(const zformats::Md3Model& m, const zrender::MeshBuild& b) {
    check_indices(b);
    for (uint32_t i : b.indices) ZORVA_FUZZ_CHECK(i < b.vertices.size());
    uint64_t numbered = 0;
    for (const zrender::MeshPart& part : b.parts) numbered += part.vertex_count;
    // The parts' vertex counts must add up to the whole vertex list, so none is left out or
    // counted twice.
    ZORVA_FUZZ_CHECK(numbered == b.vertices.size());
    // Two words per vertex and frame: 3 vertices over 2 frames make 12.
    ZORVA_FUZZ_CHECK(b.pose_words.size() == 2 * m.frames.size() * numbered);
}

void check_izm(const zformats::IzmModel& m, const zrender::MeshBuild& b, uint32_t base) {
    check_indices(b);
    for (uint32_t i : b.indices) ZORVA_FUZZ_CHECK(i < b.vertices.size());
    uint64_t frames = b.frame_groups.size();
    // At least one joint is required even when the model lists none.
    ZORVA_FUZZ_CHECK(b.joint_count >= 1);
    // Eight words per position, then twelve per joint and frame: 10 positions, 2 joints and 3
    // frames give 80 + 72 = 152.
    ZORVA_FUZZ_CHECK(b.pose_words.size() == 8 * m.positions.size() + 12ull * b.joint_count * frames);
    // Indices are shifted by base. The unsigned subtraction turns an index below base into a huge
    // number, so one comparison catches both ends.
    for (const zrender::MeshVertex& v : b.vertices) ZORVA_FUZZ_CHECK(v.index - base < 8 * m.positions.size());
}

// Overwrites one triangle corner when the choice asks for it.
template <typename Tri> void damage(std::vector<Tri>& tris, uint8_t which, uint32_t value) {
    // Zero means leave the model alone. The empty test also keeps the modulo below from dividing
    // by zero.
    if (which == 0 || tris.empty()) return;
    // One byte picks both the triangle and the corner: with 4 triangles, 5 selects triangle (5 -
    // 1) % 4 = 0 and corner 5 % 3 = 2.
    tris[(which - 1u) % tris.size()][which % 3] =
        static_cast<std::remove_reference_t<decltype(tris[0][0])>>(value);
}

zformats::IzmModel izm_from_choices(zsupport::FuzzBytes& in) {
    zformats::IzmModel m;
    uint32_t verts = in.byte() % 16, tris = in.byte() % 8, joints = in.byte() % 4, meshes = in.byte() % 3;
    for (uint32_t v = 0; v < verts; ++v) {
        m.positions.push_back({float(in.byte()), float(in.byte()), 0});
        // Each attribute is added by its own coin toss, so its list can be shorter than the
        // positions, a mismatch the builder must refuse or handle.
        if (in.byte() & 1) m.normals.push_back({0, 1, 0});
        if (in.byte() & 1) m.blend_indexes.push_back({in.byte(), in.byte(), 0, 0});
        if (in.byte() & 1) m.texcoords.push_back({0.5f, 0.5f});
    }
    // Corners go up to 19 with at most 15 positions, so some triangles name missing vertices.
    for (uint32_t t = 0; t < tris; ++t)
        m.triangles.push_back({in.byte() % 20u, in.byte() % 20u, in.byte() % 20u});
    // Parents run from -1 to 3 with at most three joints, so a joint can name itself, a later
    // joint or none that exists.
    for (uint32_t j = 0; j < joints; ++j)
        m.joints.push_back({"j", int32_t(in.byte() % 5) - 1, {}, {0, 0, 0, 1}, {1, 1, 1}});
    // Poses are added one per joint, so a model without joints has no frames either.
    if (joints && (in.byte() & 1)) {
        for (uint32_t j = 0; j < joints; ++j) m.poses.push_back({});
        m.num_frames = in.byte() % 4;
        m.num_framechannels = 0;
    }
    // The triangle ranges are drawn without regard to the at most seven triangles present, and may
    // overlap.
    for (uint32_t i = 0; i < meshes; ++i)
        m.meshes.push_back({"m", "s", 0, verts, in.byte() % 10u, in.byte() % 10u});
    return m;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zsupport::FuzzBytes in{data, size};
    uint8_t kind = in.byte() % 4;
    uint8_t which = in.byte();
    uint32_t value = in.word();
    // For input shorter than six bytes the minimum keeps the pointer within the data and the body
    // empty.
    std::span<const uint8_t> body(data + std::min<size_t>(size, 6), size - std::min<size_t>(size, 6));
    if (kind == 0) {
        auto m = zformats::mdl_read(body);
        if (!m) return 0;
        // MDL triangles keep their corners in a member, so damage() does not fit and the same
        // choice is written out here.
        if (which && !m->triangles.empty())
            m->triangles[(which - 1u) % m->triangles.size()].vertices[which % 3] =
                static_cast<int32_t>(value);
        auto b = zrender::alias_mesh_build(*m);
        if (b)
            check_mdl(*m, *b);
        else
            ZORVA_FUZZ_CHECK(!b.error().empty());
    } else if (kind == 1) {
        auto m = zformats::md3_read(body);
        if (!m) return 0;
        // The same choice hits every surface, each modulo its own triangle count.
        for (auto& s : m->surfaces) damage(s.triangles, which, value);
        auto b = zrender::md3_mesh_build(*m);
        if (b)
            check_md3(*m, *b);
        else
            ZORVA_FUZZ_CHECK(!b.error().empty());
    } else {
        // Kind 2 parses a file and kind 3 builds a record from the bytes; both end up here so that
        // the damage and checks below are shared.
        std::optional<zformats::IzmModel> m;
        if (kind == 2) {
            auto read = zformats::izm_read(body);
            if (!read) return 0;
            m = std::move(*read);
        } else {
            zsupport::FuzzBytes choices{body.data(), body.size()};
            m = izm_from_choices(choices);
        }
        damage(m->triangles, which, value);
        // A shift of 0 to 999 for the vertex numbers, taken from the same value that damage()
        // writes.
        uint32_t base = value % 1000;
        auto b = zrender::izm_mesh_build(*m, base);
        if (b)
            check_izm(*m, *b, base);
        else
            ZORVA_FUZZ_CHECK(!b.error().empty());
    }
    return 0;
}
