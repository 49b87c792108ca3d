// Alias models prepared for posing: death groups by frame name, the radius over every frame, the flags.
#include "src/impacts/pose_models.h"

#include "tests/support/format_builders.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zorva::impacts {
namespace {

std::shared_ptr<const zformats::AliasModel> model_of(const zsupport::MdlSpec& spec) {
    auto m = zformats::mdl_read(zsupport::build_mdl(spec));
    EXPECT_TRUE(m);
    return m ? std::make_shared<const zformats::AliasModel>(std::move(*m)) : nullptr;
}

TEST(PoseModels, DeathGroupsRadiusAndFlags) {
    auto spec = zsupport::mdl_small_spec(3, 4);
    const char* names[] = {"stand1", "DEATHA1", "xdie3", "pain"};
    for (std::size_t i = 0; i < 4; ++i) spec.frames[i].poses[0].name = names[i];
    spec.translate = {1, 0, 0};
    const PoseModel p = model_death_frames(model_of(spec), 0);
    EXPECT_EQ(p.death_groups, (std::vector<uint8_t>{0, 1, 1, 0}));
    EXPECT_EQ(p.has_death_frames, 1);
    EXPECT_EQ(p.gib_or_death, 1);
    EXPECT_EQ(p.gib_flag, 0);
    // The farthest vertex of any frame: (2 + 3, 4, 6) in the last frame plus the header's (1, 0, 0).
    EXPECT_FLOAT_EQ(p.radius, std::sqrt(36.0f + 16 + 36));

    struct Case {
        uint32_t flags;
        uint8_t caller, gib;
    };
    for (const Case c : {Case{0x04, 0, 1}, Case{0x20, 0, 1}, Case{0, 1, 1}, Case{0x08, 0, 0}}) {
        auto plain = zsupport::mdl_small_spec(3, 1);
        plain.flags = c.flags;
        const PoseModel q = model_death_frames(model_of(plain), c.caller);
        EXPECT_EQ(q.has_death_frames, 0);
        EXPECT_EQ(q.gib_flag, c.gib) << c.flags;
        EXPECT_EQ(q.gib_or_death, (c.flags & 0x24) ? 1 : 0) << c.flags;
    }
    EXPECT_FALSE(model_death_frames(nullptr, 0).model);
}

} // namespace
} // namespace zorva::impacts
