// Any input gives an IZM model whose lists agree with its header, or an "izm: " error; the bounds and the
// frame baker then run on every model they can handle.
#include "zformats/izm.h"
#include "zformats/izm_pose.h"
#include "zformats/skeletal_bounds.h"

#include "tests/support/fuzz.h"
#include "tests/support/model_builders.h"

#include <algorithm>

namespace {

zsupport::FuzzInputs make_seeds() {
    using namespace zsupport;
    IzmSpec s;
    const uint32_t name = s.add_text("body");
    s.num_vertexes = 3;
    s.meshes = {{name, name, 0, 3, 0, 1}};
    s.arrays.push_back(izm_array(0, 7, 3, izm_f32_data({0, 0, 0, 1, 0, 0, 0, 1, 0})));
    s.arrays.push_back(izm_array(1, 6, 2, std::vector<uint8_t>(12, 0x3C)));
    s.arrays.push_back(izm_array(2, 0, 3, std::vector<uint8_t>(9, 0x7F)));
    s.arrays.push_back(izm_array(4, 3, 4, std::vector<uint8_t>(24, 1)));
    s.arrays.push_back(izm_array(5, 8, 4, std::vector<uint8_t>(96, 0x3F)));
    s.triangles = {{0, 1, 2}};
    s.joints = {{name, -1, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}},
                {name, 0, {0, 1, 0}, {0, 0, 0.7f, 0.7f}, {1, 1, 1}}};
    s.poses = {IzmPoseSpec{}, IzmPoseSpec{}};
    s.poses[0].channel_mask = 0x3FF;
    s.poses[0].channel_scale.fill(0.01f);
    s.poses[1].parent = 0;
    s.poses[1].channel_mask = 0x7;
    s.anims = {{name, 0, 2, 24, 0}};
    s.num_frames = 2;
    s.num_framechannels = 13;
    for (uint16_t i = 0; i < 26; ++i) s.frames.push_back(static_cast<uint16_t>(i * 1000));
    s.bounds = {{{-1, -1, -1}, {1, 1, 1}, 1, 2}, {{-2, -2, -2}, {2, 2, 2}, 2, 3}};
    IzmSpec bare;
    bare.num_vertexes = 1;
    return {build_izm(s), build_izm(bare)};
}

zsupport::FuzzSeeds seeds(make_seeds);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto r = zformats::izm_read({data, size});
    if (!r) {
        ZORVA_FUZZ_CHECK(r.error().display().rfind("izm: ", 0) == 0);
        return 0;
    }
    const auto& m = *r;
    const size_t n = m.positions.size();
    ZORVA_FUZZ_CHECK(m.texcoords.size() == n && m.normals.size() == n);
    ZORVA_FUZZ_CHECK(m.blend_indexes.size() == n && m.blend_weights.size() == n);
    for (const auto& t : m.triangles)
        for (uint32_t i : t) ZORVA_FUZZ_CHECK(i < n);
    for (const auto& mesh : m.meshes) {
        ZORVA_FUZZ_CHECK(uint64_t{mesh.first_vertex} + mesh.num_vertexes <= n);
        ZORVA_FUZZ_CHECK(uint64_t{mesh.first_triangle} + mesh.num_triangles <= m.triangles.size());
    }
    ZORVA_FUZZ_CHECK(m.frames.size() == uint64_t{m.num_frames} * m.num_framechannels);
    ZORVA_FUZZ_CHECK(m.bounds.empty() || m.bounds.size() == m.num_frames);
    ZORVA_FUZZ_CHECK(m.num_frames <= zformats::kIzmMaxFrames && m.joints.size() <= zformats::kIzmMaxJoints);

    (void)zformats::model_compute_bounds(m);
    // Every model the reader accepts can be baked; the harness skips the few whose result alone would
    // be over 48 MiB so that one input cannot use up the run.
    const uint64_t joints = std::max<uint64_t>(m.joints.size(), 1);
    if (uint64_t{m.num_frames} * joints <= (uint64_t{1} << 20)) {
        const auto baked = zformats::izm_bake_frames(m);
        const bool still = m.joints.empty() || m.poses.empty() || m.num_frames == 0;
        ZORVA_FUZZ_CHECK(baked.size() == (still ? joints : uint64_t{m.num_frames} * m.joints.size()));
    }
    return 0;
}
