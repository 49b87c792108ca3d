// Any input gives an MD3 model whose lists agree with its counts, or an "md3: " error.
#include "zformats/md3.h"

#include "tests/support/fuzz.h"
#include "tests/support/model_builders.h"

#include <string>

static zsupport::FuzzSeeds seeds([] {
    zsupport::Md3Spec three = zsupport::md3_triangle_spec(3, 2);
    // The second surface gets a frame count of its own and three more vertex records to go with
    // it, so a surface with a separately set count is among the seeds.
    three.surfaces[1].frame_count = 4;
    for (int i = 0; i < 3; ++i) three.surfaces[1].xyz.push_back({1, 2, 3, 4, 5});
    return zsupport::FuzzInputs{zsupport::build_md3(zsupport::md3_triangle_spec(1, 1)).bytes,
                                zsupport::build_md3(zsupport::md3_triangle_spec(2, 3)).bytes,
                                zsupport::build_md3(three).bytes};
});

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto r = zformats::md3_read({data, size});
    if (!r) {
        ZORVA_FUZZ_CHECK(r.error().display().rfind("md3: ", 0) == 0);
        return 0;
    }
    ZORVA_FUZZ_CHECK(!r->frames.empty());
    ZORVA_FUZZ_CHECK(!r->surfaces.empty());
    for (const auto& s : r->surfaces) {
        ZORVA_FUZZ_CHECK(s.st.size() == s.num_verts);
        // The vertex records are counted against the model's frames, not a count kept by the
        // surface: 3 vertices over 2 frames make 6 records.
        ZORVA_FUZZ_CHECK(s.xyz_normals.size() == uint64_t{s.num_verts} * r->frames.size());
        // Indexes are signed, so the sign is tested before the cast to unsigned for the upper
        // limit.
        for (const auto& t : s.triangles)
            for (int32_t i : t) ZORVA_FUZZ_CHECK(i >= 0 && static_cast<uint32_t>(i) < s.num_verts);
    }
    return 0;
}
