// Any animation text over a fixed skeleton gives one baked frame per animation frame, or an "md5: " error.
#include "zformats/md5_mesh.h"

#include "tests/support/fuzz.h"
#include "tests/support/model_builders.h"

#include <string>

namespace {

// The leg chain with a foot, and vertices weighted across several joints.
const std::string kMesh = [] {
    // The mesh is built once and never mutated, so the whole input goes to the animation parser.
    zsupport::Md5MeshSpec s = zsupport::md5_leg_chain();
    s.joints[2].orientation = {0.7f, 0, 0};
    s.joints.push_back({"foot", 2, {0, 1, 2}, {}});
    // The last two numbers of a vertex are its first weight and its weight count. Vertex 1 takes
    // weights 1 and 2, which put half of it on joint 2 and half on joint 3.
    s.meshes[0].verts = {{0, 0, 0, 1}, {0, 0, 1, 2}, {0, 0, 3, 1}};
    s.meshes[0].tris = {{0, 1, 2}};
    s.meshes[0].weights = {{1, 1, {0, 0, 0}}, {2, 0.5f, {1, 0, 0}}, {3, 0.5f, {0, 1, 0}}, {0, 1, {0, 0, 1}}};
    return zsupport::md5_mesh_text(s);
}();

std::vector<uint8_t> text(const std::string& s) {
    return {s.begin(), s.end()};
}

zsupport::FuzzSeeds seeds([] {
    // The root's mask 63 takes six components from index 0 and the knee's mask 1 takes one from
    // index 6, which makes the seven declared. Frame 1 has no block in the text although three
    // frames are declared.
    return zsupport::FuzzInputs{
        text(R"(MD5Version 10
commandline ""
numFrames 3
numJoints 3
frameRate 24
numAnimatedComponents 7
hierarchy {
    "root" -1 63 0
    "knee" 0 1 6
    "tail" 1 0 0
}
bounds {
    ( -1 -1 -1 ) ( 1 1 1 )
}
baseframe {
    ( 0 0 0 ) ( 0 0 0 )
    ( 0 0 5 ) ( 0 0 0 )
    ( 0 0 0 ) ( 0 0 0 )
}
frame 0 { 1 2 3 0.1 0.2 0.3 4 }
frame 2 { 1 2 3 0.5 0.5 0.5 -4 }
)"),
    };
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> mesh(reinterpret_cast<const uint8_t*>(kMesh.data()), kMesh.size());
    auto r = zformats::md5_read(mesh, std::span<const uint8_t>(data, size));
    if (!r) {
        ZORVA_FUZZ_CHECK(r.error().display().rfind("md5: ", 0) == 0);
        return 0;
    }
    const auto& m = r->model;
    ZORVA_FUZZ_CHECK(!m.frames.empty() && m.frames.size() <= 65536);
    ZORVA_FUZZ_CHECK(m.surfaces.size() == 1);
    // The fixed mesh has three vertices, so three frames must give 9 records.
    ZORVA_FUZZ_CHECK(m.surfaces[0].xyz_normals.size() == m.frames.size() * 3);
    return 0;
}
