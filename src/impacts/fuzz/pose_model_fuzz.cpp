// Model bytes a downloaded game could hold, through the model reader into posing: the death-frame scan
// and the posed vertices end, read nothing outside the model and give one position per vertex.
#include "src/impacts/effect_world.h"
#include "src/impacts/pose_models.h"

#include "tests/support/format_builders.h"
#include "tests/support/fuzz.h"

namespace {

zsupport::FuzzSeeds seeds([] {
    auto named = zsupport::mdl_small_spec(4, 3);
    named.frames[1].poses[0].name = "death1";
    return zsupport::FuzzInputs{zsupport::build_mdl(zsupport::mdl_small_spec(3, 2)),
                                zsupport::build_mdl(named)};
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto model = zformats::mdl_read(std::span<const uint8_t>(data, size));
    if (!model) return 0;
    auto shared = std::make_shared<const zformats::AliasModel>(std::move(*model));
    const zorva::impacts::PoseModel pose = zorva::impacts::model_death_frames(shared, 0);
    ZORVA_FUZZ_CHECK(pose.death_groups.size() == shared->frames.size());
    zframe::RenderEntity e;
    for (uint32_t frame : {0u, 1u, 1000000u}) {
        e.frame = frame;
        e.previous_frame = frame / 2;
        e.frame_blend = 0.5f;
        ZORVA_FUZZ_CHECK(zorva::impacts::entity_pose_vertices(*shared, e, {}, 3.25).size() ==
                         shared->num_verts);
    }
    return 0;
}
