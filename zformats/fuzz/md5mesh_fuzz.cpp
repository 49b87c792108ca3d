// Any mesh text gives a baked model whose lists agree with each other, or an "md5: " error.
#include "zformats/md5_mesh.h"

#include "tests/support/fuzz.h"
#include "tests/support/model_builders.h"

#include <cmath>

#include <string>

namespace {

std::vector<uint8_t> text(const std::string& s) {
    return {s.begin(), s.end()};
}

zsupport::FuzzSeeds seeds([] {
    // The first seed has two meshes, the second of them without triangles and with an infinite
    // weight position. The other seed is a skeleton with no joints and a mesh with nothing in it.
    return zsupport::FuzzInputs{
        text(zsupport::md5_mesh_text([] {
            zsupport::Md5MeshSpec s;
            s.commandline = "x";
            s.joints = {{"root", -1, {0, 0, 0}, {}}, {"arm", 0, {1, 0, 0}, {0.5f, 0, 0}}};
            // Vertex 2 starts at weight 2 and takes two, so it is shared half and half between
            // joints 0 and 1.
            s.meshes = {{"skin",
                         {{0, 0, 0, 1}, {1, 0, 1, 1}, {0, 1, 2, 2}},
                         {{0, 1, 2}},
                         {{0, 1, {0, 0, 0}}, {1, 1, {0, 1, 0}}, {0, 0.5f, {0, 0, 2}}, {1, 0.5f, {0, 0, 2}}}},
                        {"other", {{0.5f, 0.5f, 0, 1}}, {}, {{1, 1, {1e3f, -2, INFINITY}}}}};
            return s;
        }())),
        text("MD5Version 10 numJoints 0 numMeshes 1 joints { } mesh { shader \"\" numverts 0 numtris 0 "
             "numweights 0 }"),
    };
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // No animation is passed here, which is why exactly one frame is expected below.
    auto r = zformats::md5_read({data, size});
    if (!r) {
        ZORVA_FUZZ_CHECK(r.error().display().rfind("md5: ", 0) == 0);
        return 0;
    }
    const auto& m = r->model;
    ZORVA_FUZZ_CHECK(m.frames.size() == 1);
    // The three lists run in parallel by surface. This has to hold before the loop, which uses one
    // index for both surfaces and vertex_joints.
    ZORVA_FUZZ_CHECK(m.surfaces.size() == r->mesh_shaders.size() &&
                     m.surfaces.size() == r->vertex_joints.size());
    for (size_t i = 0; i < m.surfaces.size(); ++i) {
        const auto& s = m.surfaces[i];
        ZORVA_FUZZ_CHECK(s.st.size() == s.num_verts && r->vertex_joints[i].size() == s.num_verts);
        ZORVA_FUZZ_CHECK(s.xyz_normals.size() == s.num_verts);
        for (const auto& t : s.triangles)
            for (int32_t v : t) ZORVA_FUZZ_CHECK(v >= 0 && static_cast<uint32_t>(v) < s.num_verts);
        // Joint 0 is accepted even when the model has no joints, where j < 0 could not hold for an
        // unsigned index.
        for (uint16_t j : r->vertex_joints[i]) ZORVA_FUZZ_CHECK(j == 0 || j < r->joint_names.size());
    }
    return 0;
}
